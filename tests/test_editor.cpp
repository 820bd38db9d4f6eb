/*
 * Runs a preset editor, its colour picker and its preset file dialog against a fake screen and
 * fake message boxes, and checks what the widgets show, what the settings store holds and what
 * lands on disk. Each test builds its own rig, opens the editor from the main window's button and
 * then drives child widgets found by object name. Three states are compared throughout: the
 * editor's controls, the stored slot, which changes on a save, delete or restore, and the main
 * list, which is rebuilt by Kickoff. Slots are numbered from 1 in the store and from 0 in the
 * combo boxes. Questions are answered through the fake's answerYes, which must be set before the
 * click that raises them.
 */
#include "app_rig.h"
#include "convert/ChgPicFrm.h"
#include "convert/Form4.h"
#include "convert/ImportDlg.h"
#include "convert/preset_slot.h"
#include "convert/presets.h"
#include "convert/set_file.h"
#include "convert/swatch.h"
#include "core/folder_browser.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <unistd.h>

// The preset editor, the colour picker and the preset files dialog,
// offscreen, opened the way the user opens them.
struct EditorRig : Rig {
    // Stays null when the constructor leaves early. The same object is reused when the editor is
    // closed and opened again, so tests keep this pointer, and pointers to its children, across a
    // reopen.
    ChgPicFrm* editor = nullptr;

    // presetIndex counts from 0 in the main list: 1 opens the editor on slot 2. The index has to
    // be set before Command2 is clicked, because the editor takes its slot from the main list as
    // it opens. A failed QVERIFY here returns from the constructor only, not from the test that is
    // building the rig.
    explicit EditorRig(int presetIndex = 0)
    {
        make();
        app->start();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->findChild<QComboBox*>(QStringLiteral("Cmb"))->setCurrentIndex(presetIndex);
        form->findChild<QToolButton*>(QStringLiteral("Command2"))->click();
        editor = app->editor();
    }
    // Gives null when no descendant has both this type and this object name, so a renamed widget
    // shows up as a null pointer at the caller and not as a build error.
    template <typename T> T* in(QWidget* w, const char* name) const
    {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
    template <typename T> T* get(const char* name) const { return in<T>(editor, name); }
    Swatch* swatch(const char* name) const { return get<Swatch>(name); }
    // Goes through real mouse events, so a disabled or hidden widget does not react as it would to
    // a direct call of its slot. That makes the state of the widget part of what is tested.
    void click(const char* name) const { QTest::mouseClick(get<QWidget>(name), Qt::LeftButton); }
    // Reads the store and not the editor, so a test can tell a pending edit from a saved one.
    // stored(4, "savename") reads the value savename under Settings\4.
    QString stored(int slot, const char* key) const
    {
        return store.ReadSetting(QStringLiteral("Settings\\") + QString::number(slot), QString::fromLatin1(key));
    }
    // The preset files dialog, once opened.
    static ImportDlg* files()
    {
        // Top-level widgets include hidden ones, so the dialog is found whether or not it is on
        // screen. Null means none has been created yet, which is why callers first emit
        // presetFileWanted.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ImportDlg*>(w))
                return d;
        return nullptr;
    }
    QString mainEntry(int i) const { return form->findChild<QComboBox*>(QStringLiteral("Cmb"))->itemText(i); }
    // Sums up Check1 to Check8 as one short text each: "x" for ticked or "-" for not, followed by
    // "d" when disabled. An unticked, disabled box reads "-d", so one comparison covers both
    // states of the whole row.
    QStringList checks() const
    {
        QStringList out;
        for (int k = 1; k <= 8; ++k) {
            const auto* b = editor->findChild<QCheckBox*>(QStringLiteral("Check") + QString::number(k));
            out << QString::fromLatin1(b->isChecked() ? "x" : "-") + QString::fromLatin1(b->isEnabled() ? "" : "d");
        }
        return out;
    }
};

// Qt Test calls the private slots in the order they are declared. Since each one makes its own
// rig, a test can be moved or run alone.
class TestEditor : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheMainListsSlot();
    void paletteFollowsItsButtons();
    void paletteAndSquaresFromTheKeyboard();
    void saveWritesTheSlotAndTheMainListFollows();
    void paperModeAndItsPreview();
    void previewIsThePictureInHand();
    void deleteAsksThenBlanksTheSlot();
    void defaultRestoresEveryPresetUnsaved();
    void loadLeavesWhatDoesNotRead();
    void pickTakesTheFrozenPixel();
    void exportThenImportRestoresTheEditor();
    void fileListAndQuestions();
    void exportNeverWritesThroughALink();
    void keysActOnlyOnTheirOwnPress();
    void unwritableFolderSaysSoAndStaysOpen();
    void unreadableFileChangesNothing();
};

