#include "content/swfinfo.h"
#include "content/contentlog.h"

#include <QDebug>
#include <QFile>

#include <zlib.h>

#include <algorithm>

namespace {

// The header after the signature, version and length: a rectangle of at most 5 + 4 x 31
// bits (17 bytes), the frame rate and the frame count.
constexpr int kSwfHeaderMax = 21;
// How much of a file is read for its header. A compressed header of 21 bytes takes a
// few dozen bytes of a zlib stream; the rest of the margin is for encoders that begin
// with a block of their own.
constexpr qint64 kSwfHeadRead = 4096;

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

// Inflates the beginning of the zlib stream `compressed` only as far as the header
// needs. Empty when the stream is not zlib or is broken before the first byte.
QByteArray inflateHead(const QByteArray& compressed)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return QByteArray();
    QByteArray head(kSwfHeaderMax, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(head.data());
    stream.avail_out = uInt(head.size());
    int result = Z_OK;
    while (result == Z_OK && stream.avail_out > 0 && stream.avail_in > 0)
        result = inflate(&stream, Z_SYNC_FLUSH);
    inflateEnd(&stream);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        return QByteArray();
    head.truncate(kSwfHeaderMax - int(stream.avail_out));
    return head;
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
    // Only the header is wanted: its 8 plain bytes and at most 21 more. A movie can be
    // many megabytes, so it is never read, nor inflated, whole.
    const QByteArray content = file.read(kSwfHeadRead);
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
        body = inflateHead(body);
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
    const double width = double(qint64(rect[1]) - rect[0]) / 20;
    const double height = double(qint64(rect[3]) - rect[2]) / 20;
    const QSizeF stage = boundedStage(QSizeF(width, height));
    if (stage != QSizeF(width, height))
        qCWarning(lcContent) << "SWF: stage of" << width << "x" << height << "taken as" << stage << ":" << path;
    m_width = stage.width();
    m_height = stage.height();
    m_frameCount = rect[5];
    qCInfo(lcContent) << "SWF original size: " << m_signature << m_width << "x" << m_height;
    return true;
}

QSizeF SWFInfo::boundedStage(const QSizeF& stage)
{
    // A rectangle whose maximum lies before its minimum has no area.
    double width = std::clamp(stage.width(), 0.0, kMaxStageSide);
    double height = std::clamp(stage.height(), 0.0, kMaxStageSide);
    // Pages are laid out at the view's width and a height that follows the stage's
    // shape: a needle of a stage would ask for a page widget hundreds of thousands of
    // pixels high. The narrow side is widened to keep the shape within bounds.
    if (width > 0 && height > 0) {
        width = std::max(width, height / kMaxStageAspect);
        height = std::max(height, width / kMaxStageAspect);
    }
    return QSizeF(width, height);
}
