#include "content/contentreference.h"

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
    qDebug() << "ContRef.setPage" << m_page << m_unit;
}

QString ContentReference::getPage() const
{
    qDebug() << "ContRef.getPage()" << m_page;
    return m_page;
}

void ContentReference::addIsbn(const QString& isbn)
{
    qDebug() << "adding isbn" << isbn;
    m_isbns.append(isbn);
}

void ContentReference::removeIsbn(int& index)
{
    if (index >= 0 && index < m_isbns.size())
        m_isbns.removeAt(index);
}

} // namespace pgr
