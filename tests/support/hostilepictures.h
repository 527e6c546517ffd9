#pragma once

// Pictures a hostile book, cloud state or export file may carry, made by the test: large
// pictures that are small files (one colour compresses well), JPEGs whose scans repeat,
// pictures whose header lies, animated ones, a drawing named as a picture, a cut file,
// many tiny pictures and one picture many times. Each view that shows outside pictures
// is tried with the rows of hostilePictureRows(), within the hostile-text bounds of
// processor time and memory.

#include "hangbound.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtEndian>

namespace pgr::test {

// `image` encoded as `format` ("PNG", "JPEG"), progressive scans for a JPEG when asked.
inline QByteArray encodedPicture(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A picture of one colour: a file of a few kilobytes whatever its size.
inline QByteArray onePicture(QSize size, const char* format, bool progressive = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 160, 90));
    return encodedPicture(image, format, progressive);
}

// The JPEG `jpeg` with its last scan written `times` more after it: each costs the
// decoder a pass over every block of the picture, in a few bytes.
inline QByteArray withLastScanRepeated(const QByteArray& jpeg, int times)
{
    const qsizetype last = jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArray("\xff\xd9", 2));
    if (last < 0 || end < last)
        return jpeg;
    const QByteArray scan = jpeg.mid(last, end - last);
    return jpeg.left(end) + scan.repeated(times) + QByteArray("\xff\xd9", 2);
}

// The CRC of a PNG chunk (over its type and data).
inline quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xffffffffu;
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = type + data;
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian(pngCrc(body), crc.data());
    return chunk + crc;
}

// The PNG `png` whose header says it is `declared` large, its pixels left as they are.
inline QByteArray pngDeclaring(const QByteArray& png, QSize declared)
{
    QByteArray header = png.mid(16, 13);
    qToBigEndian(quint32(declared.width()), header.data());
    qToBigEndian(quint32(declared.height()), header.data() + 4);
    return png.left(8) + pngChunk("IHDR", header) + png.mid(33);
}

// An animated PNG of `frames` frames of `size`: what a reader of still pictures shows is
// its first.
inline QByteArray animatedPng(QSize size, int frames)
{
    const QByteArray still = onePicture(size, "PNG");
    const qsizetype data = still.indexOf("IDAT") - 4;
    const quint32 length = qFromBigEndian<quint32>(still.constData() + data);
    const QByteArray pixels = still.mid(data + 8, length);
    QByteArray control(8, '\0');
    qToBigEndian(quint32(frames), control.data());
    QByteArray out = still.left(33) + pngChunk("acTL", control);
    quint32 sequence = 0;
    for (int i = 0; i < frames; ++i) {
        QByteArray frame(26, '\0');
        qToBigEndian(sequence++, frame.data());
        qToBigEndian(quint32(size.width()), frame.data() + 4);
        qToBigEndian(quint32(size.height()), frame.data() + 8);
        frame[24] = 0;
        frame[25] = 0;
        out += pngChunk("fcTL", frame);
        if (i == 0) {
            out += still.mid(data, 12 + length);
        } else {
            QByteArray numbered(4, '\0');
            qToBigEndian(sequence++, numbered.data());
            out += pngChunk("fdAT", numbered + pixels);
        }
    }
    return out + pngChunk("IEND", QByteArray());
}

// An animated GIF of `frames` frames of one pixel over a screen of `screen` pixels.
inline QByteArray animatedGif(QSize screen, int frames)
{
    const auto little = [](int value) {
        return QByteArray(1, char(value & 0xff)) + QByteArray(1, char((value >> 8) & 0xff));
    };
    QByteArray gif("GIF89a");
    gif += little(screen.width()) + little(screen.height());
    gif += QByteArray("\x80\x00\x00", 3);             // a table of two colours
    gif += QByteArray("\x1e\xa0\x5a\xff\xff\xff", 6); // green, white
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        gif += QByteArray("\x21\xf9\x04\x00\x01\x00\x00\x00", 8); // a hundredth of a second each
        gif += QByteArray("\x2c", 1) + little(0) + little(0) + little(1) + little(1) + QByteArray(1, '\0');
        // The codes 4 (clear), 0 (the first colour), 5 (the end) in three bits each.
        gif += QByteArray("\x02\x02\x44\x01\x00", 5);
    }
    return gif + QByteArray(";");
}

// One row: a picture file, how many times a view names it (each copy a file of its own
// unless `sameFile`), and what the view may show of it.
struct HostilePictureRow
{
    QString name;
    QString fileName;
    QByteArray bytes;
    int copies = 1;
    bool sameFile = false;
    // "shown": every copy shows; "some": the first ones show, within the budget of
    // outside pictures, the others may not; "refused": none shows.
    QString shows;
};

