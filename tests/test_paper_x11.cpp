// The paper preset on real dark windows: xterm with an anti-aliased font
// (white on black, light grey on dark grey, ANSI and true colours), a GTK 3
// window in its dark theme, a Qt window with a dark palette, a dark and a
// light terminal side by side, and the classic silver-on-black bitmap
// terminal. Each is captured by the real program with Auto Convert on and
// "4-Dark to Paper" chosen; the picture on the clipboard must put at most
// 10 % of the raw screen's ink on paper, let tesseract read at least 95 %
// of the words it reads on a plain negative of the screen, and keep the
// hue of coloured words. The auto-saved picture matches, one page printed
// to the PDF queue reads as well, and the stock "Dos" still turns the
// classic terminal into exactly black on white.
#include "convert/paper.h"
#include "core/settings.h"
#include "x11_session.h"

#include <QSet>

#include <cmath>
#include <numbers>
#include <signal.h>

namespace {

const QString kText = QStringLiteral(VISTREL_SOURCE_DIR "/tests/helpers/corpus_text.sh");
const QString kGtk = QStringLiteral(VISTREL_SOURCE_DIR "/tests/helpers/gtk_dark.py");

struct Word {
    QString text;
    QRect box;
};

// Mean darkness of the luma: 0 is blank paper, 1 all black.
double inkOf(const QImage& img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            sum += 1.0 - qGray(row[x]) / 255.0;
    }
    return sum / (static_cast<double>(img.width()) * img.height());
}

// The words tesseract reads, with their boxes. It is shown the picture at
// twice its size, as it reads best (screen type is smaller than it was made
// for); the negative and the paper alike.
QList<Word> ocr(const QImage& img, const QString& folder, const QString& name)
{
    const QString png = QDir(folder).filePath(name + QStringLiteral(".png"));
    img.scaled(img.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(png);
    const Ran r = runTool(QStringLiteral("tesseract"), {png, QStringLiteral("-"), QStringLiteral("tsv")}, 120000);
    QList<Word> words;
    for (const QByteArray& line : r.out.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 12 || f[0] != "5")
            continue;
        const QString text = QString::fromUtf8(f[11]).trimmed();
        if (!text.isEmpty())
            words.push_back({text, QRect(f[6].toInt() / 2, f[7].toInt() / 2, f[8].toInt() / 2, f[9].toInt() / 2)});
    }
    return words;
}

// Every word the corpus's windows show (tests/helpers/corpus_text.sh,
// gtk_dark.py, qt_dark.cpp).
const QSet<QString>& knownWords()
{
    static const QSet<QString> words = [] {
        const QString text =
            QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank "
                           "Compiling module parser with optimisation level two enabled "
                           "error: undefined reference to function main in object file "
                           "warning: unused variable count declared here "
                           "passed tests seventeen of seventeen finished cleanly "
                           "directory links magenta items listed below orange azure violet true colour words and "
                           "Line number 1 2 3 4 5 6 7 8 holds several ordinary words for reading "
                           "Backup finished at midnight without any reported problems "
                           "Printers should save their ink for the documents that matter ready Open Save Close");
        const QStringList list = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return QSet<QString>(list.begin(), list.end());
    }();
    return words;
}

// The words tesseract read right: those the windows show, in either letter
// case (a bitmap font's "f" reads as "F" as often as not), and not the
// single digits, which its layout analysis tends to read twice.
int wordsRead(const QList<Word>& read)
{
    return static_cast<int>(std::count_if(read.begin(), read.end(), [](const Word& w) {
        return w.text.size() > 1 && knownWords().contains(w.text.toLower());
    }));
}

QImage negative(QImage img)
{
    img.invertPixels();
    return img;
}

convert::Rgb rgbOf(QRgb c)
{
    return {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
            static_cast<std::uint8_t>(qBlue(c))};
}

struct Tone {
    float L = 1, chroma = 0, hue = 0;
};

