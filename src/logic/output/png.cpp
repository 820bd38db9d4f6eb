#include "output/png.h"

#include "output/literal_blocks.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace output {
namespace {

constexpr int kRowsPerStep = 32; // rows filtered and deflated between cancel checks

// One band of rows as a raw deflate stream: each row with the Up filter
// (the difference from the row above, which for the band's first row is the
// last row of the band before). A band other than the last ends on a sync
// flush (byte-aligned, not final), so the bands join into one stream, as
// parallel gzip tools join theirs.
struct Band {
    int first = 0, end = 0;
    bool last = false;
    QByteArray out;
    uLong adler = 0;
    bool ok = false;
};

// One row with the Up filter, from screen order (B G R X per pixel,
// Format_RGB32 on a little-endian machine) to R G B: each byte less the
// one above it. Four bytes are subtracted at once without a borrow from one
// into the next; each pixel is stored as four bytes of which the next pixel
// overwrites the last, so `rgb` has room for one byte past the row.
void upFilterRgb(const uchar* __restrict bgrx, const uchar* __restrict above, uchar* __restrict rgb, int width)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t c = 0, a = 0;
        std::memcpy(&c, bgrx + 4 * x, 4);
        std::memcpy(&a, above + 4 * x, 4);
        const std::uint32_t d = ((c | 0x80808080u) - (a & 0x7f7f7f7fu)) ^ ((c ^ ~a) & 0x80808080u);
        const std::uint32_t r_g_b = __builtin_bswap32(d) >> 8; // R, G, B in the bytes from the lowest
        std::memcpy(rgb + 3 * x, &r_g_b, 4);
    }
}

// How a band's piece of the stream ends: more follows, the band ends (a
// sync flush: byte-aligned, not final), or the whole stream ends.
enum class Flush { None, Sync, Finish };

// A band's raw deflate stream, written into `out`, which grows whenever the
// stream needs more room. Rows that shrink well (text, flat areas,
// gradients) go through ISA-L's igzip, several times faster than zlib's
// fastest level. In photos and noise the search for repeats finds only
// short ones that cost size: such rows are coded as literals alone, which
// makes them about a fifth smaller, and a smaller picture is a quicker
// paste. The stream changes hands at a sync flush, judged over at least
// 256 KiB of input at a time.
class Deflater {
public:
    Deflater(QByteArray& out, std::size_t expected) : out_(out)
    {
        out_.resize(static_cast<qsizetype>(expected + expected / 8 + kSlack));
        startIsal();
    }
    Deflater(const Deflater&) = delete; // igzip's state points into level_
    Deflater& operator=(const Deflater&) = delete;

    // Compresses `data`; false when a compressor failed.
    bool feed(const uchar* data, uint32_t size, Flush flush)
    {
        const qsizetype before = used_;
        if (!run(data, size, flush))
            return false;
        if (flush != Flush::None)
            return true;
        windowIn_ += size;
        windowOut_ += used_ - before;
        if (windowIn_ < 256 * 1024)
            return true;
        const bool photo = windowOut_ * 4 > windowIn_;
        const bool shrinks = windowOut_ * 5 < windowIn_;
        windowIn_ = windowOut_ = 0;
        if (literals_ ? shrinks : photo)
            return change();
        return true;
    }
    void finish() { out_.resize(used_); }

private:
    static constexpr qsizetype kSlack = 64 * 1024;

    void startIsal()
    {
        isal_deflate_init(&isal_);
        level_.resize(ISAL_DEF_LVL1_DEFAULT);
        isal_.level = 1;
        isal_.level_buf = level_.data();
        isal_.level_buf_size = static_cast<uint32_t>(level_.size());
        isal_.gzip_flag = IGZIP_DEFLATE; // the zlib header and checksum are written once for all bands
    }

    // Ends the current hand's part at a sync flush; the other one goes on
    // with a stream of its own (no reference back), so the parts join.
    bool change()
    {
        if (!run(nullptr, 0, Flush::Sync))
            return false;
        literals_ = !literals_;
        if (!literals_)
            startIsal();
        else
            blocks_ = LiteralBlocks();
        return true;
    }

    // At least `room` bytes free after what is written.
    uint8_t* reserve(qsizetype room)
    {
        if (out_.size() - used_ < room)
            out_.resize(used_ + std::max({room, out_.size() / 2, kSlack}));
        return reinterpret_cast<uint8_t*>(out_.data()) + used_;
    }

