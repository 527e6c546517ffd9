#pragma once

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace pgr {

// How much work Qt's rich-text reader may do applying the style sheets of one text to its
// elements, in steps of about a twentieth of a microsecond (a quarter of a second in all).
// The reader tries every selector of every sheet on every element it makes, sets the
// declarations of each that matches, and a selector with a combinator (".a *", "p > b")
// climbs the element's ancestors or its earlier siblings: rules by elements by depth. A
// hundred such rules over a short text of bold nested 60 deep held a view for seconds; a
// book's texts style a few thousand elements with a few dozen rules, the text areas with
// the four simple rules Qt itself writes.
constexpr qint64 kMaxHtmlStyleWork = 5000000;

// The selectors of a style sheet that match elements of one kind (see StyleSheetParts), and
// the declarations of their rules, counted once for each of them.
struct StyleMatches
{
    qint64 selectors = 0;
    qint64 declarations = 0;

    StyleMatches& operator+=(const StyleMatches& more)
    {
        selectors += more.selectors;
        declarations += more.declarations;
        return *this;
    }
};

// The selectors of a style sheet that Qt's reader tries on elements of one kind, and how
// many of them climb the elements' ancestors or siblings (they join parts with a blank or
// a combinator).
struct StyleTests
{
    qint64 selectors = 0;
    qint64 climbing = 0;

    StyleTests& operator+=(const StyleTests& more)
    {
        selectors += more.selectors;
        climbing += more.climbing;
        return *this;
    }
};

// A style sheet's parts as the work of applying it counts them: its selectors (each of a
// rule's selector list, and each rule or block of its own), by the elements Qt's reader
// tries them on, which their last part decides: those of an id ("#x"), else of an
// element's name ("p"), else every element; and by the elements they may match: those of
// an id, else of a class (".x"), else of a name, else any, with the declarations of their
// rules (every ":" of a block, those of pseudo-classes too). Keys in lower case, none for
// every element. Read more, never less, than Qt's style parser takes: a brace in a quoted
// value counts as a rule, a selector written with escapes may be tried on and match any
// element, and kAnyStyleCharacter is any character (a rule, a combinator and a
// declaration in one).
struct StyleSheetParts
{
    // How many sheets (the reader goes through each for every element).
    qint64 sheets = 0;
    qint64 selectors = 0;
    QHash<QString, StyleTests> tried;
    QHash<QString, StyleMatches> matched;

    StyleSheetParts& operator+=(const StyleSheetParts& more);
};

// The character that stands for one the walk over a text did not read as Qt's reader
// does (a character reference by name inside a style element).
constexpr QChar kAnyStyleCharacter(0xFFFF);

StyleSheetParts styleSheetParts(QStringView css);

// `css` without its comments, which say nothing (one left open runs to the end).
QString styleSheetWithoutComments(QStringView css);

// The elements of a text as the work of its style sheets counts them, with that work.
struct HtmlElements
{
    // How many distinct names, classes and ids are counted at most: past them, a selector
    // naming one may match any element.
    static constexpr int kMaxCountedKeys = 4096;

    // How many elements, and their depths added up (one for an element at the top).
    struct Counted
    {
        qint64 count = 0;
        qint64 depths = 0;
    };

    // How many elements Qt's reader makes of the text, and their depths added up.
    qint64 count = 0;
    qint64 depths = 0;
    // Those of each name, class and id ("name", ".class", "#id", in lower case);
    // `allKeys` turns false once there are more than kMaxCountedKeys of those.
    QHash<QString, Counted> keys;
    bool allKeys = true;
    // Those whose classes or id the walk does not read as Qt does (written with a
    // character reference by name): they may have any.
    Counted anyKeys;
    // The work of the text's own style elements on them.
    qint64 styleWork = 0;

    // Counts one more element at `depth` with the keys `names` (its name, classes and id),
    // or with any classes and id besides when `anyNames`.
    void note(qint64 depth, const QStringList& names, bool anyNames = false);
    // The levels (depths, and one for each) of the elements a selector whose last part
    // names `key` may be tried on or match: all of them for none.
    qint64 levels(const QString& key) const;
};

// The work of reading sheets of `parts` (eighty steps a selector, twenty a declaration)
// and of applying them to `elements`, which grows with the depths of the elements it is
// done for (the levels of one are its depth and itself): every sheet gone through for
// every element (a step a level), every selector tried on the elements it is tried on (a
// step a level, twenty for one that climbs), and where it may match, its rule set on the
// element (six steps a level, three more for each of its declarations).
qint64 htmlStyleWork(const StyleSheetParts& parts, const HtmlElements& elements);
qint64 htmlStyleWork(QStringView css, const HtmlElements& elements);

} // namespace pgr
