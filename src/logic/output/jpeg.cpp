#include "output/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jerror.h>
#include <jpeglib.h>
#include <memory>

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

} // namespace output
