/*
 * Turns a picture into a JPEG stream in memory and, separately, puts finished bytes on disk under
 * a name that must be free. The encoder converts the picture to packed RGB and hands raw pointers
 * to a libjpeg routine, whose errors come back as a plain false. The writer knows nothing of JPEG:
 * it fills a temporary file, then links it to the final name. A caller encodes first, so no file
 * is begun for a picture that cannot be encoded.
 */
#include "output/jpeg.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <jpeglib.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace output {
namespace {

// libjpeg only knows the mgr part. It must stay the first member, because onError casts its
// address back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return; the jump lands in encodeRgb's setjmp, which
// then yields 1.
[[noreturn]] void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Replaces libjpeg's default, which prints messages to stderr.
void silent(j_common_ptr)
{
}

// A file descriptor that closes itself.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QByteArray jpegCredit()
{
    return QByteArrayLiteral("Vistrel screen capture\r\n"
                             "Encoded with libjpeg-turbo (Independent JPEG Group, libjpeg-turbo Project)\r\n"
                             "Source: https://libjpeg-turbo.org");
}

namespace {

// The libjpeg part, kept free of C++ objects: libjpeg reports errors by
// longjmp, which must not jump over destructors.
bool encodeRgb(const unsigned char* rgb, int width, int height, int stride, int quality, const char* credit,
               unsigned creditLength, unsigned char** buffer, unsigned long* size)
{
    // Zeroed so that jpeg_destroy_compress finds no memory manager to release if creation itself
    // fails.
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onError;
    err.mgr.output_message = silent;
    // Must be set before the first call that can raise an error, as onError jumps here.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // With a null buffer and size 0, libjpeg allocates the output itself and reports its address
    // and length on finishing.
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set before it; the settings below override its defaults and
    // must follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE); // the standard tables, scaled
    // The default samples luma 2x2, which halves the colour resolution; 1x1 throughout keeps
    // coloured text edges sharp.
    for (int c = 0; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.optimize_coding = TRUE;
    cinfo.restart_interval = 0;
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    // Unit 0 means the densities are only a ratio, here 1:1 for square pixels.
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    jpeg_start_compress(&cinfo, TRUE);
    // A comment marker is accepted only after the start and before the first scanline.
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(credit), creditLength);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are stride bytes apart, not width * 3: QImage pads them to 4 bytes, so 5 pixels
        // take 16 bytes, not 15. jpeg_write_scanlines advances next_scanline.
        auto* row = const_cast<JSAMPROW>(rgb + static_cast<std::ptrdiff_t>(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

mode_t fileMode()
{
    // The mask can only be read by setting it, hence the second call to restore it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644.
    return 0666 & ~mask;
}

} // namespace

std::optional<QByteArray> encodeJpeg(const QImage& picture, int quality)
{
    if (picture.isNull())
        return std::nullopt;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    const QByteArray credit = jpegCredit();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encodeRgb(rgb.constBits(), rgb.width(), rgb.height(), static_cast<int>(rgb.bytesPerLine()), quality,
                              credit.constData(), static_cast<unsigned>(credit.size()), &buffer, &size);
    // libjpeg allocates with malloc, so free releases it, after the QByteArray below has made its
    // copy.
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(buffer, &std::free);
    if (!ok)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
}

WriteResult writeNewFile(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return WriteResult::EmptyName;
    const QByteArray target = QFile::encodeName(path);
    // lstat does not follow links, so a dangling symbolic link also counts as taken.
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0)
        return WriteResult::Exists;

    const QFileInfo info(path);
    // In the target's own folder, because a hard link cannot cross file systems. mkstemp fills in
    // the X's in place.
    QByteArray temp = QFile::encodeName(info.absolutePath()) + "/.vistrel-XXXXXX";
    Fd fd{::mkstemp(temp.data())};
    if (fd.fd < 0)
        return WriteResult::Failed;
    const auto discard = [&] { ::unlink(temp.constData()); };
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A write may take only part of the bytes, so the loop continues from where it stopped; an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(fd.fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            discard();
            return WriteResult::Failed;
        }
        p += n;
        left -= n;
    }
    // The data is flushed before the final name appears. mkstemp creates the file with mode 0600,
    // so the usual permissions are set here.
    if (::fsync(fd.fd) != 0 || ::fchmod(fd.fd, fileMode()) != 0) {
        discard();
        return WriteResult::Failed;
    }
    const int linked = ::link(temp.constData(), target.constData());
    // Saved at once, since the unlink in discard may change errno. After a successful link,
    // discard removes only the temporary name.
    const int linkErrno = errno;
    discard();
    if (linked != 0)
        return linkErrno == EEXIST ? WriteResult::Exists : WriteResult::Failed;
    return WriteResult::Written;
}

} // namespace output
