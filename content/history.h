#pragma once

#include <QList>
#include <QPair>

namespace pgr {

// The positions (unit record id, source page number) left by followed links,
// walked back by the back-link controls: last in, first out.
class History
{
public:
    static History& getInstance();

    void pushLink(int unitId, int sourcePageNumber);
    // The top entry, removed; (-1, -1) when the history is empty.
    QPair<int, int> popLink();
    bool empty() const { return m_links.isEmpty(); }
    void clear() { m_links.clear(); }

private:
    History() = default;
    QList<QPair<int, int>> m_links;
};

} // namespace pgr
