// How quickly the program's windows come up, in-process on a real X server
// (needs DISPLAY; scripts/bench.sh starts one, with its CUPS): from the call
// that opens a window to the end of its first paint, which Qt flushes to the
// server in the same pass. The dialogs are opened as their hot keys open
// them (the key poll adds at most one 10 ms tick before that).
// Usage: bench_windows [ROUNDS]
#include "app.h"
#include "convert/ChgPicFrm.h"
#include "convert/Form4.h"
#include "convert/presets.h"
#include "core/Form2.h"
#include "core/app_context.h"
#include "core/capture_flow.h"
#include "core/capture_session.h"
#include "core/folder_browser.h"
#include "core/hotkey_poller.h"
#include "core/secondary_windows.h"
#include "core/settings.h"
#include "crop/Form1.h"
#include "output/FrmImg.h"
#include "output/SaveDlg.h"
#include "services.h"
#include "x11_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Says every question was answered No; shows nothing.
struct NoBoxes final : platform::MessageBoxes {
    void inform(QWidget*, const QString&, const QString&) override {}
    bool askYesNo(QWidget*, const QString&, const QString&) override { return false; }
};

// Notes when a widget's paint event has finished.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget* w) { w->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            static_cast<QWidget*>(o)->removeEventFilter(this);
            QCoreApplication::postEvent(this, new QEvent(QEvent::User)); // after the paint returns
        }
        return false;
    }
    void customEvent(QEvent*) override { painted = true; }
};

