#pragma once

#include <QMetaType>
#include <QPair>
#include <QString>

#include <exception>

namespace pgr {

// Side of a two-page spread on which a page stands.
enum PageSide { Left = 0, Right = 1 };

// Identity of one page of a unit: its place in the unit's reading order, the page
// of the source document it shows (or that it is a blank filler), its group, its
// stable pgrid, its printed label and its side in a spread.
class PageInfo
{
public:
    // The empty page: what lookups that find nothing give back, and what fills
    // the missing side of a spread.
    PageInfo() = default;
    PageInfo(int chapterPageIndex, int sourcePageNumber, int groupIndex, QString pgrid, const QString& label,
             bool empty, PageSide side);

    int chapterPageIndex() const { return m_chapterPageIndex; }
    int sourcePageNumber() const { return m_sourcePageNumber; }
    int groupIndex() const { return m_groupIndex; }
    QString pgrId() const { return m_pgrid; }
    QString label() const { return m_label; }
    bool isEmpty() const { return m_empty; }
    PageSide pageSide() const { return m_side; }

    void setPgrid(const QString& pgrid) { m_pgrid = pgrid; }
    void setPageLabel(const QString& label) { m_label = label; }

    // One line for logs: position, source page, blank flag, side, group, label.
    QString toString() const;

private:
    int m_chapterPageIndex = 0;
    int m_sourcePageNumber = -1;
    int m_groupIndex = -1;
    QString m_pgrid;
    QString m_label;
    bool m_empty = true;
    PageSide m_side = Left;
};

using PagePair = QPair<PageInfo, PageInfo>;

// Thrown by value when a page lookup finds nothing or a step leaves the unit.
class PageNotFound : public std::exception
{
};

} // namespace pgr

Q_DECLARE_METATYPE(pgr::PageInfo)
