#include "atomic_file.h"
#include "fakes.h"
#include "output/image_files.h"
#include "output/jpeg.h"
#include "output/literal_blocks.h"
#include "output/png.h"
#include "output/preview_layout.h"
#include "output/save.h"
#include "output/save_names.h"
#include "serial_worker.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

using namespace output;
using atomicfile::Status;

namespace {

struct Segment {
    int marker;
    QByteArray body; // without the marker and length bytes
};

// The JPEG's marker segments up to SOS, then the marker after the scan data.
QList<Segment> segments(const QByteArray& f)
{
    QList<Segment> out;
    int i = 2; // after SOI
    while (i + 4 <= f.size()) {
        const int marker = static_cast<unsigned char>(f[i + 1]);
        const int len = (static_cast<unsigned char>(f[i + 2]) << 8) | static_cast<unsigned char>(f[i + 3]);
        out << Segment{marker, f.mid(i + 4, len - 2)};
        i += 2 + len;
        if (marker == 0xDA) {
            // Entropy-coded data: only FF00 stuffing may appear before EOI.
            for (; i + 1 < f.size(); ++i) {
                if (static_cast<unsigned char>(f[i]) == 0xFF && f[i + 1] != '\0') {
                    out << Segment{static_cast<unsigned char>(f[i + 1]), {}};
                    if (i + 2 != f.size())
                        out << Segment{-1, {}}; // bytes after the marker
                    return out;
                }
            }
        }
    }
    return out;
}

// A screenshot-like picture: flat panels, text-like strokes, a gradient.
QImage screenshotLike(int w = 320, int h = 200)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(0xEA, 0xEA, 0xEA));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (y < 24)
                img.setPixel(x, y, qRgb(40 + x * 100 / w, 60, 140));
            else if (x > w / 2 && (y / 6) % 3 == 0 && (x / 4) % 5 != 0)
                img.setPixel(x, y, qRgb(20, 20, 20));
        }
    return img;
}

double psnr(const QImage& a, const QImage& b)
{
    double se = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                se += d * d;
        }
    const double mse = se / (3.0 * a.width() * a.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

QByteArray readFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

class TestOutput : public QObject {
    Q_OBJECT
private slots:
    void streamLayout();
    void qualityIsClamped_data();
    void qualityIsClamped();
    void independentDecodersReadIt();
    void nextAutoName_data();
    void nextAutoName();
    void writerRefusesAndLeavesNothing();
    void failingWriteLeavesNoFile();
    void writerFallsBackWhereTheFileSystemRefuses_data();
    void writerFallsBackWhereTheFileSystemRefuses();
    void encoderErrorAfterTheBufferGrew();
    void saveImageAsksBeforeOverwriting_data();
    void saveImageAsksBeforeOverwriting();
    void readOnlyFileAndUnwritableFolder();
    void replacingNeverLosesTheOldFile_data();
    void replacingNeverLosesTheOldFile();
    void jpegWithoutPictureIsReported();
    void autoSavesAreQueuedInOrder();
    void pngAutoSavesAreNumberedAmongPngs();
    void blockedFolderIsNamed_data();
    void blockedFolderIsNamed();
    void nameTakenAtWriteTimeMovesOn();
    void folderThatDoesNotAnswerIsToldOnce();
    void clipboardPngReadsBackExactly_data();
    void clipboardPngReadsBackExactly();
    void clipboardPngsAtOnceAndAfterRelease();
    void literalBlocksInflateToTheirBytes_data();
    void literalBlocksInflateToTheirBytes();
    void huffmanLengthsKeepTheLimit_data();
    void huffmanLengthsKeepTheLimit();
    void queuedLastNameIsReplacedOnlyOnYes_data();
    void queuedLastNameIsReplacedOnlyOnYes();
    void bitmapReadsBackExactly();
    void saveNames_data();
    void saveNames();
    void previewFit_data();
    void previewFit();
    void previewLoadAndWindow();
    void previewLayout();
    void previewZoomLimits();
};

void TestOutput::streamLayout()
{
    const QByteArray f = *encodeJpeg(screenshotLike(), 90);
    const QByteArray head = QByteArray::fromHex("FFD8FFE000104A46494600010100000100010000");
    QCOMPARE(f.left(20), head);
    const QList<Segment> s = segments(f);
    QList<int> markers;
    for (const Segment& seg : s)
        markers << seg.marker;
    // APP0, COM, DQT, DQT, SOF0, DHT x4, SOS, EOI: nothing else, no restarts.
    QCOMPARE(markers, (QList<int>{0xE0, 0xFE, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));
    QCOMPARE(s[1].body, jpegCredit());
    QCOMPARE(jpegCredit().count("\r\n"), 2);
    QCOMPARE(int(s[2].body[0]), 0x00); // 8-bit, table 0
    QCOMPARE(int(s[3].body[0]), 0x01); // 8-bit, table 1
    QCOMPARE(s[2].body.size(), 65);
    // SOF0: 8 bits, 200 x 320, three components 1x1, Y table 0, Cb Cr table 1.
    QCOMPARE(s[4].body.toHex(), QByteArray("0800c8014003011100021101031101"));
    // DHT classes and ids in order: DC0, AC0, DC1, AC1.
    QCOMPARE((QList<int>{int(s[5].body[0]), int(s[6].body[0]), int(s[7].body[0]), int(s[8].body[0])}),
             (QList<int>{0x00, 0x10, 0x01, 0x11}));
    // One interleaved scan: three components, spectral 0..63, no approximation.
    QCOMPARE(s[9].body.toHex(), QByteArray("03010002110311003f00"));
    QVERIFY(f.endsWith("\xFF\xD9"));
}

void TestOutput::qualityIsClamped_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("firstLuma"); // first luminance entry: 16 scaled
    QTest::newRow("90") << 90 << 3;
    QTest::newRow("0 is 1") << 0 << 255;
    QTest::newRow("255 is 100") << 255 << 1;
}

void TestOutput::qualityIsClamped()
{
    QFETCH(int, quality);
    QFETCH(int, firstLuma);
    const QList<Segment> s = segments(*encodeJpeg(screenshotLike(32, 16), quality));
    QCOMPARE(int(static_cast<unsigned char>(s[2].body[1])), firstLuma);
}

void TestOutput::independentDecodersReadIt()
{
    QTemporaryDir d;
    const QImage src = screenshotLike();
    const QString jpg = d.filePath(QStringLiteral("a.jpg"));
    QCOMPARE(atomicfile::writeNew(jpg, *encodeJpeg(src, 90)).status, Status::Written);
    if (QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty())
        QSKIP("djpeg (libjpeg-turbo-progs) is not installed");
    const QString ppm = d.filePath(QStringLiteral("a.ppm"));
    QCOMPARE(QProcess::execute(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), ppm, jpg}), 0);
    const QImage decoded(ppm);
    QCOMPARE(decoded.size(), src.size());
    const double db = psnr(src, decoded);
    QVERIFY2(db >= 40.0, qPrintable(QString::number(db)));
    // Screen pictures go to the encoder as they are, other formats through
    // RGB: the same picture gives the same file either way.
    // The clipboard's PNG reads back exactly.
    const auto png = encodeFastPng(src);
    QVERIFY(png && png->startsWith("\x89PNG"));
    QCOMPARE(QImage::fromData(*png).convertToFormat(QImage::Format_RGB32), src);
    QVERIFY(!encodeFastPng(QImage()));
    const QByteArray direct = *encodeJpeg(src, 90);
    for (const auto format : {QImage::Format_RGB888, QImage::Format_ARGB32, QImage::Format_RGBX8888})
        QCOMPARE(*encodeJpeg(src.convertToFormat(format), 90), direct);
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %m"), jpg});
    QVERIFY(identify.waitForFinished());
    QCOMPARE(identify.readAllStandardOutput(), QByteArray("320 200 JPEG"));
}