    bool runLiterals(const uchar* data, uint32_t size, Flush flush)
    {
        if (size > 0 || flush == Flush::Finish) {
            const auto need = static_cast<qsizetype>(blocks_.plan(data, size, flush == Flush::Finish));
            used_ += static_cast<qsizetype>(blocks_.write(reserve(need)));
        }
        if (flush == Flush::Sync)
            used_ += static_cast<qsizetype>(blocks_.sync(reserve(LiteralBlocks::kEndBytes)));
        else if (flush == Flush::Finish)
            used_ += static_cast<qsizetype>(blocks_.finish(reserve(LiteralBlocks::kEndBytes)));
        return true;
    }

    bool run(const uchar* data, uint32_t size, Flush flush)
    {
        if (literals_)
            return runLiterals(data, size, flush);
        for (bool first = true;; first = false) {
            uint8_t* next = reserve(kSlack);
            const auto room = static_cast<uint32_t>(std::min<qsizetype>(out_.size() - used_, UINT32_MAX));
            if (first) {
                isal_.next_in = const_cast<uint8_t*>(data);
                isal_.avail_in = size;
                isal_.flush = flush == Flush::Sync ? SYNC_FLUSH : NO_FLUSH;
                isal_.end_of_stream = flush == Flush::Finish ? 1 : 0;
            }
            isal_.next_out = next;
            isal_.avail_out = room;
            if (isal_deflate(&isal_) != COMP_OK)
                return false;
            used_ += room - isal_.avail_out;
            const bool done = flush == Flush::Finish ? isal_.internal_state.state == ZSTATE_END
                                                     : isal_.avail_in == 0 && isal_.avail_out > 0;
            if (done)
                return true;
        }
    }

    QByteArray& out_;
    qsizetype used_ = 0;
    bool literals_ = false;
    isal_zstream isal_{};
    std::vector<uint8_t> level_;
    LiteralBlocks blocks_;
    qsizetype windowIn_ = 0, windowOut_ = 0;
};

void deflateBand(const QImage& rgb32, Band& band, const std::atomic<bool>* cancel)
try {
    const int width = rgb32.width();
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    // Above the first row: zeros.
    const std::vector<uchar> none(band.first == 0 ? static_cast<std::size_t>(width) * 4 : 0, 0);
    std::vector<uchar> filtered((rowBytes + 1) * kRowsPerStep + 1); // + the last row's spare byte

    const auto rows = static_cast<std::size_t>(band.end - band.first);
    Deflater z(band.out, rows * (rowBytes + 1));
    band.adler = adler32(0, nullptr, 0);
    for (int y = band.first; y < band.end; y += kRowsPerStep) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        const int stepEnd = std::min(band.end, y + kRowsPerStep);
        uchar* f = filtered.data();
        for (int r = y; r < stepEnd; ++r) {
            *f++ = 2; // Up
            upFilterRgb(rgb32.constScanLine(r), r == 0 ? none.data() : rgb32.constScanLine(r - 1), f, width);
            f += rowBytes;
        }
        const auto n = static_cast<uInt>(f - filtered.data());
        band.adler = isal_adler32(static_cast<uint32_t>(band.adler), filtered.data(), n);
        const bool end = stepEnd == band.end;
        // A band other than the last ends byte-aligned and not final, so
        // the next band's stream can follow it.
        if (!z.feed(filtered.data(), n, !end ? Flush::None : band.last ? Flush::Finish : Flush::Sync))
            return;
    }
    z.finish();
    band.ok = true;
} catch (const std::exception&) {
    band.ok = false; // out of memory
}

// A chunk being written at the end of `png`: its length, type, data as it
// is appended, and on going out of scope its checksum.
class Chunk {
public:
    Chunk(QByteArray& png, const char* type, qsizetype size) : png_(png)
    {
        uchar be[4];
        qToBigEndian<quint32>(static_cast<quint32>(size), be);
        png_.append(reinterpret_cast<const char*>(be), 4);
        start_ = png_.size();
        png_.append(type, 4);
    }
    ~Chunk()
    {
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png_.constData() + start_),
                                static_cast<uInt>(png_.size() - start_));
        uchar be[4];
        qToBigEndian<quint32>(static_cast<quint32>(crc), be);
        png_.append(reinterpret_cast<const char*>(be), 4);
    }
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    void append(QByteArrayView data) { png_.append(data); }

