#include "help/KeysDlg.h"

#include "core/dialog_look.h"
#include "core/keyboard_order.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

KeysDlg::KeysDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KeysDlg"));
    setWindowTitle(QStringLiteral("Keys on This Desktop"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    look::lightGrey(this);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("KeysText"));
    text_->setAccessibleName(QStringLiteral("How to bind the keys"));
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Configuration lines are copied as they stand: unwrapped where the
    // screen has room for them, in a fixed type that shows their columns.
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    dontShow_ = new QCheckBox(QStringLiteral("Don't show again"), this);
    dontShow_->setObjectName(QStringLiteral("DontShow"));
    dontShow_->setAccessibleName(QStringLiteral("Don't show again"));
    connect(dontShow_, &QCheckBox::toggled, this, &KeysDlg::dontShowAgainChanged);

    auto* copy = new QPushButton(QStringLiteral("&Copy"), this);
    copy->setObjectName(QStringLiteral("CopyCmd"));
    copy->setAccessibleName(QStringLiteral("Copy"));
    connect(copy, &QPushButton::clicked, this, [this] {
        text_->selectAll();
        text_->copy();
    });
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("CloseCmd"));
    closeButton->setAccessibleName(QStringLiteral("Close"));
    closeButton->setDefault(true);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    buttons_ = new QHBoxLayout;
    buttons_->addWidget(dontShow_);
    buttons_->addStretch(1);
    buttons_->addWidget(copy);
    buttons_->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons_);

    fitTo(screen());
    setReadingOrder(this);
    leaveOnEscape(this, [this] { close(); });
}

void KeysDlg::fitTo(const QScreen* where)
{
    QSize room(std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2);
    if (where)
        room = where->availableGeometry().size() * 9 / 10;
    fitWithin(room);
}

void KeysDlg::fitWithin(QSize room)
{
    // Wide enough for the longest line and tall enough for every line, so
    // nothing waits behind a scroll bar; never larger than most of the
    // screen, where lines too long for it wrap instead.
    const QFontMetrics fm(text_->font());
    QList<int> across; // each line's width
    int widest = fm.horizontalAdvance(QLatin1Char('x')) * 60;
    for (const QString& line : text_->toPlainText().split(QLatin1Char('\n'))) {
        across << fm.horizontalAdvance(line);
        widest = std::max(widest, across.last());
    }
    // Around the text: the field's frame and margins, room for a scroll bar,
    // the window's margins; below it, the row of buttons.
    const QMargins outside = layout()->contentsMargins();
    const int aroundText =
        static_cast<int>(std::ceil(2 * text_->document()->documentMargin())) + 2 * text_->frameWidth() + 2;
    const int besideText = aroundText + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, text_) +
                           outside.left() + outside.right();
    // The box beside the buttons where they fit in one row; on a row of
    // its own above them where the room is narrower.
    auto* column = static_cast<QVBoxLayout*>(layout());
    const bool inRow = buttons_->indexOf(dontShow_) >= 0;
    const int rowWidth = buttons_->sizeHint().width() +
                         (inRow ? 0 : dontShow_->sizeHint().width() + buttons_->spacing()) + outside.left() +
                         outside.right();
    if (inRow && rowWidth > room.width()) {
        buttons_->removeWidget(dontShow_);
        column->insertWidget(1, dontShow_);
    } else if (!inRow && rowWidth <= room.width()) {
        column->removeWidget(dontShow_);
        buttons_->insertWidget(0, dontShow_);
    }
    const int buttonRows = buttons_->indexOf(dontShow_) >= 0 ? 1 : 2;
    const int belowText = aroundText + buttonRows * (dontShow_->sizeHint().height() + layout()->spacing()) +
                          outside.top() + outside.bottom();
    const int textWidth = std::min(widest, room.width() - besideText);
    const bool wrap = textWidth < widest;
    // A wrapped line breaks between words: a row to spare for each.
    qsizetype rows = 0;
    for (const int width : across)
        rows += width <= textWidth ? 1 : (width + textWidth - 1) / std::max(1, textWidth) + 1;
    text_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // And a row for the editor's own leading at the foot.
    layout()->activate();
    resize(QSize(textWidth + besideText,
                 static_cast<int>(fm.lineSpacing() * (std::max<qsizetype>(rows, 12) + 1)) + belowText)
               .boundedTo(room));
}

void KeysDlg::setContents(const QString& text, bool dontShowAgain)
{
    text_->setPlainText(text);
    const QSignalBlocker quiet(dontShow_);
    dontShow_->setChecked(dontShowAgain);
}

QString KeysDlg::text() const
{
    return text_->toPlainText();
}
