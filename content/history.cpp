/*
 * A single process-wide stack of positions, with its top at the list's end.
 */
#include "content/history.h"

namespace pgr {

History& History::getInstance()
{
    static History instance;
    return instance;
}

void History::pushLink(int unitId, int sourcePageNumber)
{
    m_links.append({unitId, sourcePageNumber});
}

QPair<int, int> History::popLink()
{
    // takeLast() must not be called on an empty list.
    if (m_links.isEmpty())
        return {-1, -1};
    return m_links.takeLast();
}

} // namespace pgr
