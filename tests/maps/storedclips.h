#pragma once

// Stored clips for the tests of the maps and the boards.

#include "foundation/resourcemanager.h"
#include "userdata/annotation.h"

#include <QColor>
#include <QImage>
#include <QString>

namespace pgr::test {

// A stored clip of `type` ("clipping" or "mediaclipping") with its picture in the clips folder,
// of the book `isbn` when one is given.
inline bool storeClip(const QString& pgrid, const QString& type, QColor colour = Qt::darkCyan,
                      const QString& isbn = QString())
{
    pgr::Annotation clip;
    clip.setPgrId(pgrid);
    clip.setAnnotationType(type);
    clip.setUnitPgrId(QStringLiteral("u1"));
    if (!isbn.isEmpty())
        clip.setVolumeIsbn(isbn);
    if (!clip.save())
        return false;
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(pgr::ResourceManager().getClipDir().absoluteFilePath(pgrid + QStringLiteral(".png")));
}

} // namespace pgr::test
