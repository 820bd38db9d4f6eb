#pragma once

#include <QWidget>

class QPlainTextEdit;

// The built-in help window: the hot keys and the automatic features, with
// the auto-save folder filled in, and on Wayland how the keys come to work
// there. The text can be selected and copied, not changed.
class Dialog final : public QWidget {
    Q_OBJECT
public:
    Dialog(const QString& folder, bool wayland, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;

private:
    QPlainTextEdit* Text1 = nullptr;
};