// A word's colour in a box: the quarter of its pixels that stand out most
// from the box's commonest colour, averaged in OKLab.
Tone toneOf(const QImage& img, const QRect& box)
{
    QHash<QRgb, int> count;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++count[img.pixel(x, y) & 0xFFFFFFu];
    QRgb bg = 0;
    int most = 0;
    for (auto it = count.begin(); it != count.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            bg = it.key();
        }
    const convert::Oklab b = convert::toOklab(rgbOf(bg));
    QList<std::pair<float, convert::Oklab>> px;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const convert::Oklab p = convert::toOklab(rgbOf(img.pixel(x, y)));
            px.push_back({std::hypot(p.L - b.L, p.a - b.a, p.b - b.b), p});
        }
    std::sort(px.begin(), px.end(), [](const auto& l, const auto& r) { return l.first > r.first; });
    const qsizetype n = std::max<qsizetype>(1, px.size() / 4);
    convert::Oklab sum{0, 0, 0};
    for (qsizetype i = 0; i < n; ++i) {
        sum.L += px[i].second.L;
        sum.a += px[i].second.a;
        sum.b += px[i].second.b;
    }
    const float k = static_cast<float>(n);
    return {sum.L / k, std::hypot(sum.a / k, sum.b / k),
            static_cast<float>(std::atan2(sum.b / k, sum.a / k) * 180 / std::numbers::pi)};
}

// A program of the corpus, ended when the case is done.
struct Shown {
    QList<QProcess*> programs;
    ~Shown()
    {
        for (QProcess* p : programs) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
    }
    void start(const QString& program, const QStringList& args, const QStringList& env = {})
    {
        auto* p = new QProcess;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p->setProcessEnvironment(e);
        p->start(program, args);
        programs << p;
    }
};

// Waits until the screen has changed from `before` and stays the same for
// half a second: the windows are mapped and drawn.
QImage settledScreen(const QImage& before)
{
    QImage last;
    QElapsedTimer t;
    t.start();
    QElapsedTimer still;
    while (t.elapsed() < 20000) {
        const QImage now = screenNow();
        if (now != last || now == before) {
            last = now;
            still.start();
        } else if (still.elapsed() >= 500) {
            return now;
        }
        QTest::qWait(100);
    }
    return {};
}

QStringList xterm(const QString& title, const QStringList& look, const QString& geometry)
{
    QStringList args{QStringLiteral("-T"), title, QStringLiteral("-geometry"), geometry, QStringLiteral("+sb")};
    args << look << QStringLiteral("-e") << kText;
    return args;
}

const QStringList kAntiAliased{QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                               QStringLiteral("12")};

struct Measured {
    QString name;
    double rawInk = 0, paperInk = 0;
    int negativeWords = 0, paperWords = 0;
    int coloured = 0, colouredKept = 0;
};

} // namespace

class TestPaperX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void corpus_data();
    void corpus();
    void printedPage();
    void printScreenKey();
    void cropOfADarkTerminal();
    void dosStaysExact();
    void cleanupTestCase();

private:
    // A copy of the program in a folder of its own (its auto-saves land
    // there) with Auto Convert on and the preset list at `index`.
    void startVistrel(int index);
    void stopVistrel();
    // --capture screen to the running program: the converted picture from
    // the clipboard once it answered that the capture ran, and the
    // auto-saved file once it is written.
    QImage capture(const QString& how = QStringLiteral("screen"));

    QTemporaryDir home_, work_;
    std::unique_ptr<QTemporaryDir> bin_;
    QString binary_;
    std::unique_ptr<VistrelProcess> app_;
    int saved_ = 0;
    QImage lastSaved_;
    QList<Measured> table_;
    QImage blank_;
};

void TestPaperX11::initTestCase()
{
    for (const char* tool : {"tesseract", "xterm", "xclip", "import", "pdftoppm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: scripts/deps.sh test installs it").arg(tool)));
    qputenv("XDG_CONFIG_HOME", home_.path().toLocal8Bit());
    blank_ = screenNow();
    QVERIFY(!blank_.isNull());
    startVistrel(3);
}

