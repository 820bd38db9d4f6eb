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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr double kTwipsPerPoint = 20.0;
constexpr int kQuestionMs = 3000; // printers, default, printable area
constexpr int kSpoolMs = 10000;   // one page into the queue
const QString kNoAnswer = QStringLiteral(" does not answer");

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
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    // Wakes the wait at the deadline. Armed again whenever it has gone off
    // with time still left (a timer may fire a little early): otherwise the
    // wait would sleep on until some other event came.
    QTimer alarm;
    alarm.setSingleShot(true);
    alarm.setTimerType(Qt::PreciseTimer);
    while (!done()) {
        if (deadline.hasExpired() || g_abandon)
            return false;
        if (!alarm.isActive())
            alarm.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The print server as the user may know it: "the print server (CUPS at
// /run/cups/cups.sock)".
QString server()
{
    return QStringLiteral("the print server (CUPS at %1)").arg(QString::fromLocal8Bit(cupsServer()));
}

// On the worker: why the server gives no printer, asked of the server
// itself; empty when it can be reached.
QString unreachable()
{
    const QByteArray where = cupsServer();
    if (where.startsWith('/')) {
        // A local socket: connecting tells why not.
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (s < 0 || static_cast<std::size_t>(where.size()) >= sizeof addr.sun_path)
            return server() + QStringLiteral(" could not be reached");
        std::memcpy(addr.sun_path, where.constData(), static_cast<std::size_t>(where.size()));
        const bool reached = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        const int error = errno;
        ::close(s);
        if (reached)
            return {};
        return server() + QStringLiteral(" could not be reached: ") + QString::fromLocal8Bit(std::strerror(error));
    }
    http_t* http = httpConnect2(where.constData(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 2000, nullptr);
    if (!http)
        return server() + QStringLiteral(" could not be reached");
    httpClose(http);
    return {};
}

// On the worker: why there is no printer of that name to print on.
QString noPrinter(const QString& name)
{
    if (const QString why = unreachable(); !why.isEmpty())
        return why;
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return QStringLiteral("no printer is installed on ") + server();
    if (name.isEmpty())
        return QStringLiteral("no printer is chosen, and ") + server() + QStringLiteral(" names no default printer");
    return QStringLiteral("the printer \"%1\" is not installed on ").arg(name) + server();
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

template <typename T> T QtPrinters::ask(std::function<Answer<T>()> work, int timeoutMs, T none, const QString& late)
{
    const std::optional<Answer<T>> a = call<Answer<T>>(std::move(work), timeoutMs);
    if (!a) {
        failure_ = server() + late;
        return none;
    }
    failure_ = a->cause;
    return a->value;
}

QStringList QtPrinters::deviceNames()
{
    return ask<QStringList>(
        [] {
            Answer<QStringList> a{QPrinterInfo::availablePrinterNames(), {}};
            if (a.value.isEmpty())
                a.cause = noPrinter({});
            return a;
        },
        kQuestionMs, {}, kNoAnswer);
}

QString QtPrinters::defaultPrinter()
{
    return ask<QString>(
        [] {
            return Answer<QString>{QPrinterInfo::defaultPrinterName(), {}};
        },
        kQuestionMs, {}, kNoAnswer);
}

std::optional<printing::Area> QtPrinters::printableArea(const QString& name, bool landscape)
{
    using Area = std::optional<printing::Area>;
    return ask<Area>(
        [name, landscape]() -> Answer<Area> {
            const auto printer = makePrinter(name, landscape);
            if (!printer)
                return {std::nullopt, noPrinter(name)};
            const QRectF r = printer->pageLayout().paintRect(QPageLayout::Point);
            if (r.isEmpty())
                return {std::nullopt, QStringLiteral("the printer \"%1\" gives no printable area").arg(name)};
            return {printing::Area{r.width() * kTwipsPerPoint, r.height() * kTwipsPerPoint, 0, 0}, {}};
        },
        kQuestionMs, std::nullopt, kNoAnswer);
}

bool QtPrinters::printPicture(const QString& name, bool landscape, const QImage& picture,
                              const printing::Placement& where, const QString& jobName)
{
    if (picture.isNull()) {
        failure_ = QStringLiteral("there is no picture");
        return false;
    }
    // The page is rendered and spooled on the worker; if the server does not
    // take it in time, it still goes to the queue when the server answers.
    const bool sent = ask<bool>(
        [name, landscape, picture, where, jobName]() -> Answer<bool> {
            const auto printer = makePrinter(name, landscape);
            if (!printer)
                return {false, noPrinter(name)};
            printer->setDocName(jobName);
            QPainter painter;
            if (!painter.begin(printer.get()))
                return {false, QStringLiteral("the printer \"%1\" could not be opened").arg(name)};
            // Twips to the printer's device units.
            const double k = printer->resolution() / 1440.0;
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(where.x * k, where.y * k, where.w * k, where.h * k), picture);
            // Ends the document: the page goes to the printer. Qt hands the
            // job to CUPS on this thread and keeps CUPS's answer to itself;
            // CUPS keeps the last answer per thread.
            if (!painter.end())
                return {false, QStringLiteral("the page for \"%1\" could not be made").arg(name)};
            if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
                QString said = QString::fromLocal8Bit(cupsLastErrorString()).trimmed();
                if (said.endsWith(QLatin1Char('.')))
                    said.chop(1);
                return {false, QStringLiteral("the queue \"%1\" refused the job: %2").arg(name, said)};
            }
            return {true, {}};
        },
        kSpoolMs, false,
        QStringLiteral(" did not take the page within %1 s; it is printed if the server takes it later")
            .arg(kSpoolMs / 1000));
    return sent;
}

} // namespace platform
