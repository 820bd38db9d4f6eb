#include "convert/set_file.h"

#include "convert/engine.h"
#include "convert/presets.h"
#include "textconv.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

namespace setfile {

namespace {

// 16 pair colours, 2 single colours, 8 pair boxes, 2 single boxes and the name: 16 + 2 + 8 + 2 +
// 1.
constexpr int kFields = 29;
const QByteArray kLineEnd("\r\n");

QByteArray boolField(bool on)
{
    return on ? QByteArrayLiteral("True") : QByteArrayLiteral("False");
}

QByteArray encodeName(const QString& name)
{
    QStringEncoder cp1252("windows-1252", QStringConverter::Flag::Stateless);
    if (cp1252.isValid()) {
        const QByteArray bytes = cp1252.encode(name);
        // One character outside Windows-1252 sends the whole name to UTF-8; the encodings are not
        // mixed.
        if (!cp1252.hasError())
            return bytes;
    }
    return name.toUtf8();
}

QString decodeName(const QByteArray& bytes)
{
    // UTF-8 goes first because it can fail: accented Windows-1252 text is seldom valid UTF-8.
    // Stateless makes a sequence cut off at the end count as an error, so a name ending in the
    // single byte E9 falls through to Windows-1252.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252", QStringConverter::Flag::Stateless);
    return cp1252.isValid() ? QString(cp1252.decode(bytes)) : QString::fromLatin1(bytes);
}

// The first `count` fields: each ends at a comma, a CR LF, a lone CR or a
// lone LF. Text after the last separator counts as a field when it is not
// empty (a last line without its line end). `rest`, when given, is where
// the line after the last field's line starts (the size when there is none).
QList<QByteArray> fields(const QByteArray& bytes, int count, qsizetype* rest = nullptr)
{
    QList<QByteArray> out;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    bool lineEnded = true;
    for (qsizetype i = 0; i < n && out.size() < count; ++i) {
        const char c = bytes[i];
        if (c != ',' && c != '\r' && c != '\n')
            continue;
        out << bytes.mid(start, i - start);
        lineEnded = c != ',';
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (out.size() < count && start < n) {
        out << bytes.mid(start);
        start = n;
    }
    if (rest) {
        // A name cut at a comma: its line's rest is still the name's.
        while (!lineEnded && start < n && bytes[start] != '\r' && bytes[start] != '\n')
            ++start;
        if (!lineEnded && start < n)
            start += bytes[start] == '\r' && start + 1 < n && bytes[start + 1] == '\n' ? 2 : 1;
        *rest = start;
    }
    return out;
}

// The line starting at `start`, without its line end.
QByteArray lineAt(const QByteArray& bytes, qsizetype start)
{
    qsizetype end = start;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
        ++end;
    return bytes.mid(start, end - start);
}

} // namespace

QByteArray colourField(std::int32_t colour)
{
    const QByteArray number = QByteArray::number(colour);
    return colour < 0 ? number + ' ' : ' ' + number + ' ';
}

QByteArray write(const PresetControls& c)
{
    QByteArray out;
    for (const std::int32_t colour : c.to)
        out += colourField(colour) + kLineEnd;
    for (const std::int32_t colour : c.from)
        out += colourField(colour) + kLineEnd;
    out += colourField(c.other) + kLineEnd;
    out += colourField(c.frame) + kLineEnd;
    for (const bool on : c.check)
        out += boolField(on) + kLineEnd;
    out += boolField(c.frameCheck) + kLineEnd;
    out += boolField(c.otherCheck) + kLineEnd;
    out += encodeName(c.name) + kLineEnd;
    // A 30th line only for the paper mode: a pairs preset's file is the
    // 29 lines it always was, and a reader that knows 29 lines reads the
    // colours and boxes of a paper preset's file all the same.
    if (c.paper)
        out += presets::kPaperMode.toLatin1() + kLineEnd;
    return out;
}

std::optional<PresetControls> read(const QByteArray& bytes, const PresetControls& base)
{
    if (bytes.size() > kMaxBytes)
        return std::nullopt;
    qsizetype rest = 0;
    const QList<QByteArray> f = fields(bytes, kFields, &rest);
    if (f.size() < kFields)
        return std::nullopt;

    PresetControls c = base;
    int i = 0;
    int converted = 0;
    auto colour = [&](std::int32_t& into) {
        if (const auto v = convert::parseColour(QString::fromLatin1(f[i++]))) {
            into = *v;
            ++converted;
        }
    };
    auto box = [&](bool& into) {
        if (const auto v = textconv::toBool(QString::fromLatin1(f[i++]))) {
            into = *v;
            ++converted;
        }
    };
    for (std::int32_t& v : c.to)
        colour(v);
    for (std::int32_t& v : c.from)
        colour(v);
    colour(c.other);
    colour(c.frame);
    for (bool& v : c.check)
        box(v);
    box(c.frameCheck);
    box(c.otherCheck);
    // Text of some other kind with enough lines: not a preset, whose name
    // line alone would rename the editor's.
    if (converted == 0)
        return std::nullopt;
    c.name = decodeName(f[i]);
    // The mode line after the name's line; a file without one is a pairs
    // preset, as every file was before the paper mode.
    c.paper = presets::isPaperMode(QString::fromLatin1(lineAt(bytes, rest)));
    return c;
}

FileRead readFile(const QString& path, const PresetControls& base)
{
    const auto refused = [&](const QString& why) {
        return FileRead{std::nullopt, QStringLiteral("%1 could not be imported: %2.").arg(path, why)};
    };
    const QFileInfo info(path);
    // A dangling link does not exist to QFileInfo; it is let through here and refused next as not
    // a file.
    if (!info.exists() && !info.isSymLink())
        return refused(QStringLiteral("there is no such file"));
    // Comes before the open, which could block on a named pipe.
    if (!info.isFile())
        return refused(QStringLiteral("it is not a file"));
    if (info.size() > kMaxBytes)
        return refused(QStringLiteral("it is larger than a preset file can be"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(file.errorString());
    // Read one byte past the limit: a file that grew since it was looked
    // at is still refused.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    // A failed read can return a short or empty array, so the error is tested before the bytes are
    // judged.
    if (file.error() != QFileDevice::NoError)
        return refused(file.errorString());
    if (bytes.size() > kMaxBytes)
        return refused(QStringLiteral("it is larger than a preset file can be"));
    if (auto c = read(bytes, base))
        return FileRead{std::move(c), {}};
    // read gives no reason, so the fields are counted again to pick the message; size is already
    // ruled out.
    if (fields(bytes, kFields).size() < kFields)
        return refused(QStringLiteral("it holds fewer than %1 values, so it is not a preset file").arg(kFields));
    return refused(QStringLiteral("none of its colours or boxes can be read, so it is not a preset file"));
}

} // namespace setfile