// Milliseconds from open() to the first paint of `w`, or -1 after 5 s.
double toFirstPaint(QWidget* w, const std::function<void()>& open)
{
    PaintWatch watch(w);
    QElapsedTimer t;
    t.start();
    open();
    while (!watch.painted && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return watch.painted ? static_cast<double>(t.nsecsElapsed()) / 1e6 : -1;
}

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-54s median %7.2f ms   min %7.2f   max %7.2f   (%zu rounds)\n", what, ms[ms.size() / 2], ms.front(),
                ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("Vistrel.conf")));
    presets::AddKeys(store);
    NoBoxes boxes;
    platform::Services services = platform::createServices();

    // The preset editor: made and shown, as the toolbar button does.
    std::vector<double> open;
    for (int i = 0; i < rounds; ++i) {
        auto* editor = new ChgPicFrm(store, boxes);
        open.push_back(toFirstPaint(editor, [&] {
            editor->show();
            editor->setSlotIndex(i % presets::kSlots);
        }));
        delete editor;
        QCoreApplication::processEvents();
    }
    report("editor: open -> painted", open);

    // A slot change: loading one slot into the controls.
    {
        ChgPicFrm editor(store, boxes);
        editor.show();
        QCoreApplication::processEvents();
        std::vector<double> load;
        for (int i = 0; i < rounds * 20; ++i) {
            QElapsedTimer t;
            t.start();
            editor.LdSet(1 + i % presets::kSlots);
            load.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        report("editor: slot change (LdSet)", load);
    }

    // The picker's overlay beside the crop overlay: snapshot taken, then
    // the frozen screen up and painted.
    Form1 crop;
    Form4 picker;
    std::vector<double> cropMs, pickMs;
    for (int i = 0; i < rounds; ++i) {
        cropMs.push_back(toFirstPaint(&crop, [&] { crop.open(services.screen->snapshot()); }));
        crop.unload();
        QCoreApplication::processEvents();
        pickMs.push_back(toFirstPaint(&picker, [&] { picker.open(services.screen->snapshot()); }));
        picker.unload();
        QCoreApplication::processEvents();
    }
    report("crop overlay: snapshot, show -> painted", cropMs);
    report("colour picker: snapshot, show -> painted", pickMs);
    std::printf("(the picker opens 100 ms after its message is closed, by design)\n");

    // The dialogs, through the whole program's objects. The save dialog's
    // folder holds 10,000 JPEG names and 50,000 subfolders.
    QTemporaryDir pictures;
    for (int i = 1; i <= 10000; ++i)
        QFile(pictures.filePath(QStringLiteral("Vistrel%1.jpg").arg(i))).open(QIODevice::WriteOnly);
    for (int i = 1; i <= 50000; ++i)
        QDir(pictures.path()).mkdir(QStringLiteral("folder%1").arg(i));
    store.WriteSetting(QStringLiteral("Properties"), QStringLiteral("Path"), pictures.path());
    AppContext ctx{store, services};
    App vistrel(ctx);
    vistrel.start();
    vistrel.main().show();
    QCoreApplication::processEvents();
    struct Dialog {
        const char* what;
        Command command;
        Secondary which;
    };
    for (const Dialog& d :
         {Dialog{"quick convert: Ctrl+Shift+C -> painted", Command::ConvertDialog, Secondary::QuickConvert},
          Dialog{"print dialog (CUPS queues): Ctrl+Shift+I -> painted", Command::PrintDialog, Secondary::PrintDialog},
          Dialog{"save dialog (10,000 JPEGs, 50,000 subfolders): Ctrl+Shift+X -> painted", Command::SaveDialog,
                 Secondary::SaveDialog}}) {
        std::vector<double> keyMs, listMs, stallMs;
        for (int i = 0; i < rounds; ++i) {
            QWidget* w = vistrel.secondary().window(d.which);
            // The longest time the window's thread answered no event, from
            // the key until the lists are full (a clipboard request waits
            // that long).
            QElapsedTimer t, gap;
            double stall = 0;
            QTimer beat;
            beat.setInterval(1);
            QObject::connect(&beat, &QTimer::timeout, [&] {
                stall = std::max(stall, static_cast<double>(gap.nsecsElapsed()) / 1e6);
                gap.restart();
            });
            gap.start();
            beat.start();
            t.start();
            const auto press = [&] { emit vistrel.poller().command(d.command); };
            if (w) {
                keyMs.push_back(toFirstPaint(w, press));
            } else { // made by the first press: time it all, watch the paint after
                press();
                w = vistrel.secondary().window(d.which);
                while (w && !w->isVisible() && t.elapsed() < 5000)
                    QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                keyMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            }
            if (auto* save = qobject_cast<SaveDlg*>(w)) {
                const auto* folders = save->findChild<FolderList*>(QStringLiteral("Dir1"));
                while ((save->listing() || folders->listing()) && t.elapsed() < 20000)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                listMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
                stallMs.push_back(stall);
            }
            beat.stop();
            if (w)
                w->close();
            QCoreApplication::processEvents();
        }
        report(d.what, keyMs);
        if (!listMs.empty()) {
            report("save dialog: key -> both lists full", listMs);
            report("save dialog: longest time without an event served, key -> lists full", stallMs);
        }
    }

    // The preview: opened as a left click on the picture opens it, then
    // zoomed step by step on a 4K picture (out to the limit, in back up).
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        QImage picture(size, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), Qt::white);
        for (int y = 0; y < size.height(); y += 16)
            painter.drawText(8, y, QStringLiteral("user@host:~$ ls -l /var/log   # a line of a terminal, %1").arg(y));
        painter.end();
        vistrel.flow().cut(picture, vistrel.main().state());
        std::vector<double> openMs, zoomMs;
        for (int i = 0; i < rounds; ++i) {
            FrmImg* preview = vistrel.preview();
            if (!preview) {
                vistrel.secondary().open(Secondary::Preview);
                preview = vistrel.preview();
                preview->close();
                QCoreApplication::processEvents();
            }
            openMs.push_back(toFirstPaint(preview->findChild<QWidget*>(QStringLiteral("Picture1")),
                                          [&] { vistrel.secondary().open(Secondary::Preview); }));
            if (size.width() == 3840 && i == 0) {
                QWidget* view = preview->findChild<QWidget*>(QStringLiteral("Picture1"));
                for (int step = 0; step < 40; ++step) {
                    const double before = preview->pictureSize().width();
                    const bool out = step < 20;
                    const double ms = toFirstPaint(view, [&] { out ? preview->zoomOut() : preview->zoomIn(); });
                    if (preview->pictureSize().width() != before)
                        zoomMs.push_back(ms);
                }
            }
            preview->close();
            QCoreApplication::processEvents();
        }
        report(size.width() == 3840 ? "preview 3840x2160: open -> painted" : "preview 1920x1080: open -> painted",
               openMs);
        if (!zoomMs.empty())
            report("preview 3840x2160: one zoom step -> painted", zoomMs);
    }
    return 0;
}
