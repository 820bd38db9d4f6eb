// Every window as a person and a screen reader meet it: no two visible
// sibling controls overlap, none reaches outside its window, every control
// one can operate has a name a screen reader speaks, Tab goes through the
// controls in reading order and a key leaves the window. Run at scale 1 and
// again with QT_SCALE_FACTOR=2.
#include "app_rig.h"
#include "convert/ChgPicFrm.h"
#include "core/dialog_look.h"
#include "core/fit_screen.h"
#include "core/hotkey_poller.h"
#include "core/keyboard_order.h"
#include "crop/Form1.h"
#include "twips.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QtTest>

#include <cstdlib>

namespace {

bool operable(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           (w->focusPolicy() & Qt::TabFocus);
}

bool unnamed(const QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w));
    return !a || a->text(QAccessible::Name).trimmed().isEmpty();
}

// The parts of a composite control (a list's scroll bars, a combo box's
// line edit) belong to it.
bool partOfAControl(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QComboBox*>(p))
            return true;
    return false;
}

QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// What is wrong with one window; `stacked` lists sibling pairs meant to lie
// over each other ("a/b").
QStringList problems(QWidget* window, const QStringList& stacked)
{
    QStringList out;
    const QRect inside = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(window) || qobject_cast<QMenu*>(w))
            continue;
        // The text field inside an editable combo box is read out on its own.
        if (partOfAControl(w, window)) {
            if (qobject_cast<const QLineEdit*>(w) && qobject_cast<const QComboBox*>(w->parentWidget()) && unnamed(w))
                out << QStringLiteral("the text field of %1 has no accessible name").arg(nameOf(w->parentWidget()));
            continue;
        }
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!inside.contains(r))
            out << QStringLiteral("%1 reaches outside the window").arg(nameOf(w));
        if (operable(w) && unnamed(w))
            out << QStringLiteral("%1 has no accessible name").arg(nameOf(w));
        // A caption beside a box sits on the box's line.
        if (const auto* caption = qobject_cast<const QLabel*>(w)) {
            const QWidget* box = caption->buddy();
            if ((qobject_cast<const QCheckBox*>(box) || qobject_cast<const QRadioButton*>(box)) &&
                box->parentWidget() == caption->parentWidget() &&
                std::abs(caption->geometry().center().y() - box->geometry().center().y()) > 2)
                out << QStringLiteral("%1 is not on the line of %2").arg(caption->text(), nameOf(box));
        }
    }
    QList<QWidget*> parents = window->findChildren<QWidget*>();
    parents << window;
    for (QWidget* parent : parents) {
        if (parent != window && (parent->isWindow() || partOfAControl(parent, window) || operable(parent)))
            continue;
        QList<QWidget*> kids;
        for (QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!c->isWindow() && c->isVisibleTo(window) && !qobject_cast<QMenu*>(c))
                kids << c;
        for (qsizetype i = 0; i < kids.size(); ++i)
            for (qsizetype j = i + 1; j < kids.size(); ++j) {
                if (!kids[i]->geometry().intersects(kids[j]->geometry()))
                    continue;
                const QString a = nameOf(kids[i]), b = nameOf(kids[j]);
                if (stacked.contains(a + QLatin1Char('/') + b) || stacked.contains(b + QLatin1Char('/') + a))
                    continue;
                out << QStringLiteral("%1 overlaps %2").arg(a, b);
            }
    }
    return out;
}

bool tabStop(const QWidget* w, const QWidget* window)
{
    return w != window && w->isVisibleTo(window) && w->isEnabledTo(window) && (w->focusPolicy() & Qt::TabFocus) &&
           !partOfAControl(w, window);
}

// `w`, or the ancestor of `w` that is a direct child of `parent`.
const QWidget* childOf(const QWidget* parent, const QWidget* w)
{
    while (w->parentWidget() != parent)
        w = w->parentWidget();
    return w;
}

// Tab from the window's start reads like a page: no step goes clearly up
// (more than a row's slack), and none goes to a control at or above the
// last one and left of it. Where the two lie in different groups, the
// groups holding them are compared.
QStringList tabProblems(QWidget* window)
{
    const int slack = twips::toPixels(kRowTwips, look::screenDpi(window));
    QList<const QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (tabStop(w, window))
            chain << w;
    QStringList out;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        const QWidget* a = chain[i - 1];
        const QWidget* b = chain[i];
        const QWidget* common = a->parentWidget();
        while (!common->isAncestorOf(b))
            common = common->parentWidget();
        const QRect ra = childOf(common, a)->geometry(), rb = childOf(common, b)->geometry();
        if (rb.top() < ra.top() - slack || (rb.top() <= ra.top() && rb.left() < ra.left()))
            out << QStringLiteral("Tab goes back from %1 to %2").arg(nameOf(a), nameOf(b));
    }
    return out;
}