void TestOutput::nextAutoName_data()
{
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<int>("expected");
    QList<int> upTo199, upTo200;
    for (int i = 1; i <= 199; ++i)
        upTo199 << i;
    upTo200 = upTo199;
    upTo200 << 200;
    QTest::newRow("empty folder") << QList<int>{} << 1;
    QTest::newRow("gap filled") << QList<int>{1, 3} << 2;
    QTest::newRow("1 to 199") << upTo199 << 200;
    QTest::newRow("1 to 200") << upTo200 << 200;
    // Anything at a name takes it: a folder or a dangling link is skipped,
    // never reported as a read-only file forever.
    QTest::newRow("a folder named Vistrel1.jpg") << QList<int>{-1} << 2;
    QTest::newRow("a dangling link named Vistrel1.jpg") << QList<int>{-2} << 2;
}

void TestOutput::nextAutoName()
{
    QFETCH(QList<int>, present);
    QFETCH(int, expected);
    QTemporaryDir d;
    for (int n : present) {
        if (n == -1)
            QDir(d.path()).mkdir(QStringLiteral("Vistrel1.jpg"));
        else if (n == -2)
            QFile::link(d.filePath(QStringLiteral("gone")), d.filePath(QStringLiteral("Vistrel1.jpg")));
        else
            touch(d.filePath(QStringLiteral("Vistrel%1.jpg").arg(n)));
    }
    QCOMPARE(NextAutoName(d.path()), d.filePath(QStringLiteral("Vistrel%1.jpg").arg(expected)));
}

