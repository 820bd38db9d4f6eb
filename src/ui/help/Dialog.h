#pragma once

#include "core/fit_screen.h"

#include <QWidget>

class QPlainTextEdit;

// The built-in help window: the hot keys and the automatic features, with
// the auto-save folder filled in, and on Wayland how the keys come to work
// there. The text can be selected and copied, not changed.
class Dialog final : public QWidget, public FitsScreen {
    Q_OBJECT
public:
    Dialog(const QString& folder, bool wayland, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    // Smaller than its design where the screen is: the text box keeps its
    // margins and scrolls.
    void fitWithin(QSize room) override;

private:
    QPlainTextEdit* Text1 = nullptr;
};
