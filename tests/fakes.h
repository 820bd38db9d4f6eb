#pragma once

#include "services.h"

#include <QList>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QVector>

#include <functional>

// Test doubles for the platform seams: they record what the program asked.
struct FakeMessages final : platform::MessageBoxes {
    QStringList shown;
    bool answerYes = true;
    void inform(QWidget*, const QString& text, const QString& title) override
    {
        shown << title + QLatin1Char('|') + text;
    }
    bool askYesNo(QWidget*, const QString& text, const QString& title) override
    {
        shown << title + QLatin1Char('|') + text;
        return answerYes;
    }
};

struct FakeShell final : platform::Shell {
    QStringList opened;
    QStringList help; // "file#topic"
    bool openFolder(const QString& path) override
    {
        opened << path;
        return true;
    }
    bool showHelpTopic(const QString& file, const QString& topic) override
    {
        help << file + QLatin1Char('#') + topic;
        return true;
    }
    // The desktop's opener failing later, as with no file manager.
    void failOpening(const QString& path, const QString& why) { notifyOpenFailed(path, why); }
};

struct FakeWindows final : platform::WindowSystem {
    QStringList activated;
    QList<bool> listed; // each setInTaskList call
    void setInTaskList(QWidget*, bool on) override { listed << on; }
    bool minimises = true;
    bool canMinimise() const override { return minimises; }
    QByteArrayList tokens; // each activation token handed on
    void useActivationToken(const QByteArray& token) override { tokens << token; }
    bool activateWindowByTitle(const QString& title) override
    {
        activated << title;
        return true;
    }
};

// A keyboard whose keys the test holds down or taps; it logs every query.
struct FakeKeyboard final : platform::Keyboard {
    QSet<int> down;    // held
    QSet<int> tapped;  // pressed and released since the last query
    QSet<int> atPrint; // keyState(): down when Print Screen went down
    QVector<int> queries;
    void refresh() override {}
    bool asyncKeyState(int vk) override
    {
        queries << vk;
        const bool r = down.contains(vk) || tapped.contains(vk);
        tapped.remove(vk);
        return r;
    }
    bool keyState(int vk) override { return atPrint.contains(vk); }
};

struct FakeScreen final : platform::ScreenSource {
    QImage screen;
    QImage window;
    QImage snapshot() override { return screen; }
    QImage wholeScreen() override { return screen; }
    QImage activeWindow() override { return window; }
    QString why; // the failure a null screen gives
    [[nodiscard]] QString failure() const override { return why; }
    platform::ScreenCapabilities can;
    [[nodiscard]] platform::ScreenCapabilities capabilities() const override { return can; }
};

struct FakeClipboard final : platform::Clipboard {
    QImage held;
    int sets = 0; // changes of owner
    void setImage(const QImage& image) override
    {
        if (image.cacheKey() != held.cacheKey())
            ++sets;
        held = image;
    }
};

struct FakeNotifications final : platform::Notifications {
    QStringList shown;  // "summary|body"
    QStringList warned; // the summaries of word that a capture is lost
    void notify(const QString& summary, const QString& body) override { shown << summary + QLatin1Char('|') + body; }
    void warn(const QString& summary, const QString& body) override
    {
        notify(summary, body);
        warned << summary;
    }
};

struct FakePrinters final : platform::Printers {
    QStringList names{QStringLiteral("Office"), QStringLiteral("PDF")};
    QString defaultName = QStringLiteral("PDF");
    printing::Area portrait{11520, 15120, 0, 0};
    struct Job {
        QString printer;
        bool landscape;
        printing::Placement where;
        QSize size;
    };
    QList<Job> jobs;
    // Runs while the printable area is asked for, as events served during a
    // wait on a slow print server would.
    std::function<void()> whileAsked;
    QStringList deviceNames() override { return names; }
    QString defaultPrinter() override { return defaultName; }
    std::optional<printing::Area> printableArea(const QString& printer, bool landscape) override
    {
        if (whileAsked)
            whileAsked();
        if (!names.contains(printer))
            return std::nullopt;
        return landscape ? printing::Area{portrait.height, portrait.width, 0, 0} : portrait;
    }
    bool printPicture(const QString& printer, bool landscape, const QImage& picture, const printing::Placement& where,
                      const QString&) override
    {
        if (refuse)
            return false;
        jobs << Job{printer, landscape, where, picture.size()};
        return true;
    }
    // A queue that refuses every job, and why the print server says calls
    // failed.
    bool refuse = false;
    QString why;
    [[nodiscard]] QString failure() const override { return why; }
};

