#include "help/KeysDlg.h"

#include "core/dialog_look.h"
#include "core/keyboard_order.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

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
    // Configuration lines are copied as they stand: no wrapping, a fixed
    // type that shows their columns.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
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

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(dontShow_);
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons);

    fitTo(screen());
    setReadingOrder(this);
    leaveOnEscape(this, [this] { close(); });
}

void KeysDlg::fitTo(const QScreen* where)
{
    // Wide enough for the text's lines (a long path may still scroll), tall
    // enough for all of them; never larger than most of the screen.
    const QFontMetrics fm(text_->font());
    QSize size(fm.horizontalAdvance(QLatin1Char('x')) * 84 + 40, fm.lineSpacing() * 20 + 80);
    if (where)
        size = size.boundedTo(where->availableGeometry().size() * 9 / 10);
    resize(size);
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
