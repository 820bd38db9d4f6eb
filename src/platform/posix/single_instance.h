#pragma once

#include <QByteArray>
#include <QString>

#include "instance_wire.h"
#include "unique_fd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One Vistrel per user and X server. Holds a Unix socket in each folder
// only the user can reach (see wire::privateFolders), so no other user can
// take its name and every start of the user finds it; a socket file a crash left behind answers nobody and is
// replaced by the next start. The holder answers every probe at
// once from a thread of its own, so a second start never waits on a busy or
// blocked user-interface thread.
class SingleInstance final {
public:
    // `display` is the X display name (":0", "unix:0", "host:1.0"), or a
    // Wayland display as waylandDisplay() names it.
    explicit SingleInstance(const QString& display);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Claim {
        Ours,       // this process is now the instance
        Running,    // another process of the same user holds the display and answered
        Unanswered, // something of the same user holds the name but did not answer in time
    };
    [[nodiscard]] Claim acquire();

    // Commands from another start of the same user ("capture screen",
    // "show", ...). The handler runs on the thread that owns the instance
    // object (the UI thread) and says whether the command ran, and if not
    // why; the asking process waits for that answer a bounded time.
    struct Reply {
        bool ran = false;
        QString why;          // for a refusal, when there is a reason to give
        bool waiting = false; // not the answer: the outcome is still awaited (a sign of life)
    };
    using CommandHandler = std::function<Reply(const QByteArray& command)>;
    void setCommandHandler(CommandHandler handler);
    // The same for a handler that answers once the command's outcome is
    // known, at once or later (a capture waiting for its save or for the
    // user), on the application's thread. Meanwhile the asking process
    // hears every wire::kKeepAliveMs that the outcome is still awaited.
    using AnsweringHandler = std::function<void(const QByteArray& command, std::function<void(const Reply&)> answer)>;
    void setAnsweringHandler(AnsweringHandler handler);

    using Sent = wire::Sent;
    // Hands a command to the running instance (after acquire() said
    // Running) and waits at most `timeoutMs` for its answer.
    [[nodiscard]] Sent send(const QByteArray& command, int timeoutMs = 2000, std::string* why = nullptr);
    // The same without claiming anything: a start that only forwards its
    // command needs no display connection and no application object. Says
    // NotRunning when no instance of this user holds `display` (or one is
    // only starting), so the caller can become the instance itself.
    [[nodiscard]] static Sent forward(const QString& display, const QByteArray& command, int timeoutMs = 2000,
                                      std::string* why = nullptr);

    // The socket's name: one per user and X server, whatever spelling of the
    // display's name reaches that server (":1", "unix:1", ":1.0" and
    // "/tmp/.X11-unix/X1" are one server; "host:1" and "localhost:1" go
    // through TCP and are others). A Wayland display is its socket's path.
    [[nodiscard]] static QString socketName(const QString& display, unsigned uid);
    // The socket file of this user's Vistrel on `display`; empty where the
    // user has no private folder for it.
    [[nodiscard]] static QString socketPath(const QString& display);

    // A Wayland display (WAYLAND_DISPLAY: a name in the runtime folder, or a
    // path) as one name for every spelling: "wayland:" and the socket's path.
    [[nodiscard]] static QString waylandDisplay(const QString& name, const QString& runtimeDir);

private:
    class Answerer;
    // Runs `command` on the application's thread and hands `answer` its
    // reply, on this thread or, for a capture still running when the wait
    // ends, on the application's thread once it is done.
    void dispatch(const QByteArray& command, std::function<void(const Reply&)> answer);

    QString name_;
    std::vector<std::string> paths_; // the socket files, once this process holds them
    AnsweringHandler handler_;
    std::vector<UniqueFd> fds_; // listening in each
    std::unique_ptr<Answerer> answerer_;
};

} // namespace platform