// A notification area whose host is there or not; clicks are the test's.
struct FakeNotificationArea final : platform::NotificationArea {
    bool host = true;
    bool shown = false;
    int adds = 0;
    QString tip;
    bool available() override { return host; }
    bool add(const QString& t) override
    {
        if (!host)
            return false;
        ++adds;
        shown = true;
        tip = t;
        return true;
    }
    void remove() override { shown = false; }
    void setTip(const QString& t) override { tip = t; }
    void click(Click c, QPoint at = {}) { notifyClick(c, at); }
};

struct FakeAutostart final : platform::Autostart {
    QString entry;
    QString program() override { return entry; }
    bool enable(const QString& p) override
    {
        entry = p;
        return true;
    }
    bool disable() override
    {
        const bool had = !entry.isEmpty();
        entry.clear();
        return had;
    }
};

// Services made of fakes, with typed access to each.
// A desktop that watches keys for the program: records what it was asked
// and lets a test press a shortcut or change its answer.
struct FakeShortcuts final : platform::DesktopShortcuts {
    QList<QList<Shortcut>> asked;
    QStringList unkeyed;
    void bind(const QList<Shortcut>& shortcuts) override { asked << shortcuts; }
    QStringList withoutKey() const override { return unkeyed; }
    QList<Taken> keys;
    QList<Taken> taken() const override { return keys; }
    void press(const QString& id, const QByteArray& token = {}) { notifyActivated(id, token); }
    void answer(State s) { notifyState(s); }
};

// The desktop's own shortcut settings: what they hold, answered at once.
struct FakeKeyHolders final : platform::KeyHolders {
    QList<platform::DesktopKeyUse> uses;
    int asked = 0;
    void find(const QStringList&, std::function<void(const QList<platform::DesktopKeyUse>&)> done) override
    {
        ++asked;
        done(uses);
    }
    QList<platform::DesktopKeyUse> findNow(const QStringList&, int) override { return uses; }
    void change(QList<platform::DesktopKeyUse> now)
    {
        uses = std::move(now);
        notifyChanged();
    }
};

struct FakeServices {
    FakeMessages* messages;
    FakeShell* shell;
    FakeWindows* windows;
    FakeKeyboard* keyboard;
    FakeScreen* screen;
    FakeClipboard* clipboard;
    FakePrinters* printers;
    FakeNotificationArea* notificationArea;
    FakeNotifications* notifications;
    platform::Services services;
    FakeServices()
    {
        auto m = std::make_unique<FakeMessages>();
        auto s = std::make_unique<FakeShell>();
        auto w = std::make_unique<FakeWindows>();
        auto k = std::make_unique<FakeKeyboard>();
        auto sc = std::make_unique<FakeScreen>();
        auto c = std::make_unique<FakeClipboard>();
        auto p = std::make_unique<FakePrinters>();
        printers = p.get();
        services.printers = std::move(p);
        messages = m.get();
        shell = s.get();
        windows = w.get();
        keyboard = k.get();
        screen = sc.get();
        clipboard = c.get();
        services.messages = std::move(m);
        services.shell = std::move(s);
        services.windows = std::move(w);
        services.keyboard = std::move(k);
        services.screen = std::move(sc);
        services.clipboard = std::move(c);
        services.autostart = std::make_unique<FakeAutostart>();
        auto note = std::make_unique<FakeNotifications>();
        notifications = note.get();
        services.notifications = std::move(note);
        auto tray = std::make_unique<FakeNotificationArea>();
        notificationArea = tray.get();
        services.notificationArea = std::move(tray);
    }
};
