#pragma once

#include <QQuickItem>
#include <QString>

namespace pgr::test {

// The first item named `name` in the visual tree below `parent` (itself included),
// in tree order; the delegates of views and repeaters are found too, as they are
// not QObject children of their parent item. Null when there is none.
inline QQuickItem* qmlItemNamed(QQuickItem* parent, const QString& name)
{
    if (!parent)
        return nullptr;
    if (parent->objectName() == name)
        return parent;
    const QList<QQuickItem*> children = parent->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = qmlItemNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace pgr::test
