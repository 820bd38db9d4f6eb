#pragma once

#include "unique_fd.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

// The per-user settings store: section, key, text. Sections nest with a
// backslash ("Settings\Printer" is "Printer" inside "Settings"). The store is
// one INI file in the format QSettings reads and writes; every write lands at once,
// atomically, and is merged with writes that another process made
// meanwhile, under a lock taken with a bounded wait that dies with its
// holder.
class SettingsStore final {
public:
    // Opens the store at `filePath`. A file of which nothing can be read is
    // renamed aside (never overwritten) and the store starts empty; lines
    // that cannot be read in an otherwise readable file are skipped.
    explicit SettingsStore(const QString& filePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // $XDG_CONFIG_HOME/Vistrel/Vistrel.conf (XDG_CONFIG_HOME defaults to
    // ~/.config); empty when there is no home folder at all.
    [[nodiscard]] static QString defaultPath();
    // $XDG_CONFIG_HOME, or ~/.config when unset or not absolute; empty when
    // there is no home folder.
    [[nodiscard]] static QString configHome();
    // $HOME, or the password database's home folder when HOME is unset;
    // empty when neither names one.
    [[nodiscard]] static QString homeFolder();

    // The stored text, or `defaultText` when the section or key does not exist.
    [[nodiscard]] QString ReadSetting(const QString& section, const QString& key,
                                      const QString& defaultText = {}) const;
    // True when the section holds any key (at any level below it).
    [[nodiscard]] bool hasSection(const QString& section) const;
    // A Boolean default reads back as "True" or "False".
    [[nodiscard]] QString ReadSetting(const QString& section, const QString& key, bool defaultValue) const;
    // Stores `text`, creating the section levels as needed. A write that
    // fails (a read-only file or folder, a full disk) is kept and goes to
    // the file with the next write or retryPending(); lastWriteOk() and the
    // failure handler tell.
    void WriteSetting(const QString& section, const QString& key, const QString& text);
    // The text in the file itself, without the writes still kept for it.
    [[nodiscard]] QString storedSetting(const QString& section, const QString& key,
                                        const QString& defaultText = {}) const;

    // Writes between beginBatch() and endBatch() reach the file together,
    // in one atomic save at the end (for a burst such as the stock presets).
    void beginBatch() { ++batch_; }
    void endBatch();

    [[nodiscard]] bool lastWriteOk() const { return lastWriteOk_; }
    // Why the last write failed ("the file is read-only", "No space left
    // on device"); empty after one that worked.
    [[nodiscard]] QString lastWriteFailure() const { return lastFailure_; }
    // Writes that failed and are kept for the next try.
    [[nodiscard]] bool hasPending() const { return !pending_.isEmpty() && batch_ == 0; }
    // Tries the kept writes again; true when nothing is kept any more.
    bool retryPending();
    // Called with the file and the cause each time a write fails.
    void setFailureHandler(std::function<void(const QString& file, const QString& cause)> handler)
    {
        failed_ = std::move(handler);
    }
    [[nodiscard]] QString filePath() const { return path_; }
    // Where an unreadable store file was moved to at open, or empty.
    [[nodiscard]] QString setAsidePath() const { return setAside_; }
    // The lines (numbered from 1) of the store file that could not be read
    // at open, and how many settings around them were kept.
    [[nodiscard]] const QList<int>& unreadLines() const { return unreadLines_; }
    [[nodiscard]] int keptValues() const { return keptValues_; }

private:
    void commit();
    void fail(const QString& file, const QString& cause);
    void reload() const;

    struct FileStamp {
        quint64 inode = 0;
        qint64 size = -1;
        qint64 changed = 0; // ns
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    QString path_;
    QString setAside_;
    QList<int> unreadLines_;
    int keptValues_ = 0;
    bool writable_ = true;
    bool lastWriteOk_ = true;
    QString lastFailure_;
    std::function<void(const QString&, const QString&)> failed_;
    int batch_ = 0;
    mutable QMap<QString, QString> values_; // the file as last read
    mutable FileStamp stamp_;               // ... and when
    mutable bool loaded_ = false;
    mutable UniqueFd pinned_;        // the file as last read, held open
    QMap<QString, QString> pending_; // written, not yet in the file
};

// A batch of writes for the length of a scope.
class SettingsBatch final {
public:
    explicit SettingsBatch(SettingsStore& store) : store_(store) { store_.beginBatch(); }
    ~SettingsBatch() { store_.endBatch(); }
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;

private:
    SettingsStore& store_;
};

// "True"/"False" as the store writes Booleans.
[[nodiscard]] inline QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}
