/*
 * Encodes a picture as PNG straight into a byte array, with speed put before size. The picture is
 * first converted to 32-bit pixels, then libpng takes it row by row and passes its output to a
 * callback that appends to the array. A libpng error jumps back into the row encoder, and the
 * caller gets no partial stream.
 */
#include "output/png.h"

#include <png.h>

#include <csetjmp>

namespace output {
namespace {

// The I/O pointer is the QByteArray that encodeRows registered.
void append(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

// Passed because libpng would otherwise use its default flush, which expects a FILE.
void flush(png_structp)
{
}

// The libpng part, kept free of C++ objects that need destructors: libpng
// reports errors by longjmp.
bool encodeRows(const QImage& rgb32, QByteArray* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // info is assigned before setjmp, so its value still holds after a jump; destroying accepts a
    // null info.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgb32.width()), static_cast<png_uint_32>(rgb32.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // In memory a Format_RGB32 pixel is B G R X (little endian).
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    // Pure red lies in memory as 00 00 FF FF: the filler setting drops the fourth byte and this
    // swap writes FF 00 00.
    png_set_bgr(png);
    for (int y = 0; y < rgb32.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(rgb32.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::optional<QByteArray> encodeFastPng(const QImage& picture)
{
    // encodeRows relies on the little-endian byte order of the pixels.
    if (picture.isNull() || Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
        return std::nullopt;
    const QImage rgb32 = picture.convertToFormat(QImage::Format_RGB32);
    QByteArray out;
    // Only a first guess, an eighth of the raw size: 1920x1080 reserves 1,036,800 bytes, and
    // append grows it if needed.
    out.reserve(static_cast<qsizetype>(rgb32.sizeInBytes() / 8));
    if (!encodeRows(rgb32, &out))
        return std::nullopt;
    return out;
}

} // namespace output
