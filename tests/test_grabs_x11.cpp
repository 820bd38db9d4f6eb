// The real binary on a desktop whose other clients grab keys: a desktop's
// own Print binding (a passive grab on the key) and a window manager's
// Alt+Tab (an active grab of the whole keyboard).
#include "core/settings.h"
#include "x11_session.h"

#include <QDir>
#include <QImage>

namespace {

// A helper client that reports "grabbed" once its grab is in place.
struct Grabber {
    QProcess proc;
    explicit Grabber(const QStringList& args)
    {
        proc.start(QStringLiteral(VISTREL_XHELPER), args);
        ok = proc.waitForReadyRead(5000) && proc.readAll().contains("grabbed");
    }
    ~Grabber()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished();
        }
    }
    bool ok = false;
};

QStringList savedPictures(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("Vistrel*.jpg")}, QDir::Files);
}

} // namespace

class TestGrabsX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void printScreenGrabbedElsewhereCapturesOnce();
    void altReleasedInsideAGrabIsSeen();
    void ctrlShiftReleasedInsideAGrabIsSeen();

private:
    QTemporaryDir home_, bin_{copyFolderTemplate()};
    std::unique_ptr<VistrelProcess> app_;
    QString window_;
};

void TestGrabsX11::initTestCase()
{
    // A copy beside which auto-saved pictures land, with Auto Save on.
    const QString copy = bin_.filePath(QStringLiteral("vistrel"));
    QVERIFY(copyVistrel(copy));
    {
        SettingsStore s(home_.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoSave"), QStringLiteral("True"));
    }
    app_ = std::make_unique<VistrelProcess>(home_.path(), copy);
    window_ = waitForWindow(app_->pid());
    QVERIFY(!window_.isEmpty());
    QVERIFY(app_->waitReady());
}

void TestGrabsX11::cleanupTestCase()
{
    app_.reset();
}

void TestGrabsX11::printScreenGrabbedElsewhereCapturesOnce()
{
    const int before = static_cast<int>(savedPictures(bin_.path()).size());
    {
        Grabber desktop({QStringLiteral("grabkey"), QStringLiteral("Print")});
        QVERIFY(desktop.ok);
        xdotool({QStringLiteral("key"), QStringLiteral("Print")});
        // A release that went unseen would repeat the capture every tick.
        QTRY_COMPARE_WITH_TIMEOUT(savedPictures(bin_.path()).size(), qsizetype(before + 1), 5000);
        QTest::qWait(3000); // asserts that no second capture comes
        QCOMPARE(savedPictures(bin_.path()).size(), qsizetype(before + 1));
    }
}

void TestGrabsX11::altReleasedInsideAGrabIsSeen()
{
    QProcess other;
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-title"), QStringLiteral("vistrel-grab"), QStringLiteral("a window")});
    const QString w =
        QString::fromUtf8(xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--name"), QStringLiteral("^vistrel-grab$")})
                              .out);
    QVERIFY(!w.isEmpty());
    QVERIFY(activate(w));
    // Alt goes down, the window manager grabs the keyboard (Alt+Tab), Alt
    // comes up inside the grab, the grab ends.
    xdotool({QStringLiteral("keydown"), QStringLiteral("alt")});
    QTest::qWait(100); // held as a hand holds it, over several of the poll's ticks
    {
        Grabber altTab({QStringLiteral("grabkeyboard"), QStringLiteral("600")});
        QVERIFY(altTab.ok);
        xdotool({QStringLiteral("keyup"), QStringLiteral("alt")});
        QVERIFY(altTab.proc.waitForFinished(5000));
    }
    QTest::qWait(300); // the next key comes a moment after the grab, as a hand's does
    resetClipboard();
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    QTRY_VERIFY_WITH_TIMEOUT(targets().contains("image/png"), 5000);
    // A plain Print Screen: the whole screen, not the active window.
    QCOMPARE(pastedImage().size(), screenNow().size());
    other.kill();
    other.waitForFinished();
}

void TestGrabsX11::ctrlShiftReleasedInsideAGrabIsSeen()
{
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+shift")});
    QTest::qWait(100); // held as a hand holds it, over several of the poll's ticks
    {
        Grabber grab({QStringLiteral("grabkeyboard"), QStringLiteral("600")});
        QVERIFY(grab.ok);
        xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+shift")});
        QVERIFY(grab.proc.waitForFinished(5000));
    }
    QTest::qWait(300); // the next key comes a moment after the grab, as a hand's does
    // A plain "q" is no Ctrl+Shift+Q: no "Quiting!!!" box, no exit.
    xdotool({QStringLiteral("key"), QStringLiteral("q")});
    QTest::qWait(1500); // asserts that nothing happens
    QCOMPARE(app_->proc.state(), QProcess::Running);
    QCOMPARE(windowsOf(app_->pid()), QStringList{window_});
}

QTEST_GUILESS_MAIN(TestGrabsX11)
#include "test_grabs_x11.moc"
