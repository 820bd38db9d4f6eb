#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <map>
#include <optional>

class QWidget;

// The program's secondary windows: dialogs, the preset editor, the preview
// and help. Each is made on first use.
enum class Secondary { SaveDialog, QuickConvert, PrintDialog, PresetEditor, Preview, Help, Keys };

// The rules the windows share, per window.
struct SecondaryRules {
    enum class Place {
        Centred,   // centred over the main window when it owns it, else on the screen
        Offset250, // 250 twips right of and below the owning main window's top-left
                   // corner; centred on the screen when it has no owner
        Below20,   // at the owner's left edge, 20 twips below its top
        System,    // where the window manager places new windows
    };
    Place place = Place::Centred;
    // The main window is disabled while it is open (the editor, the
    // preview); the others leave it enabled.
    bool disablesMain = false;
    // Closing enables the main window and says so (`windowClosed`: a
    // capture's waiting steps are dropped) only while the main window is
    // visible (the save, quick convert and print dialogs); otherwise always.
    bool closeOnlyWhileVisible = false;
};

// Where a window of `size` (with its frame) goes: over `owner` when there
// is one (the main window, visible and not minimised), otherwise on
// `screen` (its free area); a centred window is kept inside the screen
// where it fits. Pixels; nullopt for Place::System.
[[nodiscard]] std::optional<QPoint> secondaryPosition(SecondaryRules::Place place, const std::optional<QRect>& owner,
                                                      const QRect& screen, QSize size, double pixelsPer250Twips);

// Opens the secondary windows by the shared rules: owner (the main window
// while it is visible), placement, focus when the main window is hidden,
// disabling and enabling the main window, saying that a window closed
// (`windowClosed`) and handing the focus back to the main window on close. A
// window that has not been added yet opens nothing.
class SecondaryWindows final : public QObject {
    Q_OBJECT
public:
    explicit SecondaryWindows(QWidget& main, QObject* parent = nullptr);
    ~SecondaryWindows() override;

    using Factory = std::function<QWidget*()>;
    // Runs before a closed window is shown, after it is placed; false keeps
    // it closed (it said why itself).
    using Load = std::function<bool()>;
    void add(Secondary which, Factory make, SecondaryRules rules, Load load = {});
    // Opens the window (made on first use), placed by its rule or by
    // `place`; an open window is brought forward and placed again. Owned by
    // `owner` when one is given (another secondary window), else by the
    // main window while it is shown. False when there is none or its load
    // refused.
    bool open(Secondary which, std::optional<SecondaryRules::Place> place = {}, QWidget* owner = nullptr);
    // The window once made; null before.
    [[nodiscard]] QWidget* window(Secondary which) const;

    // A window with this property set true is hidden for a moment and comes
    // back: hiding it is not closing it.
    static constexpr const char* kSteppingAside = "vistrelSteppingAside";

signals:
    // A window closed by its own hand, under its rule: returning from it to
    // the main window runs no capture's waiting steps.
    void windowClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        Factory make;
        SecondaryRules rules;
        Load load;
        QWidget* window = nullptr;
    };
    void closed(Entry& entry);

    QWidget& main_;
    std::map<Secondary, Entry> entries_;
};
