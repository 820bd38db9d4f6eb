#pragma once

#include "services.h"

#include <memory>

class SerialWorker;

namespace platform {

// Printers through Qt PrintSupport, which speaks to CUPS (CUPS_SERVER is
// honoured). Lengths turn from points into twips (x 20).
//
// Every call to CUPS runs on a worker thread of its own, in order, while the
// calling (user-interface) thread waits a bounded time serving its other
// events (clipboard requests, repaints, signals): a stuck print server
// never freezes the program. A question that is not answered in time
// answers "no printer"; a page not spooled in time is reported as not sent
// and goes to the queue when the server answers. While the worker is still
// stuck on an earlier call, new questions are answered "no printer" at once.
// failure() says why in the user's words: the server could not be reached
// or does not answer, it has no printer, a printer is not installed, or a
// queue refused the job (CUPS's own answer to the job, asked on the thread
// that sent it).
class QtPrinters final : public Printers {
public:
    QtPrinters();
    ~QtPrinters() override;
    QtPrinters(const QtPrinters&) = delete;
    QtPrinters& operator=(const QtPrinters&) = delete;

    QStringList deviceNames() override;
    QString defaultPrinter() override;
    std::optional<printing::Area> printableArea(const QString& printer, bool landscape) override;
    bool printPicture(const QString& printer, bool landscape, const QImage& picture, const printing::Placement& where,
                      const QString& jobName) override;
    [[nodiscard]] QString failure() const override { return failure_; }

    // True while a call to CUPS has not come back (the process should not
    // wait for it at exit).
    [[nodiscard]] static bool busy();
    // Waits up to `ms` for every call to come back; true when they did.
    static bool waitIdle(int ms);

private:
    template <typename T> std::optional<T> call(std::function<T()> work, int timeoutMs);
    // A call's value and why it gave nothing; the cause becomes failure().
    template <typename T> struct Answer {
        T value;
        QString cause;
    };
    // `late`: the cause when the server does not answer in time.
    template <typename T> T ask(std::function<Answer<T>()> work, int timeoutMs, T none, const QString& late);
    std::shared_ptr<SerialWorker> worker_;
    QString failure_;
};

// Ends every bounded wait of the user-interface thread at once (the program
// is quitting).
void abandonWaits();

} // namespace platform