void TestOutput::writerRefusesAndLeavesNothing()
{
    QTemporaryDir d;
    QCOMPARE(atomicfile::writeNew(QString(), "x").status, Status::EmptyName);
    const QString p = d.filePath(QStringLiteral("a.jpg"));
    touch(p);
    QCOMPARE(atomicfile::writeNew(p, "new").status, Status::Exists);
    QFile f(p);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("x"));
    QCOMPARE(QDir(d.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}

void TestOutput::failingWriteLeavesNoFile()
{
    // A file-size limit makes the write fail part-way, as a full disk does.
    QTemporaryDir d;
    const QString p = d.filePath(QStringLiteral("big.jpg"));
    const QByteArray bytes = *encodeJpeg(screenshotLike(640, 480), 90);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status r = atomicfile::writeNew(p, bytes).status;
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(r, Status::Failed);
    QVERIFY(QDir(d.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {
int refuseWith(int e)
{
    errno = e;
    return -1;
}
} // namespace

void TestOutput::writerFallsBackWhereTheFileSystemRefuses_data()
{
    // How vfat, exFAT and network shares answer: no O_TMPFILE, no hard
    // links (EPERM), and some no RENAME_NOREPLACE either (EINVAL).
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("links");
    QTest::addColumn<bool>("noReplace");
    QTest::newRow("everything") << true << true << true;
    QTest::newRow("no unnamed files") << false << true << true;
    QTest::newRow("no hard links") << false << false << true;
    QTest::newRow("no links, no exclusive rename") << false << false << false;
}

void TestOutput::writerFallsBackWhereTheFileSystemRefuses()
{
    QFETCH(bool, unnamed);
    QFETCH(bool, links);
    QFETCH(bool, noReplace);
    atomicfile::detail::FileSystemCalls calls = atomicfile::detail::realFileSystemCalls();
    if (!unnamed)
        calls.openUnnamed = [](const char*, unsigned) { return refuseWith(EOPNOTSUPP); };
    if (!links)
        calls.link = [](const char*, const char*) { return refuseWith(EPERM); };
    if (!noReplace)
        calls.renameNoReplace = [](const char*, const char*) { return refuseWith(EINVAL); };
    const atomicfile::detail::FileSystemCalls old = atomicfile::detail::setFileSystemCalls(calls);

    QTemporaryDir d;
    const QString p = d.filePath(QStringLiteral("a.jpg"));
    const QByteArray bytes = *encodeJpeg(screenshotLike(64, 48), 90);
    const Status first = atomicfile::writeNew(p, bytes).status;
    const Status again = atomicfile::writeNew(p, "other").status;
    // A failing write on the last route leaves nothing either.
    const QString big = d.filePath(QStringLiteral("big.jpg"));
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = lim;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const Status full = atomicfile::writeNew(big, *encodeJpeg(screenshotLike(640, 480), 90)).status;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    std::signal(SIGXFSZ, oldHandler);
    atomicfile::detail::setFileSystemCalls(old);

    QCOMPARE(first, Status::Written);
    QCOMPARE(readFileBytes(p), bytes);
    QCOMPARE(again, Status::Exists);
    QCOMPARE(readFileBytes(p), bytes);
    QCOMPARE(full, Status::Failed);
    QCOMPARE(QDir(d.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.jpg")});
}

void TestOutput::encoderErrorAfterTheBufferGrew()
{
    // A comment longer than a marker can hold fails inside libjpeg after the
    // header has outgrown a 4-byte first buffer: the error path must free
    // the live buffer only (the sanitizer run catches a double free).
    const auto r = detail::encodeJpeg(screenshotLike(16, 16), 90, 4, QByteArray(70000, 'x'));
    QVERIFY(!r.has_value());
    const auto ok = detail::encodeJpeg(screenshotLike(16, 16), 90, 4, jpegCredit());
    QVERIFY(ok.has_value());
    QCOMPARE(QImage::fromData(*ok).size(), QSize(16, 16));
}

void TestOutput::saveImageAsksBeforeOverwriting_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestOutput::saveImageAsksBeforeOverwriting()
{
    QFETCH(bool, yes);
    QTemporaryDir d;
    FakeServices fakes;
    fakes.messages->answerYes = yes;
    const QString p = d.filePath(QStringLiteral("Vistrel1.jpg"));
    touch(p);
    SaveContext ctx{*fakes.messages, nullptr, screenshotLike(40, 30)};
    const SaveResult r = SaveImage(ctx, p, ImageFormat::Jpeg);
    QCOMPARE(fakes.messages->shown,
             QStringList{QStringLiteral("Overwrite File?|") + p + QStringLiteral(" already exists, overwrite?")});
    QCOMPARE(r.outcome, yes ? SaveOutcome::Written : SaveOutcome::Declined);
    QCOMPARE(QFileInfo(p).size() > 1, yes);
}

void TestOutput::readOnlyFileAndUnwritableFolder()
{
    QTemporaryDir d;
    FakeServices fakes;
    SaveContext ctx{*fakes.messages, nullptr, screenshotLike(40, 30)};
    const QString p = d.filePath(QStringLiteral("ro.jpg"));
    touch(p);
    QFile::setPermissions(p, QFile::ReadOwner);
    QCOMPARE(SaveImage(ctx, p, ImageFormat::Jpeg).outcome, SaveOutcome::Failed);
    QCOMPARE(SaveImage(ctx, p, ImageFormat::Bitmap).outcome, SaveOutcome::Failed);
    QCOMPARE(QFileInfo(p).size(), 1);
    // A folder nobody can write to, root included.
    QCOMPARE(SaveImage(ctx, QStringLiteral("/proc/vistrel-test.jpg"), ImageFormat::Jpeg).outcome, SaveOutcome::Failed);
    QCOMPARE(SaveImage(ctx, QStringLiteral("/proc/vistrel-test.bmp"), ImageFormat::Bitmap).outcome,
             SaveOutcome::Failed);
}

void TestOutput::replacingNeverLosesTheOldFile_data()
{
    // Saving over an existing picture, answered Yes: the old file stays
    // whole until the new one is complete, whatever fails on the way.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("trouble"); // "", "no picture", "disk full", "rename refused"
    QTest::addColumn<QString>("said");    // part of the message, for failures
    for (const ImageFormat f : {ImageFormat::Jpeg, ImageFormat::Bitmap, ImageFormat::Png}) {
        const char* name = f == ImageFormat::Jpeg ? "JPEG" : f == ImageFormat::Bitmap ? "bitmap" : "PNG";
        const int i = static_cast<int>(f);
        QTest::addRow("%s replaced", name) << i << QString() << QString();
        QTest::addRow("%s, no picture", name) << i << "no picture"
                                              << "There is no picture to save.";
        QTest::addRow("%s, disk full", name) << i << "disk full"
                                             << "File too large. The file that was there is unchanged.";
        QTest::addRow("%s, rename refused", name) << i << "rename refused"
                                                  << "Permission denied. The file that was there is unchanged.";
    }
}

void TestOutput::replacingNeverLosesTheOldFile()
{
    QFETCH(int, format);
    QFETCH(QString, trouble);
    QFETCH(QString, said);
    QTemporaryDir d;
    FakeServices fakes;
    const QString p = d.filePath(QStringLiteral("old.jpg"));
    const QByteArray old = *encodeJpeg(screenshotLike(64, 48), 90);
    QCOMPARE(atomicfile::writeNew(p, old).status, Status::Written);
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    SaveContext ctx{*fakes.messages, nullptr,
                    trouble == QLatin1String("no picture") ? QImage() : screenshotLike(640, 480)};

    const atomicfile::detail::FileSystemCalls real = atomicfile::detail::realFileSystemCalls();
    atomicfile::detail::FileSystemCalls calls = real;
    if (trouble == QLatin1String("rename refused"))
        calls.rename = [](const char*, const char*) { return refuseWith(EACCES); };
    atomicfile::detail::setFileSystemCalls(calls);
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (trouble == QLatin1String("disk full")) {
        rlimit small = lim;
        small.rlim_cur = 4096; // the old file fits, the new one does not
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const SaveResult r = SaveImage(ctx, p, static_cast<ImageFormat>(format));
    ::setrlimit(RLIMIT_FSIZE, &lim);
    std::signal(SIGXFSZ, oldHandler);
    atomicfile::detail::setFileSystemCalls(real);

    QCOMPARE(QDir(d.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.jpg")});
    if (trouble.isEmpty()) {
        QCOMPARE(r.outcome, SaveOutcome::Written);
        QImageReader back(p); // the format is read from the bytes, not the name
        QCOMPARE(back.size(), QSize(640, 480));
        QCOMPARE(back.format(), QList<QByteArray>({"jpeg", "bmp", "png"}).at(format));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(p).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0640u); // the old file's permissions
        return;
    }
    QCOMPARE(r.outcome, SaveOutcome::Failed);
    QVERIFY2(r.error.endsWith(said), qPrintable(r.error));
    QCOMPARE(readFileBytes(p), old);
}

void TestOutput::autoSavesAreQueuedInOrder()
{
    QTemporaryDir d;
    QObject home;
    {
        AutoSaver saver(&home);
        // Back to back, faster than the writes: each gets a name of its own.
        for (int i = 0; i < 3; ++i)
            saver.save(screenshotLike(600 + i, 400), d.path());
        // Gone at once: the queued writes are finished first.
    }
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QImageReader(d.filePath(QStringLiteral("Vistrel%1.jpg").arg(i + 1))).size(), QSize(600 + i, 400));

    // A folder that is missing is made, on the worker.
    AutoSaver saver(&home);
    QList<SaveResult> results;
    const QString deep = d.filePath(QStringLiteral("made/on/the/worker"));
    saver.save(screenshotLike(60, 40), deep, [&](const SaveResult& r) { results << r; });
    QTRY_COMPARE(results.size(), 1);
    QCOMPARE(results.first().outcome, SaveOutcome::Written);
    QCOMPARE(QImageReader(deep + QStringLiteral("/Vistrel1.jpg")).size(), QSize(60, 40));
}

void TestOutput::pngAutoSavesAreNumberedAmongPngs()
{
    // How the "AutoSaveFormat" text reads: PNG in any case, else JPEG.
    for (const auto& [text, png] :
         {std::pair{"PNG", true}, std::pair{"png", true}, std::pair{" Png ", true}, std::pair{"JPEG", false},
          std::pair{"", false}, std::pair{"gif", false}, std::pair{"PNG2", false}})
        QCOMPARE(autoSaveFormat(QString::fromLatin1(text)) == ImageFormat::Png, png);
    QCOMPARE(autoSaveFormatText(ImageFormat::Png), QStringLiteral("PNG"));
    QCOMPARE(autoSaveFormatText(ImageFormat::Jpeg), QStringLiteral("JPEG"));

    // A JPEG's number is free for a PNG, a PNG's is not; the picture reads
    // back pixel for pixel.
    QTemporaryDir d;
    touch(d.filePath(QStringLiteral("Vistrel1.jpg")));
    touch(d.filePath(QStringLiteral("Vistrel2.png")));
    QObject home;
    AutoSaver saver(&home);
    QList<SaveResult> results;
    const QImage a = screenshotLike(300, 200), b = screenshotLike(301, 200);
    saver.save(
        a, d.path(), [&](const SaveResult& r) { results << r; }, ImageFormat::Png);
    saver.save(
        b, d.path(), [&](const SaveResult& r) { results << r; }, ImageFormat::Png);
    saver.save(
        a, d.path(), [&](const SaveResult& r) { results << r; }, ImageFormat::Jpeg);
    QTRY_COMPARE(results.size(), 3);
    for (const SaveResult& r : results)
        QCOMPARE(r.outcome, SaveOutcome::Written);
    QCOMPARE(QImage(d.filePath(QStringLiteral("Vistrel1.png")), "png").convertToFormat(QImage::Format_RGB32),
             a.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(QImage(d.filePath(QStringLiteral("Vistrel3.png")), "png").size(), b.size());
    QCOMPARE(QImageReader(d.filePath(QStringLiteral("Vistrel2.jpg"))).format(), QByteArray("jpeg"));
    QCOMPARE(readFileBytes(d.filePath(QStringLiteral("Vistrel2.png"))), QByteArray("x")); // untouched
    QCOMPARE(autoNumberOf(u"Vistrel7.png", QLatin1StringView(".png")), 7);
    QCOMPARE(autoNumberOf(u"Vistrel7.png"), 0);
}

void TestOutput::blockedFolderIsNamed_data()
{
    // A file where the folder, or a folder above it, should be: the
    // message names the folder and what is in the way, never a picture's
    // name.
    QTest::addColumn<QString>("file");   // made as a file, under the temporary folder
    QTest::addColumn<QString>("folder"); // the auto-save folder, under it too
    QTest::addColumn<QString>("said");   // after "Auto Save cannot make the folder FOLDER: "
    QTest::newRow("the folder is a file") << "Vistrel"
                                          << "Vistrel"
                                          << "a file is there.";
    QTest::newRow("a folder above is a file") << "Pictures"
                                              << "Pictures/Vistrel"
                                              << "PATH is a file, not a folder.";
}

void TestOutput::blockedFolderIsNamed()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, said);
    QTemporaryDir d;
    touch(d.filePath(file));
    QObject home;
    AutoSaver saver(&home);
    QStringList reported, told;
    saver.setFailureReport([&](const QString& e) { reported << e; });
    saver.setFailureNotice([&](const QString& e) { told << e; });
    QList<SaveResult> results;
    for (int i = 0; i < 2; ++i)
        saver.save(screenshotLike(60, 40), d.filePath(folder), [&](const SaveResult& r) { results << r; });
    QTRY_COMPARE(results.size(), 2);
    const QString expected = QStringLiteral("Auto Save cannot make the folder ") + d.filePath(folder) +
                             QStringLiteral(": ") + QString(said).replace(QStringLiteral("PATH"), d.filePath(file));
    for (const SaveResult& r : results) {
        QCOMPARE(r.outcome, SaveOutcome::Failed);
        QCOMPARE(r.error, expected);
    }
    QCOMPARE(reported.size(), 2);
    QCOMPARE(told, QStringList{expected}); // once for the cause
    QVERIFY(QFileInfo(d.filePath(file)).isFile());
}

void TestOutput::nameTakenAtWriteTimeMovesOn()
{
    // Another program (a second Vistrel) writes Vistrel1.jpg after this
    // saver's search and before its write: this picture takes the next
    // number, and the other's file is left as it was.
    QTemporaryDir d;
    static QString other;
    other = d.filePath(QStringLiteral("Vistrel1.jpg"));
    using atomicfile::detail::FileSystemCalls;
    const FileSystemCalls real = atomicfile::detail::realFileSystemCalls();
    FileSystemCalls calls = real;
    static int (*realLink)(int, const char*) = nullptr;
    realLink = real.linkUnnamed;
    calls.linkUnnamed = [](int fd, const char* target) {
        if (QFile::decodeName(target) == other && !QFileInfo::exists(other)) {
            QFile f(other);
            if (f.open(QIODevice::WriteOnly))
                f.write("theirs");
        }
        return realLink(fd, target);
    };
    atomicfile::detail::setFileSystemCalls(calls);
    QObject home;
    QList<SaveResult> results;
    {
        AutoSaver saver(&home);
        saver.save(screenshotLike(61, 40), d.path(), [&](const SaveResult& r) { results << r; });
        QTRY_COMPARE(results.size(), 1);
    }
    atomicfile::detail::setFileSystemCalls(real);
    QCOMPARE(results.first().outcome, SaveOutcome::Written);
    QCOMPARE(readFileBytes(other), QByteArray("theirs"));
    QCOMPARE(QImageReader(d.filePath(QStringLiteral("Vistrel2.jpg"))).size(), QSize(61, 40));

    // Two savers on one folder at once (two Vistrels): every picture gets a
    // file of its own.
    QTemporaryDir shared;
    int written = 0, other2 = 0;
    {
        AutoSaver a(&home), b(&home);
        for (int i = 0; i < 20; ++i) {
            a.save(screenshotLike(100 + i, 30), shared.path(), [&](const SaveResult& r) {
                written += r.outcome == SaveOutcome::Written;
                other2 += r.outcome != SaveOutcome::Written;
            });
            b.save(screenshotLike(200 + i, 30), shared.path(), [&](const SaveResult& r) {
                written += r.outcome == SaveOutcome::Written;
                other2 += r.outcome != SaveOutcome::Written;
            });
        }
        QTRY_COMPARE(written + other2, 40);
    }
    QCOMPARE(other2, 0);
    QSet<int> widths;
    for (const QString& f : QDir(shared.path()).entryList(QDir::Files))
        widths << QImageReader(shared.filePath(f)).size().width();
    QCOMPARE(widths.size(), 40);
}

void TestOutput::folderThatDoesNotAnswerIsToldOnce()
{
    // The worker waits on the folder (a share that stopped answering): each
    // queued save hears once that it waits, the user once for the hold-up,
    // and the pictures are written when the folder answers.
    QTemporaryDir d;
    static std::mutex gate;
    using atomicfile::detail::FileSystemCalls;
    const FileSystemCalls real = atomicfile::detail::realFileSystemCalls();
    FileSystemCalls calls = real;
    static int (*realOpen)(const char*, unsigned) = nullptr;
    realOpen = real.openUnnamed;
    calls.openUnnamed = [](const char* folder, unsigned mode) {
        const std::lock_guard wait(gate);
        return realOpen(folder, mode);
    };
    std::unique_lock hold(gate);
    atomicfile::detail::setFileSystemCalls(calls);
    QObject home;
    QStringList told;
    QList<SaveOutcome> first, second;
    {
        AutoSaver saver(&home);
        saver.setWaitingNotice([&](const QString& why) { told << why; });
        saver.save(screenshotLike(70, 40), d.path(), [&](const SaveResult& r) { first << r.outcome; });
        saver.save(screenshotLike(71, 40), d.path(), [&](const SaveResult& r) { second << r.outcome; });
        QTRY_VERIFY_WITH_TIMEOUT(first.size() == 1 && second.size() == 1, AutoSaver::kWaitingMs + 3000);
        QCOMPARE(first, QList<SaveOutcome>{SaveOutcome::Waiting});
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(d.path()), qPrintable(told.first()));
        hold.unlock();
        QTRY_COMPARE(second.size(), 2);
    }
    atomicfile::detail::setFileSystemCalls(real);
    QCOMPARE(first, (QList<SaveOutcome>{SaveOutcome::Waiting, SaveOutcome::Written}));
    QCOMPARE(second, (QList<SaveOutcome>{SaveOutcome::Waiting, SaveOutcome::Written}));
    QCOMPARE(told.size(), 1);
    QCOMPARE(QImageReader(d.filePath(QStringLiteral("Vistrel2.jpg"))).size(), QSize(71, 40));
}

void TestOutput::clipboardPngReadsBackExactly_data()
{
    // One band and several (at least 64 rows each), odd widths, a screen, a
    // photo-like picture (noise over a gradient) and one with bands of noise
    // and flat rows in turn (the compression changes its way both ways), cut
    // into as many bands as asked and IDAT chunks of at most `chunk` bytes.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("bands");
    QTest::addColumn<int>("chunk");
    const int big = 1 << 30;
    QTest::newRow("1x1") << QSize(1, 1) << "screen" << 2 << big;
    QTest::newRow("33x127 screen") << QSize(33, 127) << "screen" << 2 << big;
    QTest::newRow("641x200 screen") << QSize(641, 200) << "screen" << 2 << big;
    QTest::newRow("1921x1081 photo") << QSize(1921, 1081) << "photo" << 2 << big;
    QTest::newRow("3x1200, 16 bands, small chunks") << QSize(3, 1200) << "noise and flat" << 16 << 997;
    QTest::newRow("800x1800, 2 bands, noise and flat") << QSize(800, 1800) << "noise and flat" << 2 << big;
}

void TestOutput::clipboardPngReadsBackExactly()
{
    QFETCH(QSize, size);
    QFETCH(QString, kind);
    QFETCH(int, bands);
    QFETCH(int, chunk);
    QImage src = screenshotLike(size.width(), size.height());
    std::uint32_t seed = 7;
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 24);
    };
    for (int y = 0; kind != QLatin1String("screen") && y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            if (kind == QLatin1String("photo")) {
                const int n = noise() / 32 - 4;
                src.setPixel(x, y,
                             qRgb(std::clamp(x * 255 / src.width() + n, 0, 255),
                                  std::clamp(y * 255 / src.height() + n, 0, 255), (x ^ y) & 0xFF));
            } else {
                // Stripes of 400 rows: the compression judges over 256 KiB
                // (128 rows at 800 wide) and meets stretches all noise
                // and all flat.
                src.setPixel(x, y, (y / 400) % 2 ? qRgb(noise(), noise(), noise()) : qRgb(200, 200, 200));
            }
        }
    const auto png = output::detail::encodeFastPng(src, nullptr, bands, chunk);
    QVERIFY(png && png->startsWith("\x89PNG"));
    QCOMPARE(QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32), src);
    if (chunk < (1 << 30))
        QVERIFY(png->count("IDAT") > 1);
    // Other formats give the same pixels.
    QCOMPARE(QImage::fromData(*encodeFastPng(src.convertToFormat(QImage::Format_RGB888)), "PNG")
                 .convertToFormat(QImage::Format_RGB32),
             src);
    // Replaced before it was done: nothing comes out.
    const std::atomic<bool> cancelled{true};
    QVERIFY(!encodeFastPng(src, &cancelled));
}

void TestOutput::clipboardPngsAtOnceAndAfterRelease()
{
    // The encoder's threads and memory serve every picture: pictures coded
    // from several threads at once, of sizes that need more and then fewer
    // bands, and a picture after the memory went back, all read back
    // exactly.
    const QImage pictures[] = {screenshotLike(1280, 1024), screenshotLike(333, 70), screenshotLike(1920, 1080)};
    std::vector<std::optional<QByteArray>> out(9);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < out.size(); ++i)
            threads.emplace_back([&, i] { out[i] = encodeFastPng(pictures[i % 3]); });
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        QVERIFY(out[i]);
        QCOMPARE(QImage::fromData(*out[i], "PNG").convertToFormat(QImage::Format_RGB32), pictures[i % 3]);
    }
    output::releasePngMemory();
    output::releasePngMemory(); // nothing left to give back
    const auto again = encodeFastPng(pictures[2]);
    QVERIFY(again);
    QCOMPARE(*again, *out[2]);
}

