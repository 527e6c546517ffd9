#include "guards/outsidepicturescans.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>

namespace pgr {

namespace {

// The bytes of a device one at a time, read in pieces.
class JpegBytes
{
public:
    explicit JpegBytes(QIODevice* device) : m_device(device) {}

    bool next(uchar* byte)
    {
        if (m_at == m_piece.size() && !refill())
            return false;
        *byte = uchar(m_piece.at(m_at++));
        return true;
    }
    bool number(int* value)
    {
        uchar high = 0;
        uchar low = 0;
        if (!next(&high) || !next(&low))
            return false;
        *value = (high << 8) | low;
        return true;
    }
    bool skip(qint64 count)
    {
        while (count > 0) {
            if (m_at == m_piece.size() && !refill())
                return false;
            const qint64 taken = qMin<qint64>(count, m_piece.size() - m_at);
            m_at += taken;
            count -= taken;
        }
        return true;
    }

private:
    bool refill()
    {
        m_piece = m_device->read(64 * 1024);
        m_at = 0;
        return !m_piece.isEmpty();
    }

    QIODevice* m_device;
    QByteArray m_piece;
    qsizetype m_at = 0;
};

// One component of the frame, as the decoder lays it out in blocks.
struct JpegComponent
{
    int id = 0;
    int h = 1;
    int v = 1;
    qint64 columns = 0;
    qint64 rows = 0;
};

qint64 roundedUp(qint64 value, qint64 step)
{
    return (value + step - 1) / step * step;
}

qint64 dividedUp(qint64 value, qint64 by)
{
    return (value + by - 1) / by;
}

// The frame headers of the decoder (the DCT ones and the lossless and hierarchical ones
// it refuses: their geometry is read all the same).
bool isFrameMarker(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isProgressiveFrame(uchar marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

class JpegWalk
{
public:
    explicit JpegWalk(QIODevice* device) : m_bytes(device) {}

    JpegScans walk()
    {
        uchar first = 0;
        uchar second = 0;
        if (!m_bytes.next(&first) || !m_bytes.next(&second) || first != 0xFF || second != 0xD8)
            return m_scans;
        int pending = -1;
        for (;;) {
            uchar marker = 0;
            if (pending >= 0) {
                marker = uchar(pending);
                pending = -1;
            } else if (!nextMarker(&marker)) {
                return m_scans;
            }
            if (marker == 0xD9) {
                m_scans.whole = true;
                return m_scans;
            }
            // Markers without a length: restarts out of place, and the temporary one.
            if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
                continue;
            // A second start: the decoder stops there.
            if (marker == 0xD8)
                return m_scans;
            int length = 0;
            if (!m_bytes.number(&length) || length < 2)
                return m_scans;
            const int payload = length - 2;
            if (isFrameMarker(marker)) {
                if (!frame(marker, payload))
                    return m_scans;
            } else if (marker == 0xDA) {
                if (!scan(payload) || m_scans.scans > kMaxJpegScans)
                    return m_scans;
                if (!entropyData(&pending))
                    return m_scans;
            } else if (!m_bytes.skip(payload)) {
                return m_scans;
            }
        }
    }

private:
    // The next marker as the decoder finds it: bytes that are no marker are passed
    // over, and so are the fill bytes before one.
    bool nextMarker(uchar* marker)
    {
        for (;;) {
            uchar byte = 0;
            do {
                if (!m_bytes.next(&byte))
                    return false;
            } while (byte != 0xFF);
            do {
                if (!m_bytes.next(&byte))
                    return false;
            } while (byte == 0xFF);
            if (byte != 0x00) {
                *marker = byte;
                return true;
            }
        }
    }

    bool frame(uchar marker, int payload)
    {
        // A second frame is refused by the decoder: the picture is no picture of one.
        if (m_scans.framed) {
            m_scans.framed = false;
            return false;
        }
        uchar precision = 0;
        int height = 0;
        int width = 0;
        uchar count = 0;
        if (payload < 6 || !m_bytes.next(&precision) || !m_bytes.number(&height) || !m_bytes.number(&width) ||
            !m_bytes.next(&count) || count == 0 || payload < 6 + 3 * count)
            return false;
        int hMax = 1;
        int vMax = 1;
        for (int i = 0; i < count; ++i) {
            uchar id = 0;
            uchar sampling = 0;
            uchar table = 0;
            if (!m_bytes.next(&id) || !m_bytes.next(&sampling) || !m_bytes.next(&table))
                return false;
            JpegComponent component;
            component.id = id;
            component.h = sampling >> 4;
            component.v = sampling & 0x0F;
            if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4)
                return false;
            hMax = qMax(hMax, component.h);
            vMax = qMax(vMax, component.v);
            m_components.append(component);
        }
        if (!m_bytes.skip(payload - 6 - 3 * count))
            return false;
        m_width = width;
        m_height = height;
        m_hMax = hMax;
        m_vMax = vMax;
        for (JpegComponent& component : m_components) {
            component.columns = dividedUp(qint64(width) * component.h, qint64(hMax) * 8);
            component.rows = dividedUp(qint64(height) * component.v, qint64(vMax) * 8);
            m_scans.blocks += component.columns * component.rows;
        }
        m_progressive = isProgressiveFrame(marker);
        m_scans.framed = true;
        return true;
    }

    // A scan's header: the blocks it visits; the first says whether the coefficients
    // are kept.
    bool scan(int payload)
    {
        uchar count = 0;
        if (!m_scans.framed || payload < 1 || !m_bytes.next(&count) || count == 0 || payload < 1 + 2 * count + 3)
            return false;
        QList<const JpegComponent*> carried;
        for (int i = 0; i < count; ++i) {
            uchar id = 0;
            uchar tables = 0;
            if (!m_bytes.next(&id) || !m_bytes.next(&tables))
                return false;
            carried.append(component(id));
        }
        if (!m_bytes.skip(payload - 1 - 2 * count))
            return false;
        if (carried.size() == 1) {
            m_scans.visited += carried.first()->columns * carried.first()->rows;
        } else {
            qint64 perUnit = 0;
            for (const JpegComponent* one : std::as_const(carried))
                perUnit += qint64(one->h) * one->v;
            m_scans.visited +=
                dividedUp(m_width, qint64(m_hMax) * 8) * dividedUp(m_height, qint64(m_vMax) * 8) * perUnit;
        }
        if (m_scans.scans == 0 && (m_progressive || carried.size() < m_components.size())) {
            for (const JpegComponent& one : std::as_const(m_components))
                m_scans.coefficientBytes += roundedUp(one.columns, one.h) * roundedUp(one.rows, one.v) * 64 * 2;
        }
        ++m_scans.scans;
        return true;
    }

    // The frame's component of that id; the largest one when none has it (the decoder
    // refuses the scan, which costs no less than that).
    const JpegComponent* component(int id) const
    {
        const JpegComponent* largest = &m_components.first();
        for (const JpegComponent& one : m_components) {
            if (one.id == id)
                return &one;
            if (one.columns * one.rows > largest->columns * largest->rows)
                largest = &one;
        }
        return largest;
    }

    // The coded data of a scan, up to the marker after it (restarts and stuffed bytes
    // belong to the scan).
    bool entropyData(int* marker)
    {
        for (;;) {
            uchar byte = 0;
            if (!m_bytes.next(&byte))
                return false;
            if (byte != 0xFF)
                continue;
            do {
                if (!m_bytes.next(&byte))
                    return false;
            } while (byte == 0xFF);
            if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7))
                continue;
            *marker = byte;
            return true;
        }
    }

    JpegBytes m_bytes;
    JpegScans m_scans;
    QList<JpegComponent> m_components;
    qint64 m_width = 0;
    qint64 m_height = 0;
    int m_hMax = 1;
    int m_vMax = 1;
    bool m_progressive = false;
};

} // namespace

JpegScans readJpegScans(QIODevice* device)
{
    const qint64 start = device->pos();
    const JpegScans scans = JpegWalk(device).walk();
    device->seek(start);
    return scans;
}

bool jpegScansAllowed(const JpegScans& scans)
{
    return scans.framed && scans.blocks > 0 && scans.scans <= kMaxJpegScans &&
           scans.visited <= qint64(kMaxJpegScanPasses) * scans.blocks &&
           scans.coefficientBytes <= kMaxJpegCoefficientBytes;
}

} // namespace pgr
