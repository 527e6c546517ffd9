#include "guards/outsidepicture.h"

#include "foundation/foundationlog.h"
#include "guards/outsidepicturebudget.h"
#include "guards/outsidepicturescans.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>
#include <mutex>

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
    return device->peek(8);
}

bool outsidePictureFits(const QSize& size, int maxSide)
{
    return size.isValid() && !size.isEmpty() && size.width() <= maxSide && size.height() <= maxSide;
}

// A decode that takes more memory than this while it runs (a picture decoded at full
// size before it is made smaller, the coefficients of a JPEG of several scans) waits for
// any other such decode of the process to end: the widget views' worker and every QML
// engine's reader decode side by side, and together they would hold several.
constexpr qint64 kLargeDecodeBytes = 16 * 1024 * 1024;

std::mutex& largeDecodes()
{
    static std::mutex turn;
    return turn;
}

qint64 outsidePixelBytes(QSize size)
{
    return qint64(size.width()) * size.height() * 4;
}

// `device` read as the raster picture its first bytes announce, within `maxSide`; a JPEG
// only when its scans are those of a real picture (readJpegScans()). A valid `part` is
// the part of the picture kept, in the pixels of the size it is decoded at. A picture
// decoded smaller is decoded at that size by Qt's reader (a JPEG's decoder scales its
// blocks, a PNG's makes it smaller row by row), never whole first: the whole picture
// would take memory past any budget while it is made smaller.
QImage outsidePictureFrom(QIODevice* device, int maxSide, const QSize& scaled, bool autoTransform = false,
                          const QRect& part = QRect())
{
    const QByteArray format = outsidePictureFormat(outsidePictureHead(device));
    if (format.isEmpty())
        return {};
    const bool jpeg = format == "jpeg";
    JpegScans scans;
    if (jpeg) {
        scans = readJpegScans(device);
        if (!jpegScansAllowed(scans)) {
            if (!scans.framed)
                qCWarning(lcFoundation) << "JPEG picture not decoded: its markers are not those of one picture";
            else
                qCWarning(lcFoundation) << "JPEG picture not decoded: its" << scans.scans << "scans visit"
                                        << scans.visited << "blocks of" << scans.blocks << "and keep"
                                        << scans.coefficientBytes
                                        << "bytes of coefficients, more than a real picture's";
            return {};
        }
    }
    QImageReader reader(device);
    outsidePictureRestrict(reader, format);
    reader.setAutoTransform(autoTransform);
    const QSize declared = reader.size();
    if (!outsidePictureFits(declared, maxSide))
        return {};
    const bool smaller = scaled.isValid() && !scaled.isEmpty() && scaled != declared;
    if (smaller)
        reader.setScaledSize(scaled);
    if (part.isValid())
        reader.setScaledClipRect(part);
    // A JPEG holds its coefficients besides the pixels; a PNG read smaller its rows; the
    // readers of the other formats (GIF, BMP) read the whole picture and make it smaller
    // afterwards.
    const QSize shown = smaller ? scaled : declared;
    qint64 during = outsidePixelBytes(shown);
    if (jpeg)
        during += scans.coefficientBytes;
    else if (format == "png")
        during += qint64(declared.width()) * 8 * 2;
    else
        during = outsidePixelBytes(declared);
    std::unique_lock<std::mutex> turn(largeDecodes(), std::defer_lock);
    if (during > kLargeDecodeBytes)
        turn.lock();
    QImage image = reader.read();
    if (turn.owns_lock())
        turn.unlock();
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
bool outsidePictureOpen(const QString& path, qint64 maxBytes, QFile* file, struct stat* identity = nullptr)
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
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino || opened.st_size > maxBytes) {
        ::close(fd);
        return false;
    }
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    if (identity)
        *identity = opened;
    return true;
}

// The key of the picture of a file as it is now: a file written again, or another file
// put in its place, has another.
QString outsidePixmapKey(const QString& path, const struct stat& file)
{
    return QStringLiteral("pgr-outside:%1:%2:%3:%4.%5:%6.%7:")
               .arg(quint64(file.st_dev))
               .arg(quint64(file.st_ino))
               .arg(qint64(file.st_size))
               .arg(qint64(file.st_mtim.tv_sec))
               .arg(qint64(file.st_mtim.tv_nsec))
               .arg(qint64(file.st_ctim.tv_sec))
               .arg(qint64(file.st_ctim.tv_nsec)) +
           path;
}

