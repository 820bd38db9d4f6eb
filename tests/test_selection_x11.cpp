// The X11 clipboard held on a connection of its own, as GNOME's Wayland
// programs reach it through XWayland: read back by another client (xclip)
// while this thread is busy waiting for that client, in one piece and in
// pieces, and given up to and taken back from another owner.
#include "x11_selection.h"
#include "x11_session.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <random>

namespace {

// Noise: its PNG is as large as its pixels, and both formats go in pieces.
QImage noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xff000000u | (random() & 0xffffffu);
    }
    return image;
}

// Text on the clipboard from another client. xclip hands the selection to a
// process of its own that takes it a moment after xclip returns: waited for.
bool textOnClipboard()
{
    resetClipboard();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (targets().contains("UTF8_STRING"))
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

class TestSelectionX11 : public QObject {
    Q_OBJECT

private slots:
    void readersGetThePicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("small, in one piece") << QSize(64, 48);
        QTest::newRow("large, in pieces") << QSize(900, 700); // PNG and BMP above 1 MiB
    }

    void readersGetThePicture()
    {
        QFETCH(QSize, size);
        QString why;
        auto selection = platform::X11Selection::open(&why);
        QVERIFY2(selection, qPrintable(why));
        QVERIFY(textOnClipboard());
        const QImage picture = noise(size.width(), size.height());
        QVERIFY(selection->offer(picture));
        const QList<QByteArray> offered = targets().split('\n');
        QVERIFY2(offered.contains("image/png") && offered.contains("image/bmp") && offered.contains("TARGETS"),
                 targets().constData());
        for (const char* mime : {"image/png", "image/bmp"}) {
            const QImage pasted = pastedImage(mime);
            QVERIFY2(!pasted.isNull(), mime);
            QCOMPARE(pasted.convertToFormat(QImage::Format_RGB32), picture);
        }
    }

    void anotherOwnerTakesItAndGivesItBack()
    {
        QString why;
        auto selection = platform::X11Selection::open(&why);
        QVERIFY2(selection, qPrintable(why));
        const QImage first = noise(40, 30);
        QVERIFY(selection->offer(first));
        // Another program copies text: the picture is no longer offered.
        QVERIFY(textOnClipboard());
        QVERIFY(!targets().contains("image/png"));
        // The same picture again takes the clipboard back.
        QVERIFY(selection->offer(first));
        QCOMPARE(pastedImage().convertToFormat(QImage::Format_RGB32), first);
        // A new picture replaces it.
        const QImage second = noise(20, 10).mirrored();
        QVERIFY(selection->offer(second));
        QCOMPARE(pastedImage().convertToFormat(QImage::Format_RGB32), second);
        QVERIFY(!selection->broken());
    }

    void noServerIsSaid()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":987");
        QString why;
        auto selection = platform::X11Selection::open(&why);
        qputenv("DISPLAY", display);
        QVERIFY(!selection);
        QVERIFY2(why.contains(QLatin1String(":987")), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestSelectionX11)
#include "test_selection_x11.moc"
