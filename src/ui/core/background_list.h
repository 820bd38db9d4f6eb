#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Folder listings for the file dialogs, read on a thread of their own so
// that a large or slow folder never holds up the window (nor the clipboard
// requests it serves). Each request supersedes the ones before it: only the
// answer to the latest is delivered, on the user-interface thread, and none
// once the listing's owner is gone.
class BackgroundList final {
public:
    BackgroundList();
    // Later answers are dropped.
    ~BackgroundList();
    BackgroundList(const BackgroundList&) = delete;
    BackgroundList& operator=(const BackgroundList&) = delete;

    // Lists the entries of `folder` that `filters` and `patterns` select
    // (QDir's meanings, sorted by `sort`); `done` gets the names.
    void request(const QString& folder, const QStringList& patterns, QDir::Filters filters, QDir::SortFlags sort,
                 std::function<void(const QStringList&)> done);
    // The same with a reader of its own (run on the listing thread).
    void request(const QString& folder, std::function<QStringList(const QString&)> read,
                 std::function<void(const QStringList&)> done);
    // A request's answer has not come yet.
    [[nodiscard]] bool pending() const;

    // Tests: runs on the listing thread before each folder is read.
    static void setReadHook(std::function<void(const QString& folder)> hook);

private:
    struct State;
    std::shared_ptr<State> state_;
};
