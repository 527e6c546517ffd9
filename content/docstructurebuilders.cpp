// The builders that read a page description: numbered pages, a unit
// configuration of the program's own format and a Kitaboo table of contents.
#include "content/contentlog.h"
#include "content/docstructure.h"
#include "content/domhelpers.h"
#include "content/kitaboochapters.h"

#include "catalog/unit.h"

#include <QDomElement>

#include <algorithm>

namespace pgr {

using dom::elementList;
using dom::elementsNamed;
using dom::readRange;

namespace {

// With no source number and no pgrid, the constructor leaves it out of every lookup map; it only
// holds a place in the list so that spreads line up.
PageInfo blankPage(int position, PageSide side)
{
    return PageInfo(position, -1, -1, QString(), QString(), true, side);
}

PageSide other(PageSide side)
{
    return side == Left ? Right : Left;
}

} // namespace

// Positions count from 0, source numbers and labels from 1, so even positions are left pages. A
// count of 0 or less gives a structure without pages.
DocStructure DocStructure::trivial(int count, QString unitPgrid)
{
    QList<PageInfo> list;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i + 1);
        list.append(PageInfo(i, i + 1, -1, QStringLiteral("trivial-") + n, n, false, i % 2 == 0 ? Left : Right));
    }
    return DocStructure(QList<QString>(), list, unitPgrid);
}

DocStructure DocStructure::fromXml(const QDomNodeList& pageNodes, const QDomNodeList& pagesNodes,
                                   const QDomNodeList& pageGroupNodes, double version, bool countBlankPages,
                                   const QString& unitPgrid)
{
    // The printed number of the unit's first page. Printed numbers and the ranges of
    // groups are counted in 64 bits: a description may give any number an int holds,
    // and their sums must not wrap around.
    qint64 start = 1;
    // Only the part before the first hyphen counts: "12-35" starts at 12. Text that does not read
    // as a number leaves the start at 1, which is odd and so opens the unit on the right.
    if (!pagesNodes.isEmpty()) {
        bool ok = false;
        const int n = pagesNodes.at(0).toElement().text().trimmed().split(QLatin1Char('-')).value(0).toInt(&ok, 10);
        if (ok)
            start = n;
    }

    // Group names and the printed numbers each group covers.
    QList<QString> names;
    // Filled in step with `names`: the position of a range here is the group index stored in the
    // page, and must be the position of its name.
    QList<QPair<qint64, qint64>> ranges;
    // Without a group description one unnamed group takes the printed numbers up to 1000000.
    if (pageGroupNodes.isEmpty()) {
        names.append(QString());
        ranges.append({0, 1000000});
    } else {
        const QDomElement container = pageGroupNodes.at(0).toElement();
        QList<QDomElement> groupElements = elementsNamed(container, QStringLiteral("group"));
        if (groupElements.isEmpty())
            groupElements = elementsNamed(container, QStringLiteral("displaygroup"));
        qint64 cursor = start;
        for (const QDomElement& group : std::as_const(groupElements)) {
            const QString pagesAttr = group.attribute(QStringLiteral("pages")).trimmed();
            if (!pagesAttr.isEmpty()) {
                bool ok = false;
                const qint64 count = pagesAttr.toInt(&ok, 10);
                // A count that does not read drops the group without moving the cursor, so the
                // next counted group starts where this one would have.
                if (!ok)
                    continue;
                names.append(group.text());
                // "pages" counts spreads, two numbers each: from a start of 12, a count of 3
                // covers 12 to 17 and the next group begins at 18.
                ranges.append({cursor, cursor + 2 * count - 1});
                cursor += 2 * count;
                continue;
            }
            int a = 0;
            int b = 0;
            // An explicit range neither uses nor moves the cursor.
            if (readRange(group.attribute(QStringLiteral("range")), a, b)) {
                names.append(group.text());
                ranges.append({a, b});
            }
        }
    }

    QList<PageInfo> list;
    // The unit configuration holds the document of these lists: they read in one walk.
    const QList<QDomElement> nodes = elementList(pageNodes);
    // In this case blanks use up source numbers as well: page, blank, page gives the sources 1 and
    // 3, otherwise 1 and 2. A blank in first place does not count.
    const bool blanksUseSourcePage = version <= 2.0 && countBlankPages;
    int inserted = 0;
    int nextSource = 1;
    PageSide side = Left;
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement& node = nodes.at(i);
        const qint64 printed = start + i;
        if (node.attribute(QStringLiteral("empty")).trimmed().toLower() == QLatin1String("true")) {
            list.append(blankPage(inserted + i, side));
            if (i > 0 && blanksUseSourcePage)
                ++nextSource;
        } else {
            int group = -1;
            // The first matching range wins, and -1 remains when none matches. Adding `inserted`
            // counts the leading blank as part of the first spread: with a start of 7 and groups
            // of one spread (7 to 8, 9 to 10), page 7 falls in the first group, while page 8 is
            // looked up as 9 and falls in the second, together with page 9.
            for (int g = 0; g < ranges.size(); ++g) {
                if (ranges.at(g).first <= printed + inserted && printed + inserted <= ranges.at(g).second) {
                    group = g;
                    break;
                }
            }
            if (i == 0 && printed % 2 != 0) {
                // An odd first page number opens the unit on the right.
                list.append(blankPage(0, Left));
                // Set after the group lookup and before the page is added: every later position
                // moves up by one to stay equal to the place in the list.
                inserted = 1;
                side = Right;
            }
            // An "id" that is present but empty is kept as the label; the page then has no entry
            // among the labels.
            const QString label = node.hasAttribute(QStringLiteral("id")) ? node.attribute(QStringLiteral("id"))
                                                                          : QString::number(printed);
            list.append(
                PageInfo(inserted + i, nextSource, group, node.attribute(QStringLiteral("pgrid")), label, false, side));
            ++nextSource;
        }
        side = other(side);
    }
    // `side` is now the side the next page would take, so Right means the last page stands alone
    // on the left. An empty description leaves it at Left and adds nothing.
    if (side == Right)
        list.append(blankPage(inserted + int(nodes.size()), Right));

    return DocStructure(names, list, unitPgrid);
}

