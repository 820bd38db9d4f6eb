#include "output/jpeg.h"

#include "unique_fd.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <jerror.h>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace output {
namespace {

struct ErrorManager {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void silent(j_common_ptr)
{
}

} // namespace

QByteArray jpegCredit()
{
    return QByteArrayLiteral("Vistrel screen capture\r\n"
                             "Encoded with libjpeg-turbo (Independent JPEG Group, libjpeg-turbo Project)\r\n"
                             "Source: https://libjpeg-turbo.org");
}

namespace {

// A growing memory destination that we own: libjpeg's own memory
// destination frees its first buffer when it grows, so after an error the
// caller could not tell which buffer is still live. Here `data` is always the
// one live buffer (malloc'd), whatever happened.
struct GrowingDestination {
    jpeg_destination_mgr pub;
    unsigned char* data;
    std::size_t capacity;
};

void growInit(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<GrowingDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->data;
    dest->pub.free_in_buffer = dest->capacity;
}

boolean growEmpty(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<GrowingDestination*>(cinfo->dest);
    const std::size_t bigger = dest->capacity * 2;
    auto* data = static_cast<unsigned char*>(std::realloc(dest->data, bigger));
    if (!data)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10); // `data` stays the live buffer
    dest->pub.next_output_byte = data + dest->capacity;
    dest->pub.free_in_buffer = bigger - dest->capacity;
    dest->data = data;
    dest->capacity = bigger;
    return TRUE;
}

void growTerm(j_compress_ptr)
{
}

// The libjpeg part, kept free of C++ objects: libjpeg reports errors by
// longjmp, which must not jump over destructors. `dest->data` must hold a
// malloc'd buffer of `dest->capacity` bytes; it holds the live buffer (the
// caller frees it) whether or not encoding succeeds.
bool encodeRgb(const unsigned char* rgb, int width, int height, int stride, bool bgrx, int quality, const char* credit,
               unsigned creditLength, GrowingDestination* dest)
{
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onError;
    err.mgr.output_message = silent;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest->pub.init_destination = growInit;
    dest->pub.empty_output_buffer = growEmpty;
    dest->pub.term_destination = growTerm;
    cinfo.dest = &dest->pub;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = bgrx ? 4 : 3;
    cinfo.in_color_space = bgrx ? JCS_EXT_BGRX : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE); // the standard tables, scaled
    for (int c = 0; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.optimize_coding = TRUE;
    cinfo.restart_interval = 0;
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    jpeg_start_compress(&cinfo, TRUE);
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(credit), creditLength);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(rgb + static_cast<std::ptrdiff_t>(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

mode_t fileMode()
{
    return static_cast<mode_t>(0666 & ~currentUmask());
}

} // namespace

namespace detail {

std::optional<QByteArray> encodeJpeg(const QImage& picture, int quality, std::size_t firstBuffer,
                                     const QByteArray& comment)
{
    if (picture.isNull())
        return std::nullopt;
    // Screen pictures (32-bit, B G R and an unused byte in memory) go to
    // libjpeg-turbo as they are; anything else is converted to RGB first.
    const bool bgrx = picture.format() == QImage::Format_RGB32 && Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    const QImage rgb = bgrx ? picture : picture.convertToFormat(QImage::Format_RGB888);
    quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    GrowingDestination dest{};
    dest.capacity = std::max<std::size_t>(firstBuffer, 1);
    dest.data = static_cast<unsigned char*>(std::malloc(dest.capacity));
    if (!dest.data)
        return std::nullopt;
    const bool ok = encodeRgb(rgb.constBits(), rgb.width(), rgb.height(), static_cast<int>(rgb.bytesPerLine()), bgrx,
                              quality, comment.constData(), static_cast<unsigned>(comment.size()), &dest);
    const std::unique_ptr<unsigned char, decltype(&std::free)> owned(dest.data, &std::free);
    if (!ok)
        return std::nullopt;
    const std::size_t size = dest.capacity - dest.pub.free_in_buffer;
    return QByteArray(reinterpret_cast<const char*>(dest.data), static_cast<qsizetype>(size));
}

namespace {

int realOpenUnnamed(const char* folder, unsigned mode)
{
    return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
}

int realLinkUnnamed(int fd, const char* target)
{
    // linkat(fd, "", ..., AT_EMPTY_PATH) needs a capability; the fd's entry
    // in /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target, AT_SYMLINK_FOLLOW);
}

int realLink(const char* from, const char* to)
{
    return ::link(from, to);
}

int realRenameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

FileSystemCalls g_calls = realFileSystemCalls();

} // namespace

FileSystemCalls realFileSystemCalls()
{
    return {realOpenUnnamed, realLinkUnnamed, realLink, realRenameNoReplace};
}

FileSystemCalls setFileSystemCalls(const FileSystemCalls& calls)
{
    const FileSystemCalls old = g_calls;
    g_calls = calls;
    return old;
}

} // namespace detail

std::optional<QByteArray> encodeJpeg(const QImage& picture, int quality)
{
    // A screen picture compresses to well under half a byte per pixel at
    // quality 90: start there so the buffer rarely grows.
    const std::size_t guess =
        picture.isNull() ? 0
                         : static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()) / 2;
    return detail::encodeJpeg(picture, quality, std::max<std::size_t>(64 * 1024, guess), jpegCredit());
}

namespace {

// The errors that say "this file system cannot do that" rather than "that
// name is taken" or "the disk is full".
bool unsupported(int e)
{
    return e == EPERM || e == EOPNOTSUPP || e == ENOSYS || e == EINVAL || e == EISDIR || e == EMLINK || e == EXDEV ||
           e == ENOTSUP;
}

} // namespace

WriteResult writeNewFile(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return WriteResult::EmptyName;
    const detail::FileSystemCalls& fs = detail::g_calls;
    const QByteArray target = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0)
        return WriteResult::Exists;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const mode_t mode = fileMode();

