#pragma once

#include "catalog/unit.h"

#include <QString>
#include <QUrl>
#include <QVariant>

namespace pgr {
class Annotation;
}

// What a video player needs to play one video of a unit: the file and its URL,
// the subtitles, the book's ISBN, the video's pgrid, its size, position and
// the times to start and stop at.
class VideoMetadata
{
public:
    // The video `file` and the subtitles asset `subtitles`, both relative to the
    // unit's assets folder; paths that would leave that folder resolve to nothing.
    static VideoMetadata fromUnit(QString file, QString subtitles, pgr::Unit unit);
    // A media clip the user laid on a page: its file, pgrid and book; a clip of a
    // Kitaboo-format book has SRT subtitles. Built in the players' library (media),
    // which reads the annotations and the library.
    static VideoMetadata fromAnnotation(const pgr::Annotation& annotation);

    QString getVideoFile() const { return m_videoFile; }
    QUrl getVideoUrl() const { return m_videoUrl; }
    QString getSubtitlesPath() const { return m_subtitlesPath; }
    QUrl getSubtitlesUrl() const { return m_subtitlesUrl; }
    QString getIsbn() const { return m_isbn; }

    QString getPgrid() const { return m_pgrid; }
    void setPgrid(const QString& pgrid) { m_pgrid = pgrid; }
    int getWidth() const { return m_width; }
    void setWidth(int width) { m_width = width; }
    int getHeight() const { return m_height; }
    void setHeight(int height) { m_height = height; }
    int getX() const { return m_x; }
    void setX(int x) { m_x = x; }
    int getY() const { return m_y; }
    void setY(int y) { m_y = y; }
    QString getStartAt() const { return m_startAt; }
    void setStartAt(const QString& time) { m_startAt = time; }
    QString getStopAt() const { return m_stopAt; }
    void setStopAt(const QString& time) { m_stopAt = time; }
    // Set by the content stack for the players: the video belongs to a Kitaboo-format
    // book (its subtitles are SRT), the page it was opened from (a pgr::PageInfo, held as a QVariant so that
    // this small target needs no page types) and the unit it belongs to.
    bool isKitabooVideo() const { return m_kitabooVideo; }
    // The video is one of the user's media clips: its player can be moved and
    // resized and reports no play.
    bool isMediaClipping() const { return m_mediaClipping; }
    void setMediaClipping(bool clipping) { m_mediaClipping = clipping; }
    void setKitabooVideo(bool kitaboo) { m_kitabooVideo = kitaboo; }
    // The file is a copy made for this player alone: the player plays it as it is and
    // deletes it when it goes. Any other file (a book's own) it plays from a copy of
    // its own.
    bool playerOwnsFile() const { return m_playerOwnsFile; }
    void setPlayerOwnsFile(bool owns) { m_playerOwnsFile = owns; }
    QVariant getPage() const { return m_page; }
    void setPage(const QVariant& page) { m_page = page; }
    pgr::Unit getUnit() const { return m_unit; }
    void setUnit(const pgr::Unit& unit) { m_unit = unit; }
    void setVideoUrl(const QUrl& url) { m_videoUrl = url; }
    void setSubtitlesPath(const QString& path) { m_subtitlesPath = path; }
    void setIsbn(const QString& isbn) { m_isbn = isbn; }

private:
    QString m_videoFile;
    QUrl m_videoUrl;
    QString m_subtitlesPath;
    QUrl m_subtitlesUrl;
    QString m_isbn;
    QString m_pgrid;
    int m_width = 0;
    int m_height = 0;
    int m_x = 0;
    int m_y = 0;
    QString m_startAt;
    QString m_stopAt;
    bool m_kitabooVideo = false;
    bool m_mediaClipping = false;
    bool m_playerOwnsFile = false;
    QVariant m_page;
    pgr::Unit m_unit;
};
