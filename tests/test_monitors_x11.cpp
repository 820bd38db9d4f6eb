// Several monitors on one X screen: an X server of the test's own, 3840x1080,
// split into two RandR monitors. The frozen screen covers the primary one
// wherever it lies, a drag cuts exactly the screen pixels under it, and
// Print Screen takes both.
#include "x11_session.h"

#include <QDir>
#include <QPainter>

#include <QScopeGuard>

#include <csignal>
#include <memory>

namespace {

Ran xrandr(const QStringList& args)
{
    return runTool(QStringLiteral("xrandr"), args);
}

// Two monitors side by side; `primary` is "LEFT", "RIGHT" or empty for none.
// The right one stands for the server's own output, so no third monitor
// covering the whole screen is listed.
void setMonitors(const QString& primary)
{
    xrandr({QStringLiteral("--delmonitor"), QStringLiteral("LEFT")});
    xrandr({QStringLiteral("--delmonitor"), QStringLiteral("RIGHT")});
    const auto name = [&](const QString& n) { return n == primary ? QLatin1Char('*') + n : n; };
    xrandr({QStringLiteral("--setmonitor"), name(QStringLiteral("LEFT")), QStringLiteral("1920/508x1080/286+0+0"),
            QStringLiteral("none")});
    xrandr({QStringLiteral("--setmonitor"), name(QStringLiteral("RIGHT")), QStringLiteral("1920/508x1080/286+1920+0"),
            QStringLiteral("screen")});
}

// The visible window of the process that covers one 1920x1080 monitor.
QRect overlayRect(qint64 pid)
{
    const Ran r =
        xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), QStringLiteral(".*")});
    for (const QString& w : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRect rect = windowRect(w);
        if (rect.size() == QSize(1920, 1080))
            return rect;
    }
    return {};
}

// Shift+Print Screen, a drag from `from` to `to` (screen pixels), and the
// picture it left on the clipboard; `where` receives the overlay's place.
QImage cropAcross(VistrelProcess& app, QPoint from, QPoint to, QRect* where)
{
    resetClipboard();
    shiftPrint();
    if (!waitForOverlay(app))
        return {};
    const qint64 pid = app.pid();
    *where = overlayRect(pid);
    drag(1, from, {(from + to) / 2, to});
    if (!waitForOverlay(pid, false))
        return {};
    waitUntil([] { return targets().contains("image/png"); }, 5000);
    return pastedImage().convertToFormat(QImage::Format_RGB32);
}

// A click on the overlay without a drag: it closes, nothing is cut.
void cancelOverlay(qint64 pid, QPoint at)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    waitForOverlay(pid, false);
}

} // namespace

class TestMonitorsX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cropOnThePrimaryOnTheRight_data();
    void cropOnThePrimaryOnTheRight();
    void printScreenTakesBothMonitors();
    void monitorsChangedWhileRunning();
    void monitorCaptureTakesTheOneUnderThePointer();

private:
    std::unique_ptr<OwnXServer> server_;
    QProcess leftBlocks_, rightBlocks_;
};

void TestMonitorsX11::initTestCase()
{
    server_ = std::make_unique<OwnXServer>(QStringLiteral("3840x1080x24"));
    QVERIFY(server_->running());
    setMonitors(QStringLiteral("RIGHT"));
    QVERIFY2(xrandr({QStringLiteral("--listmonitors")}).out.contains("*RIGHT 1920/508x1080/286+1920+0"),
             xrandr({QStringLiteral("--listmonitors")}).out.constData());
    // Known and different content at the same place on each monitor, so a
    // cut from the wrong one shows.
    for (auto [proc, x, colours] :
         {std::tuple{&leftBlocks_, 200, QStringList{"0xFF0000", "0x00FF00", "0x0000FF", "0x000000"}},
          std::tuple{&rightBlocks_, 2120, QStringList{"0xFFFF00", "0x00FFFF", "0xFF00FF", "0x808080"}}}) {
        proc->start(QStringLiteral(VISTREL_XHELPER),
                    QStringList{QStringLiteral("blocks"), QString::number(x), QStringLiteral("200")} + colours);
        QVERIFY(proc->waitForReadyRead(5000));
    }
}

void TestMonitorsX11::cleanupTestCase()
{
    for (QProcess* p : {&leftBlocks_, &rightBlocks_}) {
        p->kill();
        p->waitForFinished();
    }
    server_.reset();
}

void TestMonitorsX11::cropOnThePrimaryOnTheRight_data()
{
    QTest::addColumn<QByteArray>("scale");
    QTest::newRow("unscaled") << QByteArray();
    QTest::newRow("QT_SCALE_FACTOR=2") << QByteArray("2");
}

