#pragma once

// Pages of many items, for the tests and benchmark of the page items' reading time.

#include <QString>
#include <QStringList>

#include <utility>

namespace pgr::test {

// `n` items of one page: "boxes", every ten of them listed by a toggle, or "links" with
// the icon "[7]" of the unit's table, each opening a sheet.
inline QString manyPageItems(const QString& kind, int n)
{
    QString items;
    QStringList listed;
    for (int i = 0; i < n; ++i) {
        if (kind == QLatin1String("links")) {
            items += QStringLiteral("<link pgrid='l%1' x='%1' y='2' icon='[7]'><sheet pgrid='s%1'/></link>").arg(i);
            continue;
        }
        items += QStringLiteral("<box pgrid='b%1' id='b%1' x='1' y='2' width='3' height='4'/>").arg(i);
        listed << QStringLiteral("b%1").arg(i);
        if (listed.size() == 10 || i == n - 1)
            items += QStringLiteral("<toggle pgrid='t%1'>%2</toggle>")
                         .arg(i / 10)
                         .arg(std::exchange(listed, {}).join(QLatin1Char(',')));
    }
    return items;
}

} // namespace pgr::test