void TestEditor::opensOnTheMainListsSlot()
{
    EditorRig r(1);
    QVERIFY(r.editor && r.editor->isVisible());
    QCOMPARE(r.editor->windowTitle(), QStringLiteral("Convert Colors"));
    // Index 1 in the main list is slot 2, and the editor's own list shows the slot number, not the
    // index.
    QCOMPARE(r.get<QComboBox>("Combo1")->currentText(), QStringLiteral("2"));
    QCOMPARE(r.get<QLabel>("Lbl_Save")->text(), QStringLiteral("DosWnd"));
    QCOMPARE(r.get<QLineEdit>("Txt_Save")->text(), QStringLiteral("DosWnd"));
    // The main window is disabled; the editor, owned by it, is not.
    QVERIFY(!r.form->isEnabled());
    QVERIFY(r.editor->isEnabled());
    QCOMPARE(r.editor->windowHandle()->transientParent(), r.form->windowHandle());
    // 250 twips (17 pixels at 96 dpi) right of and below the main window.
    QCOMPARE(r.editor->pos(), r.form->frameGeometry().topLeft() + QPoint(17, 17));
    // Unset swatches show the button face and keep the unset mark.
    QCOMPARE(r.swatch("FrmCol8")->colour(), presets::kBlank);
    QCOMPARE(r.swatch("FrmCol8")->shown(), r.editor->palette().color(QPalette::Button));
    r.editor->close();
    QVERIFY(r.form->isEnabled());
}

// One palette serves all the colour buttons, so the editor has to remember which button opened it.
// The test checks that the chosen cell goes to that button's swatch and to no neighbour.
void TestEditor::paletteFollowsItsButtons()
{
    EditorRig r;
    auto* palette = r.get<QGroupBox>("ClrFrm1");
    QVERIFY(palette->isHidden());
    r.click("C1");
    QVERIFY(!palette->isHidden());
    QCOMPARE(r.editor->ColorP1(), QStringLiteral("C1"));
    // The click only closes the palette and does not move it over to C2, so a second click is
    // needed before a colour can be chosen for C2.
    r.click("C2"); // open for C1: a click on C2 hides it
    QVERIFY(palette->isHidden());
    r.click("C2");
    QVERIFY(!palette->isHidden());
    r.click("Picture26"); // red
    QVERIFY(palette->isHidden());
    // Swatch values are 0x00BBGGRR, so pure red is 0x0000FF, with red in the lowest byte.
    QCOMPARE(r.swatch("ToCol2")->colour(), 0x0000FF);
    QCOMPARE(r.swatch("ToCol1")->colour(), 0xFFFFFF);
    r.click("M1");
    r.click("Picture49");
    QCOMPARE(r.swatch("MskCol")->colour(), 0x5F5F5F);
    r.click("F1");
    r.click("Picture56");
    QCOMPARE(r.swatch("FrmCol")->colour(), 0x800080);
    // The swatch already holds red while slot 1 still has its old black: choosing a colour changes
    // the controls alone, and the store waits for SaveSet.
    QCOMPARE(r.stored(1, "ToCol2"), QStringLiteral("&H0")); // nothing saved yet
    // Closed with the palette up, the editor opens again without it.
    r.click("C3");
    QVERIFY(!palette->isHidden());
    r.editor->close();
    r.form->findChild<QToolButton*>(QStringLiteral("Command2"))->click();
    QVERIFY(r.editor->isVisible());
    QVERIFY(palette->isHidden());
}

void TestEditor::paletteAndSquaresFromTheKeyboard()
{
    EditorRig r;
    auto* palette = r.get<QGroupBox>("ClrFrm1");
    // The palette opens on its first cell; the arrows move along the cells
    // and Return chooses one; the focus goes back to the button.
    auto* c1 = r.get<QPushButton>("C1");
    // Focus is set by hand so that the later check, that focus returns to this button, has a known
    // starting point.
    c1->setFocus();
    QTest::keyClick(c1, Qt::Key_Space);
    QVERIFY(!palette->isHidden());
    QCOMPARE(r.editor->focusWidget(), r.swatch("Picture1"));
    QTest::keyClick(r.editor->focusWidget(), Qt::Key_Right);
    QTest::keyClick(r.editor->focusWidget(), Qt::Key_Down);
    auto* chosen = qobject_cast<Swatch*>(r.editor->focusWidget());
    QVERIFY(chosen && palette->isAncestorOf(chosen));
    QVERIFY(chosen != r.swatch("Picture1"));
    // The cell reached is judged by its place, right of and below the first, and not by its name,
    // so the test does not depend on how the cells are numbered across the grid.
    QVERIFY(chosen->geometry().center().x() > r.swatch("Picture1")->geometry().center().x());
    QVERIFY(chosen->geometry().center().y() > r.swatch("Picture1")->geometry().center().y());
    // Left then Right must cancel out. This works because the earlier Right has moved off the
    // first column, so there is a cell on the left to go to.
    QTest::keyClick(chosen, Qt::Key_Left);
    QTest::keyClick(r.editor->focusWidget(), Qt::Key_Right);
    QCOMPARE(r.editor->focusWidget(), chosen); // back where it was
    QTest::keyClick(chosen, Qt::Key_Return);
    QVERIFY(palette->isHidden());
    QCOMPARE(r.swatch("ToCol1")->colour(), chosen->colour());
    QCOMPARE(r.editor->focusWidget(), c1);
    // Each cell is named by its number and colour.
    QCOMPARE(r.swatch("Picture26")->accessibleName(), QStringLiteral("Palette colour 26, #FF0000"));

    // A colour square opens the screen colour picker with Space as with a
    // click.
    auto* square = r.swatch("FrmCol3");
    QCOMPARE(square->focusPolicy(), Qt::StrongFocus);
    square->setFocus();
    QTest::keyClick(square, Qt::Key_Space);
    // The fake records each box as "title|text", and comparing the whole list also proves that no
    // other box was shown.
    QCOMPARE(r.fakes.messages->shown, QStringList{QStringLiteral("Vistrel|Click on the Screen to Choose Color")});
    Form4& picker = r.app->picker();
    // The picker does not have to be up as soon as the key event returns, so its appearance is
    // polled for. Sending the release before it is visible would test nothing.
    QTRY_VERIFY(picker.isVisible());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Ends the pick so that the editor comes back and the test does not finish with the picker
    // still over the screen.
    QCoreApplication::sendEvent(&picker, &release);
    QTRY_VERIFY(r.editor->isVisible());
}

