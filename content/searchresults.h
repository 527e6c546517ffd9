#pragma once

#include <QList>
#include <QString>

namespace pgr {

// The last text search in the open document and the source page numbers of the pages
// on which it found hits; the thumbnails, the spread model and the search overlays read it.
class SearchResults
{
public:
    static SearchResults& getInstance();

    // Stores the unit number and the text, and replaces the hits by the given list.
    void setSearchResults(int unit, QString text, QList<int> hits);
    // Unit -1, a null text and no hits.
    void clean();
    bool empty() const { return m_hits.isEmpty(); }
    QString getLastSearch() const { return m_lastSearch; }
    int getLastSearchedUnit() const { return m_lastSearchedUnit; }
    QList<int> getSearchResult() const { return m_hits; }

private:
    SearchResults() = default;
    QString m_lastSearch;
    int m_lastSearchedUnit = 0;
    QList<int> m_hits;
};

} // namespace pgr