// The unit's pgrid serves as the uuid looked for in the table of contents.
DocStructure DocStructure::fromKitabooConfig(const Unit& unit, const QDomDocument& toc)
{
    return fromKitabooConfig(unit.getPgrid(), toc);
}

DocStructure DocStructure::fromKitabooConfig(const QString& unitId, const QDomDocument& toc)
{
    struct PageGroup
    {
        // Position of the group's name in `names`, stored in each of its pages.
        int index = 0;
        int firstSequence = 0;
        // Inclusive; known only once the next section starts or the unit's range ends.
        int lastSequence = 0;
        int startsRight = 0;
        QString name;
    };

    const QDomElement chaptersRoot = toc.elementsByTagName(QStringLiteral("chapters")).at(0).toElement();
    const QList<KitabooChapter> chapters =
        chaptersRoot.isNull() ? QList<KitabooChapter>() : kitabooChapters(chaptersRoot);
    const QList<QDomElement> pageElements = elementsNamed(toc, QStringLiteral("page"));
    const QList<QDomElement> nodes = elementsNamed(toc, QStringLiteral("node"));

    // The unit's range of sequence numbers. A table of contents without one, or
    // with a range that does not read, describes no pages for this unit.
    int rangeFirst = 0;
    int rangeLast = 0;
    bool rangeFound = false;
    for (const KitabooChapter& chapter : chapters) {
        if (chapter.uuid != unitId)
            continue;
        rangeFound = readRange(chapter.pageRange, rangeFirst, rangeLast);
        // The first chapter with the uuid decides, even when its range does not read.
        break;
    }
    if (!rangeFound) {
        qCWarning(lcContent) << "No page range for unit" << unitId << "in the table of contents";
        return DocStructure(QList<QString>(), QList<PageInfo>(), unitId);
    }
    // Only the pages the table of contents lists have sequence numbers: a range beyond
    // them ("1-50000000") would be walked number by number into millions of pages.
    const int listed = int(pageElements.size());
    if (rangeFirst < 1 || rangeLast > listed) {
        qCWarning(lcContent) << "Page range" << rangeFirst << "-" << rangeLast << "of unit" << unitId
                             << "taken within the" << listed << "pages of the table of contents";
        // With 20 pages listed, "1-500" becomes 1 to 20. A range wholly beyond them, such as 30 to
        // 40, becomes 30 to 20, and the page loop below does not run.
        rangeFirst = std::max(rangeFirst, 1);
        rangeLast = std::min(rangeLast, listed);
    }

    // Sequence numbers count from 1: one below 0 reads as none (0), so that the group
    // before the one it starts ends at -1 at the lowest.
    QHash<QString, int> sequenceOfLabel;
    for (const QDomElement& page : pageElements) {
        const int sequence = page.attribute(QStringLiteral("sequenceNumber")).toInt(nullptr, 10);
        // When pages share a folio number the last one wins; a sequence number that does not read
        // counts as 0.
        sequenceOfLabel.insert(page.attribute(QStringLiteral("folioNumber")), std::max(sequence, 0));
    }

    QDomElement chapterNode;
    for (const QDomElement& node : nodes) {
        if (node.attribute(QStringLiteral("uuid")) == unitId &&
            node.attribute(QStringLiteral("type")).toLower() == QLatin1String("chapter")) {
            chapterNode = node;
            break;
        }
    }
    if (chapterNode.isNull()) {
        qCWarning(lcContent) << "No chapter node for unit" << unitId << "in the table of contents";
        return DocStructure(QList<QString>(), QList<PageInfo>(), unitId);
    }

    QList<PageGroup> pageGroups;
    QList<QString> names;
    PageGroup open;
    bool isOpen = false;
    // A missing "pagePosition" reads as left.
    const auto startsRight = [](const QDomElement& e) {
        return e.attribute(QStringLiteral("pagePosition"), QStringLiteral("left")).toLower() == QLatin1String("right")
                   ? 1
                   : 0;
    };
    for (const QDomElement& section : elementsNamed(chapterNode, QStringLiteral("node"))) {
        if (section.attribute(QStringLiteral("pagePosition")).isEmpty() ||
            section.attribute(QStringLiteral("type")).toLower() != QLatin1String("section"))
            continue;
        // A section's "id" is matched with the folio numbers of the pages, which turns it into the
        // sequence number where the section starts; 0 when no page carries that folio.
        const int firstSequence = sequenceOfLabel.value(section.attribute(QStringLiteral("id")), 0);
        if (isOpen) {
            // A section ends just before the next one: starts at 5 and 8 close the first at 7.
            open.lastSequence = firstSequence - 1;
            pageGroups.append(open);
            names.append(open.name);
        }
        // Built after the previous group was appended, so the size is the index this group will
        // get.
        open = PageGroup{int(pageGroups.size()), firstSequence, 0, startsRight(section),
                         section.attribute(QStringLiteral("chapterNumber"))};
        isOpen = true;
    }
    // A chapter without usable sections becomes a single unnamed group, so `pageGroups` always has
    // an entry for the loop below.
    if (!isOpen)
        open = PageGroup{0, sequenceOfLabel.value(chapterNode.attribute(QStringLiteral("id")), 0), 0,
                         startsRight(chapterNode), QString()};
    open.lastSequence = rangeLast;
    pageGroups.append(open);
    names.append(open.name);

    QList<PageInfo> list;
    int current = 0;
    int inserted = 0;
    PageSide side = Left;
    // Example: range 5 to 10, with a group 5 to 7 starting left and a group 8 to 10 starting
    // right. Pages 5, 6 and 7 take positions 0 to 2, a blank closes the spread at 3, another blank
    // opens the next one at 4, and pages 8, 9 and 10 take 5 to 7.
    for (int s = rangeFirst; s <= rangeLast; ++s) {
        const int offset = s - rangeFirst;
        // Moves on by one group at most for each page, and stays in the last group once it is
        // reached.
        if (pageGroups.at(current).lastSequence < s && current + 1 < pageGroups.size())
            ++current;
        const PageGroup& group = pageGroups.at(current);
        // A left blank comes first and shifts all later positions by one. The previous group's end
        // has already completed its own spread.
        if (s == group.firstSequence && group.startsRight) {
            list.append(blankPage(offset + inserted, Left));
            ++inserted;
            side = Right;
        }
        // Pages are taken by their order in the table of contents, number 1 being the first
        // element, not by their "sequenceNumber" attribute.
        const QDomElement page = s >= 1 && s <= pageElements.size() ? pageElements.at(s - 1) : QDomElement();
        // The source number is the sequence number in the whole table of contents; it does not
        // restart at 1 for the unit as in fromXml().
        list.append(PageInfo(inserted + offset, s, group.index, page.attribute(QStringLiteral("uuid")),
                             page.attribute(QStringLiteral("folioNumber")), false, side));
        if (s == group.lastSequence) {
            if (side == Left) {
                // Raised before the blank is made, which puts the blank one position after the
                // page just added.
                ++inserted;
                list.append(blankPage(offset + inserted, Right));
            }
            // Each group begins on a fresh spread, whichever side the last one ended on.
            side = Left;
        } else {
            side = other(side);
        }
    }
    return DocStructure(names, list, unitId);
}

} // namespace pgr