// Whether `shown` of the row's copies showing is what the row says.
inline bool showsAsTheRowSays(const HostilePictureRow& row, qsizetype shown)
{
    if (row.shows == QLatin1String("shown"))
        return shown == row.copies;
    if (row.shows == QLatin1String("refused"))
        return shown == 0;
    return shown > 0;
}

// How long the pictures of one row may take to come, in processor time: a hang guard.
// The budget of outside pictures lets the first two of the large pictures be decoded in
// full, 5700 by 5700 pixels each (about 0.7 s apiece on a quiet machine, more on a busy
// one); the bound still catches a sheet whose every picture is decoded (24 of them) or a
// reader that never ends.
inline int hostilePictureBoundMs()
{
    return hangBoundMs(6000);
}

// The size of the largest pictures of the rows, as the issue of large pictures in sheets
// met them.
inline constexpr int kHostilePictureSide = 5700;

// The rows, made once for the test program (their large pictures take a moment to write).
inline QList<HostilePictureRow> makeHostilePictureRows()
{
    const QSize large(kHostilePictureSide, kHostilePictureSide);
    const QByteArray progressive = onePicture(large, "JPEG", true);
    const QByteArray small = onePicture(QSize(400, 300), "PNG");
    const QByteArray svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"60\" height=\"60\">"
                           "<image width=\"60\" height=\"60\" xlink:href=\"/dev/ptmx\"/></svg>\n";
    return {
        {QStringLiteral("24 large pictures"), QStringLiteral("grande.png"), onePicture(large, "PNG"), 24, false,
         QStringLiteral("some")},
        {QStringLiteral("a progressive JPEG of many scans"), QStringLiteral("scansioni.jpg"),
         withLastScanRepeated(progressive, 100), 1, false, QStringLiteral("refused")},
        {QStringLiteral("a progressive JPEG as its writer made it"), QStringLiteral("progressiva.jpg"), progressive, 1,
         false, QStringLiteral("shown")},
        {QStringLiteral("a header larger than its pixels"), QStringLiteral("bugiarda.png"),
         pngDeclaring(small, QSize(8000, 8000)), 1, false, QStringLiteral("refused")},
        {QStringLiteral("a side larger than any read"), QStringLiteral("lunga.png"),
         pngDeclaring(onePicture(QSize(9000, 2), "PNG"), QSize(9000, 2)), 1, false, QStringLiteral("refused")},
        {QStringLiteral("an animated PNG of 1,000 frames"), QStringLiteral("animata.png"),
         animatedPng(QSize(64, 64), 1000), 1, false, QStringLiteral("shown")},
        // Named as a PNG: a sheet names PNG and JPEG pictures only; the reader goes by the bytes.
        {QStringLiteral("an animated GIF of 1,000 frames over a large screen"), QStringLiteral("animata.png"),
         animatedGif(QSize(4000, 4000), 1000), 1, false, QStringLiteral("shown")},
        {QStringLiteral("a drawing named as a PNG"), QStringLiteral("disegno.png"), svg, 1, false,
         QStringLiteral("refused")},
        {QStringLiteral("a cut PNG"), QStringLiteral("tagliata.png"), onePicture(QSize(2000, 2000), "PNG").left(600), 1,
         false, QStringLiteral("refused")},
        {QStringLiteral("1,000 tiny pictures"), QStringLiteral("minuscola.png"), onePicture(QSize(2, 2), "PNG"), 1000,
         false, QStringLiteral("some")},
        // An icon's size: a view paints every copy where it lies.
        {QStringLiteral("the same picture 1,000 times"), QStringLiteral("stessa.png"),
         onePicture(QSize(100, 75), "PNG"), 1000, true, QStringLiteral("shown")},
    };
}

inline const QList<HostilePictureRow>& hostilePictureRows()
{
    static const QList<HostilePictureRow> rows = makeHostilePictureRows();
    return rows;
}

// The files of `row` written into `folder`: as many as the row's copies, or one.
inline QStringList writeHostilePicture(const HostilePictureRow& row, const QString& folder)
{
    QDir().mkpath(folder);
    QStringList files;
    const QFileInfo name(row.fileName);
    for (int i = 0; i < (row.sameFile ? 1 : row.copies); ++i) {
        const QString path = QDir(folder).filePath(
            row.copies == 1 || row.sameFile
                ? row.fileName
                : QStringLiteral("%1-%2.%3").arg(name.completeBaseName()).arg(i).arg(name.suffix()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(row.bytes) != row.bytes.size())
            return {};
        files.append(path);
    }
    return files;
}

} // namespace pgr::test
