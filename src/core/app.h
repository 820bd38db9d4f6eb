#pragma once

#include "core/app_context.h"

#include <QString>

#include <memory>

class CapturePipeline;
class Form1;
class Form2;
class HotkeyPoller;
class SecondaryWindows;

// The program's objects and every connection between them: the key poll,
// the capture pipeline, the main window, the crop overlay and the secondary
// windows. No window holds another; they meet here.
class App final {
public:
    explicit App(AppContext& ctx);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    [[nodiscard]] Form2& main() { return *main_; }
    [[nodiscard]] Form1& overlay() { return *overlay_; }
    [[nodiscard]] CapturePipeline& pipeline() { return *pipeline_; }
    [[nodiscard]] HotkeyPoller& poller() { return *poller_; }
    [[nodiscard]] SecondaryWindows& secondary() { return *secondary_; }

private:
    void onLetter(const QString& word);
    void onCropWanted();
    void onCropReleased();

    AppContext& ctx_;
    std::unique_ptr<CapturePipeline> pipeline_;
    std::unique_ptr<HotkeyPoller> poller_;
    std::unique_ptr<Form2> main_;
    std::unique_ptr<Form1> overlay_;
    std::unique_ptr<SecondaryWindows> secondary_;
};
