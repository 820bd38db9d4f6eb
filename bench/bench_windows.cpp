// How quickly the program's windows come up, in-process on a real X server
// (needs DISPLAY; scripts/bench.sh starts one): from the call that opens a
// window to the end of its first paint, which Qt flushes to the server in
// the same pass. Usage: bench_windows [ROUNDS]
#include "convert/ChgPicFrm.h"
#include "convert/Form4.h"
#include "convert/presets.h"
#include "core/settings.h"
#include "crop/Form1.h"
#include "platform/services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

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
    std::printf("%-44s median %7.2f ms   min %7.2f   max %7.2f   (%zu rounds)\n", what, ms[ms.size() / 2], ms.front(),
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
    return 0;
}
