#pragma once

#include "app.h"
#include "autostart.h"
#include "core/Form2.h"
#include "core/capture_flow.h"
#include "core/capture_session.h"
#include "core/secondary_windows.h"
#include "core/settings.h"
#include "fakes.h"

#include <QAction>
#include <QCheckBox>
#include <QTemporaryDir>

#include <memory>

// The main window offscreen, over a temporary store and fake platform.
struct Rig {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("Vistrel/Vistrel.conf"))};
    platform::XdgAutostart autostart{dir.filePath(QStringLiteral("autostart"))};
    FakeServices fakes;
    AppContext ctx{store, fakes.services};
    std::unique_ptr<App> app;
    Form2* form = nullptr;
    Form2& make()
    {
        fakes.services.autostart = std::make_unique<platform::XdgAutostart>(autostart);
        app = std::make_unique<App>(ctx);
        form = &app->main();
        return *form;
    }
    QAction* action(const char* name) const { return form->findChild<QAction*>(QString::fromLatin1(name)); }
    // A capture whose automatic steps wait for the next activation, as a
    // crop handed over with Auto Convert on leaves one; what the window
    // shows and the toggles stay as they are.
    void holdCapture() const
    {
        CaptureSession& s = app->session();
        const QImage picture = s.displayed().isNull() ? QImage(1, 1, QImage::Format_RGB32) : s.displayed();
        const QSignalBlocker quiet(&s);
        const bool convert = s.toggles().convert;
        s.setConvert(true);
        app->flow().cut(picture, {true, false});
        s.setConvert(convert);
    }
    // A red screen and a blue active window for the captures to take.
    struct Screens {
        QImage screen;
        QImage window;
    };
    Screens colouredScreens() const
    {
        Screens s{QImage(64, 48, QImage::Format_RGB32), QImage(20, 10, QImage::Format_RGB32)};
        s.screen.fill(Qt::red);
        s.window.fill(Qt::blue);
        fakes.screen->screen = s.screen;
        fakes.screen->window = s.window;
        return s;
    }
    QCheckBox* box(const char* name) const { return form->findChild<QCheckBox*>(QString::fromLatin1(name)); }
};
