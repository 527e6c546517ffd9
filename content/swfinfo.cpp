#include "content/swfinfo.h"
#include "content/contentlog.h"

#include <QDebug>
#include <QFile>

namespace {

// The byte at `index`, 0 beyond the end of the data.
int swfByteAt(const QByteArray& data, qint64 index)
{
    return index >= 0 && index < data.size() ? static_cast<unsigned char>(data.at(index)) : 0;
}

// Reads `count` bits, most significant first, starting at bit `bit` of the data (bit 0
// being the top bit of byte 0), and sign-extends the result.
qint64 swfSignedBits(const QByteArray& data, qint64& bit, int count)
{
    qint64 value = 0;
    for (int i = 0; i < count; ++i, ++bit)
        value = (value << 1) | ((swfByteAt(data, bit / 8) >> (7 - bit % 8)) & 1);
    if (count > 0 && (value & (qint64(1) << (count - 1))))
        value -= qint64(1) << count;
    return value;
}

// The byte after the frame count of a rectangle at `offset`: how much of the data a
// complete header needs.
qint64 swfHeaderEnd(const QByteArray& data, int offset)
{
    const int bits = swfByteAt(data, offset) >> 3;
    // The rectangle's 5 + 4n bits never end on a byte boundary, so the last byte read
    // is the one holding bit 5 + 4n - 1 (the first byte itself when n is 0).
    const qint64 last = bits == 0 ? offset : offset + (5 + 4 * qint64(bits) - 1) / 8;
    return last + 5;
}

} // namespace

QList<int> SWFInfo::parseSwfRect(const QByteArray& data, int offset)
{
    const int bits = swfByteAt(data, offset) >> 3;
    qint64 bit = qint64(offset) * 8 + 5;
    QList<int> values;
    for (int i = 0; i < 4; ++i)
        values.append(int(swfSignedBits(data, bit, bits)));
    const qint64 last = swfHeaderEnd(data, offset) - 5;
    values.append(swfByteAt(data, last + 1) | swfByteAt(data, last + 2) << 8);
    values.append(swfByteAt(data, last + 3) | swfByteAt(data, last + 4) << 8);
    return values;
}

bool SWFInfo::parseFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcContent) << "SWF: cannot open" << path << file.errorString();
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();
    QString signature;
    for (int i = 0; i < 3; ++i)
        signature.append(QChar(swfByteAt(content, i)));
    m_signature = signature;
    if (signature != QLatin1String("FWS") && signature != QLatin1String("CWS")) {
        qCWarning(lcContent) << "SWF: not an SWF movie (signature" << signature.toLatin1().toHex() << "):" << path;
        return false;
    }
    QByteArray body = content.mid(8);
    if (signature == QLatin1String("CWS")) {
        // The size hint only starts qUncompress's buffer; it grows as the stream needs.
        body = qUncompress(QByteArray("\x00\x00\x04\x00", 4) + body);
        if (body.isEmpty()) {
            qCWarning(lcContent) << "SWF: the compressed body does not inflate:" << path;
            return false;
        }
    }
    if (body.size() < swfHeaderEnd(body, 0)) {
        qCWarning(lcContent) << "SWF: the header is cut short before its frame count:" << path;
        return false;
    }
    const QList<int> rect = parseSwfRect(body, 0);
    m_width = double(qint64(rect[1]) - rect[0]) / 20;
    m_height = double(qint64(rect[3]) - rect[2]) / 20;
    m_frameCount = rect[5];
    qCInfo(lcContent) << "SWF original size: " << m_signature << m_width << "x" << m_height;
    return true;
}
