#include "core/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>

namespace {

// Section levels separated by backslashes become QSettings groups.
QString settingsKey(const QString& section, const QString& key)
{
    QString s = section;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s.isEmpty() ? key : s + QLatin1Char('/') + key;
}

// A store file we must not trust: binary garbage or text that is not UTF-8.
bool looksCorrupt(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray bytes = f.readAll();
    if (bytes.contains('\0'))
        return true;
    QStringDecoder dec(QStringDecoder::Utf8);
    (void)QString(dec(bytes));
    return dec.hasError();
}

// Moves a bad store file aside under a name that does not exist yet.
QString moveAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int i = 0; i < 1000; ++i) {
        QString target = path + QStringLiteral(".corrupt-") + stamp;
        if (i > 0)
            target += QLatin1Char('-') + QString::number(i);
        if (QFileInfo::exists(target))
            continue;
        if (QFile::rename(path, target))
            return target;
        return {};
    }
    return {};
}

} // namespace

SettingsStore::SettingsStore(const QString& filePath) : path_(filePath)
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    bool bad = looksCorrupt(path_);
    if (!bad) {
        QSettings probe(path_, QSettings::IniFormat);
        bad = probe.status() != QSettings::NoError && QFileInfo::exists(path_);
    }
    if (bad) {
        setAside_ = moveAside(path_);
        // If the bad file cannot be moved, keep it intact: run on defaults
        // without writing over it.
        if (setAside_.isEmpty())
            writable_ = false;
    }
    settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
    settings_->setFallbacksEnabled(false);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::configHome()
{
    QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return env;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString SettingsStore::defaultPath()
{
    return configHome() + QStringLiteral("/Vistrel/Vistrel.conf");
}

QString SettingsStore::ReadSetting(const QString& section, const QString& key, const QString& defaultText) const
{
    if (writable_ && batch_ == 0)
        settings_->sync(); // picks up what another process wrote meanwhile
    const QString k = settingsKey(section, key);
    if (!writable_ || !settings_->contains(k))
        return defaultText;
    const QVariant v = settings_->value(k);
    // A hand-edited value with commas parses as a list: give it back as typed.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

QString SettingsStore::ReadSetting(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadSetting(section, key, boolText(defaultValue));
}

void SettingsStore::WriteSetting(const QString& section, const QString& key, const QString& text)
{
    if (!writable_) {
        lastWriteOk_ = false;
        return;
    }
    settings_->setValue(settingsKey(section, key), text);
    if (batch_ > 0)
        return;
    settings_->sync();
    lastWriteOk_ = settings_->status() == QSettings::NoError;
}

void SettingsStore::endBatch()
{
    if (batch_ > 0 && --batch_ == 0 && writable_) {
        settings_->sync();
        lastWriteOk_ = settings_->status() == QSettings::NoError;
    }
}
