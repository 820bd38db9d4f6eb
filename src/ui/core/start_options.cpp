/*
 * Ties three checkable menu actions to their settings: two live in the settings store, while the
 * logon one is read from the desktop's autostart entry. load() sets the marks from there and
 * returns whether hiding at start is on. After that a click writes its choice, and showStored()
 * reads two of the marks back.
 */
#include "core/start_options.h"

#include "core/app_context.h"
#include "core/options.h"
#include "core/settings_writes.h"
#include "services.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace {
const QString kLogon = QStringLiteral("the start at logon");

// The reason can be empty, since applyLogon() also fails when the entry, read back, doesn't match
// the request.
QString whyNot(const QString& failure)
{
    return failure.isEmpty() ? QStringLiteral("the desktop's autostart entry did not change") : failure;
}
} // namespace

StartOptions::StartOptions(AppContext& ctx, QAction* hideStart, QAction* startLogon, QAction* trayOpt, QObject* parent)
    : QObject(parent), ctx_(ctx), mHideStart(hideStart), mStartLogon(startLogon), mTrayOpt(trayOpt),
      writes_(new SettingsWrites(ctx.store, ctx.platform.notifications.get(), this))
{
    mTrayOpt->setChecked(true);
    // setChecked() emits toggled, not triggered, so setting marks from code never runs these
    // handlers.
    connect(mTrayOpt, &QAction::triggered, this, [this] {
        // In force at the next hide of this run, whether stored or not.
        inTray = !inTray;
        mTrayOpt->setChecked(inTray);
        options::write(ctx_.store, options::Tray, inTray);
    });
    connect(mHideStart, &QAction::triggered, this, [this](bool on) {
        options::write(ctx_.store, options::AutoHide, on);
        // Qt flips the mark before triggered arrives; reading back shows what is really stored.
        showStored();
    });
    connect(mStartLogon, &QAction::triggered, this, [this](bool on) {
        if (applyLogon(on))
            writes_->settled(kLogon);
        else
            writes_->failed(kLogon, whyNot(ctx_.platform.autostart->failure()), [this, on] { return applyLogon(on); });
        showStored();
    });
    // A kept write that lands later, or a change made outside, shows the
    // next time the menu opens.
    connect(writes_, &SettingsWrites::landed, this, &StartOptions::showStored);
    // Finds only menus that already hold the action, so it must be placed before construction.
    for (QObject* o : mHideStart->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            connect(menu, &QMenu::aboutToShow, this, &StartOptions::showStored);
}

bool StartOptions::applyLogon(bool on)
{
    platform::Autostart& autostart = *ctx_.platform.autostart;
    // The entry names this program by its full path.
    if (on)
        return autostart.enable(QCoreApplication::applicationFilePath()) && !autostart.program().isEmpty();
    autostart.disable();
    return autostart.program().isEmpty();
}

// The tray mark is left out because it follows inTray, which holds even if unstored.
void StartOptions::showStored()
{
    mHideStart->setChecked(*options::storedOn(ctx_.store, options::AutoHide));
    mStartLogon->setChecked(!ctx_.platform.autostart->program().isEmpty());
}

bool StartOptions::load()
{
    inTray = *options::on(ctx_.store, options::Tray);
    mTrayOpt->setChecked(inTray);
    const bool hide = *options::on(ctx_.store, options::AutoHide);
    if (hide)
        mHideStart->setChecked(true);
    mStartLogon->setChecked(!ctx_.platform.autostart->program().isEmpty());
    return hide;
}
