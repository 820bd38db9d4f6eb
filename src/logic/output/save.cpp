#include "output/save.h"

#include "atomic_file.h"
#include "output/image_files.h"
#include "output/jpeg.h"
#include "output/png.h"
#include "serial_worker.h"
#include "services.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <QDir>
#include <QRegularExpression>
#include <QTimer>

#include <array>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <list>
#include <mutex>
#include <sys/stat.h>

namespace output {

std::optional<QByteArray> encodeSavedJpeg(const QImage& picture)
{
    return encodeJpeg(picture, 90);
}

std::optional<QByteArray> encodeBmp(const QImage& picture)
{
    if (picture.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB888)))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> encodeSavedPng(const QImage& picture)
{
    return encodeFastPng(picture);
}

namespace {
constexpr std::array<ImageFormatInfo, 3> kFormats{{
    {ImageFormat::Jpeg, ".jpg", "JPEG    (*.jpg)", encodeSavedJpeg},
    {ImageFormat::Bitmap, ".bmp", "Bitmap (*.Bmp)", encodeBmp},
    {ImageFormat::Png, ".png", "PNG     (*.png)", encodeSavedPng},
}};
static_assert(static_cast<std::size_t>(ImageFormat::Png) + 1 == kFormats.size(), "a row for every format");
} // namespace

ImageFormat autoSaveFormat(const QString& text)
{
    return text.trimmed().compare(QLatin1String("PNG"), Qt::CaseInsensitive) == 0 ? ImageFormat::Png
                                                                                  : ImageFormat::Jpeg;
}

QString autoSaveFormatText(ImageFormat format)
{
    return format == ImageFormat::Png ? QStringLiteral("PNG") : QStringLiteral("JPEG");
}

std::span<const ImageFormatInfo> imageFormats()
{
    return kFormats;
}

const ImageFormatInfo& formatInfo(ImageFormat format)
{
    for (const ImageFormatInfo& f : kFormats)
        if (f.format == format)
            return f;
    return kFormats.front();
}

namespace {

// The failure with the system's reason, when there is one.
SaveResult couldNotWrite(const QString& path, const atomicfile::Result& r, bool replacing)
{
    QString text = QStringLiteral("Could not write ") + path;
    if (const QString why = r.reason(); !why.isEmpty())
        text += QStringLiteral(": ") + why;
    text += QLatin1Char('.');
    if (replacing)
        text += QStringLiteral(" The file that was there is unchanged.");
    return {SaveOutcome::Failed, text};
}

// Something other than a file that may be replaced stands at the name.
SaveResult blocked(const QString& path)
{
    return {SaveOutcome::Failed, standsInTheWay(path)};
}

// Only a writable ordinary file is replaced: a folder, a link (which a
// write would follow, or lose) or a read-only file stays as it is.
bool mayBeReplaced(const QString& path)
{
    const QString what = whatIsAt(path);
    return what.isEmpty() || what == QLatin1String("a file");
}

// The question asked before a file at the name is replaced; true for Yes.
bool askToReplace(SaveContext& ctx, const QString& path)
{
    return ctx.messages.askYesNo(ctx.owner, path + QStringLiteral(" already exists, overwrite?"),
                                 QStringLiteral("Overwrite File?"));
}

SaveResult noPicture()
{
    return {SaveOutcome::Failed, QStringLiteral("There is no picture to save.")};
}

// Writes the file's bytes at the path: with `replace` over an ordinary
// writable file (the old contents stay until the new ones are whole on the
// disk), otherwise only where nothing is. Safe on any thread.
SaveResult writeBytes(const QByteArray& bytes, const QString& path, bool replace)
{
    // One look at what is there serves both questions.
    const QString what = replace ? whatIsAt(path) : QString();
    if (!what.isEmpty() && what != QLatin1String("a file"))
        return blocked(path);
    const bool there = !what.isEmpty();
    const atomicfile::Result r = replace ? atomicfile::replace(path, bytes) : atomicfile::writeNew(path, bytes);
    if (r.ok())
        return {SaveOutcome::Written, {}};
    if (r.status == atomicfile::Status::Exists)
        return blocked(path);
    return couldNotWrite(path, r, there);
}

// Encodes the picture and writes it at the path (see writeBytes).
SaveResult writePicture(const QImage& picture, const QString& path, ImageFormat format, bool replace)
{
    const auto bytes = formatInfo(format).encode(picture);
    if (!bytes)
        return {SaveOutcome::Failed, QStringLiteral("The picture could not be encoded for ") + path + QLatin1Char('.')};
    return writeBytes(*bytes, path, replace);
}

} // namespace

