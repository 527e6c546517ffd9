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

// The text items below `parent` (itself included), in tree order.
inline void qmlTextItems(QQuickItem* parent, QList<QQuickItem*>* found)
{
    if (!parent)
        return;
    if (parent->inherits("QQuickText"))
        found->append(parent);
    const QList<QQuickItem*> children = parent->childItems();
    for (QQuickItem* child : children)
        qmlTextItems(child, found);
}

// The text item below `parent` whose content stands tallest, or null: a text
// that shows a picture stands at least as tall as the picture.
inline QQuickItem* tallestQmlText(QQuickItem* parent)
{
    QList<QQuickItem*> texts;
    qmlTextItems(parent, &texts);
    QQuickItem* tallest = nullptr;
    for (QQuickItem* text : std::as_const(texts)) {
        if (!tallest || text->implicitHeight() > tallest->implicitHeight())
            tallest = text;
    }
    return tallest;
}

} // namespace pgr::test
