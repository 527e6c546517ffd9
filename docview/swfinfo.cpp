/*
 * Works out a Flash file's stage size from the bit-packed rectangle behind its 8-byte header.
 * parseFile() gets the bytes after the header, plain or inflated, and readBits() walks them with
 * one shared bit position, so the fields must be read in stored order.
 */
#include "docview/swfinfo.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

namespace {

// Reads `count` bits, most significant first, from `data` starting at `bit`.
qint64 readBits(const QByteArray& data, qint64& bit, int count, bool isSigned)
{
    qint64 value = 0;
    for (int i = 0; i < count; ++i, ++bit) {
        const int byte = static_cast<unsigned char>(data.at(int(bit / 8)));
        value = (value << 1) | ((byte >> (7 - bit % 8)) & 1);
    }
    // Two's complement: five bits 11111 read as 31, and 31 - 32 gives -1.
    if (isSigned && count > 0 && (value & (qint64(1) << (count - 1))))
        value -= qint64(1) << count;
    return value;
}

} // namespace

bool SWFInfo::parseFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(8);
    if (header.size() < 8 || header.mid(1, 2) != "WS" || (header.at(0) != 'F' && header.at(0) != 'C'))
        return false;
    const quint32 length = qFromLittleEndian<quint32>(header.constData() + 4);
    QByteArray body;
    if (header.at(0) == 'F') {
        body = file.read(32);
    } else {
        // A stage rectangle never needs more than 17 bytes; an absurd length
        // in a damaged header must not make us allocate it.
        if (length < 8 || length > 512 * 1024 * 1024)
            return false;
        QByteArray stream(4, '\0');
        // qUncompress() expects the unpacked size in four big-endian bytes before the data. The
        // header's length counts its own 8 bytes: 1008 gives 1000.
        qToBigEndian<quint32>(length - 8, stream.data());
        stream += file.readAll();
        body = qUncompress(stream);
    }
    if (body.isEmpty())
        return false;
    qint64 bit = 0;
    const int bits = int(readBits(body, bit, 5, false));
    // readBits() checks no bounds, so the whole rectangle must be present: 15-bit fields need (5 +
    // 60 + 7) / 8 = 9 bytes.
    if ((5 + 4 * bits + 7) / 8 > body.size())
        return false;
    const qint64 xMin = readBits(body, bit, bits, true);
    const qint64 xMax = readBits(body, bit, bits, true);
    const qint64 yMin = readBits(body, bit, bits, true);
    const qint64 yMax = readBits(body, bit, bits, true);
    // A width of 11000 twips gives 550 pixels. A failed parse leaves the earlier size in place.
    m_size = QSize(int((xMax - xMin) / 20), int((yMax - yMin) / 20));
    return true;
}
