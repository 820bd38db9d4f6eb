// The colour picker on the headless sway desktop (see start_wayland in
// scripts/test-services.sh), run inside the session: the Wayland screen
// source's snapshot of the focused output, the picker full-screen over it,
// and a click from a virtual pointer. The colour picked is the background's
// own pixel under the pointer, to the device pixel on the output at scale 2,
// also where the click lands between two logical units.
#include "convert/Form4.h"
#include "wayland_services.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// The test desktop's backgrounds: every pixel differs from its neighbours
// (output `k`, device pixel x, y).
QRgb backgroundPixel(int k, int x, int y)
{
    return qRgb(x & 255, y & 255, ((x >> 8) * 37 + (y >> 8) * 91 + k * 50) & 255);
}

// Runs a program while this one goes on handling its events (the picker
// must see the new pointer device and its clicks meanwhile).
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // Events are served meanwhile: the picker under test lives in this process.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 10000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class PickerWayland : public QObject {
    Q_OBJECT
private slots:
    void picksThePixelUnderThePointer_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("background");
        QTest::addColumn<QPointF>("click"); // logical units from the output's corner
        QTest::addColumn<QPoint>("device"); // the device pixel under it
        QTest::newRow("scale 1") << "HEADLESS-1" << 1 << QPointF(300, 200) << QPoint(300, 200);
        QTest::newRow("scale 2") << "HEADLESS-2" << 2 << QPointF(40, 100) << QPoint(80, 200);
        QTest::newRow("scale 2, between units") << "HEADLESS-2" << 2 << QPointF(40.5, 100.5) << QPoint(81, 201);
        QTest::newRow("scale 2, last pixel") << "HEADLESS-2" << 2 << QPointF(639.5, 359.5) << QPoint(1279, 719);
        // At 1.5 the output is 853x480 units; within one device pixel.
        QTest::newRow("scale 1.5") << "HEADLESS-2@1.5" << 2 << QPointF(101, 67) << QPoint(151, 100);
    }

    void picksThePixelUnderThePointer()
    {
        QFETCH(QString, output);
        QFETCH(int, background);
        QFETCH(QPointF, click);
        QFETCH(QPoint, device);
        // "NAME@SCALE": the output at another scale for this row.
        const QStringList named = output.split(QLatin1Char('@'));
        output = named.first();
        const bool fractional = named.size() > 1;
        if (fractional) {
            QVERIFY(run(QStringLiteral("swaymsg"), {QStringLiteral("output %1 scale %2").arg(output, named[1])}));
            QTest::qWait(500); // the new scale announced and taken in
        }
        const auto restore = qScopeGuard([&] {
            if (fractional)
                run(QStringLiteral("swaymsg"), {QStringLiteral("output %1 scale 2").arg(output)});
        });
        QVERIFY(run(QStringLiteral("swaymsg"), {QStringLiteral("focus output ") + output}));
        const QImage snapshot = services_.screen->snapshot();
        QVERIFY(!snapshot.isNull());
        QScreen* screen = QGuiApplication::screenAt(snapshot.offset());
        QVERIFY(screen);
        QCOMPARE(screen->name(), output);

        Form4 picker;
        picker.setPointerSource([this](const QWidget* w, int type, unsigned long time, QPointF hint) {
            return services_.pointer->pointerIn(w, type, time, hint);
        });
        QSignalSpy picked(&picker, &Form4::picked);
        picker.open(snapshot);
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QTRY_VERIFY(picker.isActiveWindow()); // mapped full-screen and focused

        QRect desktop;
        for (const QScreen* s : QGuiApplication::screens())
            desktop |= s->geometry();
        const QPointF at = screen->geometry().topLeft() - desktop.topLeft() + click;
        const QString pointer = QCoreApplication::applicationDirPath() + QStringLiteral("/wlpointer");
        QVERIFY(run(pointer, {QString::number(desktop.width()), QString::number(desktop.height()),
                              QStringLiteral("move"), QString::number(at.x()), QString::number(at.y()),
                              QStringLiteral("press"), QStringLiteral("release")}));
        QTRY_COMPARE_WITH_TIMEOUT(picked.count(), 1, 5000);
        const QRgb got = picked.first().first().value<QRgb>() & 0xFFFFFF;
        if (!fractional) {
            QCOMPARE(QColor(got), QColor(backgroundPixel(background, device.x(), device.y())));
        } else {
            // The compositor shrinks the overlay's picture: a pixel next to
            // the one under the pointer also counts.
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    near = near || (backgroundPixel(background, device.x() + dx, device.y() + dy) & 0xFFFFFF) == got;
            QVERIFY2(near, qPrintable(QColor(got).name()));
        }
        picker.unload();
    }

private:
    platform::Services services_ = platform::createWaylandServices();
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "wayland");
    // Without GL, as the program draws.
    qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
    QApplication app(argc, argv);
    PickerWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_picker_wayland.moc"
