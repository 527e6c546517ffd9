/*
 * Keeps one shared record of the reading position, created on the first getInstance() call, whose
 * page changes and ISBN additions are logged.
 */
#include "content/contentreference.h"

#include "content/contentlog.h"

#include <QDebug>

namespace pgr {

ContentReference& ContentReference::getInstance()
{
    static ContentReference instance;
    return instance;
}

void ContentReference::setPage(QString label)
{
    m_page = std::move(label);
    qCDebug(lcContent) << "ContRef.setPage" << m_page << m_unit;
}

QString ContentReference::getPage() const
{
    qCDebug(lcContent) << "ContRef.getPage()" << m_page;
    return m_page;
}

// Duplicates are kept: an ISBN added twice needs two removals before contains() turns false.
void ContentReference::addIsbn(const QString& isbn)
{
    qCDebug(lcContent) << "adding isbn" << isbn;
    m_isbns.append(isbn);
}

// An index out of range is ignored, and the caller's variable is left unchanged either way.
void ContentReference::removeIsbn(int& index)
{
    if (index >= 0 && index < m_isbns.size())
        m_isbns.removeAt(index);
}

} // namespace pgr