void TestMonitorsX11::cropOnThePrimaryOnTheRight()
{
    QFETCH(QByteArray, scale);
    if (!scale.isEmpty())
        qputenv("QT_SCALE_FACTOR", scale);
    QTemporaryDir home;
    VistrelProcess app(home.path());
    qunsetenv("QT_SCALE_FACTOR");
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());

    // The overlay covers the right-hand monitor; a drag across the blocks
    // there cuts exactly those screen pixels.
    const QPoint from(2131, 207), to(2331, 297);
    const QImage before = screenNow();
    QRect overlay;
    const QImage got = cropAcross(app, from, to, &overlay);
    QCOMPARE(overlay, QRect(1920, 0, 1920, 1080));
    const QRect r(from, to);
    QCOMPARE(got.size(), r.size());
    QVERIFY(samePixels(got, before.copy(r)));
}

void TestMonitorsX11::printScreenTakesBothMonitors()
{
    QTemporaryDir home;
    VistrelProcess app(home.path());
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());
    const QImage before = screenNow();
    resetClipboard();
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    QTRY_VERIFY_WITH_TIMEOUT(targets().contains("image/png"), 5000);
    const QImage got = pastedImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(got.size(), QSize(3840, 1080));
    for (const QRect& blocks : {QRect(200, 200, 400, 100), QRect(2120, 200, 400, 100)})
        QVERIFY(samePixels(got.copy(blocks), before.copy(blocks)));
}

void TestMonitorsX11::monitorsChangedWhileRunning()
{
    const auto back = qScopeGuard([] { setMonitors(QStringLiteral("RIGHT")); });
    QTemporaryDir home;
    VistrelProcess app(home.path());
    QVERIFY(!waitForWindow(app.pid()).isEmpty());
    QVERIFY(app.waitReady());

    // The primary moves to the left: the next crop is there. The window
    // manager may move windows on the change, after a while under load:
    // the screen is taken once it has stopped changing.
    setMonitors(QStringLiteral("LEFT"));
    QTest::qWait(600);
    // Right of Vistrel's own window, which lies at the top-left corner
    // without a window manager and repaints on the change in its own time.
    const QPoint from(310, 210), to(509, 249);
    QImage before = screenNow();
    for (int i = 0, same = 0; i < 30 && same < 2; ++i) { // unchanged over three looks
        QTest::qWait(200);
        QImage again = screenNow();
        same = again == before ? same + 1 : 0;
        before = std::move(again);
    }
    QRect overlay;
    const QImage got = cropAcross(app, from, to, &overlay);
    QCOMPARE(overlay, QRect(0, 0, 1920, 1080));
    if (!samePixels(got, before.copy(QRect(from, to)))) {
        // Kept for whoever looks into it: the cut, the screen before it and now.
        const QString dir = QDir::tempPath();
        got.save(dir + QStringLiteral("/vistrel-monitors-cut.png"));
        before.save(dir + QStringLiteral("/vistrel-monitors-before.png"));
        screenNow().save(dir + QStringLiteral("/vistrel-monitors-after.png"));
        qWarning("the cut and the screen around it are in %s/vistrel-monitors-*.png", qPrintable(dir));
    }
    QVERIFY(samePixels(got, before.copy(QRect(from, to))));

    // No primary at all: the monitor holding the pointer.
    setMonitors(QString());
    QTest::qWait(300);
    for (const QPoint pointer : {QPoint(3000, 900), QPoint(100, 900)}) {
        xdotool({QStringLiteral("mousemove"), QString::number(pointer.x()), QString::number(pointer.y())});
        shiftPrint();
        QVERIFY(waitForOverlay(app));
        QCOMPARE(overlayRect(app.pid()), QRect(pointer.x() < 1920 ? 0 : 1920, 0, 1920, 1080));
        cancelOverlay(app.pid(), pointer);
    }
}

void TestMonitorsX11::monitorCaptureTakesTheOneUnderThePointer()
{
    // The primary is the right-hand monitor; the pointer decides. Vistrel's
    // own window (at the top-left corner, without a window manager) shows
    // each new picture, so it is left out of the comparison.
    QTemporaryDir home;
    VistrelProcess app(home.path());
    const QString window = waitForWindow(app.pid());
    QVERIFY(!window.isEmpty());
    QVERIFY(app.waitReady());
    const QRect own = windowRect(window, true);
    QVERIFY(own.isValid());
    const auto vistrel = [](const QStringList& args) { return runTool(QStringLiteral(VISTREL_BINARY), args).code; };
    const auto without = [&](QImage picture, QPoint corner) {
        QPainter(&picture).fillRect(own.translated(-corner), Qt::black);
        return picture;
    };
    resetClipboard();
    QCOMPARE(vistrel({QStringLiteral("--capture"), QStringLiteral("screen")}), 0);
    const QImage whole = pastedImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(whole.size(), QSize(3840, 1080));
    for (const QRect& monitor : {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}) {
        const QPoint at = monitor.center();
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        resetClipboard();
        QCOMPARE(vistrel({QStringLiteral("--capture"), QStringLiteral("monitor")}), 0);
        const QImage got = pastedImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(got.size(), monitor.size());
        QVERIFY(samePixels(without(got, monitor.topLeft()), without(whole, {}).copy(monitor)));
    }
}

QTEST_GUILESS_MAIN(TestMonitorsX11)
#include "test_monitors_x11.moc"