void TestEditor::saveWritesTheSlotAndTheMainListFollows()
{
    EditorRig r(0);
    r.holdCapture();
    r.get<QComboBox>("Combo1")->setCurrentIndex(3);
    // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the signal
    // is emitted by hand to make the editor load the slot.
    emit r.get<QComboBox>("Combo1")->activated(3); // slot 4: the stock paper preset
    r.get<QLineEdit>("Txt_Save")->setText(QStringLiteral("Blue ink"));
    QCOMPARE(r.get<QLabel>("Lbl_Save")->text(), QStringLiteral("Blue ink"));
    // Check1 goes before Check2: with Check1 off the boxes after it are disabled, and a click on
    // Check2 would be lost.
    r.click("Check1");
    r.click("C1");
    r.click("Picture39"); // &HC00000
    r.click("Check2");
    r.click("SaveSet");
    QCOMPARE(r.stored(4, "savename"), QStringLiteral("Blue ink"));
    // The value is blue, 0xC0 in the top byte of 0x00BBGGRR, written as hexadecimal text with an
    // &H prefix.
    QCOMPARE(r.stored(4, "ToCol1"), QStringLiteral("&HC00000"));
    QCOMPARE(r.stored(4, "Check1"), QStringLiteral("True"));
    QCOMPARE(r.stored(4, "Check2"), QStringLiteral("True"));
    QCOMPARE(r.stored(4, "Check3"), QStringLiteral("False"));
    // A colour that was never set is saved as its unset mark and not as the button colour the
    // swatch displays.
    QCOMPARE(r.stored(4, "FrmCol3"), QStringLiteral("&H8000000F"));
    // Saving also makes the edited slot the main list's choice. The rig opened on index 0, slot 4
    // was saved, and index 3 is what gets stored.
    QCOMPARE(r.store.ReadSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex")), QStringLiteral("3"));
    QVERIFY(!r.editor->isVisible());
    QVERIFY(r.form->isEnabled());
    QVERIFY(!r.app->flow().stepsWaiting());
    r.form->Kickoff(); // the activation that follows rebuilds the list
    QCOMPARE(r.mainEntry(3), QStringLiteral("4-Blue ink"));
    QCOMPARE(r.app->session().toggles().preset, 3);
}

void TestEditor::previewIsThePictureInHand()
{
    // After a plain Print Screen (no Auto Convert) the editor's "before"
    // is that capture, not an older picture or the sample.
    Rig r;
    r.make();
    r.app->start();
    r.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.form));
    const auto [screen, window] = r.colouredScreens();
    QVERIFY(r.app->runCommand("capture screen").ran);
    r.form->findChild<QToolButton*>(QStringLiteral("Command2"))->click();
    ChgPicFrm* editor = r.app->editor();
    QVERIFY(editor && editor->isVisible());
    const QImage before = editor->findChild<QLabel*>(QStringLiteral("ImgBefore"))->pixmap().toImage();
    QVERIFY(!before.isNull());
    // Only the centre pixel is read, found from the pixmap's own size, so the check holds at
    // whatever size the preview is drawn.
    QCOMPARE(QColor(before.pixel(before.width() / 2, before.height() / 2)), QColor(Qt::red));
}