// A path of the program's resources (":/...", ":images/...", "qrc:/...").
bool outsidePictureIsResource(const QString& path)
{
    return path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"));
}

// The address a drawing's picture may keep: a raster picture written into it, written
// again as a PNG; empty for anything else.
QString outsideDrawingPicture(QStringView href)
{
    if (!href.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return {};
    const qsizetype comma = href.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    const QByteArray payload = QByteArray::fromPercentEncoding(href.mid(comma + 1).toLatin1());
    const bool base64 = href.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive);
    const QImage image = decodeOutsidePicture(base64 ? QByteArray::fromBase64(payload) : payload);
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

bool outsideDrawingIsReference(const QXmlStreamAttribute& attribute)
{
    return attribute.name() == QLatin1String("href");
}

} // namespace

QByteArray drawingWithoutFiles(const QByteArray& svg)
{
    QXmlStreamReader reader(svg);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int skipped = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (skipped > 0) {
            if (reader.isStartElement())
                ++skipped;
            else if (reader.isEndElement())
                --skipped;
            continue;
        }
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement: {
            // A reference within the drawing ("#name") and a link stay; a picture
            // written into it stays as a PNG; anything else that names something goes
            // with its element.
            const QXmlStreamAttributes attributes = reader.attributes();
            bool refused = false;
            QList<QPair<QString, QString>> pictures;
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (!outsideDrawingIsReference(attribute) || attribute.value().startsWith(QLatin1Char('#')) ||
                    reader.name() == QLatin1String("a"))
                    continue;
                const QString picture =
                    reader.name() == QLatin1String("image") ? outsideDrawingPicture(attribute.value()) : QString();
                if (picture.isEmpty()) {
                    refused = true;
                    break;
                }
                pictures.append({attribute.qualifiedName().toString(), picture});
            }
            if (refused) {
                qCDebug(lcFoundation) << "drawing: element naming something outside left out:" << reader.name();
                skipped = 1;
                continue;
            }
            if (pictures.isEmpty()) {
                writer.writeCurrentToken(reader);
                break;
            }
            // The picture's element as it was, its address written anew.
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations()) {
                if (declaration.prefix().isEmpty())
                    writer.writeDefaultNamespace(declaration.namespaceUri().toString());
                else
                    writer.writeNamespace(declaration.namespaceUri().toString(), declaration.prefix().toString());
            }
            for (const QXmlStreamAttribute& attribute : attributes) {
                QString value = attribute.value().toString();
                for (const auto& [name, picture] : std::as_const(pictures)) {
                    if (name == attribute.qualifiedName())
                        value = picture;
                }
                writer.writeAttribute(attribute.qualifiedName().toString(), value);
            }
            break;
        }
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::Comment:
            break;
        default:
            writer.writeCurrentToken(reader);
            break;
        }
    }
    if (reader.hasError()) {
        qCDebug(lcFoundation) << "drawing not read:" << reader.errorString();
        return {};
    }
    return out;
}

QByteArray readOutsideDrawing(const QString& path, qint64 maxBytes)
{
    if (outsidePictureIsResource(path)) {
        QFile resource(path.startsWith(QLatin1Char(':')) ? path : path.mid(3));
        return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
    }
    QByteArray bytes;
    if (!readPlainFile(path, maxBytes, &bytes))
        return {};
    // A compressed drawing is not read: what it holds is known only once opened.
    if (bytes.startsWith("\x1f\x8b")) {
        qCDebug(lcFoundation) << "compressed drawing not read:" << path;
        return {};
    }
    return drawingWithoutFiles(bytes);
}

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
    if (bytes->size() > maxBytes) {
        bytes->clear();
        return false;
    }
    return true;
}

bool openPlainFile(const QString& path, QFile* file)
{
    return outsidePictureOpen(path, std::numeric_limits<qint64>::max(), file);
}

QImage readOutsidePicture(const QString& path, int maxSide, qint64 maxBytes, bool autoTransform, const QSize& scaled)
{
    if (outsidePictureIsResource(path)) {
        QImageReader reader(path.startsWith(QLatin1Char(':')) ? path : path.mid(3));
        reader.setAutoTransform(autoTransform);
        if (scaled.isValid() && !scaled.isEmpty())
            reader.setScaledSize(scaled);
        return reader.read();
    }
    QFile file;
    if (!outsidePictureOpen(path, maxBytes, &file)) {
        qCDebug(lcFoundation) << "picture not read (not a plain file within" << maxBytes << "bytes):" << path;
        return {};
    }
    const QImage image = outsidePictureFrom(&file, maxSide, scaled, autoTransform);
    if (image.isNull())
        qCDebug(lcFoundation) << "picture not read (no PNG, JPEG, GIF or BMP within" << maxSide
                              << "pixels a side):" << path;
    return image;
}

