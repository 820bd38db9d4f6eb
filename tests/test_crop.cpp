/*
 * Checks the pure geometry and text functions behind a crop, with no window or screen involved.
 * The tests are mostly table-driven: a slot ending in _data fills rows, and the slot of the same
 * name runs once per row, fetching the columns by name. The expected values pin down exact pixels,
 * so a change of one in an offset, an inclusive edge or a rounding shows up as a failed row.
 */
#include "crop/crop_geometry.h"

#include <QtTest>

using namespace crop;

class TestCrop : public QObject {
    Q_OBJECT
private slots:
    void rectangle_data();
    void rectangle();
    void tip_data();
    void tip();
    void besideThePointer_data();
    void besideThePointer();
    void cutOutside();
    void fitAndCentre_data();
    void fitAndCentre();
};

void TestCrop::rectangle_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QRect>("rect");
    // Both end points belong to the rectangle: 30 - 10 + 1 = 21 wide, 50 - 20 + 1 = 31 high. The
    // next three rows drag between other corners and must give the same result.
    QTest::newRow("down-right") << QPoint(10, 20) << QPoint(30, 50) << QRect(10, 20, 21, 31);
    QTest::newRow("up-left") << QPoint(30, 50) << QPoint(10, 20) << QRect(10, 20, 21, 31);
    QTest::newRow("down-left") << QPoint(30, 20) << QPoint(10, 50) << QRect(10, 20, 21, 31);
    QTest::newRow("up-right") << QPoint(10, 50) << QPoint(30, 20) << QRect(10, 20, 21, 31);
    QTest::newRow("1-pixel strip, level") << QPoint(5, 7) << QPoint(40, 7) << QRect(5, 7, 36, 1);
    QTest::newRow("zero width: 1 wide") << QPoint(5, 7) << QPoint(5, 30) << QRect(5, 7, 1, 24);
}

void TestCrop::rectangle()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(QRect, rect);
    QCOMPARE(cropRect(start, end), rect);
    // Movement along one axis is enough for a crop, as in the strip rows; only a drag that ends
    // where it began is a cancel.
    QVERIFY(!isCancel(start, end));
    QVERIFY(isCancel(start, start));
}

void TestCrop::tip_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("now");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("scale");
    // The tip sits 4 pixels past the larger x and y of the two points, whichever way the drag
    // goes. The title holds X, Y and the plain differences, 106 - 10 = 96, not the inclusive 97 of
    // the cut.
    QTest::newRow("down-right") << QPoint(10, 20) << QPoint(106, 30) << QPoint(110, 34)
                                << "Y=030\r\nX=106\r\nWidth=01.00\r\nHeight=00.10"
                                << "0106:0030:0096:0010" << 1.0;
    QTest::newRow("up-left") << QPoint(500, 400) << QPoint(5, 7) << QPoint(504, 404)
                             << "Y=007\r\nX=005\r\nWidth=05.17\r\nHeight=04.10"
                             << "0005:0007:0495:0393" << 1.0;
    QTest::newRow("wide") << QPoint(0, 0) << QPoint(1919, 1079) << QPoint(1923, 1083)
                          << "Y=1079\r\nX=1919\r\nWidth=20.03\r\nHeight=11.26"
                          << "1919:1079:1919:1079" << 1.0;
    // The expected sizes fit 95.8 pixels a unit, not 96: 9999 / 95.8 = 104.37, where 96 would give
    // 104.16.
    QTest::newRow("over 100 units") << QPoint(0, 0) << QPoint(9999, 0) << QPoint(10003, 4)
                                    << "Y=000\r\nX=9999\r\nWidth=104.37\r\nHeight=00.00"
                                    << "9999:0000:9999:0000" << 1.0;
    // An inch on a scaled screen holds more of its pixels.
    QTest::newRow("scale 2") << QPoint(0, 0) << QPoint(192, 96) << QPoint(196, 100)
                             << "Y=096\r\nX=192\r\nWidth=01.00\r\nHeight=00.50"
                             << "0192:0096:0192:0096" << 2.0;
    // The scale multiplies the pixels per unit: 1437 / (95.8 * 1.5) = 10.00.
    QTest::newRow("scale 1.5") << QPoint(0, 0) << QPoint(1437, 0) << QPoint(1441, 4)
                               << "Y=000\r\nX=1437\r\nWidth=10.00\r\nHeight=00.00"
                               << "1437:0000:1437:0000" << 1.5;
}

