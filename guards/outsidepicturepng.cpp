#include "guards/outsidepicturepng.h"

#include "foundation/foundationlog.h"

#include <QDebug>
#include <QIODevice>
#include <QtEndian>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace pgr {

namespace {

// What a chunk of text or colour profile may take: a PNG's pixels need none of it.
constexpr png_alloc_size_t kChunkBytes = 1024 * 1024;

void readFromDevice(png_structp png, png_bytep data, png_size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    png_size_t done = 0;
    while (done < length) {
        const qint64 read = device->read(reinterpret_cast<char*>(data) + done, qint64(length - done));
        if (read <= 0)
            png_error(png, "the file ends before its picture");
        done += png_size_t(read);
    }
}

void failed(png_structp png, png_const_charp message)
{
    qCDebug(lcFoundation) << "PNG picture not read:" << message;
    png_longjmp(png, 1);
}

void warned(png_structp, png_const_charp) {}

// The rows of `part` read into `image` (made here): false when libpng found the picture
// broken. Nothing with a destructor lives in this frame, which libpng's errors leave by
// a long jump.
bool readRows(png_structp png, png_infop info, const QRect& part, int maxSide, QImage* image,
              std::vector<png_byte>* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, png_uint_32(maxSide), png_uint_32(maxSide));
    png_set_chunk_malloc_max(png, kChunkBytes);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE || !QRect(0, 0, int(width), int(height)).contains(part))
        return false;
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_scale_16(png); // rounded, as Qt makes 16 bits 8
    if (!(colour & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    // B, G, R, A in memory: QImage's 32-bit pixels on a little-endian machine.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4)
        return false;
    *image = QImage(part.size(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image->isNull())
        return false;
    row->resize(png_size_t(width) * 4);
    for (int y = 0; y <= part.bottom(); ++y) {
        png_read_row(png, row->data(), nullptr);
        if (y >= part.top())
            std::memcpy(image->scanLine(y - part.top()), row->data() + png_size_t(part.left()) * 4,
                        png_size_t(part.width()) * 4);
    }
    return true;
}

} // namespace

QImage readPngPart(QIODevice* device, const QRect& part, int maxSide, bool* handled)
{
    *handled = false;
    // The header's interlace byte, looked at before anything is read.
    const QByteArray head = device->peek(29);
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian || head.size() < 29 || head.at(28) != 0 || part.isEmpty())
        return {};
    *handled = true;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, warned);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    png_set_read_fn(png, device, readFromDevice);
    QImage image;
    std::vector<png_byte> row;
    const bool read = readRows(png, info, part, maxSide, &image, &row);
    png_destroy_read_struct(&png, &info, nullptr);
    return read ? image : QImage();
}

} // namespace pgr
