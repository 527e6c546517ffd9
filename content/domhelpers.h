#pragma once

#include <QDomElement>
#include <QDomNodeList>
#include <QList>
#include <QString>
#include <QStringList>

namespace pgr::dom {

// The elements of a node list, in order; nodes that are not elements are left out.
inline QList<QDomElement> elementList(const QDomNodeList& nodes)
{
    QList<QDomElement> list;
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement e = nodes.at(i).toElement();
        if (!e.isNull())
            list.append(e);
    }
    return list;
}

// The first element named `tag` below `parent` in document order; null when none.
inline QDomElement firstOf(const QDomElement& parent, const QString& tag)
{
    return parent.isNull() ? QDomElement() : parent.elementsByTagName(tag).at(0).toElement();
}

// Reads a page range "first-last" (as page groups and tables of contents write
// it) into two integers; false unless it has exactly two parts and both read.
inline bool readRange(const QString& text, int& first, int& last)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    if (parts.size() != 2)
        return false;
    bool okFirst = false;
    bool okLast = false;
    first = parts.at(0).toInt(&okFirst, 10);
    last = parts.at(1).toInt(&okLast, 10);
    return okFirst && okLast;
}

} // namespace pgr::dom
