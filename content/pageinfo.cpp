/*
 * Builds page identities, writes them as log text and registers their types with Qt's meta-type
 * system during static initialisation.
 */
#include "content/pageinfo.h"

namespace pgr {

namespace {
// Registers the page types for queued signals and QVariant under their full names.
const int pageInfoTypeId = qRegisterMetaType<PageInfo>("pgr::PageInfo");
const int pagePairTypeId = qRegisterMetaType<PagePair>("QPair<pgr::PageInfo,pgr::PageInfo>");
} // namespace

// The label is trimmed here, whereas setPageLabel() stores its text as given.
PageInfo::PageInfo(int chapterPageIndex, int sourcePageNumber, int groupIndex, QString pgrid, const QString& label,
                   bool empty, PageSide side)
    : m_chapterPageIndex(chapterPageIndex), m_sourcePageNumber(sourcePageNumber), m_groupIndex(groupIndex),
      m_pgrid(std::move(pgrid)), m_label(label.trimmed()), m_empty(empty), m_side(side)
{
}

// Index 3, source page 12, group 0 and label "12" on a left page that is not empty give "3-[12]
// LEFT (group 0) '12'"; a default page gives "0-[X] EMPTY LEFT ''".
QString PageInfo::toString() const
{
    QString text = QString::number(m_chapterPageIndex) + QStringLiteral("-[");
    text += m_sourcePageNumber == -1 ? QStringLiteral("X") : QString::number(m_sourcePageNumber);
    text += QStringLiteral("] ");
    if (m_empty)
        text += QStringLiteral("EMPTY");
    text += m_side == Left ? QStringLiteral(" LEFT") : QStringLiteral(" RIGHT");
    if (m_groupIndex != -1)
        text += QStringLiteral(" (group ") + QString::number(m_groupIndex) + QStringLiteral(")");
    text += QStringLiteral(" '") + m_label + QStringLiteral("'");
    return text;
}

} // namespace pgr