void TestPaperX11::cleanupTestCase()
{
    stopVistrel();
    if (table_.isEmpty())
        return;
    qInfo("%-34s %9s %9s %7s %14s %9s", "window", "raw ink", "paper ink", "ratio", "words read", "colours");
    for (const Measured& m : table_)
        qInfo("%-34s %8.1f%% %8.2f%% %6.1f%% %5d of %-5d %4d of %d", qPrintable(m.name), m.rawInk * 100,
              m.paperInk * 100, m.paperInk / m.rawInk * 100, m.paperWords, m.negativeWords, m.colouredKept, m.coloured);
}

void TestPaperX11::startVistrel(int index)
{
    bin_ = std::make_unique<QTemporaryDir>(copyFolderTemplate());
    binary_ = bin_->filePath(QStringLiteral("vistrel"));
    QVERIFY(copyVistrel(binary_));
    {
        SettingsStore s(home_.filePath(QStringLiteral("Vistrel/Vistrel.conf")));
        for (const char* key : {"AutoSave", "AutoHide"})
            s.WriteSetting(QStringLiteral("Properties"), QString::fromLatin1(key), QStringLiteral("True"));
        s.WriteSetting(QStringLiteral("Properties"), QStringLiteral("AutoPrint"), QStringLiteral("False"));
        s.WriteSetting(QStringLiteral("Settings\\ChkInv"), QStringLiteral("Value"), QStringLiteral("True"));
        s.WriteSetting(QStringLiteral("Settings\\Cmb"), QStringLiteral("ListIndex"), QString::number(index));
    }
    saved_ = 0;
    // The first start runs its own command: hidden, and ready once it did.
    app_ = std::make_unique<VistrelProcess>(home_.path(), binary_, QStringList{QStringLiteral("--hide")});
}

void TestPaperX11::stopVistrel()
{
    if (!app_)
        return;
    ::kill(static_cast<pid_t>(app_->pid()), SIGTERM);
    app_->waitForExit();
    app_.reset();
}

QImage TestPaperX11::capture(const QString& how)
{
    resetClipboard();
    const Ran r = runTool(binary_, {QStringLiteral("--capture"), how}, 20000);
    if (r.code != 0)
        return {};
    const QImage got = pastedImage().convertToFormat(QImage::Format_RGB32);
    const QString jpg = bin_->filePath(QStringLiteral("Vistrel%1.jpg").arg(++saved_));
    waitUntil([&] { return QFileInfo::exists(jpg); }, 10000);
    lastSaved_ = QImage(jpg).convertToFormat(QImage::Format_RGB32);
    return got;
}

void TestPaperX11::corpus_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("colourWords");
    const QStringList terminalColours{"error:",  "warning:", "passed", "directory", "links",
                                      "magenta", "orange",   "azure",  "violet"};
    const QStringList toolkitColours{"error:", "passed", "azure", "orange"};
    QTest::newRow("xterm, white on black") << "xterm, white on black" << terminalColours;
    QTest::newRow("xterm, light grey on dark grey") << "xterm, light grey on dark grey" << terminalColours;
    QTest::newRow("GTK 3, dark theme") << "GTK 3, dark theme" << toolkitColours;
    QTest::newRow("Qt, dark palette") << "Qt, dark palette" << toolkitColours;
    QTest::newRow("dark and light side by side") << "dark and light side by side" << QStringList{"error:", "passed"};
    QTest::newRow("silver on black, bitmap font") << "silver on black, bitmap font" << terminalColours;
}