void TestOutput::literalBlocksInflateToTheirBytes_data()
{
    QTest::addColumn<QList<QByteArray>>("blocks");
    // After each block but the last: "" (none), "sync" (an empty stored
    // block), or "zlib" (a sync, then a part of the stream made by zlib, and
    // a new coder goes on, as the PNG encoder hands the stream over).
    QTest::addColumn<QString>("between");

    std::uint32_t seed = 3;
    QByteArray uneven(100000, Qt::Uninitialized);
    for (char& c : uneven) {
        seed = seed * 1664525u + 1013904223u;
        // The low values far more often than the high ones.
        c = static_cast<char>((seed >> 24) * (seed >> 24) >> 8);
    }
    for (int v = 0; v < 256; ++v) // every value at least once: no literal without a code
        uneven.append(static_cast<char>(v));
    // Counts that double from one byte value to the next: an unlimited code
    // would give the rarest values codes of 20 bits.
    QByteArray doubling;
    for (int i = 0; i < 20; ++i)
        doubling.append(qsizetype(1) << i, static_cast<char>(i));
    QTest::newRow("one empty block") << QList<QByteArray>{QByteArray()} << QString();
    QTest::newRow("one byte value") << QList<QByteArray>{QByteArray(5000, 'a')} << QString();
    QTest::newRow("every value, uneven") << QList<QByteArray>{uneven} << QString();
    QTest::newRow("codes held to 15 bits") << QList<QByteArray>{doubling} << QString();
    QTest::newRow("blocks in a row") << QList<QByteArray>{uneven.left(777), QByteArray("x"), doubling, uneven}
                                     << QString();
    QTest::newRow("blocks with syncs") << QList<QByteArray>{uneven.left(777), QByteArray(), uneven} << "sync";
    QTest::newRow("handed over to zlib and back") << QList<QByteArray>{uneven.left(777), doubling, uneven} << "zlib";
}

