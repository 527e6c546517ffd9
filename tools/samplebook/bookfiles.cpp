#include "bookfiles.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTextStream>

namespace samplebook {

namespace {

void complain(const QString& what, const QString& path)
{
    QTextStream(stderr) << "samplebook: " << what << ' ' << path << '\n';
}

bool makeParent(const QString& path)
{
    if (QDir().mkpath(QFileInfo(path).absolutePath()))
        return true;
    complain(QStringLiteral("cannot create the folder of"), path);
    return false;
}

// Dots per metre of 72 dots per inch: a picture's pixels then count as points, so
// the page drawing code lays text out the same way as in the PDF.
constexpr int kDotsPerMetre72 = 2835;

} // namespace

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    if (!makeParent(path))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        complain(QStringLiteral("cannot write"), path);
        return false;
    }
    return true;
}

bool writePdf(const QString& path, const QString& title, int pages, const PageDrawer& draw)
{
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("PagoraX"));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            draw(painter, page);
        }
        if (!painter.end()) {
            complain(QStringLiteral("cannot make the PDF"), path);
            return false;
        }
    }
    // The writer stamps the time of the run; a fixed time of the same length keeps
    // the file the same on every run without moving the cross-reference offsets.
    static const QRegularExpression stamp(QStringLiteral("/CreationDate \\(D:(\\d{14})Z\\)"));
    const QRegularExpressionMatch match = stamp.match(QString::fromLatin1(pdf));
    if (match.hasMatch())
        pdf.replace(match.capturedStart(1), 14, QByteArrayLiteral("20240901080000"));
    return writeBytes(path, pdf);
}

bool writePicture(const QString& path, const QSize& size, const AreaDrawer& draw)
{
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(kDotsPerMetre72);
    image.setDotsPerMeterY(kDotsPerMetre72);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    const bool jpeg = path.endsWith(QLatin1String(".jpg"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, jpeg ? "JPG" : "PNG", jpeg ? 82 : -1)) {
        complain(QStringLiteral("cannot encode"), path);
        return false;
    }
    return writeBytes(path, bytes);
}

bool writeSvg(const QString& path, const QSize& size, const QString& title, const AreaDrawer& draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setResolution(72);
        generator.setTitle(title);
        QPainter painter(&generator);
        draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return writeBytes(path, bytes);
}

QByteArray silentMp3(const QString& title, int seconds)
{
    QByteArray out;
    // ID3v2.3 tag with one title frame, ISO-8859-1 text.
    const QByteArray text = QByteArray(1, '\0') + title.toLatin1();
    QByteArray frame("TIT2");
    for (int shift : {24, 16, 8, 0})
        frame.append(char((text.size() >> shift) & 0xff));
    frame.append(2, '\0');
    frame.append(text);
    out.append("ID3");
    out.append(char(3));
    out.append(char(0));
    out.append(char(0));
    // The tag size is written 7 bits a byte.
    for (int shift : {21, 14, 7, 0})
        out.append(char((frame.size() >> shift) & 0x7f));
    out.append(frame);
    // MPEG-1 Layer III, 32 kbit/s, 32 kHz, mono, no CRC: 144-byte frames of 1152
    // samples. Zero side information and zero main data decode as silence.
    const int frames = (seconds * 32000 + 1151) / 1152;
    QByteArray audioFrame(144, '\0');
    audioFrame[0] = char(0xff);
    audioFrame[1] = char(0xfb);
    audioFrame[2] = char(0x18);
    audioFrame[3] = char(0xc0);
    for (int i = 0; i < frames; ++i)
        out.append(audioFrame);
    return out;
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext())
        files.append(base.relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace samplebook