void TestPaperX11::corpus()
{
    QFETCH(QString, name);
    QFETCH(QStringList, colourWords);
    const QSize screen = blank_.size();
    Shown shown;
    if (name == QLatin1String("xterm, white on black")) {
        shown.start(QStringLiteral("xterm"),
                    xterm(name, kAntiAliased + QStringList{"-bg", "black", "-fg", "white"}, "150x45+0+0"));
    } else if (name == QLatin1String("xterm, light grey on dark grey")) {
        shown.start(QStringLiteral("xterm"),
                    xterm(name, kAntiAliased + QStringList{"-bg", "#303030", "-fg", "#c8c8c8"}, "150x45+0+0"));
    } else if (name == QLatin1String("GTK 3, dark theme")) {
        shown.start(QStringLiteral("/usr/bin/python3"),
                    {kGtk, name, QString::number(screen.width()), QString::number(screen.height() - 60)});
    } else if (name == QLatin1String("Qt, dark palette")) {
        shown.start(QStringLiteral(VISTREL_QT_DARK),
                    {name, QString::number(screen.width()), QString::number(screen.height() - 60)},
                    {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    } else if (name == QLatin1String("dark and light side by side")) {
        shown.start(QStringLiteral("xterm"),
                    xterm(name, kAntiAliased + QStringList{"-bg", "#1e1e1e", "-fg", "#e6e6e6"}, "72x45+0+0"));
        shown.start(QStringLiteral("xterm"), xterm(name, kAntiAliased + QStringList{"-bg", "white", "-fg", "black"},
                                                   QStringLiteral("72x45+%1+0").arg(screen.width() / 2)));
    } else {
        shown.start(QStringLiteral("xterm"),
                    xterm(name, {"-fn", "fixed", "-bg", "black", "-fg", "#c0c0c0"}, "150x60+0+0"));
    }
    const QImage raw = settledScreen(blank_);
    QVERIFY2(!raw.isNull(), "the corpus window never settled on the screen");

    const QImage paper = capture();
    QVERIFY2(!paper.isNull(), "no capture");
    QCOMPARE(paper.size(), raw.size());
    const QString tag = name.left(12).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','));
    if (const QByteArray keep = qgetenv("VISTREL_SCREENSHOT_DIR"); !keep.isEmpty()) {
        raw.save(QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("paper-%1-raw.png").arg(tag)));
        paper.save(QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("paper-%1-paper.png").arg(tag)));
    }

    Measured m;
    m.name = name;
    m.rawInk = inkOf(raw);
    m.paperInk = inkOf(paper);
    const QList<Word> neg = ocr(negative(raw), work_.path(), tag + QStringLiteral("-neg"));
    const QList<Word> read = ocr(paper, work_.path(), tag + QStringLiteral("-paper"));
    m.negativeWords = wordsRead(neg);
    m.paperWords = wordsRead(read);

    // Coloured words: found by their place on the negative or the paper,
    // then measured in the same place on both.
    QStringList lost;
    for (const QString& text : colourWords) {
        QList<QRect> boxes;
        for (const Word& w : neg)
            if (w.text == text)
                boxes << w.box;
        if (boxes.isEmpty())
            for (const Word& w : read)
                if (w.text == text)
                    boxes << w.box;
        for (const QRect& box : boxes) {
            const Tone before = toneOf(raw, box);
            if (before.chroma < 0.06f)
                continue;
            // Ink dark enough to read on white; a word of a light window
            // keeps the lightness it had.
            const Tone after = toneOf(paper, box);
            const float apart = std::fabs(before.hue - after.hue);
            const bool kept = std::min(apart, 360 - apart) <= 40 && after.chroma >= 0.05f &&
                              after.L <= std::max(0.75f, before.L + 0.05f);
            ++m.coloured;
            m.colouredKept += kept;
            if (!kept)
                lost << QStringLiteral("%1 (hue %2 -> %3, chroma %4, L %5 -> %6)")
                            .arg(text)
                            .arg(before.hue, 0, 'f', 0)
                            .arg(after.hue, 0, 'f', 0)
                            .arg(after.chroma, 0, 'f', 3)
                            .arg(before.L, 0, 'f', 2)
                            .arg(after.L, 0, 'f', 2);
        }
    }
    table_ << m;

    QVERIFY2(m.paperInk <= 0.10 * m.rawInk,
             qPrintable(QStringLiteral("%1 of the raw ink").arg(m.paperInk / m.rawInk * 100, 0, 'f', 1)));
    QVERIFY2(m.negativeWords >= 40, qPrintable(QStringLiteral("only %1 words on the negative").arg(m.negativeWords)));
    QVERIFY2(m.paperWords >= 0.95 * m.negativeWords,
             qPrintable(QStringLiteral("%1 of %2 words read").arg(m.paperWords).arg(m.negativeWords)));
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QStringLiteral("; "))));
    QVERIFY2(m.coloured >= colourWords.size() * 2 / 3,
             qPrintable(QStringLiteral("%1 coloured words found").arg(m.coloured)));

    // The auto-saved picture is the one converted (as JPEG holds it).
    QCOMPARE(lastSaved_.size(), paper.size());
    QVERIFY2(std::fabs(inkOf(lastSaved_) - m.paperInk) < 0.01,
             qPrintable(QStringLiteral("saved ink %1, converted %2").arg(inkOf(lastSaved_)).arg(m.paperInk)));
}