void TestEditor::paperModeAndItsPreview()
{
    // A dark picture in hand, the editor opened on "4-Dark to Paper".
    Rig r;
    r.make();
    r.app->start();
    r.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.form));
    QImage dark(600, 300, QImage::Format_RGB32);
    dark.fill(qRgb(20, 20, 20));
    for (int y = 40; y < 260; y += 30)
        for (int x = 30; x < 570; ++x)
            if (x % 9 < 4)
                for (int j = 0; j < 12; ++j)
                    dark.setPixel(x, y + j, y < 100 ? qRgb(240, 60, 60) : qRgb(220, 220, 220));
    // The picture must be in hand before Command2 is clicked, since the editor takes its "before"
    // image from there.
    r.app->flow().cut(dark, {true, false});
    r.form->findChild<QComboBox*>(QStringLiteral("Cmb"))->setCurrentIndex(3);
    r.form->findChild<QToolButton*>(QStringLiteral("Command2"))->click();
    ChgPicFrm* editor = r.app->editor();
    QVERIFY(editor && editor->isVisible());
    auto* mode = editor->findChild<QComboBox*>(QStringLiteral("CmbMode"));
    auto* other = editor->findChild<QGroupBox*>(QStringLiteral("OtherFrame"));
    QCOMPARE(mode->currentText(), QStringLiteral("Paper"));
    QCOMPARE(mode->accessibleName(), QStringLiteral("Conversion mode"));
    QVERIFY(!other->isEnabled()); // paper does not use the other colours
    // Reached with Tab, as every control.
    bool inChain = false;
    // Qt's focus chain is a ring, so the walk ends when it comes round to the editor again. Being
    // in the chain is not enough to be reached with Tab, hence the extra look at the focus policy.
    for (QWidget* w = editor->nextInFocusChain(); w != editor; w = w->nextInFocusChain())
        inChain |= w == mode;
    QVERIFY(inChain && (mode->focusPolicy() & Qt::TabFocus));

    // Averages qGray, which runs from 0 to 255, over the label's pixmap. An empty pixmap gives -1
    // instead of a division by zero, and so fails the check that the paper version is above 200.
    const auto meanGray = [](const QLabel* l) {
        const QImage img = l->pixmap().toImage();
        double sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                sum += qGray(img.pixel(x, y));
        return img.isNull() ? -1.0 : sum / (img.width() * img.height());
    };
    auto* before = editor->findChild<QLabel*>(QStringLiteral("ImgBefore"));
    auto* after = editor->findChild<QLabel*>(QStringLiteral("ImgAfter"));
    QVERIFY2(meanGray(before) < 60, qPrintable(QString::number(meanGray(before))));
    QVERIFY2(meanGray(after) > 200, qPrintable(QString::number(meanGray(after))));
    // The preview fits its window, at this scale as at any.
    for (const QLabel* l : {before, after})
        QVERIFY(editor->rect().contains(QRect(l->mapTo(editor, QPoint(0, 0)), l->size())));
    // Saves a picture for viewing only when the environment variable names a folder; an ordinary
    // run writes none. The pixel ratio in the name keeps runs at different scales from overwriting
    // each other.
    if (const QString dir = qEnvironmentVariable("VISTREL_SCREENSHOT_DIR"); !dir.isEmpty())
        editor->grab().save(QStringLiteral("%1/editor-paper@%2.png").arg(dir).arg(editor->devicePixelRatio()));

    // The colour pairs: slot 4 has none, so the preview is the picture.
    mode->setCurrentIndex(0);
    QVERIFY(other->isEnabled());
    // A difference below 3 grey levels counts as the same picture, so the two previews need not
    // match pixel for pixel.
    QVERIFY(std::abs(meanGray(after) - meanGray(before)) < 3);
    // Saved as pairs, the slot's mode says so; saved as paper again, "Paper".
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("SaveSet")), Qt::LeftButton);
    // Colour pairs is the mode with no text of its own: its key reads back empty, so a slot with
    // no mode set opens as pairs. Only paper is written by name.
    QCOMPARE(r.store.ReadSetting(QStringLiteral("Settings\\4"), presets::kModeKey), QString());
    r.form->findChild<QToolButton*>(QStringLiteral("Command2"))->click();
    QCOMPARE(mode->currentText(), QStringLiteral("Colour pairs"));
    mode->setCurrentIndex(1);
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("SaveSet")), Qt::LeftButton);
    QCOMPARE(r.store.ReadSetting(QStringLiteral("Settings\\4"), presets::kModeKey), QStringLiteral("Paper"));
}

void TestEditor::deleteAsksThenBlanksTheSlot()
{
    // The same click is made twice, first answered No and then Yes, so the first half proves that
    // the question really guards the slot.
    EditorRig r(0);
    r.fakes.messages->answerYes = false;
    r.click("Cmd_Dlt");
    QCOMPARE(r.fakes.messages->shown, QStringList{QStringLiteral("Warning!|Delete this Setting: Dos?")});
    QCOMPARE(r.stored(1, "savename"), QStringLiteral("Dos"));
    r.fakes.messages->answerYes = true;
    r.click("Cmd_Dlt");
    QCOMPARE(r.stored(1, "savename"), QString());
    QCOMPARE(r.stored(1, "MskCol"), QStringLiteral("&H8000000F"));
    QCOMPARE(r.stored(1, "ToCol1"), QStringLiteral("&H8000000F"));
    // A blanked slot is not unset throughout: FrmCol goes to black, while MskCol and the "to"
    // colours get the unset mark.
    QCOMPARE(r.stored(1, "FrmCol"), QStringLiteral("&H0"));
    QCOMPARE(r.stored(1, "Check1"), QStringLiteral("False"));
    QCOMPARE(r.stored(1, "CheckMsk"), QStringLiteral("False"));
    QVERIFY(r.editor->isVisible()); // stays open
    // With the first box off, the other seven are disabled as well, which is the state a blank
    // slot must show.
    QCOMPARE(r.checks(), QStringList({"-", "-d", "-d", "-d", "-d", "-d", "-d", "-d"}));
    r.editor->close();
    r.form->Kickoff();
    // A blank slot keeps its place in the main list; only the text after the number and dash is
    // gone.
    QCOMPARE(r.mainEntry(0), QStringLiteral("1-"));
}

