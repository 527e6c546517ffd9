/*
 * Packs the five values of a dragged clip into bytes and reads them back. makeMimeData() stores
 * encode()'s bytes under the type chosen by the clip kind; decode() must read the same fields in
 * the same order and with the same stream version.
 */
#include "annotation/clipdragdata.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace clipdrag {

QString mimeTypeFor(const QString& clipKind)
{
    return QLatin1String(clipKind == QLatin1String("clipping") ? kImageClipMimeType : kMediaClipMimeType);
}

QByteArray encode(const QPixmap& picture, QPoint point, const QString& pgrid, const QString& link, const QString& ref)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The receivers (and older program versions) read the Qt 5 layout; Qt 6's
    // default stream version would write some of these types differently.
    stream.setVersion(QDataStream::Qt_5_15);
    stream << picture << point << pgrid << link << ref;
    return bytes;
}

std::optional<ClipDragData> decode(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    ClipDragData data;
    stream >> data.picture >> data.point >> data.pgrid >> data.link >> data.ref;
    // Truncated input sets the stream status, while leftover bytes leave it Ok and are caught only
    // by atEnd(). Both tests are needed to refuse every payload of the wrong length.
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return std::nullopt;
    return data;
}

QMimeData* makeMimeData(const QString& clipKind, const QPixmap& picture, QPoint point, const QString& pgrid,
                        const QString& link, const QString& ref)
{
    auto* data = new QMimeData;
    data->setData(mimeTypeFor(clipKind), encode(picture, point, pgrid, link, ref));
    return data;
}

} // namespace clipdrag
