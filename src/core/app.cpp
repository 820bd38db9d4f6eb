/*
 * Joins the window, key poller, capture pipeline and crop overlay by signals. Letter keys are
 * handled here, while Print Screen goes to the pipeline with the window's current toggles. A crop
 * request takes a screen snapshot into the overlay, whose cut picture then goes to the pipeline.
 * The shared flag ShowMain decides whether the main window returns after a crop.
 */
#include "core/app.h"

#include "core/Form2.h"
#include "core/app_flags.h"
#include "core/capture_pipeline.h"
#include "core/hotkey_poller.h"
#include "core/secondary_windows.h"
#include "crop/Form1.h"
#include "platform/services.h"

#include <QThread>

// Later initialisers dereference earlier members, and C++ initialises in declaration order, not
// list order: the class must declare pipeline_ and poller_ before main_, and main_ before
// secondary_.
App::App(AppContext& ctx)
    : ctx_(ctx), pipeline_(std::make_unique<CapturePipeline>(ctx.store, ctx.flags, ctx.platform)),
      poller_(std::make_unique<HotkeyPoller>(*ctx.platform.keyboard)),
      main_(std::make_unique<Form2>(ctx, *pipeline_, *poller_)), overlay_(std::make_unique<Form1>()),
      secondary_(std::make_unique<SecondaryWindows>(*main_, *pipeline_))
{
    Form2& main = *main_;
    CapturePipeline& pipeline = *pipeline_;

    pipeline.setTwipsPerPixel([&main] { return main.twipsPerPixel(); });
    // A callable, so visibility is read at the time of asking; a hidden window gives null.
    pipeline.setOwner([&main]() -> QWidget* { return main.isVisible() ? &main : nullptr; });
    QObject::connect(&pipeline, &CapturePipeline::kickoffWanted, &main, &Form2::Kickoff);

    // The keys.
    QObject::connect(poller_.get(), &HotkeyPoller::letter, &main, [this](const QString& w) { onLetter(w); });
    QObject::connect(poller_.get(), &HotkeyPoller::printScreen, &pipeline,
                     [this](bool alt) { pipeline_->printScreen(alt, main_->toggles()); });
    QObject::connect(poller_.get(), &HotkeyPoller::cropRequested, &pipeline, &CapturePipeline::cropRequested);
    QObject::connect(poller_.get(), &HotkeyPoller::cropWanted, &main, [this] { onCropWanted(); });
    QObject::connect(poller_.get(), &HotkeyPoller::deferredActivation, &main, &Form2::Kickoff);

    // The crop overlay.
    QObject::connect(overlay_.get(), &Form1::opening, &main, [&main] {
        if (main.isVisible())
            main.hide(); // the main window steps aside
    });
    QObject::connect(overlay_.get(), &Form1::released, &main, [this] { onCropReleased(); });
    // The window is shown before takeCrop reads its state, and the overlay is unloaded before the
    // pipeline hears that it closed.
    QObject::connect(overlay_.get(), &Form1::cut, &pipeline, [this](const QImage& picture) {
        poller_->ensureRunning();
        if (ctx_.flags.ShowMain)
            main_->show();
        pipeline_->takeCrop(picture, main_->toggles(), main_->state());
        overlay_->unload();
        pipeline_->overlayClosed(main_->toggles());
    });
    // Same closing order as a cut, but no picture is handed over.
    QObject::connect(overlay_.get(), &Form1::cancelled, &pipeline, [this] {
        poller_->ensureRunning();
        overlay_->unload();
        pipeline_->overlayClosed(main_->toggles());
    });
    QObject::connect(&main, &Form2::shuttingDown, overlay_.get(), &Form1::unload);

    // Secondary windows: none is made yet, so a request opens nothing.
    QObject::connect(&main, &Form2::secondaryRequested, secondary_.get(),
                     [this](Secondary which) { secondary_->open(which); });
}

App::~App() = default;

void App::onLetter(const QString& word)
{
    Form2& main = *main_;
    if (word == QLatin1String("H")) {
        QThread::msleep(100);
        // isHidden() is false for a minimised window, so H hides that one too.
        if (main.isHidden())
            main.unhideSequence();
        else
            main.hideSequence();
    } else if (word == QLatin1String("X")) {
        secondary_->open(Secondary::SaveDialog);
    } else if (word == QLatin1String("C")) {
        secondary_->open(Secondary::QuickConvert);
    } else if (word == QLatin1String("I")) {
        secondary_->open(Secondary::PrintDialog);
    } else if (word == QLatin1String("P")) {
        // Set before the call, so the request is already marked when printing starts.
        ctx_.flags.PrntReq = true;
        pipeline_->prnt();
    } else if (word == QLatin1String("Q")) {
        ctx_.platform.messages->inform(main.isVisible() ? &main : nullptr, QStringLiteral("Quiting!!!"),
                                       QStringLiteral("Vistrel"));
        main.close();
    }
}

void App::onCropWanted()
{
    // The argument is evaluated first, so the snapshot precedes anything open() does to the
    // screen.
    overlay_->open(ctx_.platform.screen->snapshot());
}

void App::onCropReleased()
{
    // The main window comes back first when it is meant to be shown.
    if (ctx_.flags.ShowMain)
        main_->show();
}