    // 1. An unnamed file, linked into place when complete: a crash at any
    // moment leaves either the whole file or nothing at all.
    {
        UniqueFd fd(fs.openUnnamed(folder.constData(), mode));
        if (fd.get() >= 0) {
            if (!writeAllAndSync(fd.get(), bytes))
                return WriteResult::Failed;
            if (fs.linkUnnamed(fd.get(), target.constData()) == 0)
                return WriteResult::Written;
            if (errno == EEXIST)
                return WriteResult::Exists;
            if (!unsupported(errno) && errno != ENOENT)
                return WriteResult::Failed;
        }
    }

    // 2. A hidden named file beside the target, linked or renamed into place.
    QByteArray temp = folder + '/' + kTemporaryPrefix + "XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return WriteResult::Failed;
    const auto discard = [&] { ::unlink(temp.constData()); };
    (void)::fchmod(fd.get(), mode); // some file systems (FUSE mounts) refuse; the picture matters more
    if (!writeAllAndSync(fd.get(), bytes)) {
        discard();
        return WriteResult::Failed;
    }
    if (fs.link(temp.constData(), target.constData()) == 0) {
        discard();
        return WriteResult::Written;
    }
    int e = errno;
    if (e == EEXIST || !unsupported(e)) {
        discard();
        return e == EEXIST ? WriteResult::Exists : WriteResult::Failed;
    }
    // No hard links here: a rename that refuses to replace.
    if (fs.renameNoReplace(temp.constData(), target.constData()) == 0)
        return WriteResult::Written;
    e = errno;
    discard();
    if (e == EEXIST || !unsupported(e))
        return e == EEXIST ? WriteResult::Exists : WriteResult::Failed;

    // 3. Neither: create the name exclusively and write in place; a failed
    // write removes what it made.
    UniqueFd out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (out.get() < 0)
        return errno == EEXIST ? WriteResult::Exists : WriteResult::Failed;
    if (!writeAllAndSync(out.get(), bytes)) {
        ::unlink(target.constData());
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

} // namespace output
