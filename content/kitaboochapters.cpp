/*
 * Turns a table of contents into a flat list of chapter records in one pass. Entering a "chapter"
 * adds an empty record and opens it; a "uuid" or "pageRange" met on the way fills the open
 * chapters that still lack one; leaving the chapter closes it. Depth and count are capped, and a
 * cut result is still returned, with a warning.
 */
#include "content/kitaboochapters.h"

#include "content/contentlog.h"
#include "content/domhelpers.h"

#include <QDebug>
#include <QDomElement>

namespace pgr {

QList<KitabooChapter> kitabooChapters(const QDomNode& scope)
{
    QList<KitabooChapter> chapters;
    // The chapters the walk is inside, outermost first. Those still without a uuid (or
    // a range) are always the innermost ones: a uuid met inside an outer chapter that
    // lacks one is inside every chapter opened since.
    struct Open
    {
        int depth;
        // An index, since appending to the chapters may move the records in memory.
        qsizetype chapter;
        bool hasUuid;
        bool hasRange;
    };
    QList<Open> open;
    bool tooMany = false;
    // Goes outwards from the innermost open chapter and stops at the first that has the value.
    // With B inside A, a first uuid in B fills both; a later one directly in A changes nothing.
    const auto fill = [&](const QDomElement& element, bool Open::*has, QString KitabooChapter::*field) {
        QString text;
        bool read = false;
        for (qsizetype i = open.size() - 1; i >= 0 && !(open[i].*has); --i) {
            if (!read) {
                text = element.text();
                read = true;
            }
            chapters[open.at(i).chapter].*field = text;
            open[i].*has = true;
        }
    };
    const bool tooDeep = dom::walkElements(
        scope, kMaxTocDepth,
        [&](const QDomElement& element, int depth) {
            const QString tag = element.tagName();
            if (tag == QLatin1String("chapter")) {
                if (chapters.size() >= kMaxTocEntries) {
                    tooMany = true;
                    return dom::Walk::Stop;
                }
                chapters.append(KitabooChapter());
                open.append({depth, chapters.size() - 1, false, false});
            } else if (tag == QLatin1String("uuid")) {
                fill(element, &Open::hasUuid, &KitabooChapter::uuid);
            } else if (tag == QLatin1String("pageRange")) {
                fill(element, &Open::hasRange, &KitabooChapter::pageRange);
            }
            return dom::Walk::Into;
        },
        [&](const QDomElement&, int depth) {
            // This runs for each element left; equal depth means it is the innermost open chapter
            // itself.
            if (!open.isEmpty() && open.last().depth == depth)
                open.removeLast();
        });
    if (tooDeep)
        qCWarning(lcContent) << "book_toc.xml nests its elements deeper than" << kMaxTocDepth
                             << "levels: the chapters below are left out";
    if (tooMany)
        qCWarning(lcContent) << "book_toc.xml holds more than" << kMaxTocEntries
                             << "chapters: the chapters after them are left out";
    return chapters;
}

} // namespace pgr
