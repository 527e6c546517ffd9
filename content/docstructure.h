#pragma once

#include "content/pageinfo.h"

#include <QDomDocument>
#include <QDomNodeList>
#include <QList>
#include <QMap>
#include <QString>

namespace pgr {

class Unit;

// The ordered pages of one unit with lookups by source page number, pgrid and
// label, page and spread navigation, and the rules that pair pages into
// spreads. Built once per unit and then only read; every operation is const.
// Lookups that find nothing and steps past either end throw PageNotFound.
class DocStructure
{
public:
    // General constructor: keeps the pages as given and indexes those that carry
    // a source page number and a pgrid.
    DocStructure(QList<QString> groups, QList<PageInfo> pages, const QString& unitPgrid);
    // One-page placeholder, found only by source page number 1.
    DocStructure(const QString& unitPgrid, const QString& pagePgrid);
    // One left page per pgrid, numbered from 1 (boards, exercise sheets).
    DocStructure(const QString& unitPgrid, QList<QString> pagePgrids);

    // `count` numbered pages for a document without a page description.
    static DocStructure trivial(int count, QString unitPgrid);
    // The pages of a unit of the program's own format, from its configuration.
    static DocStructure fromXml(const QDomNodeList& pageNodes, const QDomNodeList& pagesNodes,
                                const QDomNodeList& pageGroupNodes, double version, bool countBlankPages,
                                const QString& unitPgrid);
    // The pages of one unit of a Kitaboo package, from its "book_toc.xml".
    static DocStructure fromKitabooConfig(const Unit& unit, const QDomDocument& toc);
    static DocStructure fromKitabooConfig(const QString& unitId, const QDomDocument& toc);

    QString getUnitPgrId() const { return unitPgrid; }
    QList<QString> getGroups() const { return groups; }
    QList<PageInfo> getPages() const { return pages; }

    PageInfo getPageWithPhysIndex(int sourcePageNumber) const;
    PageInfo getPageWithPgrId(const QString& pgrid) const;
    PageInfo getPageWithLabel(const QString& label) const;
    bool isLabelValid(const QString& label) const;
    PageInfo first() const;
    PageInfo last() const;

    PageInfo next(const PageInfo& page) const;
    PageInfo prev(const PageInfo& page) const;
    PageInfo nextValidPage(const PageInfo& page) const;
    PageInfo prevValidPage(const PageInfo& page) const;
    bool isNextPagePresent(const PageInfo& page) const;
    bool isPreviousPagePresent(const PageInfo& page) const;

    QPair<PageInfo, PageInfo> completePair(const PageInfo& page) const;
    QPair<PageInfo, PageInfo> getPagePairWithPhysIndex(int sourcePageNumber) const;
    QPair<PageInfo, PageInfo> getPagePairWithPgrId(const QString& pgrid) const;
    QPair<PageInfo, PageInfo> getPagePairWithLabel(const QString& label) const;
    QPair<PageInfo, PageInfo> firstPair() const;
    QPair<PageInfo, PageInfo> lastPair() const;
    QPair<PageInfo, PageInfo> nextPair(const QPair<PageInfo, PageInfo>& pair) const;
    QPair<PageInfo, PageInfo> prevPair(const QPair<PageInfo, PageInfo>& pair) const;
    QPair<PageInfo, PageInfo> nextValidPair(const QPair<PageInfo, PageInfo>& pair) const;
    QPair<PageInfo, PageInfo> prevValidPair(const QPair<PageInfo, PageInfo>& pair) const;
    bool isNextPagePairPresent(const QPair<PageInfo, PageInfo>& pair) const;
    bool isPreviousPagePairPresent(const QPair<PageInfo, PageInfo>& pair) const;
    QList<QPair<PageInfo, PageInfo>> getPagePairs() const;

private:
    DocStructure() = default;
    // Position of the first non-blank page after (step +1) or before (step -1)
    // position `from`; -1 when there is none.
    int scanValid(int from, int step) const;
    // Position that stands for the right page of a spread.
    static int rightPosition(const QPair<PageInfo, PageInfo>& pair);
    bool holds(int position) const { return position >= 0 && position < pages.size(); }

    QString unitPgrid;
    int firstPhysIdx = -1;
    int lastPhysIdx = -1;
    QList<QString> groups;
    QList<PageInfo> pages;
    QMap<QString, PageInfo> pages_pgrid;
    QMap<QString, PageInfo> pages_label;
    QMap<int, PageInfo> pages_physidx;
};

} // namespace pgr
