// Wayland clients for the desktop tests, beside Vistrel.
//   wlclient window TITLE   a window titled TITLE showing a fixed picture in
//                           which every pixel differs from its neighbours,
//                           drawn again at every frame (the same pixels):
//                           a window that keeps drawing, as a video or a
//                           blinking cursor does. Prints "active" once it
//                           has the keyboard focus; ends when its standard
//                           input closes.
//   wlclient offer PNG      Vistrel's clipboard through the standard data
//                           control protocol offers a picture (written to
//                           PNG first, for the test to compare), with no
//                           window of its own; prints "offered", and holds
//                           the clipboard until its standard input closes.
#include "clipboard.h"
#include "services.h"
#include "wayland_internal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, ((x >> 8) * 37 + (y >> 8) * 91 + 77) & 255));
    return image;
}

class Redrawing final : public QWidget {
public:
    Redrawing() : picture_(pattern(320, 200))
    {
        setFixedSize(picture_.size());
        connect(&tick_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        tick_.start(16);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::ActivationChange && isActiveWindow() && !said_) {
            std::puts("active");
            std::fflush(stdout);
            said_ = true;
        }
        QWidget::changeEvent(e);
    }

private:
    QImage picture_;
    QTimer tick_;
    bool said_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "window") == 0) {
        QApplication app(argc, argv);
        Redrawing window;
        window.setWindowTitle(QString::fromLocal8Bit(argv[2]));
        window.show();
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                app.quit();
        });
        return app.exec();
    }
    if (argc == 3 && std::strcmp(argv[1], "offer") == 0) {
        QGuiApplication app(argc, argv);
        const QImage picture = pattern(300, 170);
        if (!picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
            std::fprintf(stderr, "wlclient: cannot write %s\n", argv[2]);
            return 1;
        }
        std::unique_ptr<platform::Clipboard> clipboard =
            platform::createDataControlClipboard(platform::CopyProtocol::Ext);
        if (!clipboard) {
            std::fputs("wlclient: the compositor offers no ext_data_control_manager_v1\n", stderr);
            return 1;
        }
        clipboard->setImage(picture);
        std::puts("offered");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    std::fputs("usage: wlclient window TITLE | wlclient offer PNG\n", stderr);
    return 2;
}