QWidget* topLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void everyWindowReadsCleanly_data();
    void everyWindowReadsCleanly();
    void windowsFitASmallScreen_data();
    void windowsFitASmallScreen();
};

void TestLayout::everyWindowReadsCleanly_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("stacked");
    // The key that leaves the window: Escape where it has a close box, its
    // exit button's mnemonic where it has none; the main window stays.
    QTest::addColumn<QList<QKeyCombination>>("leave");
    const QList<QKeyCombination> esc{QKeyCombination(Qt::Key_Escape)},
        altX{QKeyCombination(Qt::AltModifier, Qt::Key_X)}, stays{};
    // The display: the picture over the placeholder over the frame.
    QTest::newRow("main window") << "main" << QStringList{"Image2/Image1", "Shape1/Image2", "Shape1/Image1"} << stays;
    QTest::newRow("preset editor") << "editor" << QStringList{} << esc;
    // The palette covers "D&efault" while it is up.
    // Escape puts the palette away first.
    QTest::newRow("preset editor with its palette") << "palette" << QStringList{"Cmd_Rst/ClrFrm1"} << (esc + esc);
    QTest::newRow("import") << "import" << QStringList{} << esc;
    QTest::newRow("export") << "export" << QStringList{} << esc;
    QTest::newRow("quick convert") << "convert" << QStringList{} << altX;
    QTest::newRow("save") << "save" << QStringList{"Shape1/Image1"} << esc; // the picture in its frame
    QTest::newRow("print") << "print" << QStringList{} << altX;
    QTest::newRow("preview") << "preview" << QStringList{} << esc;
    QTest::newRow("help") << "help" << QStringList{} << esc;
    // The size tip, dragged to the screen's last pixel, turns to stay on
    // the screen; keys do nothing on the overlay.
    QTest::newRow("crop overlay's tip in the corner") << "crop" << QStringList{} << stays;
}

void TestLayout::everyWindowReadsCleanly()
{
    QFETCH(QString, window);
    QFETCH(QStringList, stacked);
    QFETCH(QList<QKeyCombination>, leave);
    Rig rig;
    Form2& main = rig.make();
    rig.app->start();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    rig.fakes.screen->screen = QImage(64, 48, QImage::Format_RGB32);
    rig.fakes.screen->screen.fill(Qt::gray);
    rig.fakes.keyboard->tapped = {hotkeys::VK_SNAPSHOT};
    rig.app->poller().ChckKey();

    QWidget* w = nullptr;
    const auto run = [&](Command c) { emit main.commandRequested(c); };
    if (window == QLatin1String("main")) {
        w = &main;
    } else if (window == QLatin1String("crop")) {
        rig.fakes.screen->screen = QImage(400, 300, QImage::Format_RGB32);
        rig.fakes.screen->screen.fill(Qt::gray);
        run(Command::CaptureRegion);
        w = &rig.app->overlay();
        QTRY_VERIFY(w->isVisible());
        const QPointF last(w->width() - 1, w->height() - 1);
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 10));
        QMouseEvent drag(QEvent::MouseMove, last, w->mapToGlobal(last), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &drag);
        QVERIFY(w->findChild<QLabel*>()->isVisible());
    } else if (window == QLatin1String("editor") || window == QLatin1String("palette") ||
               window == QLatin1String("import") || window == QLatin1String("export")) {
        run(Command::PresetEditor);
        ChgPicFrm* editor = rig.app->editor();
        QVERIFY(editor);
        w = editor;
        if (window == QLatin1String("palette"))
            editor->findChild<QAbstractButton*>(QStringLiteral("C1"))->click();
        if (window == QLatin1String("import") || window == QLatin1String("export")) {
            emit editor->presetFileWanted(window == QLatin1String("export"));
            w = topLevel("ImportDlg");
        }
    } else {
        const struct {
            const char* window;
            Command command;
            const char* name;
        } opened[] = {
            {"convert", Command::ConvertDialog, "Form5"},
            {"save", Command::SaveDialog, "SaveDlg"},
            {"print", Command::PrintDialog, "PrintFrm"},
            {"preview", Command::Preview, "FrmImg"},
            {"help", Command::Help, "Dialog"},
        };
        for (const auto& o : opened)
            if (window == QLatin1String(o.window)) {
                run(o.command);
                w = topLevel(o.name);
            }
    }
    QVERIFY2(w && w->isVisible(), qPrintable(window));
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // For a person to look at: VISTREL_SCREENSHOT_DIR=<folder> keeps each
    // window as drawn.
    if (const QString dir = qEnvironmentVariable("VISTREL_SCREENSHOT_DIR"); !dir.isEmpty())
        QVERIFY(w->grab().save(QStringLiteral("%1/%2@%3.png").arg(dir, window).arg(w->devicePixelRatio())));
    const QStringList found = problems(w, stacked) + tabProblems(w);
    if (window == QLatin1String("crop"))
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(10, 10)); // a click in place: nothing cut
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));

    if (leave.isEmpty())
        return;
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    for (qsizetype i = 0; i < leave.size(); ++i) {
        QVERIFY2(w->isVisible(), "left before its last key");
        QTest::keyClick(w, leave[i].key(), leave[i].keyboardModifiers());
    }
    QTRY_VERIFY2(!w->isVisible(), qPrintable(QKeySequence(leave.last()).toString()));
}

