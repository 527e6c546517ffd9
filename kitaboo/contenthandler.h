#pragma once

#include <QString>

// Static helpers of the Kitaboo page for the contents its links open.
class ContentHandler
{
public:
    // The subtitle file of a video: the ".vtt" file, else the ".srt" file, of the
    // same name beside it (every ".mp4" of the path replaced, every "./" dropped);
    // empty when the path names no ".mp4" video or neither file exists.
    static QString getSubtitlePath(QString videoPath);
};
