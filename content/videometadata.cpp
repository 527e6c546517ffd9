/*
 * Builds a video's metadata from its file and subtitle names, resolving both inside the unit's
 * assets folder. A name that yields no path there leaves its URL unset.
 */
#include "content/videometadata.h"

#include "foundation/safepath.h"

#include <QDir>

VideoMetadata VideoMetadata::fromUnit(QString file, QString subtitles, pgr::Unit unit)
{
    VideoMetadata metadata;
    const QDir folder = unit.getAssetsBaseDir();
    // A relative folder counts as none: both paths are then skipped, while file name and ISBN stay
    // set.
    const QString base = folder.isAbsolute() ? folder.absolutePath() : QString();
    metadata.m_videoFile = file;
    metadata.m_isbn = unit.getVolumeIsbn();
    if (!base.isEmpty() && !file.isEmpty()) {
        const QString path = pgr::safeChildPath(base, file);
        if (!path.isEmpty())
            metadata.m_videoUrl = QUrl::fromLocalFile(path);
    }
    if (!base.isEmpty() && !subtitles.isEmpty()) {
        metadata.m_subtitlesPath = pgr::safeChildPath(base, subtitles);
        if (!metadata.m_subtitlesPath.isEmpty())
            metadata.m_subtitlesUrl = QUrl::fromLocalFile(metadata.m_subtitlesPath);
    }
    return metadata;
}
