// The preset editor on the real binary: opened from the toolbar, changed
// through the palette and the screen picker, saved, reset to the stock
// presets, exported and imported again. Controls are clicked where the
// window lays them out (twips from the top-left corner of its body, at the
// test display's 96 dpi: 15 twips a pixel).
#include "convert/set_file.h"
#include "core/settings.h"
#include "x11_session.h"

#include <QDir>

namespace {

// Clicks the middle of a control of `size` twips at `twips` in a window
// whose body (below its menu bar) is `body` twips. A window whose captions
// did not fit the test desktop's type is drawn larger in proportion: the
// window's width tells by how much.
void clickControl(const QString& window, QPointF twips, QSizeF size, QSizeF body)
{
    activate(window);
    const QRect c = windowRect(window);
    const double pixel = body.width() / c.width(); // twips per pixel in this window
    const int menu = c.height() - qRound(body.height() / pixel);
    const QPoint at(c.x() + qRound((twips.x() + size.width() / 2) / pixel),
                    c.y() + menu + qRound((twips.y() + size.height() / 2) / pixel));
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(150);
}

// The editor's body: its original 4155 twips and the mode and preview column.
const QSizeF kMainBody(3990, 3660), kEditorBody(4155 + 2520, 3240), kImportBody(3915, 2265);
const QSizeF kBox(255, 255), kButton(615, 375), kWide(1935, 375);

void clickEditor(const QString& editor, QPointF twips, QSizeF size = kBox)
{
    clickControl(editor, twips, size, kEditorBody);
}

void type(const QString& text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// Answers a Yes/No box with Yes.
bool answerYes(qint64 pid, const QString& title)
{
    const QString box = waitForWindow(pid, title, 5000);
    if (box.isEmpty())
        return false;
    activate(box);
    keys({QStringLiteral("alt+y")});
    return waitUntil([&] { return windowsOf(pid, title).isEmpty(); }, 5000);
}

struct Editor {
    qint64 pid;
    QString main;
    QString window;
    bool open()
    {
        // Color Conversion, on the toolbar at 2900, 120 (360 x 375).
        clickControl(main, {30 + 2900, 120}, {360, 375}, kMainBody);
        window = waitForWindow(pid, QStringLiteral("Convert Colors"), 5000);
        return !window.isEmpty();
    }
    bool closedBy(QPointF twips, QSizeF size)
    {
        clickEditor(window, twips, size);
        return waitUntil([&] { return windowsOf(pid, QStringLiteral("Convert Colors")).isEmpty(); }, 5000);
    }
};

QString stored(const QTemporaryDir& home, int slot, const char* key)
{
    const SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
    return s.ReadSetting(QStringLiteral("Settings\\") + QString::number(slot), QString::fromLatin1(key));
}

// Pair k's controls, inside the pairs box at 120, 0.
QPointF pairRow(int k, double x)
{
    return {120 + x, 360 + 240.0 * (k - 1)};
}
// Palette cell (row, column) inside the palette at 2160, 1320.
QPointF cell(int row, int column)
{
    return {2160 + 240.0 * (column - 1), 1320 + 120 + 240.0 * (row - 1)};
}
const QPointF kName(2160, 480), kSave(2160, 940), kDefault(2160, 1440);

} // namespace

class TestEditorX11 : public QObject {
    Q_OBJECT
private slots:
    void paletteAndPickerThenSaveAndDefault();
    void exportThenImport();
    void keyReleasesDoNotLoop();
};

void TestEditorX11::paletteAndPickerThenSaveAndDefault()
{
    // A block of a known colour to pick from, where no window of ours is.
    QProcess block;
    block.start(QStringLiteral(VISTREL_XHELPER),
                {QStringLiteral("blocks"), QStringLiteral("1600"), QStringLiteral("100"), QStringLiteral("0x123456")});
    QVERIFY(block.waitForReadyRead(5000));

    QTemporaryDir home;
    VistrelProcess app(home.path());
    Editor ed{app.pid(), waitForWindow(app.pid()), {}};
    QVERIFY(!ed.main.isEmpty());
    QVERIFY(ed.open());

    // Pair 2's "to" colour through the palette: ">" then red (row 4, column 2).
    clickEditor(ed.window, pairRow(2, 1560));
    clickEditor(ed.window, cell(4, 2));
    // Pair 3's "from" colour picked from the screen: the message first.
    clickEditor(ed.window, pairRow(3, 480));
    const QString box = waitForWindow(app.pid(), QStringLiteral("Vistrel"), 5000);
    QVERIFY(!box.isEmpty());
    QVERIFY(windowsOf(app.pid(), QStringLiteral("Convert Colors")).isEmpty()); // stepped aside
    activate(box);
    keys({QStringLiteral("Return")});
    QVERIFY(waitForOverlay(app));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1650"), QStringLiteral("150")});
    QTest::qWait(100);
    xdotool({QStringLiteral("click"), QStringLiteral("3")}); // any button
    QVERIFY(waitForOverlay(app.pid(), false));
    ed.window = waitForWindow(app.pid(), QStringLiteral("Convert Colors"), 5000);
    QVERIFY(!ed.window.isEmpty());
    QTRY_COMPARE(QString::fromUtf8(xhelper({QStringLiteral("active")}).out), ed.window); // focus is back

    // A new name, then Save.
    clickEditor(ed.window, kName, {1935, 375});
    keys({QStringLiteral("ctrl+a")});
    type(QStringLiteral("Red ink"));
    QVERIFY(ed.closedBy(kSave, kButton));
    QCOMPARE(stored(home, 1, "savename"), QStringLiteral("Red ink"));
    QCOMPARE(stored(home, 1, "ToCol2"), QStringLiteral("&HFF"));
    QCOMPARE(stored(home, 1, "FrmCol3"), QStringLiteral("&H563412")); // exactly 0x123456
    QCOMPARE(stored(home, 1, "ToCol1"), QStringLiteral("&HFFFFFF"));

    // Default puts the stock presets back.
    QVERIFY(ed.open());
    clickEditor(ed.window, kDefault, kWide);
    QVERIFY(answerYes(app.pid(), QStringLiteral("Warning!")));
    QTRY_VERIFY(windowsOf(app.pid(), QStringLiteral("Convert Colors")).isEmpty());
    QTRY_COMPARE(stored(home, 1, "savename"), QStringLiteral("Dos"));
    QCOMPARE(stored(home, 1, "ToCol2"), QStringLiteral("&H0"));
    block.kill();
    block.waitForFinished();
}

void TestEditorX11::exportThenImport()
{
    QTemporaryDir home, folder;
    {
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Import"), QStringLiteral("Path"), folder.path());
    }
    VistrelProcess app(home.path());
    Editor ed{app.pid(), waitForWindow(app.pid()), {}};
    QVERIFY(!ed.main.isEmpty());
    QVERIFY(ed.open());
    // Slot 1, "Dos", exported as it is shown.
    keys({QStringLiteral("ctrl+e")});
    const QString exporter = waitForWindow(app.pid(), QStringLiteral("Export"), 5000);
    QVERIFY(!exporter.isEmpty());
    activate(exporter);
    clickControl(exporter, {2520, 550}, {1290, 315}, kImportBody);
    type(QStringLiteral("dos copy"));
    keys({QStringLiteral("Return")});
    QTRY_VERIFY(windowsOf(app.pid(), QStringLiteral("Export")).isEmpty());
    const QByteArray file = readFile(folder.filePath(QStringLiteral("dos copy.set")));
    QVERIFY(file.startsWith(" 16777215 \r\n 0 \r\n-2147483633 \r\n"));
    QVERIFY(file.endsWith("False\r\nTrue\r\nDos\r\n"));

    // Delete blanks the editor; importing the file brings it all back.
    clickEditor(ed.window, {3480, 940}, kButton);
    QVERIFY(answerYes(app.pid(), QStringLiteral("Warning!")));
    QTRY_COMPARE(stored(home, 1, "savename"), QString()); // stored once the box has gone
    activate(ed.window);
    keys({QStringLiteral("ctrl+i")});
    const QString importer = waitForWindow(app.pid(), QStringLiteral("Import"), 5000);
    QVERIFY(!importer.isEmpty());
    // The one entry, then Import.
    clickControl(importer, {2520, 500}, {1335, 240}, kImportBody);
    clickControl(importer, {2520, 120}, {1335, 340}, kImportBody);
    QTRY_VERIFY(windowsOf(app.pid(), QStringLiteral("Import")).isEmpty());
    QVERIFY(ed.closedBy(kSave, kButton));
    QCOMPARE(stored(home, 1, "savename"), QStringLiteral("Dos"));
    QCOMPARE(stored(home, 1, "FrmCol2"), QStringLiteral("&HC0C0C0"));
    QCOMPARE(stored(home, 1, "Check2"), QStringLiteral("True"));
    QCOMPARE(stored(home, 1, "CheckMsk"), QStringLiteral("True"));
}

// The windows titled `title` other than the main window.
QStringList boxes(qint64 pid, const QString& title, const QString& main)
{
    QStringList out = windowsOf(pid, title);
    out.removeAll(main);
    return out;
}

// A box comes up, Return dismisses it, and no other box follows it.
bool dismissedForGood(qint64 pid, const QString& title, const QString& main)
{
    waitUntil([&] { return !boxes(pid, title, main).isEmpty(); }, 5000);
    const QStringList up = boxes(pid, title, main);
    if (up.size() != 1)
        return false;
    activate(up.first());
    keys({QStringLiteral("Return")});
    QTest::qWait(800); // asserts that no box follows
    return boxes(pid, title, main).isEmpty() && boxes(pid, QStringLiteral("^Vistrel$"), main).isEmpty();
}

void TestEditorX11::keyReleasesDoNotLoop()
{
    // A dialog that acts on a key's release must not take the release of
    // the key that closed its message box: the box would come back for ever.
    QTemporaryDir home, folder, pictures;
    {
        SettingsStore s(home.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Import"), QStringLiteral("Path"), folder.path());
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Path"), pictures.path());
    }
    QFile preset(folder.filePath(QStringLiteral("one.set")));
    QVERIFY(preset.open(QIODevice::WriteOnly));
    preset.write(setfile::write(PresetControls::blank()));
    preset.close();
    VistrelProcess app(home.path());
    Editor ed{app.pid(), waitForWindow(app.pid()), {}};
    QVERIFY(!ed.main.isEmpty());
    QVERIFY(app.waitReady());

    // The save dialog (it acts on Return's press).
    keys({QStringLiteral("Print")});
    QTRY_VERIFY_WITH_TIMEOUT(!pastedImage().isNull(), 5000);
    keys({QStringLiteral("ctrl+shift+x")});
    const QString save = waitForWindow(app.pid(), QStringLiteral("Save"), 5000);
    QVERIFY(!save.isEmpty());
    activate(save);
    type(QStringLiteral("a/b"));
    keys({QStringLiteral("Return")});
    QVERIFY(dismissedForGood(app.pid(), QStringLiteral("^Vistrel$"), ed.main));
    activate(save);
    keys({QStringLiteral("ctrl+a")});
    type(QStringLiteral("ok"));
    keys({QStringLiteral("Return")});
    QVERIFY(noWindow(app.pid(), QStringLiteral("Save")));
    QVERIFY(QFile::exists(pictures.filePath(QStringLiteral("ok.jpg"))));

    // The export (Return's release in the name box).
    QVERIFY(ed.open());
    keys({QStringLiteral("ctrl+e")});
    const QString exporter = waitForWindow(app.pid(), QStringLiteral("Export"), 5000);
    QVERIFY(!exporter.isEmpty());
    clickControl(exporter, {2520, 550}, {1290, 315}, kImportBody);
    type(QStringLiteral("a/b"));
    keys({QStringLiteral("Return")});
    QVERIFY(dismissedForGood(app.pid(), QStringLiteral("^Vistrel$"), ed.main));
    clickControl(exporter, {2520, 550}, {1290, 315}, kImportBody);
    keys({QStringLiteral("ctrl+a")});
    type(QStringLiteral("two"));
    keys({QStringLiteral("Return")});
    QTRY_VERIFY(windowsOf(app.pid(), QStringLiteral("Export")).isEmpty());
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("two.set"))));

    // The import list (Delete's release): Return answers the question.
    activate(ed.window);
    keys({QStringLiteral("ctrl+i")});
    const QString importer = waitForWindow(app.pid(), QStringLiteral("Import"), 5000);
    QVERIFY(!importer.isEmpty());
    QTest::qWait(300); // the list is read on a thread
    clickControl(importer, {2520, 500}, {1335, 240}, kImportBody);
    keys({QStringLiteral("Delete")});
    QVERIFY(dismissedForGood(app.pid(), QStringLiteral("Delete Setting"), ed.main));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("one.set"))));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("two.set"))));
}

QTEST_MAIN(TestEditorX11)
#include "test_editor_x11.moc"
