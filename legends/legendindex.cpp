#include "legends/legendindex.h"

LegendIndex::LegendIndex(int id, QString isbn) : isbn(std::move(isbn)), id(id) {}

void LegendIndex::setLegendData(const QMap<QString, QVariant>& data)
{
    // Attributes that are absent or not numbers place the icon at 0.
    if (data.contains(QStringLiteral("x")))
        x = data.value(QStringLiteral("x")).toInt();
    if (data.contains(QStringLiteral("y")))
        y = data.value(QStringLiteral("y")).toInt();
    if (data.contains(QStringLiteral("openpage")))
        pageRef = data.value(QStringLiteral("openpage"));
}