void TestOutput::literalBlocksInflateToTheirBytes()
{
    QFETCH(QList<QByteArray>, blocks);
    QFETCH(QString, between);
    auto coder = std::make_unique<output::LiteralBlocks>();
    std::vector<std::uint8_t> stream;
    std::size_t used = 0;
    QByteArray expected;
    const auto bytes = [](const QByteArray& b) { return reinterpret_cast<const std::uint8_t*>(b.constData()); };
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const QByteArray& b = blocks[i];
        const bool last = i == blocks.size() - 1;
        stream.resize(used + coder->plan(bytes(b), static_cast<std::uint32_t>(b.size()), last));
        used += coder->write(stream.data() + used);
        expected += b;
        if (between.isEmpty() || last)
            continue;
        stream.resize(used + output::LiteralBlocks::kEndBytes);
        used += coder->sync(stream.data() + used);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(stream.data() + used - 4), 4),
                 QByteArray("\x00\x00\xff\xff", 4));
        if (between == QLatin1String("zlib")) {
            const QByteArray other = QByteArray("text between the blocks, repeated. ").repeated(50);
            z_stream z{};
            QCOMPARE(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
            stream.resize(used + deflateBound(&z, static_cast<uLong>(other.size())) + 16);
            z.next_in = const_cast<Bytef*>(bytes(other));
            z.avail_in = static_cast<uInt>(other.size());
            z.next_out = stream.data() + used;
            z.avail_out = static_cast<uInt>(stream.size() - used);
            QCOMPARE(deflate(&z, Z_SYNC_FLUSH), Z_OK);
            used = stream.size() - z.avail_out;
            deflateEnd(&z);
            expected += other;
            coder = std::make_unique<output::LiteralBlocks>();
        }
    }
    stream.resize(used + output::LiteralBlocks::kEndBytes);
    used += coder->finish(stream.data() + used);

    // zlib reads it all as one raw deflate stream that ends where it does.
    z_stream z{};
    QCOMPARE(inflateInit2(&z, -15), Z_OK);
    QByteArray inflated(expected.size() + 16, '\0');
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(used);
    z.next_out = reinterpret_cast<Bytef*>(inflated.data());
    z.avail_out = static_cast<uInt>(inflated.size());
    const int r = inflate(&z, Z_FINISH);
    const uLong out = z.total_out;
    inflateEnd(&z);
    QCOMPARE(r, Z_STREAM_END);
    QCOMPARE(z.avail_in, 0u);
    inflated.resize(static_cast<qsizetype>(out));
    QCOMPARE(inflated, expected);
}

void TestOutput::huffmanLengthsKeepTheLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<quint32>>("counts");
    QList<quint32> doubling, fibonacci(257, 0), one(257, 0);
    for (quint32 i = 0; i < 19; ++i)
        doubling.append(1u << i);
    for (quint32 i = 0, a = 1, b = 1; i < 30; ++i, b = a + b, a = b - a)
        fibonacci[i * 8] = a;
    one[65] = 1000;
    QTest::newRow("code lengths, counts doubling") << 7 << doubling;
    QTest::newRow("literals, Fibonacci counts") << 15 << fibonacci;
    QTest::newRow("one symbol") << 15 << one;
    QTest::newRow("no symbol") << 7 << QList<quint32>(19, 0);
}

void TestOutput::huffmanLengthsKeepTheLimit()
{
    // No code longer than the limit, a code for every symbol counted, at
    // least two codes, and a complete code (the Kraft sum exactly 1).
    QFETCH(int, limit);
    QFETCH(QList<quint32>, counts);
    std::vector<std::uint8_t> lengths(static_cast<std::size_t>(counts.size()));
    output::detail::huffmanLengths(counts.constData(), static_cast<int>(counts.size()), limit, lengths.data());
    double kraft = 0;
    int codes = 0;
    for (qsizetype s = 0; s < counts.size(); ++s) {
        const int l = lengths[static_cast<std::size_t>(s)];
        QVERIFY2(l <= limit, qPrintable(QStringLiteral("symbol %1: %2 bits").arg(s).arg(l)));
        QVERIFY(counts[s] == 0 || l > 0);
        if (l > 0) {
            ++codes;
            kraft += std::ldexp(1.0, -l);
        }
    }
    QVERIFY(codes >= 2);
    QCOMPARE(kraft, 1.0);
}

