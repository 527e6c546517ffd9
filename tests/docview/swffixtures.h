#pragma once

#include <QByteArray>
#include <QtEndian>

namespace pgr::test {

// The body of an SWF header after its first eight bytes: the frame-size rectangle of
// `bits`-bit fields, the frame rate (8.8) and the frame count.
inline QByteArray swfBody(int bits, int xmin, int xmax, int ymin, int ymax, int frames, quint16 rate = 0x1800)
{
    QByteArray rect((5 + 4 * bits + 7) / 8, '\0');
    qint64 bit = 0;
    const auto put = [&](qint64 value, int count) {
        for (int i = count - 1; i >= 0; --i, ++bit) {
            if ((value >> i) & 1)
                rect[int(bit / 8)] = char(rect.at(int(bit / 8)) | (1 << (7 - bit % 8)));
        }
    };
    put(bits, 5);
    for (const int value : {xmin, xmax, ymin, ymax})
        put(value, bits);
    QByteArray tail(4, '\0');
    qToLittleEndian<quint16>(rate, tail.data());
    qToLittleEndian<quint16>(quint16(frames), tail.data() + 2);
    return rect + tail;
}

// A whole SWF file of that header, stored plain ("FWS") or compressed ("CWS").
inline QByteArray swfFile(const QByteArray& body, bool compressed)
{
    QByteArray header(compressed ? "CWS" : "FWS");
    header.append(char(10));
    QByteArray length(4, '\0');
    qToLittleEndian<quint32>(quint32(8 + body.size()), length.data());
    header += length;
    return header + (compressed ? qCompress(body).mid(4) : body);
}

// A movie of the given stage size in pixels and frame count.
inline QByteArray swfMovie(int width, int height, int frames, bool compressed = false)
{
    return swfFile(swfBody(16, 0, width * 20, 0, height * 20, frames), compressed);
}

} // namespace pgr::test
