#pragma once

#include <QDomElement>
#include <QDomNodeList>
#include <QList>
#include <QString>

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

} // namespace pgr::dom
