/*
 * Keeps one shared record of the last search, which each new search replaces whole; clean sets the
 * unit to -1, while a fresh record has 0.
 */
#include "content/searchresults.h"

namespace pgr {

SearchResults& SearchResults::getInstance()
{
    static SearchResults instance;
    return instance;
}

void SearchResults::setSearchResults(int unit, QString text, QList<int> hits)
{
    m_lastSearchedUnit = unit;
    m_lastSearch = std::move(text);
    m_hits = std::move(hits);
}

void SearchResults::clean()
{
    m_lastSearchedUnit = -1;
    m_lastSearch = QString();
    m_hits.clear();
}

} // namespace pgr
