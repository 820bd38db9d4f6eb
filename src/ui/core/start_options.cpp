/*
 * Ties three checkable menu items to the settings store and the desktop's autostart entry. Clicks
 * write straight through, while load brings the stored state back into the marks. It should run
 * before the first click: until then the tray item is checked while inTray is still false.
 */
#include "core/start_options.h"

#include "core/app_context.h"
#include "core/options.h"
#include "services.h"

#include <QAction>
#include <QCoreApplication>

StartOptions::StartOptions(AppContext& ctx, QAction* hideStart, QAction* startLogon, QAction* trayOpt, QObject* parent)
    : QObject(parent), ctx_(ctx), mHideStart(hideStart), mStartLogon(startLogon), mTrayOpt(trayOpt)
{
    mTrayOpt->setChecked(true);
    // The handlers listen to triggered, which setChecked does not emit, so load writes nothing
    // back.
    connect(mTrayOpt, &QAction::triggered, this, [this] {
        inTray = !inTray;
        mTrayOpt->setChecked(inTray);
        options::write(ctx_.store, options::Tray, inTray);
    });
    connect(mHideStart, &QAction::triggered, this,
            [this](bool on) { options::write(ctx_.store, options::AutoHide, on); });
    connect(mStartLogon, &QAction::triggered, this, [this](bool on) {
        // The entry names this program by its full path; the mark follows
        // the click whatever the store answers.
        if (on)
            ctx_.platform.autostart->enable(QCoreApplication::applicationFilePath());
        else
            ctx_.platform.autostart->disable();
    });
}

bool StartOptions::load()
{
    inTray = *options::on(ctx_.store, options::Tray);
    mTrayOpt->setChecked(inTray);
    const bool hide = *options::on(ctx_.store, options::AutoHide);
    if (hide)
        mHideStart->setChecked(true);
    // The mark comes from the autostart entry itself, not from the settings store.
    mStartLogon->setChecked(!ctx_.platform.autostart->program().isEmpty());
    return hide;
}