private:
    QByteArray& png_;
    qsizetype start_ = 0;
};

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    Chunk chunk(png, type, data.size());
    chunk.append(data);
}

} // namespace

std::optional<QByteArray> encodeFastPng(const QImage& picture, const std::atomic<bool>* cancel)
{
    // As many bands as cores.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return detail::encodeFastPng(picture, cancel, std::min(cores, 16), qsizetype(1) << 30);
}

namespace detail {

std::optional<QByteArray> encodeFastPng(const QImage& picture, const std::atomic<bool>* cancel, int bandCount,
                                        qsizetype chunkLimit)
try {
    if (picture.isNull() || Q_BYTE_ORDER != Q_LITTLE_ENDIAN || chunkLimit <= 0)
        return std::nullopt;
    const QImage rgb32 = picture.convertToFormat(QImage::Format_RGB32);
    const int height = rgb32.height();

    // None under 64 rows: a band's own start costs more than it saves.
    const int count = std::clamp(height / 64, 1, std::max(1, bandCount));
    std::vector<Band> bands(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Band& b = bands[static_cast<std::size_t>(i)];
        b.first = static_cast<int>(static_cast<qint64>(height) * i / count);
        b.end = static_cast<int>(static_cast<qint64>(height) * (i + 1) / count);
        b.last = i == count - 1;
    }
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < bands.size(); ++i) {
            const auto run = [&rgb32, &band = bands[i], cancel] { deflateBand(rgb32, band, cancel); };
            try {
                helpers.emplace_back(run);
            } catch (const std::system_error&) {
                run(); // no thread to be had: this one does it
            }
        }
        deflateBand(rgb32, bands[0], cancel);
    }

    // The file is written in place: signature, header, the bands joined
    // between the zlib header and checksum in IDAT chunks, end. Every copy
    // of a large picture's bytes costs fresh memory, which is slow to fault
    // in on some machines.
    qsizetype deflated = 0;
    uLong adler = adler32(0, nullptr, 0);
    const auto rowBytes = static_cast<qint64>(rgb32.width()) * 3 + 1;
    for (const Band& b : bands) {
        if (!b.ok)
            return std::nullopt;
        deflated += b.out.size();
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(rowBytes * (b.end - b.first)));
    }
    // A chunk holds less than 2 GiB; a very large picture takes several.
    const qsizetype stream = 2 + deflated + 4;
    QByteArray png;
    png.reserve(8 + 25 + stream + 12 * (stream / chunkLimit + 1) + 12);
    png.append("\x89PNG\r\n\x1a\n", 8);

    uchar header[13] = {};
    qToBigEndian<quint32>(static_cast<quint32>(rgb32.width()), header);
    qToBigEndian<quint32>(static_cast<quint32>(height), header + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB; compression, filter method and interlace stay 0
    appendChunk(png, "IHDR", QByteArray::fromRawData(reinterpret_cast<const char*>(header), 13));

    // The zlib stream as one run of bytes, cut into chunks as it goes.
    uchar be[4];
    qToBigEndian<quint32>(static_cast<quint32>(adler), be);
    std::vector<QByteArrayView> parts{QByteArrayView("\x78\x01", 2)}; // deflate, fastest level
    for (const Band& b : bands)
        parts.emplace_back(b.out);
    parts.emplace_back(reinterpret_cast<const char*>(be), 4);
    std::size_t part = 0;
    qsizetype offset = 0;
    for (qsizetype left = stream; left > 0;) {
        const qsizetype size = std::min(left, chunkLimit);
        Chunk chunk(png, "IDAT", size);
        for (qsizetype need = size; need > 0;) {
            const QByteArrayView p = parts[part];
            const qsizetype take = std::min(need, p.size() - offset);
            chunk.append(p.sliced(offset, take));
            need -= take;
            offset += take;
            if (offset == p.size()) {
                ++part;
                offset = 0;
            }
        }
        left -= size;
    }
    appendChunk(png, "IEND", {});
    return png;
} catch (const std::exception&) {
    return std::nullopt; // out of memory: no PNG this time
}

} // namespace detail

} // namespace output
