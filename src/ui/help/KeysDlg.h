#pragma once

#include "core/fit_screen.h"

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QScreen;
class QPlainTextEdit;

// How to bind Vistrel's keys in a Wayland desktop: the text for the desktop
// found, to read and copy, and a box that stops it coming at start-up.
class KeysDlg final : public QWidget, public FitsScreen {
    Q_OBJECT
public:
    explicit KeysDlg(QWidget* parent = nullptr);

    // The text shown, and whether "Don't show again" is ticked.
    void setContents(const QString& text, bool dontShowAgain);
    [[nodiscard]] QString text() const;
    // Sized for the text, within most of the screen it is to open on.
    void fitTo(const QScreen* where);
    // Sized for the text within `room`: lines too long for it wrap, and
    // rows that do not fit scroll; the buttons stay below the text.
    void fitWithin(QSize room) override;

signals:
    // The user ticked or cleared "Don't show again".
    void dontShowAgainChanged(bool dontShow);

private:
    QPlainTextEdit* text_ = nullptr;
    QCheckBox* dontShow_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
};
