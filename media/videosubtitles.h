#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class VideoMetadata;

// The subtitles of one video, read from an SRT file (videos of Kitaboo-format
// books) or from the XML form of the program's own books, and the line to show at
// a playback position. The QML player asks about twice a second.
class VideoSubtitles : public QObject
{
    Q_OBJECT

public:
    // One cue: shown from `start` to `end` inclusive, in milliseconds.
    struct Line
    {
        int start = 0;
        int end = 0;
        QString text;
    };

    explicit VideoSubtitles(QObject* parent = nullptr);

    // Replaces the cues with those of the video's subtitles file; a missing or
    // unreadable file leaves none.
    void load(const VideoMetadata& metadata);
    // True while no cue is loaded.
    bool isEmpty() const { return empty; }
    const QList<Line>& cues() const { return lines; }

    void loadFromSrt(const QString& path);
    void loadFromV3Xml(const QString& path);
    void processGroups(const QList<QStringList>& groups);
    static bool validateLine(const QStringList& group);

public Q_SLOTS:
    // The text of the first cue that covers `ms`; empty between cues.
    QString subtitleFor(int ms) const;

private:
    void clear();

    QList<Line> lines;
    bool empty = true;
};