void TestEditor::defaultRestoresEveryPresetUnsaved()
{
    EditorRig r(2);
    // Slot 9 is written straight to the store to stand for a user's own preset. It is not the slot
    // being edited, so its loss after Yes shows that the restore reaches all slots and not just
    // the open one.
    r.store.WriteSetting(QStringLiteral("Settings\\9"), QStringLiteral("savename"), QStringLiteral("Mine"));
    r.get<QLineEdit>("Txt_Save")->setText(QStringLiteral("Edited"));
    r.fakes.messages->answerYes = false;
    r.click("Cmd_Rst");
    QVERIFY(r.editor->isVisible());
    QCOMPARE(r.stored(9, "savename"), QStringLiteral("Mine"));
    r.fakes.messages->answerYes = true;
    r.click("Cmd_Rst");
    QCOMPARE(r.fakes.messages->shown.last(),
             QStringLiteral("Warning!|This will Restore, All settings back to the original. Do you wish to do this?"));
    QCOMPARE(r.stored(9, "savename"), QString());
    // The rig was opened on slot 3 and its name changed to "Edited". The stock name here shows
    // that the pending edit was dropped and not saved as the editor closed.
    QCOMPARE(r.stored(3, "savename"), QStringLiteral("Frame"));
    QVERIFY(!r.editor->isVisible());
    QVERIFY(r.form->isEnabled());
}

void TestEditor::loadLeavesWhatDoesNotRead()
{
    EditorRig r(0);
    // Starts from a copy of slot 1, so the fields that are not spoilt below are known to be
    // readable. Slot 6 is then reached as index 5.
    PresetSlot s = PresetSlot::read(r.store, 1);
    s.name = QStringLiteral("Odd");
    s.check[0] = QStringLiteral("False");
    s.check[1] = QStringLiteral("True");
    s.from[0] = QStringLiteral("junk");
    s.to[0] = QString(); // missing
    s.write(r.store, 6);
    r.get<QComboBox>("Combo1")->setCurrentIndex(5);
    emit r.get<QComboBox>("Combo1")->activated(5);
    QCOMPARE(r.get<QLabel>("Lbl_Save")->text(), QStringLiteral("Odd"));
    // A colour that cannot be read leaves the swatch as the previous slot had it. Both junk text
    // and an empty value are treated this way, and the name beside them still loads.
    QCOMPARE(r.swatch("FrmCol1")->colour(), 0);       // Dos's, kept
    QCOMPARE(r.swatch("ToCol1")->colour(), 0xFFFFFF); // Dos's, kept
    // The stored True for Check2 does not show: Check1 is off, so the boxes after it end up
    // unticked and disabled whatever the slot says.
    QCOMPARE(r.checks(), QStringList({"-", "-d", "-d", "-d", "-d", "-d", "-d", "-d"}));
    // Reset throws edits away.
    r.get<QLineEdit>("Txt_Save")->setText(QStringLiteral("changed"));
    r.click("Cmd_Reset");
    QCOMPARE(r.get<QLineEdit>("Txt_Save")->text(), QStringLiteral("Odd"));
}

void TestEditor::pickTakesTheFrozenPixel()
{
    EditorRig r(0);
    QImage screen(200, 100, QImage::Format_RGB32);
    screen.fill(qRgb(10, 20, 30));
    screen.setPixel(50, 40, qRgb(0x12, 0x34, 0x56));
    // Has to be in place before the swatch is clicked, because the picker works on a snapshot of
    // the screen taken for the pick.
    r.fakes.screen->screen = screen;
    r.click("ToCol7");
    QCOMPARE(r.fakes.messages->shown, QStringList{QStringLiteral("Vistrel|Click on the Screen to Choose Color")});
    QVERIFY(!r.editor->isVisible());
    QVERIFY(!r.form->isVisible());
    // The main window is hidden for the pick but must stay disabled: the editor is still open in
    // principle, and enabling its owner now would let both be used when they return.
    QVERIFY(!r.form->isEnabled()); // stepping aside is not closing
    Form4& picker = r.app->picker();
    QTRY_VERIFY(picker.isVisible());
    // The snapshot changing under the overlay changes nothing.
    r.fakes.screen->screen.fill(Qt::red);
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 40), QPointF(50, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&picker, &move);
    // qRgb sets the top byte to opaque, so it is masked off: the sample has only the three colour
    // bytes, in 0xRRGGBB order.
    QCOMPARE(picker.sample(), qRgb(0x12, 0x34, 0x56) & 0xFFFFFFu);
    // The release comes at another point and with the right button. The pixel at (60, 60) is the
    // plain (10, 20, 30), which would give 0x1E140A, so the result below proves that the colour
    // comes from the last move and that either button ends the pick.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 60), QPointF(60, 60), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&picker, &release);
    QCOMPARE(r.swatch("ToCol7")->colour(), 0x563412); // exact, 0x00BBGGRR
    QVERIFY(!picker.isVisible());
    QVERIFY(r.editor->isVisible());
    QVERIFY(r.form->isVisible());
    QVERIFY(!r.form->isEnabled());
    r.editor->close();
    QVERIFY(r.form->isEnabled());
}

