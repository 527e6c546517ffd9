/*
 * Reads pictures from bytes or files, taking PNG, JPEG, GIF and BMP as told by their first bytes,
 * whatever the file is called. Files go through one helper that opens only plain files up to a
 * size limit; the opened device then goes to a shared step that picks the format and checks the
 * dimensions before it decodes. A refusal gives a null image, an invalid size or false. Resource
 * paths given to the picture readers bypass these checks and go straight to Qt's reader.
 */
#include "foundation/outsidepicture.h"

#include "foundation/foundationlog.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgr {

namespace {

// A reader of `device` that knows one format only: Qt's guess by content or by name
// (which would find the SVG reader) is off.
void outsidePictureRestrict(QImageReader& reader, const QByteArray& format)
{
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
}

QByteArray outsidePictureHead(QIODevice* device)
{
    // Peeking leaves the position at the start, where the image reader must begin; eight bytes
    // cover the longest signature tested, that of PNG.
    return device->peek(8);
}

bool outsidePictureFits(const QSize& size, int maxSide)
{
    return size.isValid() && !size.isEmpty() && size.width() <= maxSide && size.height() <= maxSide;
}

// `device` read as the raster picture its first bytes announce, within `maxSide`.
QImage outsidePictureFrom(QIODevice* device, int maxSide, const QSize& scaled, bool autoTransform = false)
{
    const QByteArray format = outsidePictureFormat(outsidePictureHead(device));
    if (format.isEmpty())
        return {};
    QImageReader reader(device);
    outsidePictureRestrict(reader, format);
    reader.setAutoTransform(autoTransform);
    // The size is asked for before the pixels are decoded, so an oversized picture is refused
    // without allocating its image. A size the reader cannot tell is invalid and refused too.
    if (!outsidePictureFits(reader.size(), maxSide))
        return {};
    if (scaled.isValid() && !scaled.isEmpty())
        reader.setScaledSize(scaled);
    const QImage image = reader.read();
    // The decoded image is measured again. A caller may ask for an enlargement, so the limit grows
    // with it: maxSide 100 and scaled 300x200 allow 300 a side.
    if (!outsidePictureFits(image.size(), qMax(maxSide, qMax(scaled.width(), scaled.height()))))
        return {};
    return image;
}

QSize outsidePictureSizeFrom(QIODevice* device)
{
    const QByteArray format = outsidePictureFormat(outsidePictureHead(device));
    if (format.isEmpty())
        return {};
    QImageReader reader(device);
    outsidePictureRestrict(reader, format);
    return reader.size();
}

// Opens `path` for reading when it is a plain file of at most `maxBytes`. It is looked
// at before it is opened (a FIFO would block the open, a terminal device would become
// ours), opened without waiting, and looked at again through what was opened, so that
// nothing put in its place meanwhile is read.
bool outsidePictureOpen(const QString& path, qint64 maxBytes, QFile* file)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before
    {
    };
    if (path.isEmpty() || ::stat(name.constData(), &before) != 0 || !S_ISREG(before.st_mode) ||
        before.st_size > maxBytes)
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat opened
    {
    };
    // Device and inode must match those seen before the open; the size is tested again because the
    // file may have grown in between.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino || opened.st_size > maxBytes) {
        ::close(fd);
        return false;
    }
    // After a successful open the QFile owns the descriptor and closes it; until then the failing
    // paths here must do so.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool outsidePictureIsResource(const QString& path)
{
    return path.startsWith(QLatin1String(":/")) || path.startsWith(QLatin1String("qrc:/"));
}

} // namespace

// Empty when no signature matches, also for a head cut shorter than its signature. A match is only
// a claim: a text starting with BM gives bmp, and it is left to that reader to refuse it.
QByteArray outsidePictureFormat(const QByteArray& head)
{
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (head.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    if (head.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    return {};
}

QSize outsidePictureSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return outsidePictureSizeFrom(&buffer);
}

QImage decodeOutsidePicture(const QByteArray& bytes, int maxSide, const QSize& scaled)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return outsidePictureFrom(&buffer, maxSide, scaled);
}

bool readPlainFile(const QString& path, qint64 maxBytes, QByteArray* bytes)
{
    bytes->clear();
    QFile file;
    if (!outsidePictureOpen(path, maxBytes, &file)) {
        qCDebug(lcFoundation) << "not a plain file within" << maxBytes << "bytes, not read:" << path;
        return false;
    }
    *bytes = file.read(maxBytes + 1);
    // One byte more than allowed was asked for, which shows growth after the open: with a limit of
    // 100, a 101st byte empties the result.
    if (bytes->size() > maxBytes) {
        bytes->clear();
        return false;
    }
    return true;
}

bool readPlainFileHead(const QString& path, int count, QByteArray* head)
{
    head->clear();
    QFile file;
    // No size limit is needed, as at most `count` bytes are read; a shorter file gives a shorter
    // head.
    if (!outsidePictureOpen(path, std::numeric_limits<qint64>::max(), &file))
        return false;
    *head = file.read(count);
    return true;
}

QImage readOutsidePicture(const QString& path, int maxSide, qint64 maxBytes, bool autoTransform)
{
    if (outsidePictureIsResource(path)) {
        // Dropping three characters turns qrc:/a.png into :/a.png, the form Qt opens as a file.
        QImageReader reader(path.startsWith(QLatin1Char(':')) ? path : path.mid(3));
        reader.setAutoTransform(autoTransform);
        return reader.read();
    }
    QFile file;
    if (!outsidePictureOpen(path, maxBytes, &file)) {
        qCDebug(lcFoundation) << "picture not read (not a plain file within" << maxBytes << "bytes):" << path;
        return {};
    }
    const QImage image = outsidePictureFrom(&file, maxSide, QSize(), autoTransform);
    if (image.isNull())
        qCDebug(lcFoundation) << "picture not read (no PNG, JPEG, GIF or BMP within" << maxSide
                              << "pixels a side):" << path;
    return image;
}

QSize readOutsidePictureSize(const QString& path, qint64 maxBytes)
{
    if (outsidePictureIsResource(path)) {
        QImageReader reader(path.startsWith(QLatin1Char(':')) ? path : path.mid(3));
        const QSize size = reader.size();
        // Not every format's reader can tell the size without decoding; the picture is then read
        // whole and measured.
        return size.isValid() ? size : reader.read().size();
    }
    QFile file;
    if (!outsidePictureOpen(path, maxBytes, &file))
        return {};
    return outsidePictureSizeFrom(&file);
}

} // namespace pgr
