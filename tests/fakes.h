#pragma once

#include "platform/services.h"

#include <QStringList>

// Test doubles for the platform seams: they record what the program asked.
struct FakeMessages final : platform::MessageBoxes {
    QStringList shown;
    bool answerYes = true;
    void inform(QWidget*, const QString& text, const QString& title) override { shown << title + QLatin1Char('|') + text; }
    bool askYesNo(QWidget*, const QString& text, const QString& title) override
    {
        shown << title + QLatin1Char('|') + text;
        return answerYes;
    }
};

struct FakeShell final : platform::Shell {
    QStringList opened;
    bool openFolder(const QString& path) override
    {
        opened << path;
        return true;
    }
};

struct FakeWindows final : platform::WindowSystem {
    QStringList activated;
    bool activateWindowByTitle(const QString& title) override
    {
        activated << title;
        return true;
    }
};

// Services made of fakes, with typed access to each.
struct FakeServices {
    FakeMessages* messages;
    FakeShell* shell;
    FakeWindows* windows;
    platform::Services services;
    FakeServices()
    {
        auto m = std::make_unique<FakeMessages>();
        auto s = std::make_unique<FakeShell>();
        auto w = std::make_unique<FakeWindows>();
        messages = m.get();
        shell = s.get();
        windows = w.get();
        services.messages = std::move(m);
        services.shell = std::move(s);
        services.windows = std::move(w);
    }
};