void TestEditor::exportThenImportRestoresTheEditor()
{
    EditorRig r(0);
    // The first letter is outside ASCII, so the trip through the file also tests how the name is
    // encoded.
    r.get<QLineEdit>("Txt_Save")->setText(QStringLiteral("Übersicht"));
    r.click("Check3");
    r.click("C3");
    r.click("Picture29");
    // Taken before the export, as the reference for both the bytes in the file and the controls
    // after the import.
    const PresetControls shown = r.editor->controls();
    QTemporaryDir folder;
    r.store.WriteSetting(QStringLiteral("Import"), QStringLiteral("Path"), folder.path());

    // The argument picks the dialog's mode: true to export, false to import. One dialog serves
    // both, so its button keeps the object name Import even when it is labelled Save.
    emit r.editor->presetFileWanted(true);
    ImportDlg* dlg = EditorRig::files();
    QVERIFY(dlg && dlg->isVisible());
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Export"));
    QCOMPARE(r.in<QPushButton>(dlg, "Import")->text(), QStringLiteral("&Save"));
    QVERIFY(r.in<QListWidget>(dlg, "List1")->isHidden());
    QVERIFY(!r.editor->isEnabled());
    QCOMPARE(dlg->folder(), folder.path());
    r.in<QLineEdit>(dlg, "SvTxt")->setText(QStringLiteral("mine"));
    QTest::keyClick(r.in<QLineEdit>(dlg, "SvTxt"), Qt::Key_Return);
    QVERIFY(!dlg->isVisible());
    QVERIFY(r.editor->isEnabled());
    QFile file(folder.filePath(QStringLiteral("mine.set")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must equal what setfile::write gives for the controls on screen. The edits were
    // never saved to the slot, so the export is shown to take the editor's state and not the
    // store's.
    QCOMPARE(file.readAll(), setfile::write(shown));
    QCOMPARE(r.store.ReadSetting(QStringLiteral("Import"), QStringLiteral("Path")), folder.path());

    r.click("Cmd_Dlt"); // blank the editor, then bring the preset back
    QVERIFY(r.editor->controls() != shown);
    emit r.editor->presetFileWanted(false);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Import"));
    auto* list = r.in<QListWidget>(dlg, "List1");
    // The list fills some time after the dialog opens, so its count is polled for before a row is
    // chosen.
    QTRY_COMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("mine"));
    list->setCurrentRow(0);
    r.in<QPushButton>(dlg, "Import")->click();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(r.editor->controls(), shown);
    QCOMPARE(r.get<QLabel>("Lbl_Save")->text(), QStringLiteral("Übersicht"));
}

void TestEditor::fileListAndQuestions()
{
    QTemporaryDir folder;
    // A failed QVERIFY in here leaves the lambda only; the test goes on and fails later on the
    // list's contents.
    const auto put = [&](const char* name, const QByteArray& bytes) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray preset = setfile::write(PresetControls::blank());
    put("UPPER.SET", preset);
    put(".set", preset);
    put("notes.txt", "x");
    put("Old.set", "old");
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub.set")));

    EditorRig r(0);
    r.store.WriteSetting(QStringLiteral("Import"), QStringLiteral("Path"), folder.path());
    emit r.editor->presetFileWanted(false);
    ImportDlg* dlg = EditorRig::files();
    QVERIFY(dlg);
    auto* list = r.in<QListWidget>(dlg, "List1");
    // Three of the five entries count: the suffix is matched without regard to case, a bare ".set"
    // is listed with an empty name, and the text file and the folder sub.set are left out.
    QTRY_COMPARE(list->count(), 3);
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    QCOMPARE(entries, QStringList({QString(), QStringLiteral("Old"), QStringLiteral("UPPER")}));

    // Delete asks; No keeps the file and still refreshes the list.
    put("late.set", preset);
    list->setCurrentRow(1);
    r.fakes.messages->answerYes = false;
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(r.fakes.messages->shown.last(), QStringLiteral("Delete Setting|Do you wish to delete Old?"));
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("Old.set"))));
    QTRY_COMPARE(list->count(), 4);
    // The order ignores case: empty, late, Old, UPPER. By plain character codes "late" would come
    // last and Old would be at row 1, not 2.
    list->setCurrentRow(2);
    QCOMPARE(list->currentItem()->text(), QStringLiteral("Old"));
    r.fakes.messages->answerYes = true;
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("Old.set"))));
    QTRY_COMPARE(list->count(), 3);
    // The upper-case file is opened by its own name.
    r.get<QLineEdit>("Txt_Save")->setText(QStringLiteral("before"));
    list->setCurrentRow(list->count() - 1);
    QCOMPARE(list->currentItem()->text(), QStringLiteral("UPPER"));
    r.in<QPushButton>(dlg, "Import")->click();
    QCOMPARE(r.get<QLineEdit>("Txt_Save")->text(), QString());

    // Exporting over an existing name asks first; No leaves it and the dialog.
    r.get<QLineEdit>("Txt_Save")->setText(QStringLiteral("new"));
    emit r.editor->presetFileWanted(true);
    r.in<QLineEdit>(dlg, "SvTxt")->setText(QStringLiteral("late"));
    r.fakes.messages->answerYes = false;
    r.in<QPushButton>(dlg, "Import")->click();
    QCOMPARE(r.fakes.messages->shown.last(),
             QStringLiteral("File Already Exists|That file exists, do you wish to Overwrite?"));
    QVERIFY(dlg->isVisible());
    QFile late(folder.filePath(QStringLiteral("late.set")));
    QVERIFY(late.open(QIODevice::ReadOnly));
    QCOMPARE(late.readAll(), preset);
    dlg->close();
    QVERIFY(r.editor->isEnabled());
    // Closing an export puts the dialog back in its import state, so the next opening does not
    // inherit the export's title.
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Import"));
}