void TestCrop::tip()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, now);
    QFETCH(QPoint, pos);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(double, scale);
    // The screen is far larger than the rows need, so the tip never has to change sides here.
    QCOMPARE(tipPosition(start, now, QSize(60, 50), QSize(20000, 2000)), pos);
    QCOMPARE(tipText(start, now, scale), text);
    QCOMPARE(overlayTitle(start, now), title);
}

void TestCrop::besideThePointer_data()
{
    // A 60 x 50 box beside the point.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("pos");
    const QSize hd(1920, 1080);
    QTest::newRow("room right and below") << QPoint(100, 100) << hd << QPoint(104, 104);
    // 1856 + 4 + 60 is exactly 1920, which still fits. One pixel further, in the next row, the box
    // flips to 1857 - 4 - 60 = 1793.
    QTest::newRow("just fits") << QPoint(1856, 1026) << hd << QPoint(1860, 1030);
    QTest::newRow("right edge: to the left") << QPoint(1857, 500) << hd << QPoint(1793, 504);
    QTest::newRow("bottom edge: above") << QPoint(500, 1027) << hd << QPoint(504, 973);
    QTest::newRow("last pixel: left and above") << QPoint(1919, 1079) << hd << QPoint(1855, 1025);
    // Flipping would give 30 - 64 = -34, so the position is held at 0.
    QTest::newRow("screen smaller than the box") << QPoint(30, 20) << QSize(40, 30) << QPoint(0, 0);
}

void TestCrop::besideThePointer()
{
    QFETCH(QPoint, at);
    QFETCH(QSize, screen);
    QFETCH(QPoint, pos);
    QCOMPARE(besidePoint(at, QSize(60, 50), screen), pos);
}

void TestCrop::cutOutside()
{
    QImage shot(4, 3, QImage::Format_RGB32);
    shot.fill(qRgb(1, 2, 3));
    shot.setPixel(3, 2, qRgb(9, 9, 9));
    // The rectangle covers x 2 to 5 and y 1 to 3 of a 4 x 3 picture. The result keeps the full
    // size asked for, and pixel (1, 1) comes from (3, 2).
    const QImage c = cutOut(shot, QRect(2, 1, 4, 3));
    QCOMPARE(c.size(), QSize(4, 3));
    QCOMPARE(c.pixel(0, 0), qRgb(1, 2, 3));
    QCOMPARE(c.pixel(1, 1), qRgb(9, 9, 9));
    QCOMPARE(c.pixel(2, 0), qRgb(255, 0, 255)); // right of the snapshot
    QCOMPARE(c.pixel(0, 2), qRgb(255, 0, 255)); // below it
}

void TestCrop::fitAndCentre_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<bool>("shrunk");
    QTest::newRow("small: kept") << 1500.0 << 900.0 << false;
    QTest::newRow("just under") << 3899.0 << 2999.0 << false;
    // The limits are exclusive, so a width of exactly 3900 already shrinks.
    QTest::newRow("width at the limit") << 3900.0 << 100.0 << true;
    QTest::newRow("full screen") << 28860.0 << 16260.0 << true;
}

void TestCrop::fitAndCentre()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(bool, shrunk);
    // The qualifier is needed: the slot of the same name would hide the function.
    const QRectF r = crop::fitAndCentre(w, h);
    QVERIFY(r.width() < 3900 && r.height() < 3000);
    QCOMPARE(qFuzzyCompare(r.width(), w), !shrunk);
    QVERIFY(qAbs(r.width() / r.height() - w / h) < 1e-9);
    if (shrunk) // one more division would have been one too many
        QVERIFY(r.width() * 1.05 >= 3900 || r.height() * 1.05 >= 3000);
    // For 1500 wide, 45 + 1957.5 - 750 = 1252.5, which std::round takes away from zero to 1253.
    QCOMPARE(r.x(), std::round(45 + (3915 / 2.0 - r.width() / 2)));
    QCOMPARE(r.y(), std::round(600 + (3015 / 2.0 - r.height() / 2)));
}

QTEST_GUILESS_MAIN(TestCrop)
#include "test_crop.moc"
