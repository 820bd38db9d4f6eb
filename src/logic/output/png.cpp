#include "output/png.h"

#include "output/literal_blocks.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <QtEndian>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace output {
namespace {

constexpr int kRowsPerStep = 32; // rows filtered and deflated between cancel checks
constexpr int kMostBands = 16;

// Memory mapped for the encoder alone, not taken from malloc's heaps: kept
// from picture to picture, it costs the next picture no fresh pages; let go,
// it goes back to the system at once, whichever thread used it (malloc
// keeps what a thread's own heap frees at its top).
class PageBuffer {
public:
    PageBuffer() = default;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    ~PageBuffer() { release(); }

    [[nodiscard]] uchar* data() const { return data_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // At least `bytes` of room, what is written kept; throws std::bad_alloc.
    uchar* reserve(std::size_t bytes)
    {
        if (bytes <= capacity_)
            return data_;
        const std::size_t page = 4096;
        const std::size_t size = std::max(bytes, capacity_ + capacity_ / 2) / page * page + page;
        void* p = data_ ? ::mremap(data_, capacity_, size, MREMAP_MAYMOVE)
                        : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<uchar*>(p);
        capacity_ = size;
        return data_;
    }
    void release()
    {
        if (data_)
            ::munmap(data_, capacity_);
        data_ = nullptr;
        capacity_ = 0;
    }

private:
    uchar* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// What one band's coding works in: its deflate stream, its filtered rows,
// igzip's level buffer and the deflater itself (igzip's state is some
// 90 KiB, which on a helper's stack would stay resident with the thread).
struct Scratch {
    PageBuffer out, filtered, level, deflater;
    void release()
    {
        out.release();
        filtered.release();
        level.release();
        deflater.release();
    }
};

// One band of rows as a raw deflate stream: each row with the Up filter
// (the difference from the row above, which for the band's first row is the
// last row of the band before). A band other than the last ends on a sync
// flush (byte-aligned, not final), so the bands join into one stream, as
// parallel gzip tools join theirs.
struct Band {
    int first = 0, end = 0;
    bool last = false;
    Scratch* scratch = nullptr;
    std::size_t size = 0; // of the stream in scratch->out
    uLong adler = 0;
    bool ok = false;
    [[nodiscard]] QByteArrayView out() const
    {
        return {reinterpret_cast<const char*>(scratch->out.data()), static_cast<qsizetype>(size)};
    }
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
    Deflater(Scratch& scratch, std::size_t expected) : out_(scratch.out), level_(scratch.level)
    {
        out_.reserve(expected + expected / 8 + kSlack);
        // igzip keeps tallies there that a new stream does not clear: zeroed,
        // the output depends on this band's rows alone, as with fresh memory.
        std::memset(level_.reserve(ISAL_DEF_LVL1_DEFAULT), 0, ISAL_DEF_LVL1_DEFAULT);
        startIsal();
    }
    Deflater(const Deflater&) = delete; // igzip's state points into its own members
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
    [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(used_); }

private:
    static constexpr qsizetype kSlack = 64 * 1024;

    void startIsal()
    {
        isal_deflate_init(&isal_);
        isal_.level = 1;
        isal_.level_buf = level_.data();
        isal_.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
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
        return out_.reserve(static_cast<std::size_t>(used_ + std::max(room, kSlack))) + used_;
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
            const auto room =
                static_cast<uint32_t>(std::min<qsizetype>(static_cast<qsizetype>(out_.capacity()) - used_, UINT32_MAX));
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

    PageBuffer& out_;
    qsizetype used_ = 0;
    bool literals_ = false;
    isal_zstream isal_{};
    PageBuffer& level_; // igzip's, kept from picture to picture
    LiteralBlocks blocks_;
    qsizetype windowIn_ = 0, windowOut_ = 0;
};

void deflateBand(const QImage& rgb32, Band& band, const std::atomic<bool>* cancel)
try {
    const int width = rgb32.width();
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    // Above the first row: zeros.
    const std::vector<uchar> none(band.first == 0 ? static_cast<std::size_t>(width) * 4 : 0, 0);
    // + the last row's spare byte
    uchar* const filtered = band.scratch->filtered.reserve((rowBytes + 1) * kRowsPerStep + 1);

    const auto rows = static_cast<std::size_t>(band.end - band.first);
    const auto destroy = [](Deflater* d) { d->~Deflater(); };
    const std::unique_ptr<Deflater, decltype(destroy)> deflater(
        new (band.scratch->deflater.reserve(sizeof(Deflater))) Deflater(*band.scratch, rows * (rowBytes + 1)), destroy);
    Deflater& z = *deflater;
    band.adler = adler32(0, nullptr, 0);
    for (int y = band.first; y < band.end; y += kRowsPerStep) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        const int stepEnd = std::min(band.end, y + kRowsPerStep);
        uchar* f = filtered;
        for (int r = y; r < stepEnd; ++r) {
            *f++ = 2; // Up
            upFilterRgb(rgb32.constScanLine(r), r == 0 ? none.data() : rgb32.constScanLine(r - 1), f, width);
            f += rowBytes;
        }
        const auto n = static_cast<uInt>(f - filtered);
        band.adler = isal_adler32(static_cast<uint32_t>(band.adler), filtered, n);
        const bool end = stepEnd == band.end;
        // A band other than the last ends byte-aligned and not final, so
        // the next band's stream can follow it.
        if (!z.feed(filtered, n, !end ? Flush::None : band.last ? Flush::Finish : Flush::Sync))
            return;
    }
    band.size = z.size();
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

// The encoder's helper threads, one for each band but the first (which the
// calling thread codes), and every band's scratch memory, kept from picture
// to picture: pictures in a row start no threads and fault in no fresh
// memory, and a few threads with their heaps serve every picture instead
// of a dozen new ones each time, whose heaps keep what they freed. One
// picture is coded at a time; a picture replaced meanwhile is cancelled and
// gives way within a few rows. The process has one set, as it has one
// processor to share out.
class Workers {
public:
    using Job = std::function<void(std::size_t band, Scratch& scratch)>;

    static Workers& forProcess()
    {
        static Workers workers;
        return workers;
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers()
    {
        stopping_ = true;
        round_.store(nextRound(round_.load(), 0));
        round_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // Held while a picture is coded and its bands read: the scratch is the
    // picture's until then.
    [[nodiscard]] std::unique_lock<std::mutex> take() { return std::unique_lock(picture_); }

    // Runs `job` for the bands 0 to count - 1 at once and returns when all
    // are done. The caller holds take()'s lock. The helpers sleep on one
    // word that a new round changes, so that all wake at once, none
    // waiting for another to let go of a lock.
    void run(std::size_t count, const Job& job)
    {
        while (scratch_.size() < count)
            scratch_.push_back(std::make_unique<Scratch>());
        while (threads_.size() + 1 < count) {
            try {
                threads_.emplace_back([this, band = threads_.size() + 1, seen = round_.load()] { serve(band, seen); });
            } catch (const std::system_error&) {
                break; // no thread to be had: this one codes the rest
            }
        }
        const std::size_t helpers = std::min(count - 1, threads_.size());
        job_ = &job;
        pending_ = static_cast<int>(helpers);
        // A new round with its number of bands: publishes the above to the
        // helpers it wakes.
        round_.store(nextRound(round_.load(), helpers + 1));
        round_.notify_all();
        job(0, *scratch_[0]);
        for (std::size_t band = helpers + 1; band < count; ++band)
            job(band, *scratch_[band]);
        for (int left = pending_.load(); left != 0; left = pending_.load())
            pending_.wait(left);
        job_ = nullptr;
    }

    // The scratch memory goes back to the system; the threads stay, asleep.
    void release()
    {
        const auto coding = take();
        for (const auto& scratch : scratch_)
            scratch->release();
    }

private:
    Workers() = default;

    // A round's word: its sequence number above, its number of bands (the
    // caller's included; at most kMostBands) in the low five bits.
    static unsigned nextRound(unsigned round, std::size_t bands)
    {
        return ((round >> 5) + 1) << 5 | static_cast<unsigned>(bands);
    }

    // `seen`: the round before this thread was made.
    void serve(std::size_t band, unsigned seen)
    {
        for (;;) {
            round_.wait(seen);
            seen = round_.load();
            if (stopping_)
                return;
            if (band >= (seen & 31u))
                continue; // a picture of fewer bands: not this one's
            (*job_)(band, *scratch_[band]);
            if (pending_.fetch_sub(1) == 1)
                pending_.notify_one();
        }
    }

    std::mutex picture_;
    std::vector<std::unique_ptr<Scratch>> scratch_;
    std::vector<std::thread> threads_;
    const Job* job_ = nullptr; // written before a round begins, read by its helpers
    std::atomic<unsigned> round_{0};
    std::atomic<int> pending_{0}; // helpers still coding
    std::atomic<bool> stopping_{false};
};

} // namespace

void releasePngMemory()
{
    Workers::forProcess().release();
}

std::optional<QByteArray> encodeFastPng(const QImage& picture, const std::atomic<bool>* cancel)
{
    // As many bands as cores.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return detail::encodeFastPng(picture, cancel, cores, qsizetype(1) << 30);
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
    const int count = std::clamp(height / 64, 1, std::clamp(bandCount, 1, kMostBands));
    std::vector<Band> bands(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Band& b = bands[static_cast<std::size_t>(i)];
        b.first = static_cast<int>(static_cast<qint64>(height) * i / count);
        b.end = static_cast<int>(static_cast<qint64>(height) * (i + 1) / count);
        b.last = i == count - 1;
    }
    Workers& workers = Workers::forProcess();
    const auto coding = workers.take(); // the bands are read below
    workers.run(bands.size(), [&rgb32, &bands, cancel](std::size_t i, Scratch& scratch) {
        bands[i].scratch = &scratch;
        deflateBand(rgb32, bands[i], cancel);
    });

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
        deflated += b.out().size();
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
        parts.emplace_back(b.out());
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