void TestOutput::queuedLastNameIsReplacedOnlyOnYes_data()
{
    // Four captures in a row with Vistrel1 to Vistrel199 taken, all queued
    // before any is written: the first takes Vistrel200, each later one
    // asks. The answers to the three questions, and whose picture ends in
    // Vistrel200.jpg (widths 301, 302, 303, 304).
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("kept");
    QTest::newRow("all No") << QList<bool>{false, false, false} << 301;
    QTest::newRow("Yes then No") << QList<bool>{true, false, false} << 302;
    QTest::newRow("No, No, Yes") << QList<bool>{false, false, true} << 304;
}

void TestOutput::queuedLastNameIsReplacedOnlyOnYes()
{
    QFETCH(QList<bool>, answers);
    QFETCH(int, kept);
    QTemporaryDir d;
    for (int n = 1; n <= 199; ++n)
        touch(d.filePath(QStringLiteral("Vistrel%1.jpg").arg(n)));
    const QString last = d.filePath(QStringLiteral("Vistrel200.jpg"));
    // The answers in turn.
    struct Answers final : platform::MessageBoxes {
        QList<bool> next;
        QStringList shown;
        void inform(QWidget*, const QString&, const QString&) override {}
        bool askYesNo(QWidget*, const QString& text, const QString& title) override
        {
            shown << title + QLatin1Char('|') + text;
            return next.takeFirst();
        }
    } boxes;
    boxes.next = answers;
    // The writer is held until every capture has been handed over.
    auto worker = SerialWorker::start();
    std::mutex gate;
    std::unique_lock hold(gate);
    worker->post([&gate] { const std::lock_guard wait(gate); });
    QObject home;
    QList<SaveOutcome> outcomes(4, SaveOutcome::Waiting);
    int ended = 0;
    {
        AutoSaver saver(&home, worker);
        saver.setQuestion(&boxes, [] { return nullptr; });
        for (int i = 0; i < 4; ++i)
            saver.save(screenshotLike(301 + i, 20), d.path(), [&, i](const SaveResult& r) {
                if (r.outcome != SaveOutcome::Waiting) {
                    outcomes[i] = r.outcome;
                    ++ended;
                }
            });
        QVERIFY(!QFileInfo::exists(last)); // nothing written yet
        hold.unlock();
        QTRY_COMPARE(ended, 4);
    }
    QCOMPARE(boxes.shown.size(), 3);
    QCOMPARE(boxes.shown.first(),
             QStringLiteral("Overwrite File?|") + last + QStringLiteral(" already exists, overwrite?"));
    QCOMPARE(outcomes.first(), SaveOutcome::Written);
    for (int i = 1; i < 4; ++i)
        QCOMPARE(outcomes.at(i), answers.at(i - 1) ? SaveOutcome::Written : SaveOutcome::Declined);
    QCOMPARE(QImageReader(last).size(), QSize(kept, 20));
    QVERIFY(!QFileInfo::exists(d.filePath(QStringLiteral("Vistrel201.jpg"))));
}

void TestOutput::jpegWithoutPictureIsReported()
{
    QTemporaryDir d;
    FakeServices fakes;
    SaveContext ctx{*fakes.messages, nullptr, {}};
    const QString p = d.filePath(QStringLiteral("none.jpg"));
    const SaveResult r = SaveImage(ctx, p, ImageFormat::Jpeg);
    QCOMPARE(r.outcome, SaveOutcome::Failed);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!QFile::exists(p));
    // A folder that does not exist fails too, without a file.
    ctx.picture = screenshotLike(8, 8);
    QCOMPARE(SaveImage(ctx, d.filePath(QStringLiteral("no/such/dir/a.jpg")), ImageFormat::Jpeg).outcome,
             SaveOutcome::Failed);
}

void TestOutput::bitmapReadsBackExactly()
{
    QTemporaryDir d;
    const QImage src = screenshotLike(33, 17); // odd width: rows are padded
    const QString bmp = d.filePath(QStringLiteral("a.bmp"));
    QCOMPARE(atomicfile::writeNew(bmp, *encodeBmp(src)).status, Status::Written);
    QFile f(bmp);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.read(2), QByteArray("BM"));
    // ImageMagick's own convert, not a wrapper that may sit earlier in PATH.
    QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"), {QStringLiteral("/usr/bin")});
    if (convert.isEmpty())
        convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        QSKIP("ImageMagick is not installed");
    const QString ppm = d.filePath(QStringLiteral("a.ppm"));
    QCOMPARE(QProcess::execute(convert, {bmp, ppm}), 0);
    const QImage back(ppm);
    QCOMPARE(back.size(), src.size());
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32), src.convertToFormat(QImage::Format_RGB32));
}

QTEST_MAIN(TestOutput)
void TestOutput::saveNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("bitmap");
    QTest::addColumn<QString>("saved");
    QTest::newRow("shot") << "shot" << false << "shot.jpg";
    QTest::newRow("Shot.JPG") << "Shot.JPG" << false << "Shot.jpg";
    QTest::newRow("shot.bmp as JPEG") << "shot.bmp" << false << "shot.bmp.jpg";
    QTest::newRow("shot.jpeg") << "shot.jpeg" << false << "shot.jpeg.jpg";
    QTest::newRow("shot.BMP as bitmap") << "shot.BMP" << true << "shot.bmp";
    QTest::newRow("shot.jpg as bitmap") << "shot.jpg" << true << "shot.jpg.bmp";
    QTest::newRow("only the extension") << ".JPG" << false << ".jpg";
}