SaveResult SaveImage(SaveContext& ctx, const QString& path, ImageFormat format)
{
    if (ctx.picture.isNull())
        return noPicture();
    if (!mayBeReplaced(path))
        return blocked(path);
    const bool there = FileExists(path);
    if (there && !askToReplace(ctx, path))
        return {SaveOutcome::Declined, {}};
    return writePicture(ctx.picture, path, format, there);
}

} // namespace output

namespace output {

namespace {

// One save waiting on the worker or being written.
struct Job {
    AutoSaver::Done done;
    QString folder;
    bool toldWaiting = false;
};

// The extension of an auto-saved file: ".png" for PNG, else ".jpg".
QLatin1StringView autoExtension(ImageFormat format)
{
    return format == ImageFormat::Png ? QLatin1StringView(".png") : QLatin1StringView(".jpg");
}

// The auto-save numbers taken in the folder, read in one listing (a slow
// folder answers one listing much sooner than 200 looks); nullopt when the
// folder cannot be listed.
std::optional<std::bitset<kLastAutoNumber + 1>> takenNumbers(const QString& folder, QLatin1StringView extension)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    std::bitset<kLastAutoNumber + 1> taken;
    while (const dirent* e = ::readdir(dir))
        if (const int n = autoNumberOf(QFile::decodeName(e->d_name), extension))
            taken.set(static_cast<std::size_t>(n));
    ::closedir(dir);
    return taken;
}

} // namespace

struct AutoSaver::State : std::enable_shared_from_this<AutoSaver::State> {
    QObject* home = nullptr;
    std::shared_ptr<SerialWorker> worker;
    mutable std::mutex m;
    std::condition_variable answered;
    bool closing = false;                 // the saver is going: nothing more goes to the home thread
    std::list<std::shared_ptr<Job>> jobs; // queued or being written, in order
    // Since when the worker has waited on the folder; unset while it waits
    // for nothing or for the user's answer.
    std::optional<std::chrono::steady_clock::time_point> folderSince;
    bool toldWaiting = false; // the current hold-up has been told
    bool asking = false;
    platform::MessageBoxes* messages = nullptr;
    std::function<QWidget*()> owner;
    std::function<void(const QString&)> report;
    std::function<void(const QString&)> notice;
    std::function<void(const QString&)> waitingNotice;
    QString lastCause; // of the last failure told; empty after a write that worked

    // Runs `f` on the home thread, unless the saver is going. Holds the lock.
    template <typename F> void toHome(F&& f)
    {
        if (!closing)
            QMetaObject::invokeMethod(home, std::forward<F>(f), Qt::QueuedConnection);
    }
    void waitOnFolder(bool on)
    {
        const std::lock_guard lock(m);
        folderSince = on ? std::optional(std::chrono::steady_clock::now()) : std::nullopt;
    }
    // The user's answer to the overwrite question, asked on the home thread
    // while this (worker) thread waits; No when the saver goes meanwhile.
    bool ask(const QString& path);
    // Encodes, makes the folder, finds the name and writes: the whole save.
    SaveResult run(const QImage& picture, const QString& folder, ImageFormat format);
    void finish(const std::shared_ptr<Job>& job, const SaveResult& r);
};

bool AutoSaver::State::ask(const QString& path)
{
    auto answer = std::make_shared<std::optional<bool>>();
    std::unique_lock lock(m);
    if (closing || !messages)
        return false;
    folderSince.reset();
    asking = true;
    toHome([self = shared_from_this(), answer, path] {
        platform::MessageBoxes* boxes = nullptr;
        std::function<QWidget*()> ownerOf;
        {
            const std::lock_guard l(self->m);
            boxes = self->messages;
            ownerOf = self->owner;
        }
        const bool yes = boxes && boxes->askYesNo(ownerOf ? ownerOf() : nullptr,
                                                  path + QStringLiteral(" already exists, overwrite?"),
                                                  QStringLiteral("Overwrite File?"));
        const std::lock_guard l(self->m);
        *answer = yes;
        self->answered.notify_all();
    });
    answered.wait(lock, [&] { return answer->has_value() || closing; });
    asking = false;
    folderSince = std::chrono::steady_clock::now();
    return answer->value_or(false);
}

