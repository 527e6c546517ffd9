#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace pgr {

// The style the form's reader gives the elements of a text (see htmlform.h).

// One declaration: a property the form keeps, with its value as written.
struct HtmlDeclaration
{
    QString property;
    QString value;
};

// The declarations of a style attribute or a rule's body, with the shorthands the form
// keeps (margin, padding, font, background, list-style) written as the properties they
// set; properties the form does not keep are left out, and so are values of more than
// 256 characters.
QList<HtmlDeclaration> htmlDeclarations(QStringView css);

// The rules of style sheets, by the one plain selector each applies to, merged as they
// are read: each key holds, for each property, its value and the place of its
// declaration among all read, so that applying the sheets to an element looks up a few
// keys whatever the sheets' length.
class HtmlStyleRules
{
public:
    // Reads the rules of `css` after those read so far: at-rules, and every selector
    // but an element, a class, an id, or an element with one class or id, are left out.
    void read(QStringView css);
    bool isEmpty() const { return m_keys.isEmpty(); }

    // The declarations the rules give an element named `name` (in lower case) with
    // `classes` and `id`, the most specific and then the last read winning, merged into
    // `into` (by property; its entries of a higher rank stay).
    void apply(const QString& name, const QStringList& classes, const QString& id,
               QHash<QString, QPair<qint64, QString>>* into) const;

private:
    void note(const QString& key, int specificity, const QList<HtmlDeclaration>& declarations);

    struct Value
    {
        qint64 rank = 0;
        QString value;
    };
    QHash<QString, QHash<QString, Value>> m_keys;
    qint64 m_read = 0;
};

} // namespace pgr
