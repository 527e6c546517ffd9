#pragma once
// What a benchmark's painting drew: the pixels of a picture that are not white.

#include <QImage>

namespace bench {

inline qint64 inkedPixels(const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    qint64 count = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            count += (line[x] & 0xffffff) != 0xffffff ? 1 : 0;
    }
    return count;
}

} // namespace bench