QString AutoSaver::makeFolder(const QString& folder)
{
    // Each part in turn, so that the part in the way can be named.
    const QString clean = QDir::cleanPath(folder);
    const QStringList parts = clean.split(QLatin1Char('/'));
    QString at;
    for (const QString& part : parts) {
        if (part.isEmpty() && at.isEmpty()) {
            at = QStringLiteral("/");
            continue;
        }
        at = at.endsWith(QLatin1Char('/')) ? at + part : at + QLatin1Char('/') + part;
        const QByteArray p = QFile::encodeName(at);
        if (::mkdir(p.constData(), 0777) == 0)
            continue;
        const int e = errno;
        struct stat st {};
        if (::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue; // there already (or a link to a folder)
        QString why;
        if (e == EEXIST || e == ENOTDIR)
            why = at == clean ? QStringLiteral("a file is there") : at + QStringLiteral(" is a file, not a folder");
        else
            why = QString::fromLocal8Bit(std::strerror(e));
        return QStringLiteral("Auto Save cannot make the folder %1: %2.").arg(clean, why);
    }
    return {};
}

SaveResult AutoSaver::State::run(const QImage& picture, const QString& folder, ImageFormat format)
{
    if (format != ImageFormat::Png)
        format = ImageFormat::Jpeg;
    const QLatin1StringView ext = autoExtension(format);
    // The encoding needs no disk: done before the folder is asked anything.
    const auto bytes = formatInfo(format).encode(picture);
    if (!bytes)
        return {SaveOutcome::Failed,
                QStringLiteral("The picture could not be encoded for ") + folder + QLatin1Char('.')};
    waitOnFolder(true);
    if (const QString why = makeFolder(folder); !why.isEmpty())
        return {SaveOutcome::Failed, why};
    // Where the folder cannot be listed, each name is looked at.
    const auto listed = takenNumbers(folder, ext);
    std::bitset<kLastAutoNumber + 1> found; // taken since the listing (by another program)
    const auto taken = [&](int n) {
        const auto i = static_cast<std::size_t>(n);
        if (found.test(i))
            return true;
        if (listed)
            return listed->test(i);
        return !whatIsAt(autoName(folder, n, ext)).isEmpty();
    };
    // Each turn either ends or marks one more number taken: at most one
    // turn per number.
    for (;;) {
        const int n = nextAutoNumber(taken);
        const QString path = autoName(folder, n, ext);
        if (!taken(n)) {
            const atomicfile::Result r = atomicfile::writeNew(path, *bytes);
            if (r.ok())
                return {SaveOutcome::Written, {}};
            if (r.status != atomicfile::Status::Exists)
                return couldNotWrite(path, r, false);
            found.set(static_cast<std::size_t>(n)); // taken meanwhile: the next number
            continue;
        }
        // The last name, taken: replaced only with the user's Yes, and only
        // an ordinary writable file.
        if (!mayBeReplaced(path))
            return blocked(path);
        if (!ask(path))
            return {SaveOutcome::Declined, path + QStringLiteral(" was not replaced: the answer was No.")};
        return writeBytes(*bytes, path, true);
    }
}

void AutoSaver::State::finish(const std::shared_ptr<Job>& job, const SaveResult& r)
{
    const std::lock_guard lock(m);
    folderSince.reset();
    toldWaiting = false; // the folder answered
    jobs.remove(job);
    bool tell = false;
    if (r.outcome == SaveOutcome::Failed) {
        // The same failure for the next number is the same cause.
        QString cause = r.error;
        cause.replace(QRegularExpression(QStringLiteral("Vistrel\\d+\\.(jpg|png)")), QStringLiteral("VistrelN.\\1"));
        tell = cause != lastCause;
        lastCause = cause;
    } else if (r.outcome == SaveOutcome::Written) {
        lastCause.clear();
    }
    toHome([self = shared_from_this(), job, r, tell] {
        std::function<void(const QString&)> log, told;
        {
            const std::lock_guard l(self->m);
            log = self->report;
            told = self->notice;
        }
        if (r.outcome == SaveOutcome::Failed && log)
            log(r.error);
        if (tell && told)
            told(r.error);
        if (job->done)
            job->done(r);
    });
}

AutoSaver::AutoSaver(QObject* home, std::shared_ptr<SerialWorker> worker)
    : state_(std::make_shared<State>()), watch_(std::make_unique<QTimer>())
{
    state_->home = home;
    state_->worker = worker ? std::move(worker) : SerialWorker::start();
    watch_->setInterval(250);
    QObject::connect(watch_.get(), &QTimer::timeout, home, [this] { watch(); });
}

AutoSaver::~AutoSaver()
{
    watch_->stop();
    {
        const std::lock_guard lock(state_->m);
        state_->closing = true;
        state_->answered.notify_all();
    }
    state_->worker->stop();
    state_->worker->waitIdle(std::chrono::seconds(10));
}

void AutoSaver::setQuestion(platform::MessageBoxes* messages, std::function<QWidget*()> owner)
{
    const std::lock_guard lock(state_->m);
    state_->messages = messages;
    state_->owner = std::move(owner);
}

void AutoSaver::setFailureReport(std::function<void(const QString&)> report)
{
    const std::lock_guard lock(state_->m);
    state_->report = std::move(report);
}

void AutoSaver::setFailureNotice(std::function<void(const QString&)> notice)
{
    const std::lock_guard lock(state_->m);
    state_->notice = std::move(notice);
}

void AutoSaver::setWaitingNotice(std::function<void(const QString&)> notice)
{
    const std::lock_guard lock(state_->m);
    state_->waitingNotice = std::move(notice);
}

bool AutoSaver::asking() const
{
    const std::lock_guard lock(state_->m);
    return state_->asking;
}

bool AutoSaver::waitIdle(int ms)
{
    return state_->worker->waitIdle(std::chrono::milliseconds(ms));
}

void AutoSaver::save(const QImage& picture, const QString& folder, Done done, ImageFormat format)
{
    auto job = std::make_shared<Job>(Job{std::move(done), folder});
    {
        const std::lock_guard lock(state_->m);
        state_->jobs.push_back(job);
    }
    watch_->start();
    state_->worker->post([state = state_, picture, folder, job, format] {
        const SaveResult r = picture.isNull() ? noPicture() : state->run(picture, folder, format);
        state->finish(job, r);
    });
}

void AutoSaver::post(std::function<void()> task, std::function<void()> then)
{
    state_->worker->post([state = state_, task = std::move(task), then = std::move(then)]() mutable {
        state->waitOnFolder(true);
        task();
        state->waitOnFolder(false);
        const std::lock_guard lock(state->m);
        if (then)
            state->toHome(std::move(then));
    });
}

void AutoSaver::watch()
{
    // Every save still queued waits on the folder the worker is stuck in.
    std::vector<std::shared_ptr<Job>> waiting;
    std::function<void(const QString&)> told;
    QString folder;
    {
        const std::lock_guard lock(state_->m);
        if (state_->jobs.empty()) {
            watch_->stop();
            return;
        }
        if (!state_->folderSince ||
            std::chrono::steady_clock::now() - *state_->folderSince < std::chrono::milliseconds(kWaitingMs))
            return;
        folder = state_->jobs.front()->folder;
        if (!state_->toldWaiting) {
            state_->toldWaiting = true;
            told = state_->waitingNotice;
        }
        for (const auto& job : state_->jobs)
            if (!std::exchange(job->toldWaiting, true))
                waiting.push_back(job);
    }
    const QString why = QStringLiteral("the folder %1 has not answered for %2 s; the picture is saved there when it "
                                       "answers")
                            .arg(folder)
                            .arg(kWaitingMs / 1000);
    if (told)
        told(why);
    for (const auto& job : waiting)
        if (job->done)
            job->done({SaveOutcome::Waiting, why});
}

} // namespace output
