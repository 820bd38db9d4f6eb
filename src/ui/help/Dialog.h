#pragma once

#include <QWidget>

class QPlainTextEdit;

// The built-in help window: the hot keys and the automatic features, with
// the auto-save folder filled in. The text can be selected and copied, not
// changed.
class Dialog final : public QWidget {
    Q_OBJECT
public:
    explicit Dialog(const QString& folder, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;

private:
    QPlainTextEdit* Text1 = nullptr;
};
