// Screen pictures taken in this process from the test command's X server.
// A picture handed out is the shared segment the server wrote into, so
// these check that a picture still held is never written over, and that a
// picture may be let go anywhere: on another thread, after the spare
// segments went, after the screen source itself went. The frozen screen
// lets its window go at rest and comes back whole.
#include "crop/frozen_screen.h"
#include "services.h"
#include "x11_services.h"

#include <QApplication>
#include <QtTest>

#include <X11/Xlib.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr QRect kPatch(100, 120, 64, 48);

// A window of our own, on top and unmanaged, whose colour the tests set.
class Patch {
public:
    Patch() : d_(XOpenDisplay(nullptr))
    {
        if (!d_)
            return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        w_ = XCreateWindow(d_, DefaultRootWindow(d_), kPatch.x(), kPatch.y(), kPatch.width(), kPatch.height(), 0,
                           CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
        XMapRaised(d_, w_);
        XSync(d_, False);
    }
    ~Patch()
    {
        if (d_) {
            XDestroyWindow(d_, w_);
            XCloseDisplay(d_);
        }
    }
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    [[nodiscard]] bool ok() const { return d_ != nullptr; }
    // Whether another client holds the keyboard.
    [[nodiscard]] bool keyboardTaken()
    {
        const int r = XGrabKeyboard(d_, w_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (r == GrabSuccess)
            XUngrabKeyboard(d_, CurrentTime);
        XSync(d_, False);
        return r == AlreadyGrabbed;
    }
    // Paints the window `rgb`; done on the server when this returns.
    void paint(QRgb rgb)
    {
        XSetWindowBackground(d_, w_, rgb & 0xFFFFFF);
        XClearWindow(d_, w_);
        XSync(d_, False);
    }

private:
    Display* d_;
    Window w_ = 0;
};

QRgb middleOf(const QImage& picture)
{
    return picture.pixel(kPatch.center()) & 0xFFFFFF;
}

// The shared-memory segments this process made that still exist (a segment
// goes once both this process and the server have let go of it).
int ourSegments()
{
    QFile f(QStringLiteral("/proc/sysvipc/shm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString me = QString::number(QCoreApplication::applicationPid());
    int n = 0;
    f.readLine(); // the heading
    while (!f.atEnd()) {
        const QStringList fields = QString::fromLatin1(f.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() > 4 && fields[4] == me)
            ++n;
    }
    return n;
}

} // namespace

class TestScreenX11 : public QObject {
    Q_OBJECT
private slots:
    void init();
    void heldPicturesKeepTheirPixels();
    void picturesMayGoAnywhere();
    void segmentsAreGivenBack();
    void frozenScreenComesBackAfterLettingGo();

private:
    std::unique_ptr<Patch> patch_;
};

void TestScreenX11::init()
{
    patch_ = std::make_unique<Patch>();
    QVERIFY2(patch_->ok(), "no X display");
}

void TestScreenX11::heldPicturesKeepTheirPixels()
{
    platform::Services s = platform::createServices();
    // More pictures held at once than the shared segments kept: the later
    // ones come through the socket, and every one keeps what it showed.
    std::vector<QImage> held;
    std::vector<QRgb> colours;
    for (int i = 0; i < 7; ++i) {
        const QRgb c = qRgb(20 * i + 10, 255 - 30 * i, (i * 77) & 0xFF) & 0xFFFFFF;
        patch_->paint(c);
        held.push_back(s.screen->wholeScreen());
        colours.push_back(c);
        QCOMPARE(held.back().size(), QGuiApplication::primaryScreen()->virtualSize());
    }
    // The spare segments going leaves the held pictures alone.
    s.screen->releaseSpare();
    for (std::size_t i = 0; i < held.size(); ++i)
        QCOMPARE(middleOf(held[i]), colours[i]);

    // Let go one by one, each capture in between sees the screen as it is
    // now and leaves the others as they were.
    for (std::size_t i = 0; i < held.size(); ++i) {
        held[i] = QImage();
        const QRgb c = qRgb(200, 100, static_cast<int>(i) * 30) & 0xFFFFFF;
        patch_->paint(c);
        const QImage now = s.screen->snapshot();
        QCOMPARE(middleOf(now), c);
        for (std::size_t j = i + 1; j < held.size(); ++j)
            QCOMPARE(middleOf(held[j]), colours[j]);
    }
}

void TestScreenX11::picturesMayGoAnywhere()
{
    QImage outlives;
    {
        platform::Services s = platform::createServices();
        patch_->paint(0x123456);
        QImage picture = s.screen->snapshot();
        QCOMPARE(middleOf(picture), QRgb(0x123456));
        // Let go on another thread while the next capture is taken here.
        QRgb seenThere = 0;
        std::thread other([p = std::move(picture), &seenThere]() mutable {
            seenThere = middleOf(p);
            p = QImage();
        });
        patch_->paint(0x654321);
        const QImage next = s.screen->snapshot();
        other.join();
        QCOMPARE(seenThere, QRgb(0x123456));
        QCOMPARE(middleOf(next), QRgb(0x654321));
        s.screen->releaseSpare();

        // Written to by its holder (a conversion in place) without a copy
        // being forced on anyone else.
        QImage mine = s.screen->wholeScreen();
        mine.setPixel(kPatch.center(), 0xFF00FF00);
        QCOMPARE(middleOf(mine), QRgb(0x00FF00));
        QCOMPARE(middleOf(s.screen->wholeScreen()), QRgb(0x654321));

        patch_->paint(0xABCDEF);
        outlives = s.screen->wholeScreen();
    }
    // The screen source is gone; the picture is not.
    QCOMPARE(middleOf(outlives), QRgb(0xABCDEF));
    outlives = QImage();
}

void TestScreenX11::segmentsAreGivenBack()
{
    platform::Services s = platform::createServices();
    const int before = ourSegments();
    QVERIFY(before >= 0);
    // Captures one after another, each let go: one segment serves them all.
    for (int i = 0; i < 10; ++i)
        QVERIFY(!s.screen->wholeScreen().isNull());
    QCOMPARE(ourSegments(), before + 1);

    QImage a = s.screen->wholeScreen();
    QImage b = s.screen->wholeScreen();
    s.screen->wholeScreen();
    QCOMPARE(ourSegments(), before + 3);
    // At rest the spare one goes (also from the server: nothing else is
    // sent that would carry the request out), the held ones stay.
    s.screen->releaseSpare();
    QTRY_COMPARE(ourSegments(), before + 2);
    // A picture let go at rest gives its segment back at once.
    a = QImage();
    QTRY_COMPARE(ourSegments(), before + 1);
    // After the next capture, segments let go are kept again for the next.
    QVERIFY(!s.screen->wholeScreen().isNull());
    b = QImage();
    QTRY_COMPARE(ourSegments(), before + 2);
}

void TestScreenX11::frozenScreenComesBackAfterLettingGo()
{
    platform::Services s = platform::createServices();
    FrozenScreen frozen;
    for (const QRgb shown : {QRgb(0x336699), QRgb(0x996633)}) {
        patch_->paint(shown);
        frozen.freeze(s.screen->snapshot());
        QVERIFY(QTest::qWaitForWindowExposed(&frozen));
        // The screen changes under the frozen one; what shows is the snapshot.
        patch_->paint(0xFFFFFF & ~shown);
        QTRY_COMPARE(middleOf(s.screen->wholeScreen()), shown);
        QVERIFY(patch_->keyboardTaken());
        frozen.unfreeze();
        QVERIFY(!patch_->keyboardTaken());
        QVERIFY(frozen.snapshot().isNull());
        // Its window and paint buffer go; the next freeze makes them again.
        frozen.releaseMemory();
        QCOMPARE(frozen.internalWinId(), WId(0));
    }
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestScreenX11 t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_screen_x11.moc"
