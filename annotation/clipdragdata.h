#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <optional>

class QMimeData;

// The data of a clip dragged from a clips panel onto a page, a board or a map. One
// MIME type per drag, by the panel's clip kind: "clipping" gives image clip data,
// any other kind media clip data. The bytes are a data stream of, in this order,
// the thumbnail picture (QPixmap), a point (QPoint, the pressed thumbnail's centre;
// receivers read and ignore it) and the clip's pgrid, link and page reference
// (three QStrings). Nothing else is offered: no image, text or URL format.
//
// The drag carries only the clip record's values: a receiver looks the pgrid up in
// the clip records before it names the clip's picture file.
//
// A small target of its own, linked by the clips panels that write the data and by
// the annotation layer that reads it on a drop.
namespace clipdrag {

inline constexpr char kImageClipMimeType[] = "application/x-pagoraclipdata";
inline constexpr char kMediaClipMimeType[] = "application/x-pagoramediadata";

QString mimeTypeFor(const QString& clipKind);

// The payload bytes, written with the stream version every reader uses.
QByteArray encode(const QPixmap& picture, QPoint point, const QString& pgrid, const QString& link, const QString& ref);

// The values of a clip drag, as encode() wrote them.
struct ClipDragData
{
    QPixmap picture;
    QPoint point;
    QString pgrid;
    QString link;
    QString ref;
};

// Reads encode()'s bytes; nothing when they do not read whole (truncated, corrupt, or
// with bytes left over).
std::optional<ClipDragData> decode(const QByteArray& bytes);

// New MIME data (the caller owns it) holding encode()'s bytes under mimeTypeFor(clipKind).
QMimeData* makeMimeData(const QString& clipKind, const QPixmap& picture, QPoint point, const QString& pgrid,
                        const QString& link, const QString& ref);

} // namespace clipdrag
