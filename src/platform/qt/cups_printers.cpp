#include "cups_printers.h"

#include "serial_worker.h"
#include "ui_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace platform {
namespace {

constexpr double kTwipsPerPoint = 20.0;
constexpr int kQuestionMs = 3000; // printers, default, printable area
constexpr int kSpoolMs = 10000;   // one page into the queue

std::atomic<bool> g_abandon{false};
std::atomic<int> g_busy{0};

// A printer set up for one printer and orientation; null when the printer
// is not installed.
std::unique_ptr<QPrinter> makePrinter(const QString& name, bool landscape)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (name.isEmpty() || info.isNull())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setFullPage(false); // painter origin at the printable area
    return printer;
}

// Serves the UI thread's other events until `done` says so, the time is up
// or the program quits. True when `done` said so.
bool waitServing(const std::function<bool()>& done, int timeoutMs)
{
    const UiWait waiting;
    const QDeadlineTimer deadline(timeoutMs);
    QTimer alarm; // wakes the wait at the deadline
    alarm.setSingleShot(true);
    alarm.start(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired() || g_abandon)
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

void abandonWaits()
{
    g_abandon = true;
}

bool QtPrinters::busy()
{
    return g_busy > 0;
}

bool QtPrinters::waitIdle(int ms)
{
    for (int waited = 0; g_busy > 0 && waited < ms; waited += 10)
        QThread::msleep(10);
    return g_busy == 0;
}

QtPrinters::QtPrinters() : worker_(SerialWorker::start())
{
}

QtPrinters::~QtPrinters()
{
    worker_->stop();
}

template <typename T> std::optional<T> QtPrinters::call(std::function<T()> work, int timeoutMs)
{
    if (worker_->stalled)
        return std::nullopt; // the server has not answered an earlier call
    struct Slot {
        std::mutex m;
        std::optional<T> value;
        bool waiting = true;
    };
    auto slot = std::make_shared<Slot>();
    ++g_busy;
    worker_->post([slot, work = std::move(work)] {
        T v = work();
        const std::lock_guard lock(slot->m);
        slot->value = std::move(v);
        // Wake the waiting UI thread; nobody waits once it gave up, and then
        // the application may be gone.
        if (slot->waiting)
            QMetaObject::invokeMethod(
                qApp, [] {}, Qt::QueuedConnection);
        --g_busy;
    });
    const auto answered = [&slot] {
        const std::lock_guard lock(slot->m);
        return slot->value.has_value();
    };
    const bool inTime = waitServing(answered, timeoutMs);
    const std::lock_guard lock(slot->m);
    slot->waiting = false;
    if (!inTime && !slot->value)
        worker_->stalled = true;
    return slot->value;
}

QStringList QtPrinters::deviceNames()
{
    return call<QStringList>([] { return QPrinterInfo::availablePrinterNames(); }, kQuestionMs).value_or(QStringList());
}

QString QtPrinters::defaultPrinter()
{
    return call<QString>([] { return QPrinterInfo::defaultPrinterName(); }, kQuestionMs).value_or(QString());
}

std::optional<printing::Area> QtPrinters::printableArea(const QString& name, bool landscape)
{
    using Answer = std::optional<printing::Area>;
    return call<Answer>(
               [name, landscape]() -> Answer {
                   const auto printer = makePrinter(name, landscape);
                   if (!printer)
                       return std::nullopt;
                   const QRectF r = printer->pageLayout().paintRect(QPageLayout::Point);
                   if (r.isEmpty())
                       return std::nullopt;
                   return printing::Area{r.width() * kTwipsPerPoint, r.height() * kTwipsPerPoint, 0, 0};
               },
               kQuestionMs)
        .value_or(std::nullopt);
}

bool QtPrinters::printPicture(const QString& name, bool landscape, const QImage& picture,
                              const printing::Placement& where, const QString& jobName)
{
    if (picture.isNull())
        return false;
    // The page is rendered and spooled on the worker; if the server does not
    // take it in time, it still goes to the queue when the server answers.
    return call<bool>(
               [name, landscape, picture, where, jobName] {
                   const auto printer = makePrinter(name, landscape);
                   if (!printer)
                       return false;
                   printer->setDocName(jobName);
                   QPainter painter;
                   if (!painter.begin(printer.get()))
                       return false;
                   // Twips to the printer's device units.
                   const double k = printer->resolution() / 1440.0;
                   painter.setRenderHint(QPainter::SmoothPixmapTransform);
                   painter.drawImage(QRectF(where.x * k, where.y * k, where.w * k, where.h * k), picture);
                   return painter.end(); // ends the document: the page goes to the printer
               },
               kSpoolMs)
        .value_or(false);
}

} // namespace platform