void TestEditor::exportNeverWritesThroughALink()
{
    // At the export's name: a dangling link, a link to a file, a folder. The
    // export says what is there and writes nothing anywhere.
    QTemporaryDir folder, elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target.set"));
    const QString existing = elsewhere.filePath(QStringLiteral("existing.set"));
    QFile e(existing);
    QVERIFY(e.open(QIODevice::WriteOnly));
    e.write("mine");
    e.close();
    // The target is never created. An ordinary existence test follows links and would report this
    // name as free, and opening it for writing would then create a file in the other folder.
    QVERIFY(QFile::link(target, folder.filePath(QStringLiteral("dangling.set"))));
    QVERIFY(QFile::link(existing, folder.filePath(QStringLiteral("linked.set"))));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder.set")));

    EditorRig r(0);
    r.store.WriteSetting(QStringLiteral("Import"), QStringLiteral("Path"), folder.path());
    emit r.editor->presetFileWanted(true);
    ImportDlg* dlg = EditorRig::files();
    QVERIFY(dlg);
    const QList<std::pair<QString, QString>> cases = {{QStringLiteral("dangling"), QStringLiteral("a symbolic link")},
                                                      {QStringLiteral("linked"), QStringLiteral("a symbolic link")},
                                                      {QStringLiteral("folder"), QStringLiteral("a folder")}};
    for (const auto& [name, what] : cases) {
        r.fakes.messages->shown.clear();
        // Yes is the risky answer: if the overwrite question were asked here, it would be
        // accepted. The single message expected below must therefore be the refusal itself.
        r.fakes.messages->answerYes = true;
        r.in<QLineEdit>(dlg, "SvTxt")->setText(name);
        r.in<QPushButton>(dlg, "Import")->click();
        QCOMPARE(r.fakes.messages->shown.size(), 1);
        QVERIFY2(r.fakes.messages->shown[0].contains(what + QStringLiteral(" is there")),
                 qPrintable(r.fakes.messages->shown[0]));
        QVERIFY(dlg->isVisible());
    }
    // No name at all: asked for one, and no hidden ".set" is written.
    r.fakes.messages->shown.clear();
    r.in<QLineEdit>(dlg, "SvTxt")->setText(QString());
    r.in<QPushButton>(dlg, "Import")->click();
    QCOMPARE(r.fakes.messages->shown, QStringList{QStringLiteral("Vistrel|Type a name for the preset file.")});
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral(".set"))));
    QVERIFY(dlg->isVisible());
    // Checked after all the attempts: the dangling link's target is still absent, the linked file
    // still holds its old bytes, and the link itself has not been replaced by a regular file.
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(e.open(QIODevice::ReadOnly));
    QCOMPARE(e.readAll(), QByteArray("mine"));
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("linked.set"))).isSymLink());
    dlg->close();
}