void TestLayout::windowsFitASmallScreen_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("scrolls"); // its controls in a scroll area, or shrunk its own way
    QTest::newRow("main window") << "main" << true;
    QTest::newRow("save") << "save" << true;
    QTest::newRow("preset editor") << "editor" << true;
    QTest::newRow("help") << "help" << false;
    QTest::newRow("keys on this desktop") << "keys" << false;
}

void TestLayout::windowsFitASmallScreen()
{
    // A screen smaller than any window's design: each window, with the
    // frame allowed for, is made to fit it; the help and keys texts scroll
    // and the keys' buttons stay in view; the others show their controls
    // in a scroll area that follows the focus.
    QFETCH(QString, window);
    QFETCH(bool, scrolls);
    Rig rig;
    Form2& main = rig.make();
    rig.app->start();
    const auto run = [&](Command c) { emit main.commandRequested(c); };
    QWidget* w = &main;
    if (window == QLatin1String("save")) {
        run(Command::SaveDialog);
        w = topLevel("SaveDlg");
    } else if (window == QLatin1String("editor")) {
        run(Command::PresetEditor);
        w = rig.app->editor();
    } else if (window == QLatin1String("help")) {
        run(Command::Help);
        w = topLevel("Dialog");
    } else if (window == QLatin1String("keys")) {
        run(Command::DesktopKeys);
        w = topLevel("KeysDlg");
    }
    QVERIFY(w);
    const QRect small(40, 30, 200, 150);
    const QSize framed = fitToScreen(w, small);
    const QMargins m = frameAllowance(w);
    QCOMPARE(framed, w->size() + QSize(m.left() + m.right(), m.top() + m.bottom()));
    QVERIFY2(framed.width() <= small.width() && framed.height() <= small.height(),
             qPrintable(QStringLiteral("%1x%2").arg(framed.width()).arg(framed.height())));
    // Placed, it lies wholly on the screen.
    const auto at = secondaryPosition(SecondaryRules::Place::Centred, main.frameGeometry(), small, framed, 17);
    QVERIFY(at && small.contains(QRect(*at, framed)));
    auto* area = w->findChild<QScrollArea*>(QStringLiteral("FitScroll"));
    QCOMPARE(area != nullptr, scrolls);
    if (area) {
        // The control farthest down, given the focus, is scrolled into
        // view.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QWidget* last = nullptr;
        for (QWidget* c : area->widget()->findChildren<QWidget*>())
            if (c->isVisible() && (c->focusPolicy() & Qt::TabFocus) &&
                (!last || c->mapTo(area->widget(), QPoint(0, c->height())).y() >
                              last->mapTo(area->widget(), QPoint(0, last->height())).y()))
                last = c;
        QVERIFY(last);
        last->setFocus(Qt::TabFocusReason);
        const QRect shown = area->viewport()->rect();
        QTRY_VERIFY2(shown.intersects(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size())),
                     qPrintable(nameOf(last)));
    }
    // The keys' buttons stay below the text, in the window.
    for (auto* b : w->findChildren<QPushButton*>())
        if (window == QLatin1String("keys"))
            QVERIFY2(w->rect().contains(QRect(b->mapTo(w, QPoint(0, 0)), b->size())), qPrintable(b->text()));
    if (window == QLatin1String("help")) {
        auto* text = w->findChild<QWidget*>(QStringLiteral("Text1"));
        QVERIFY(w->rect().contains(text->geometry()));
    }
}

QTEST_MAIN(TestLayout)
#include "test_layout.moc"
