// How long a print of a 1920x1080 capture blocks the UI thread: PrintEngine
// from the call to the job handed to CUPS (needs a CUPS queue; scripts/bench.sh
// starts one).
#include "core/settings.h"
#include "cups_printers.h"
#include "print/print_engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("v.conf")));
    platform::QtPrinters printers;
    PrintEngine engine(store, printers);
    QImage capture(1920, 1080, QImage::Format_RGB32);
    capture.fill(qRgb(0xEA, 0xEA, 0xEA));
    QPainter p(&capture);
    for (int y = 0; y < 1080; y += 18)
        p.drawText(20, y, QStringLiteral("user@host:~$ make -j2 && ctest --output-on-failure   # line %1").arg(y));
    p.end();
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        engine.prnt(capture, 15, CaptureOrigin::None, true);
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (engine.last() != PrintEngine::Last::Sent) {
            std::fprintf(stderr, "no printer took the job\n");
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("print of a 1920x1080 capture blocks the UI thread: median %.0f ms (min %.0f, max %.0f)\n", ms[2],
                ms.front(), ms.back());
    return 0;
}