void TestEditor::keysActOnlyOnTheirOwnPress()
{
    // The export acts on Return's release in the name box, the import list
    // deletes on Delete's release: a release whose press went to another
    // window (a message box that closed on it) does nothing.
    QTemporaryDir folder;
    QFile f(folder.filePath(QStringLiteral("one.set")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(setfile::write(PresetControls::blank()));
    f.close();
    EditorRig r(0);
    r.store.WriteSetting(QStringLiteral("Import"), QStringLiteral("Path"), folder.path());
    emit r.editor->presetFileWanted(true);
    ImportDlg* dlg = EditorRig::files();
    QVERIFY(dlg);
    auto* name = r.in<QLineEdit>(dlg, "SvTxt");
    // The slash makes this unusable as a file name, so each time the export acts it shows one
    // message and writes nothing. The number of messages thus counts how often a key took effect.
    name->setText(QStringLiteral("a/b"));
    QTest::keyRelease(name, Qt::Key_Return);
    QVERIFY(r.fakes.messages->shown.isEmpty());
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(r.fakes.messages->shown.size(), 1);
    // The earlier press was used up by its own release, so a second release must not count as
    // another Return and raise the box again.
    QTest::keyRelease(name, Qt::Key_Return); // the box's Return, released here
    QCOMPARE(r.fakes.messages->shown.size(), 1);
    dlg->close();

    emit r.editor->presetFileWanted(false);
    auto* list = r.in<QListWidget>(dlg, "List1");
    QTRY_COMPARE(list->count(), 1);
    list->setCurrentRow(0);
    r.fakes.messages->answerYes = false;
    QTest::keyRelease(list, Qt::Key_Delete);
    // Still the one message from the export half: the lone release of Delete added none. The full
    // click that follows brings the count to 2.
    QCOMPARE(r.fakes.messages->shown.size(), 1);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(r.fakes.messages->shown.size(), 2);
    QCOMPARE(r.fakes.messages->shown.last(), QStringLiteral("Delete Setting|Do you wish to delete one?"));
    dlg->close();
}

void TestEditor::unwritableFolderSaysSoAndStaysOpen()
{
    QTemporaryDir folder;
    EditorRig r(0);
    r.store.WriteSetting(QStringLiteral("Import"), QStringLiteral("Path"), folder.path());
    emit r.editor->presetFileWanted(true);
    ImportDlg* dlg = EditorRig::files();
    QVERIFY(dlg);
    // Two kinds of failure: "a/b" is no plain file name, while "x" is a good name whose folder has
    // gone. Both must be reported by name and leave the dialog open.
    const QStringList refused = {QStringLiteral("a/b"), QStringLiteral("x")};
    // rmdir removes only an empty folder, so this has to come before anything is written there.
    // The dialog was opened earlier and still holds the path.
    QVERIFY(QDir().rmdir(folder.path())); // the folder goes away under the dialog
    for (const QString& name : refused) {
        r.fakes.messages->shown.clear();
        r.in<QLineEdit>(dlg, "SvTxt")->setText(name);
        r.in<QPushButton>(dlg, "Import")->click();
        QCOMPARE(r.fakes.messages->shown.size(), 1);
        QVERIFY2(r.fakes.messages->shown[0].contains(name), qPrintable(r.fakes.messages->shown[0]));
        QVERIFY(dlg->isVisible());
    }
    dlg->close();
}

void TestEditor::unreadableFileChangesNothing()
{
    // A file that is no preset is named in a message, the editor keeps its
    // controls and the dialog stays open for another choice. A preset with
    // one bad field sets all the others.
    QTemporaryDir folder;
    const auto put = [&](const char* name, const QByteArray& bytes) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put("bad.set", " 1 \r\n 2 \r\nshort\r\n");
    // Blank apart from the name, so almost every field differs from what slot 1 shows and a field
    // that failed to load would be noticed.
    PresetControls blankNamed = PresetControls::blank();
    blankNamed.name = QStringLiteral("Imported");
    QByteArray oneBad = setfile::write(blankNamed);
    // Lines in the file end in a carriage return and a line feed, so cutting at the first carriage
    // return replaces exactly the first line's text and leaves the line count as it was.
    oneBad.replace(0, oneBad.indexOf('\r'), "white"); // the first "to" colour
    put("onebad.set", oneBad);

    EditorRig r(0);
    const PresetControls before = r.editor->controls();
    r.store.WriteSetting(QStringLiteral("Import"), QStringLiteral("Path"), folder.path());
    emit r.editor->presetFileWanted(false);
    ImportDlg* dlg = EditorRig::files();
    QVERIFY(dlg);
    // Import with no entry chosen and no file ".set": asked to choose.
    auto* list = r.in<QListWidget>(dlg, "List1");
    QTRY_COMPARE(list->count(), 2);
    // Clears the current row, so the button is pressed with nothing chosen.
    list->setCurrentRow(-1);
    r.in<QPushButton>(dlg, "Import")->click();
    QCOMPARE(r.fakes.messages->shown, QStringList{QStringLiteral("Import|Choose a preset file in the list first.")});
    QVERIFY(dlg->isVisible());
    for (const char* name : {"bad.set", "missing.set"}) {
        r.fakes.messages->shown.clear();
        // ImportSet takes the full file name with its suffix, unlike the list, which shows names
        // without it. Calling it directly allows a file that is not in the list at all.
        dlg->ImportSet(QString::fromLatin1(name));
        QCOMPARE(r.editor->controls(), before);
        QVERIFY(dlg->isVisible());
        // The editor stays disabled as long as the dialog is open, so a failed import must not
        // hand control back to it.
        QVERIFY(!r.editor->isEnabled());
        QCOMPARE(r.fakes.messages->shown.size(), 1);
        QVERIFY2(r.fakes.messages->shown.first().contains(QString::fromLatin1(name)),
                 qPrintable(r.fakes.messages->shown.first()));
    }

    r.fakes.messages->shown.clear();
    dlg->ImportSet(QStringLiteral("onebad.set"));
    QVERIFY(!dlg->isVisible());
    QVERIFY(r.fakes.messages->shown.isEmpty());
    PresetControls want = blankNamed;
    // The spoilt field keeps the value the editor had before the import, and the rest comes from
    // the file. No message is shown, so a single bad field does not count as a failed import.
    want.to[0] = before.to[0];
    QCOMPARE(r.editor->controls(), want);
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestEditor)
#include "test_editor.moc"