QString outsidePictureIdentity(const QString& path)
{
    if (outsidePictureIsResource(path))
        return QStringLiteral("pgr-outside::") + path;
    QFile file;
    struct stat identity
    {
    };
    if (!outsidePictureOpen(path, kMaxOutsidePictureBytes, &file, &identity))
        return {};
    return outsidePixmapKey(path, identity);
}

QSize outsideShownSize(QSize declared, QSize shown)
{
    if (declared.isEmpty() || !shown.isValid() || shown.isEmpty())
        return declared;
    const QSize covering = declared.scaled(shown, Qt::KeepAspectRatioByExpanding);
    return covering.width() >= declared.width() ? declared : covering.expandedTo(QSize(1, 1));
}

QImage readShownOutsidePicture(const QString& path, QSize shown, const QRect& part)
{
    if (outsidePictureIsResource(path)) {
        QImageReader reader(path.startsWith(QLatin1Char(':')) ? path : path.mid(3));
        const QSize target = outsideShownSize(reader.size(), shown);
        if (target.isValid())
            reader.setScaledSize(target);
        if (part.isValid())
            reader.setScaledClipRect(part);
        return reader.read();
    }
    QFile file;
    if (!outsidePictureOpen(path, kMaxOutsidePictureBytes, &file)) {
        qCDebug(lcFoundation) << "picture not read (not a plain file within" << kMaxOutsidePictureBytes
                              << "bytes):" << path;
        return {};
    }
    const QSize declared = outsidePictureSizeFrom(&file);
    if (!outsidePictureFits(declared, kMaxOutsidePictureSide) || !file.seek(0)) {
        qCDebug(lcFoundation) << "picture not read (no PNG, JPEG, GIF or BMP within" << kMaxOutsidePictureSide
                              << "pixels a side):" << path;
        return {};
    }
    QSize target = outsideShownSize(declared, shown);
    QRect kept = part.isValid() ? part.intersected(QRect(QPoint(0, 0), target)) : QRect(QPoint(0, 0), target);
    if (kept.isEmpty())
        return {};
    OutsidePictureShare share(outsidePixelBytes(kept.size()));
    if (share.isEmpty()) {
        qCInfo(lcFoundation) << "picture not shown: the pictures shown hold" << outsidePicturesHeld() << "bytes of"
                             << outsidePictureBudget() << ":" << path;
        return {};
    }
    if (share.bytes() < outsidePixelBytes(kept.size())) {
        // What is left of the budget: the whole picture smaller, the same part of it.
        const QSize fitting = outsidePictureFitting(kept.size(), share.bytes());
        const double factor = double(fitting.width()) / kept.width();
        const QSize before = target;
        target = QSize(qMax(1, int(target.width() * factor)), qMax(1, int(target.height() * factor)));
        kept = QRect(int(kept.x() * factor), int(kept.y() * factor), fitting.width(), fitting.height())
                   .intersected(QRect(QPoint(0, 0), target));
        qCInfo(lcFoundation) << "picture decoded at" << target << "instead of" << before << ", the pictures shown hold"
                             << outsidePicturesHeld() << "bytes:" << path;
    }
    const bool all = kept == QRect(QPoint(0, 0), target);
    QImage decoded = outsidePictureFrom(&file, kMaxOutsidePictureSide, target == declared ? QSize() : target, false,
                                        all ? QRect() : kept);
    if (decoded.isNull()) {
        qCDebug(lcFoundation) << "picture not read (no PNG, JPEG, GIF or BMP within" << kMaxOutsidePictureSide
                              << "pixels a side, or of the scans of a real one):" << path;
        return {};
    }
    return share.hold(std::move(decoded));
}

QSize readOutsidePictureSize(const QString& path, qint64 maxBytes)
{
    if (outsidePictureIsResource(path)) {
        QImageReader reader(path.startsWith(QLatin1Char(':')) ? path : path.mid(3));
        const QSize size = reader.size();
        return size.isValid() ? size : reader.read().size();
    }
    QFile file;
    if (!outsidePictureOpen(path, maxBytes, &file))
        return {};
    return outsidePictureSizeFrom(&file);
}

} // namespace pgr