void TestPaperX11::printedPage()
{
    // Alt+Print Screen over the dark GTK window, then Ctrl+Shift+P's print:
    // the page on the PDF queue is ink on white that reads as the screen.
    Shown shown;
    shown.start(QStringLiteral("/usr/bin/python3"),
                {kGtk, QStringLiteral("GTK page"), QStringLiteral("1200"), QStringLiteral("700")});
    const QImage raw = settledScreen(blank_);
    QVERIFY(!raw.isNull());
    const QString window =
        QString::fromUtf8(xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^GTK page$")})
                              .out.split('\n')
                              .value(0));
    QVERIFY(!window.isEmpty());
    QVERIFY(activate(window));
    const QImage paper = capture(QStringLiteral("window"));
    QVERIFY(!paper.isNull());
    QVERIFY(paper.width() <= 1300 && paper.height() <= 800);
    const auto before = pdfs();
    QCOMPARE(runTool(binary_, {QStringLiteral("--print")}, 20000).code, 0);
    const QString pdf = newPdf(before);
    QVERIFY2(!pdf.isEmpty(), "no single page was printed");
    const QString page = work_.filePath(QStringLiteral("page"));
    QCOMPARE(runTool(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                      QStringLiteral("-singlefile"), pdf, page},
                     60000)
                 .code,
             0);
    const QImage printed = QImage(page + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!printed.isNull());
    const QRect box = windowRect(window, true);
    const QImage rawWindow = raw.copy(box);
    const QList<Word> neg = ocr(negative(rawWindow), work_.path(), QStringLiteral("page-neg"));
    const QList<Word> read = ocr(printed, work_.path(), QStringLiteral("page"));
    const int kept = wordsRead(read), onNegative = wordsRead(neg);
    qInfo("printed page: ink %.2f%% of the page (the raw window %.1f%%), %d words read (%d on the negative)",
          inkOf(printed) * 100, inkOf(rawWindow) * 100, kept, onNegative);
    QVERIFY(onNegative >= 40);
    QVERIFY2(kept >= 0.95 * onNegative, qPrintable(QStringLiteral("%1 of %2 words").arg(kept).arg(onNegative)));
    QVERIFY(inkOf(printed) <= 0.10 * inkOf(rawWindow));
}

void TestPaperX11::printScreenKey()
{
    // The key itself, with the poll running by now: Print Screen over a
    // dark terminal is converted and saved.
    Shown shown;
    shown.start(QStringLiteral("xterm"),
                xterm(QStringLiteral("key"), kAntiAliased + QStringList{"-bg", "black", "-fg", "white"},
                      QStringLiteral("150x45+0+0")));
    const QImage raw = settledScreen(blank_);
    QVERIFY(!raw.isNull());
    const QString jpg = bin_->filePath(QStringLiteral("Vistrel%1.jpg").arg(++saved_));
    xdotool({QStringLiteral("key"), QStringLiteral("Print")});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(jpg).size() > 0, 10000);
    QImage saved;
    QTRY_VERIFY_WITH_TIMEOUT(!(saved = QImage(jpg)).isNull(), 5000);
    QVERIFY2(inkOf(saved) <= 0.10 * inkOf(raw), qPrintable(QString::number(inkOf(saved) / inkOf(raw))));
}

