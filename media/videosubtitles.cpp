/*
 * Loads a video's subtitles into one list of timed cues and finds the cue for a playback position.
 * load() picks the reader by the kind of video: the SRT reader cuts the file into blocks and
 * passes them to processGroups, while the XML reader appends its cues itself. Both fill the same
 * list and then set the empty flag from it, so the two agree once a load has ended. A failed load
 * leaves no cues, and lookups then return an empty string.
 */
#include "media/videosubtitles.h"

#include "content/bookxml.h"
#include "content/videometadata.h"
#include "media/medialog.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QTime>

namespace {

// "hh:mm:ss,zzz" as milliseconds; anything else counts as 0.
int readTime(const QString& text)
{
    // For example, "00:01:02,500" gives 62500. An empty string or another layout is invalid and
    // gives 0.
    const QTime time = QTime::fromString(text, QStringLiteral("hh:mm:ss,zzz"));
    return time.isValid() ? time.msecsSinceStartOfDay() : 0;
}

} // namespace

VideoSubtitles::VideoSubtitles(QObject* parent) : QObject(parent) {}

void VideoSubtitles::clear()
{
    lines.clear();
    empty = true;
}

void VideoSubtitles::load(const VideoMetadata& metadata)
{
    qCDebug(lcMedia) << "loading subitles" << (metadata.isKitabooVideo() ? "true" : "false")
                     << metadata.getSubtitlesPath();
    // Every load starts afresh: the cues of an earlier video never show over this one.
    clear();
    if (metadata.isKitabooVideo())
        loadFromSrt(metadata.getSubtitlesPath());
    else
        loadFromV3Xml(metadata.getSubtitlesPath());
}

void VideoSubtitles::loadFromSrt(const QString& path)
{
    // Also cleared here because this method is public and can be called without load(); the early
    // returns below then leave an empty list.
    clear();
    if (path.isEmpty())
        return;
    if (!QFile::exists(path)) {
        qCWarning(lcMedia) << "Invalid SRT path for subtitles:" << path;
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcMedia) << "can't open srt file" << path;
        return;
    }
    const QStringList pieces = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    qCDebug(lcMedia) << "StringListSubtitles" << pieces.size();
    QList<QStringList> groups;
    QStringList group;
    for (const QString& piece : pieces) {
        // Trimming also removes the carriage return of Windows line ends, so a line holding only
        // that still counts as blank and closes the block.
        const QString line = piece.trimmed();
        if (!line.isEmpty()) {
            group.append(line);
            continue;
        }
        groups.append(group);
        group.clear();
    }
    // The last cue of a file without a final line break is kept.
    if (!group.isEmpty())
        groups.append(group);
    processGroups(groups);
}

bool VideoSubtitles::validateLine(const QStringList& group)
{
    // A block needs its number, its timing line and at least one line of text. processGroups
    // relies on this when it reads index 1 and everything from index 2.
    return group.size() >= 3;
}

void VideoSubtitles::processGroups(const QList<QStringList>& groups)
{
    for (const QStringList& group : groups) {
        if (!validateLine(group)) {
            // Blank lines between blocks make empty groups: nothing to say about those.
            if (!group.isEmpty())
                qCWarning(lcMedia) << "INVALID LINE FOUND " << group;
            continue;
        }
        const QStringList timing = group.at(1).split(QStringLiteral("-->"));
        Line line;
        // value() gives an empty string when the arrow is missing, so the end becomes 0 instead of
        // an index running out of range.
        line.start = readTime(timing.value(0).trimmed());
        // The end time is the first word after the arrow; cue settings may follow it.
        const QStringList after = timing.value(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        line.end = readTime(after.value(0));
        // The view shows styled text, where only a break tag starts a new line.
        line.text = group.mid(2).join(QStringLiteral("<br/>"));
        lines.append(line);
    }
    empty = lines.isEmpty();
}

void VideoSubtitles::loadFromV3Xml(const QString& path)
{
    clear();
    if (path.isEmpty())
        return;
    if (!QFile::exists(path)) {
        qCWarning(lcMedia) << "Invalid XML path for subtitles:" << path;
        return;
    }
    QDomDocument document;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        pgr::BookXmlError error;
        if (!pgr::parseBookXml(document, file.readAll(), &error))
            qCWarning(lcMedia) << "unreadable subtitles" << path << "line" << error.line << error.message;
        file.close();
    }
    // If the file could not be opened the document is empty: item(0) is then a null node, the
    // title list has no entries and the loop does not run.
    const QDomElement container = document.elementsByTagName(QStringLiteral("subtitles")).item(0).toElement();
    const QDomNodeList titles = container.elementsByTagName(QStringLiteral("title"));
    for (int i = 0; i < titles.size(); ++i) {
        const QDomElement title = titles.at(i).toElement();
        Line line;
        // The attributes use the same time layout as SRT; a missing one reads as 0.
        line.start = readTime(title.attribute(QStringLiteral("start")));
        line.end = readTime(title.attribute(QStringLiteral("end")));
        line.text = title.text();
        lines.append(line);
    }
    empty = lines.isEmpty();
}

QString VideoSubtitles::subtitleFor(int ms) const
{
    // Both ends count and the first match in file order wins: with cues 1000-2000 and 2000-3000,
    // position 2000 still shows the first.
    for (const Line& line : lines) {
        if (line.start <= ms && ms <= line.end)
            return line.text;
    }
    return {};
}