void TestOutput::saveNames()
{
    QFETCH(QString, typed);
    QFETCH(bool, bitmap);
    QFETCH(QString, saved);
    QCOMPARE(output::saveFileName(typed, bitmap ? output::ImageFormat::Bitmap : output::ImageFormat::Jpeg), saved);
    QVERIFY(output::nameProblem(saved).isEmpty());
    for (const char* bad : {"a/b.jpg", "../up.jpg", ".", ".."})
        QVERIFY2(!output::nameProblem(QString::fromLatin1(bad)).isEmpty(), bad);
}

void TestOutput::previewFit_data()
{
    QTest::addColumn<QSizeF>("natural");
    QTest::addColumn<QRectF>("shown");
    const QRectF frame(2760, 2040, 2415, 2055);
    // A 3x1 picture (45 x 15 twips) fits as it is, centred.
    QTest::newRow("fits") << QSizeF(45, 15) << QRectF(2760 + 1207.5 - 22.5, 3060, 45, 15);
    // 1920x1080 at 15 twips a pixel: 28800 x 16200 shrinks 52 times by 1.05.
    const double k = std::pow(1.05, 52);
    QTest::newRow("screen") << QSizeF(28800, 16200)
                            << QRectF(2760 + 1207.5 - 28800 / k / 2, std::round(2040 + 1027.5 - 16200 / k / 2),
                                      28800 / k, 16200 / k);
    // Exactly at a limit still shrinks once.
    QTest::newRow("2300 wide") << QSizeF(2300, 100)
                               << QRectF(2760 + 1207.5 - 2300 / 1.05 / 2, std::round(2040 + 1027.5 - 100 / 1.05 / 2),
                                         2300 / 1.05, 100 / 1.05);
}

void TestOutput::previewFit()
{
    QFETCH(QSizeF, natural);
    QFETCH(QRectF, shown);
    const QRectF got = output::fitPreview(natural, QRectF(2760, 2040, 2415, 2055));
    QVERIFY2(std::abs(got.x() - shown.x()) < 1e-6 && std::abs(got.y() - shown.y()) < 1e-6 &&
                 std::abs(got.width() - shown.width()) < 1e-6 && std::abs(got.height() - shown.height()) < 1e-6,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    QVERIFY(got.width() < 2300 && got.height() < 2000);
}

void TestOutput::previewLoadAndWindow()
{
    using namespace preview;
    QCOMPARE(loadedSize(QSizeF(28860, 16260)), QSizeF(28860, 16260)); // 1920x1080 and its frame
    // Only the width is tested: 120000 wide shrinks twice (100000 is still
    // too wide), the height with it.
    const QSizeF wide = loadedSize(QSizeF(120000, 300000));
    QVERIFY(std::abs(wide.width() - 120000 / 1.44) < 1e-6);
    QVERIFY(std::abs(wide.height() - 300000 / 1.44) < 1e-6);
    QCOMPARE(loadedSize(QSizeF(99999, 300000)), QSizeF(99999, 300000));
    QVERIFY(std::abs(loadedSize(QSizeF(100000, 10)).width() - 100000 / 1.2) < 1e-6);
    QCOMPARE(viewportSize(QSizeF(8610, 7275)), QSizeF(8110, 5775));
    QCOMPARE(windowSize(QSizeF(1500, 9000)), QSizeF(2000, 9000));
    QCOMPARE(viewportSize(QSizeF(100, 100)), QSizeF(1500, 500)); // the 2000-twip floor
    // Halves go to the even neighbour.
    QCOMPARE(middle(5), 2);
    QCOMPARE(middle(7), 4);
    QCOMPARE(middle(0), 0);
    QCOMPARE(roundEven(2.5), 2.0);
    QCOMPARE(roundEven(-0.5), -0.0);
}

void TestOutput::previewLayout()
{
    using namespace preview;
    const QSizeF window(8610, 7275), panel(3375, 495), view = viewportSize(window);
    // Smaller than the viewport: centred, no bars.
    Layout small = layOut(QSizeF(1560, 1260), QPointF(120, 120), view, window, panel);
    QCOMPARE(small.picture, QPointF(8110 / 2.0 - 780, std::nearbyint(5775 / 2.0 - 630)));
    QVERIFY(!small.hVisible && !small.vVisible);
    QCOMPARE(small.panel, QPointF(8610 / 2.0 - 3375 / 2.0, 7275 - 495 - 500));
    QCOMPARE(small.hBar, QRectF(120, 120 + 5775 + 20, 8110, 255));
    QCOMPARE(small.vBar, QRectF(120 + 8110 + 20, 120, 255, 5775));
    // A 1920x1080 capture: negative corner, ranges in 300-twip steps.
    Layout big = layOut(QSizeF(28860, 16260), QPointF(120, 120), view, window, panel);
    QVERIFY(big.hVisible && big.vVisible);
    QCOMPARE(big.hMax, 69); // (28860 - 8110) / 300 = 69.17
    QCOMPARE(big.vMax, 35); // (16260 - 5775) / 300 = 34.95
    QCOMPARE(big.picture.x(), 8110 / 2.0 - 28860 / 2.0);
    // Exactly as wide as the viewport: no bar.
    QVERIFY(!layOut(QSizeF(8110, 100), QPointF(120, 120), view, window, panel).hVisible);
}

void TestOutput::previewZoomLimits()
{
    using namespace preview;
    // Zoom in while twice the window is at least the picture: the last step
    // can reach 2.4 times the window.
    double w = 8000;
    int steps = 0;
    while (canZoomIn(w, 8610) && steps < 100) {
        w *= kZoom;
        ++steps;
    }
    QVERIFY(w > 2 * 8610 && w <= 2.4 * 8610);
    // Zoom out while at least 2000 twips: the last step can go to 2000 / 1.2.
    while (canZoomOut(w) && steps < 200) {
        w /= kZoom;
        ++steps;
    }
    QVERIFY(w < 2000 && w >= 2000 / 1.2);
    QVERIFY(!canZoomOut(1999)); // a picture that opens narrower cannot be zoomed out
}

#include "test_output.moc"