void TestPaperX11::cropOfADarkTerminal()
{
    // Shift+Print Screen's crop, dragged over a dark terminal's text: the
    // cut is converted before it is saved.
    Shown shown;
    shown.start(QStringLiteral("xterm"),
                xterm(QStringLiteral("crop"), kAntiAliased + QStringList{"-bg", "black", "-fg", "white"},
                      QStringLiteral("150x45+0+0")));
    const QImage raw = settledScreen(blank_);
    QVERIFY(!raw.isNull());
    const QString jpg = bin_->filePath(QStringLiteral("Vistrel%1.jpg").arg(++saved_));
    // The command answers once the cut is saved.
    QProcess region;
    region.start(binary_, {QStringLiteral("--capture"), QStringLiteral("region")});
    QVERIFY(waitForOverlay(*app_));
    const QPoint from(2, 24), to(702, 324);
    drag(1, from, {(from + to) / 2, to});
    QVERIFY(waitForOverlay(app_->pid(), false));
    // (It may have finished already, while the test waited for the overlay.)
    QVERIFY(region.state() == QProcess::NotRunning || region.waitForFinished(15000));
    QVERIFY2(region.exitStatus() == QProcess::NormalExit && region.exitCode() == 0,
             region.readAllStandardError().constData());
    QImage saved;
    QTRY_VERIFY_WITH_TIMEOUT(!(saved = QImage(jpg).convertToFormat(QImage::Format_RGB32)).isNull(), 10000);
    QVERIFY2(std::abs(saved.width() - 700) <= 2 && std::abs(saved.height() - 300) <= 2,
             qPrintable(QStringLiteral("%1x%2").arg(saved.width()).arg(saved.height())));
    // A cut of text alone holds more ink than a window, however printed: no
    // more than the same text black on white (its negative) would take.
    const QImage cut = raw.copy(QRect(from, saved.size()));
    qInfo("crop: ink %.2f%%, the raw cut %.1f%%, its negative %.2f%%", inkOf(saved) * 100, inkOf(cut) * 100,
          inkOf(negative(cut)) * 100);
    QVERIFY(inkOf(saved) <= 1.1 * inkOf(negative(cut)));
    const int onNegative = wordsRead(ocr(negative(cut), work_.path(), QStringLiteral("crop-neg")));
    const int read = wordsRead(ocr(saved, work_.path(), QStringLiteral("crop")));
    QVERIFY(onNegative >= 30);
    QVERIFY2(read >= 0.95 * onNegative, qPrintable(QStringLiteral("%1 of %2").arg(read).arg(onNegative)));
}

void TestPaperX11::dosStaysExact()
{
    // The stock "Dos" on the classic terminal: black paper white, silver
    // text black, and nothing else but those two (its coloured words
    // white, as they always were).
    stopVistrel();
    startVistrel(0);
    Shown shown;
    shown.start(QStringLiteral("xterm"),
                xterm(QStringLiteral("classic"), {"-fn", "fixed", "-bg", "black", "-fg", "#c0c0c0"},
                      QStringLiteral("150x60+0+0")));
    const QImage raw = settledScreen(blank_);
    QVERIFY(!raw.isNull());
    const QImage dos = capture();
    QCOMPARE(dos.size(), raw.size());
    int silver = 0;
    for (int y = 0; y < raw.height(); ++y)
        for (int x = 0; x < raw.width(); ++x) {
            const QRgb in = raw.pixel(x, y) & 0xFFFFFF, out = dos.pixel(x, y) & 0xFFFFFF;
            const QRgb want = in == 0xC0C0C0 ? 0x000000 : 0xFFFFFF;
            silver += in == 0xC0C0C0;
            if (out != want)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 became %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(in, 6, 16, QLatin1Char('0'))
                                     .arg(out, 6, 16, QLatin1Char('0'))));
        }
    QVERIFY(silver > 1000);
}

QTEST_MAIN(TestPaperX11)
#include "test_paper_x11.moc"
