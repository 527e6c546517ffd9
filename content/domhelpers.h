#pragma once

#include <QDomElement>
#include <QDomNodeList>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>

namespace pgr::dom {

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

// Whether elementsByTagName(tag) takes `element`: Qt compares the name without its
// prefix where the document was read with namespaces, the whole name otherwise.
inline bool isNamed(const QDomElement& element, const QString& tag)
{
    return (element.prefix().isEmpty() ? element.tagName() : element.localName()) == tag;
}

// The elements named `tag` below `scope` (a document or an element), in document order:
// what QDomNode::elementsByTagName() lists, read in one walk. Qt's node list is no list
// to read in a loop: once the document it belongs to is gone (the readers keep only the
// root element of a file), its size() and each at() walk everything below its node
// again, so that a loop over a flat list of n elements took n² steps (72 s for 36,000).
inline QList<QDomElement> elementsNamed(const QDomNode& scope, const QString& tag)
{
    QList<QDomElement> found;
    walkElements(
        scope, std::numeric_limits<int>::max(),
        [&](const QDomElement& element, int) {
            if (isNamed(element, tag))
                found.append(element);
            return Walk::Into;
        },
        [](const QDomElement&, int) {});
    return found;
}

// The elements of a node list whose document is still held, in order (nodes that are not
// elements left out). Read in one walk only while that document is alive: prefer
// elementsNamed() and childElements(), which never depend on it.
inline QList<QDomElement> elementList(const QDomNodeList& nodes)
{
    QList<QDomElement> list;
    const int size = nodes.size();
    for (int i = 0; i < size; ++i) {
        const QDomElement e = nodes.at(i).toElement();
        if (!e.isNull())
            list.append(e);
    }
    return list;
}

// The first element named `tag` below `parent` in document order; null when none.
inline QDomElement firstOf(const QDomNode& parent, const QString& tag)
{
    QDomElement first;
    walkElements(
        parent, std::numeric_limits<int>::max(),
        [&](const QDomElement& element, int) {
            if (!isNamed(element, tag))
                return Walk::Into;
            first = element;
            return Walk::Stop;
        },
        [](const QDomElement&, int) {});
    return first;
}

// The element children of `parent`, in order.
inline QList<QDomElement> childElements(const QDomNode& parent)
{
    QList<QDomElement> children;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children.append(e);
    return children;
}

} // namespace pgr::dom
