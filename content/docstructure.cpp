/*
 * Holds a unit's pages in one ordered list and answers lookups through three maps that store
 * copies of the indexed pages. Navigation does not use the maps: it takes a page's
 * chapterPageIndex() as its position in the list, so whoever builds the list must number the pages
 * 0, 1, 2 and so on without gaps, blanks included. A lookup finds a page, completePair() adds its
 * neighbour to make a spread, and the paging methods move on from the positions in that spread.
 * Nothing changes after construction.
 */
#include "content/docstructure.h"

#include "content/contentlog.h"

#include <QDebug>

namespace pgr {

DocStructure::DocStructure(QList<QString> groupNames, QList<PageInfo> pageList, const QString& unitPgrid)
    : unitPgrid(unitPgrid), groups(std::move(groupNames))
{
    pages.reserve(pageList.size());
    for (const PageInfo& page : std::as_const(pageList)) {
        pages.append(page);
        // Such pages, blanks among them, stay in the list and take part in paging, but no lookup
        // finds them. If no page is indexed, both bounds stay -1 and first() and last() throw.
        if (page.sourcePageNumber() == -1 || page.pgrId().isEmpty())
            continue;
        if (firstPhysIdx == -1)
            firstPhysIdx = page.sourcePageNumber();
        // The bounds follow list order, not the size of the numbers: this ends as the number of
        // the last indexed page.
        lastPhysIdx = page.sourcePageNumber();
        // A repeated key replaces the earlier entry, so the last page with a given pgrid, label or
        // number is the one found.
        pages_pgrid.insert(page.pgrId(), page);
        if (!page.label().trimmed().isEmpty())
            pages_label.insert(page.label(), page);
        pages_physidx.insert(page.sourcePageNumber(), page);
    }
    // The list of every page is written out only when the line is logged.
    if (!lcContent().isDebugEnabled())
        return;
    QStringList entries;
    for (auto it = pages_physidx.cbegin(); it != pages_physidx.cend(); ++it)
        entries.append(QString::number(it.key()) + QStringLiteral(": ") + it.value().toString());
    qCDebug(lcContent) << "pages_physidx" << pages_physidx.size() << entries;
}

DocStructure::DocStructure(const QString& unitPgrid, const QString& pagePgrid)
    : unitPgrid(unitPgrid), firstPhysIdx(1), lastPhysIdx(1)
{
    // Entered below by number alone, so getPageWithPgrId() throws even for this pagePgrid, and
    // isLabelValid("1") is false.
    const PageInfo page(0, 1, -1, pagePgrid, QStringLiteral("1"), false, Left);
    pages.append(page);
    pages_physidx.insert(1, page);
}

DocStructure::DocStructure(const QString& unitPgrid, QList<QString> pagePgrids) : unitPgrid(unitPgrid)
{
    for (int i = 0; i < pagePgrids.size(); ++i) {
        const PageInfo page(i, i + 1, -1, pagePgrids.at(i), QString::number(i + 1), false, Left);
        pages.append(page);
        pages_pgrid.insert(page.pgrId(), page);
        pages_label.insert(page.label(), page);
        pages_physidx.insert(page.sourcePageNumber(), page);
    }
    // Without pages neither bound has an entry in pages_physidx, so first() and last() throw.
    firstPhysIdx = pagePgrids.isEmpty() ? 0 : 1;
    lastPhysIdx = pagePgrids.isEmpty() ? -1 : int(pagePgrids.size());
}

PageInfo DocStructure::getPageWithPhysIndex(int sourcePageNumber) const
{
    const auto it = pages_physidx.constFind(sourcePageNumber);
    if (it == pages_physidx.cend()) {
        qCInfo(lcContent) << "Page " << sourcePageNumber << " NOT FOUND" << unitPgrid;
        throw PageNotFound();
    }
    return it.value();
}

PageInfo DocStructure::getPageWithPgrId(const QString& pgrid) const
{
    const auto it = pages_pgrid.constFind(pgrid);
    if (it == pages_pgrid.cend()) {
        qCDebug(lcContent) << "PagenotFound" << pgrid;
        throw PageNotFound();
    }
    return it.value();
}

PageInfo DocStructure::getPageWithLabel(const QString& label) const
{
    const auto it = pages_label.constFind(label);
    if (it == pages_label.cend())
        throw PageNotFound();
    return it.value();
}

bool DocStructure::isLabelValid(const QString& label) const
{
    return pages_label.contains(label);
}

PageInfo DocStructure::first() const
{
    return getPageWithPhysIndex(firstPhysIdx);
}

PageInfo DocStructure::last() const
{
    return getPageWithPhysIndex(lastPhysIdx);
}

// The page at `from` is never the answer itself. With page 3 blank in a list of five, scanValid(2,
// +1) gives 4 and scanValid(4, -1) gives 2.
int DocStructure::scanValid(int from, int step) const
{
    // A position outside the list (a page of another unit) finds nothing.
    if (from < 0 || from >= pages.size())
        return -1;
    for (int p = from + step; p >= 0 && p < pages.size(); p += step) {
        if (!pages.at(p).isEmpty())
            return p;
    }
    return -1;
}

PageInfo DocStructure::next(const PageInfo& page) const
{
    const int p = scanValid(page.chapterPageIndex(), +1);
    if (p == -1)
        throw PageNotFound();
    return pages.at(p);
}

PageInfo DocStructure::prev(const PageInfo& page) const
{
    const int p = scanValid(page.chapterPageIndex(), -1);
    if (p == -1)
        throw PageNotFound();
    return pages.at(p);
}

// Skips blanks just as next() does, but answers the end of the unit with a default PageInfo
// instead of an exception.
PageInfo DocStructure::nextValidPage(const PageInfo& page) const
{
    const int p = scanValid(page.chapterPageIndex(), +1);
    return p == -1 ? PageInfo() : pages.at(p);
}

PageInfo DocStructure::prevValidPage(const PageInfo& page) const
{
    const int p = scanValid(page.chapterPageIndex(), -1);
    return p == -1 ? PageInfo() : pages.at(p);
}

bool DocStructure::isNextPagePresent(const PageInfo& page) const
{
    return scanValid(page.chapterPageIndex(), +1) != -1;
}

bool DocStructure::isPreviousPagePresent(const PageInfo& page) const
{
    return scanValid(page.chapterPageIndex(), -1) != -1;
}

// Only the side of `page` decides: a right page takes the one before it, any other the one after
// it. The neighbour's own side is not looked at, and a default PageInfo fills the place beyond
// either end of the list.
QPair<PageInfo, PageInfo> DocStructure::completePair(const PageInfo& page) const
{
    const int p = page.chapterPageIndex();
    if (page.pageSide() == Right)
        return {holds(p - 1) ? pages.at(p - 1) : PageInfo(), page};
    return {page, holds(p + 1) ? pages.at(p + 1) : PageInfo()};
}

QPair<PageInfo, PageInfo> DocStructure::getPagePairWithPhysIndex(int sourcePageNumber) const
{
    return completePair(getPageWithPhysIndex(sourcePageNumber));
}

QPair<PageInfo, PageInfo> DocStructure::getPagePairWithPgrId(const QString& pgrid) const
{
    return completePair(getPageWithPgrId(pgrid));
}

QPair<PageInfo, PageInfo> DocStructure::getPagePairWithLabel(const QString& label) const
{
    return completePair(getPageWithLabel(label));
}

QPair<PageInfo, PageInfo> DocStructure::firstPair() const
{
    return completePair(first());
}

QPair<PageInfo, PageInfo> DocStructure::lastPair() const
{
    return completePair(last());
}

int DocStructure::rightPosition(const QPair<PageInfo, PageInfo>& pair)
{
    // The filler on the right of a last, incomplete spread carries position 0;
    // taking it at its word would send paging back to the start of the unit, so
    // the spread ends where its left page stands.
    return std::max(pair.first.chapterPageIndex(), pair.second.chapterPageIndex());
}

// Starts from the position after the spread, blank or not: after {2, 3} comes page 4, which as a
// left page gives {4, 5}. After a last spread {4, filler} in a list of five, rightPosition() is 4
// and the call throws.
QPair<PageInfo, PageInfo> DocStructure::nextPair(const QPair<PageInfo, PageInfo>& pair) const
{
    const int p = rightPosition(pair);
    if (p < 0 || p + 1 >= pages.size())
        throw PageNotFound();
    return completePair(pages.at(p + 1));
}

// Goes through the page just before the left one: from {4, 5} that is page 3, which as a right
// page gives {2, 3}.
QPair<PageInfo, PageInfo> DocStructure::prevPair(const QPair<PageInfo, PageInfo>& pair) const
{
    const int p = pair.first.chapterPageIndex();
    if (p <= 0 || p > pages.size())
        throw PageNotFound();
    return completePair(pages.at(p - 1));
}

// Passes over spreads that are blank on both sides. A half-blank spread is still reached through
// its other page, and completePair() puts the blank back beside it.
QPair<PageInfo, PageInfo> DocStructure::nextValidPair(const QPair<PageInfo, PageInfo>& pair) const
{
    const int p = scanValid(rightPosition(pair), +1);
    return p == -1 ? QPair<PageInfo, PageInfo>() : completePair(pages.at(p));
}

QPair<PageInfo, PageInfo> DocStructure::prevValidPair(const QPair<PageInfo, PageInfo>& pair) const
{
    const int p = scanValid(pair.first.chapterPageIndex(), -1);
    return p == -1 ? QPair<PageInfo, PageInfo>() : completePair(pages.at(p));
}

// Agrees with nextPair(), which accepts blank pages too; a true here does not promise that
// nextValidPair() finds anything.
bool DocStructure::isNextPagePairPresent(const QPair<PageInfo, PageInfo>& pair) const
{
    return rightPosition(pair) < pages.size() - 1;
}

bool DocStructure::isPreviousPagePairPresent(const QPair<PageInfo, PageInfo>& pair) const
{
    return pair.first.chapterPageIndex() != 0;
}

// Pairs by position alone, without asking for sides: five pages give three spreads, the last with
// a default PageInfo on its right. This matches completePair() as long as left pages stand at even
// positions.
QList<QPair<PageInfo, PageInfo>> DocStructure::getPagePairs() const
{
    QList<QPair<PageInfo, PageInfo>> pairs;
    for (int p = 0; p < pages.size(); p += 2)
        pairs.append({pages.at(p), p + 1 < pages.size() ? pages.at(p + 1) : PageInfo()});
    return pairs;
}

} // namespace pgr
