#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// The media navigator's keyword search: only a medium's tags are searched; its
// score, type, title and id order the results.
namespace pgr::media {

// The typed text with everything but ASCII letters, digits, underscores, ASCII
// blanks and the lower-case à, è, é, ì, ò, ù removed, the underscores at the ends
// of words removed and each run of blanks made one space. Neither trimmed nor
// lower-cased.
QString cleanSearchText(const QString& text);

// The media of `table` (media id to media entry) that score above zero for
// `text`, each a copy of its entry with "id" and "score", best first.
QList<QVariant> searchMedia(const QMap<QString, QVariant>& table, const QString& text);

} // namespace pgr::media

// Whether one search result goes before another: higher score first; on equal
// scores the type "img" before any other, then by type, by title (locale-aware)
// and by id, so that any two different results are ordered.
struct compareSearchResultMediaList
{
    bool operator()(const QVariant& a, const QVariant& b) const;
};
