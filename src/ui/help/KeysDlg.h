#pragma once

#include <QWidget>

class QCheckBox;
class QScreen;
class QPlainTextEdit;

// How to bind Vistrel's keys in a Wayland desktop: the text for the desktop
// found, to read and copy, and a box that stops it coming at start-up.
class KeysDlg final : public QWidget {
    Q_OBJECT
public:
    explicit KeysDlg(QWidget* parent = nullptr);

    // The text shown, and whether "Don't show again" is ticked.
    void setContents(const QString& text, bool dontShowAgain);
    [[nodiscard]] QString text() const;
    // Sized for the text, within the screen it is to open on.
    void fitTo(const QScreen* where);

signals:
    // The user ticked or cleared "Don't show again".
    void dontShowAgainChanged(bool dontShow);

private:
    QPlainTextEdit* text_ = nullptr;
    QCheckBox* dontShow_ = nullptr;
};
