#include "help/Dialog.h"

#include "core/dialog_look.h"
#include "core/keyboard_order.h"
#include "help/help_text.h"
#include "twips.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>

Dialog::Dialog(const QString& folder, bool wayland, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Help"));
    // Fixed dialog border, no minimise or maximise box, not in the task bar.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    look::lightGrey(this);

    Text1 = new QPlainTextEdit(this);
    Text1->setAccessibleName(QStringLiteral("Help text"));
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    // Set after setReadOnly, which writes these flags itself and would drop selection by keyboard.
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QString text = help::HelpText(folder);
    if (wayland)
        text += QStringLiteral("\r\n\r\n") + help::waylandNote();
    Text1->setPlainText(text);

    const double dpi = look::screenDpi();
    // At 96 dpi a pixel is 15 twips: the box starts 8 pixels in and is 337 x 329, in a window of
    // 351 x 348.
    Text1->setGeometry(twips::rect(120, 120, 5055, 4935, dpi));
    setFixedSize(twips::toPixels(5265, dpi), twips::toPixels(5220, dpi));
    leaveOnEscape(this, [this] { close(); });
}

QString Dialog::text() const
{
    // The text box keeps lines apart by paragraphs; the text was joined by
    // CR LF.
    return Text1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void Dialog::fitWithin(QSize room)
{
    const QSize to = size().boundedTo(room);
    const double dpi = look::screenDpi(this);
    // The design's margins: 120 twips left and above the text box, 90 to its
    // right and 165 below it.
    const int left = twips::toPixels(120, dpi);
    setFixedSize(to);
    Text1->setGeometry(left, left, to.width() - left - twips::toPixels(90, dpi),
                       to.height() - left - twips::toPixels(165, dpi));
}
