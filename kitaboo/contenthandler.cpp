#include "kitaboo/contenthandler.h"

#include <QFileInfo>

QString ContentHandler::getSubtitlePath(QString videoPath)
{
    if (!videoPath.contains(QLatin1String(".mp4")))
        return {};
    for (const QLatin1String extension : {QLatin1String(".vtt"), QLatin1String(".srt")}) {
        QString candidate = videoPath;
        candidate.replace(QLatin1String(".mp4"), extension);
        candidate.remove(QLatin1String("./"));
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}
