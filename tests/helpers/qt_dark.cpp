// A Qt Widgets window with a dark palette and known text: the paper
// corpus's Qt window. Usage: qt_dark TITLE WIDTH HEIGHT
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Counted after QApplication is built, because it removes the options Qt itself understands
    // from argc and argv, so TITLE, WIDTH and HEIGHT keep their places.
    if (argc < 4)
        return 2;
    // Fusion paints from the palette set below; a native style may ignore parts of it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    p.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    p.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    QApplication::setPalette(p);
    QWidget w;
    w.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    auto* layout = new QVBoxLayout(&w);
    // QLabel detects rich text by itself: lines with a span tag are drawn as HTML with coloured
    // words, the others as plain text in WindowText.
    const QStringList lines = {
        QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank"),
        QStringLiteral("Compiling module parser with optimisation level two enabled"),
        QStringLiteral("<span style='color:#ff5555'>error:</span> undefined reference to function main in object file"),
        QStringLiteral("<span style='color:#50fa7b'>passed</span> tests seventeen of seventeen finished cleanly"),
        QStringLiteral("<span style='color:#8be9fd'>azure</span> and <span style='color:#ffb86c'>orange</span> words"),
    };
    for (const QString& text : lines)
        layout->addWidget(new QLabel(text));
    for (int i = 1; i <= 6; ++i)
        layout->addWidget(new QLabel(QStringLiteral("Line number %1 holds several ordinary words for reading").arg(i)));
    // Has no parent yet: addLayout below hands it and its buttons to the window.
    auto* buttons = new QHBoxLayout;
    for (const char* caption : {"Open", "Save", "Close"})
        buttons->addWidget(new QPushButton(QString::fromLatin1(caption)));
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(new QLineEdit(QStringLiteral("Printers should save their ink")));
    layout->addStretch();
    QFont f = w.font();
    f.setPointSize(12);
    // The labels, buttons and edit field inherit this size, as none sets its own font.
    w.setFont(f);
    // A WIDTH or HEIGHT that is not a number reads as 0; the layout's minimum size still makes
    // room for the contents.
    w.setGeometry(0, 0, std::atoi(argv[2]), std::atoi(argv[3]));
    w.show();
    return QApplication::exec();
}
