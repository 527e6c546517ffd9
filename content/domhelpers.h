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

// What a walk of elements does after entering one: goes into its children, passes
// over them, or stops.
enum class Walk { Into, Over, Stop };

// Visits the elements below `scope` (the document element first when `scope` is a
// document) in document order, without recursion: `enter(element, depth)` for each,
// depth 1 for the scope's own children, then, after its children, `leave(element,
// depth)`. Elements deeper than `maxDepth` are not visited. Returns whether some were
// left out for their depth.
template <typename Enter, typename Leave>
bool walkElements(const QDomNode& scope, int maxDepth, Enter&& enter, Leave&& leave)
{
    bool tooDeep = false;
    int depth = 1;
    QDomElement element = scope.firstChildElement();
    while (!element.isNull()) {
        const Walk walk = enter(element, depth);
        if (walk == Walk::Stop)
            return tooDeep;
        QDomElement next = walk == Walk::Into ? element.firstChildElement() : QDomElement();
        if (!next.isNull() && depth >= maxDepth) {
            tooDeep = true;
            next = QDomElement();
        }
        if (!next.isNull()) {
            element = next;
            ++depth;
            continue;
        }
        // Up until an element with a next sibling, leaving each on the way.
        while (!element.isNull()) {
            leave(element, depth);
            next = element.nextSiblingElement();
            if (!next.isNull()) {
                element = next;
                break;
            }
            if (--depth == 0)
                return tooDeep;
            element = element.parentNode().toElement();
        }
    }
    return tooDeep;
}

} // namespace pgr::dom
