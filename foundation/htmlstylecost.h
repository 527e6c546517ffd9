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

// A style sheet's parts as the work of applying it counts them: its selectors (each of a
// rule's selector list, and each rule or block of its own), those among them with a
// combinator, and where each may match, by what its last part names: an id ("#x"), else a
// class (".x"), else an element's name ("p"), else any element; with the declarations of
// their rules (every ":" of a block, those of pseudo-classes too). Read more, never less,
// than Qt's style parser takes: a brace in a quoted value counts as a rule, a part written
// with escapes may match any element, and kAnyStyleCharacter is any character (a rule, a
// combinator and a declaration in one).
struct StyleSheetParts
{
    // How many sheets (the reader goes through each for every element).
    qint64 sheets = 0;
    qint64 selectors = 0;
    qint64 climbing = 0;
    StyleMatches anyElement;
    // By "#id", ".class" or "name", in lower case.
    QHash<QString, StyleMatches> named;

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

    // How many elements Qt's reader makes of the text, and their depths added up (one
    // for an element at the top of the text).
    qint64 count = 0;
    qint64 depths = 0;
    // How many of them have each name, class and id ("name", ".class", "#id", in lower
    // case); `allKeys` turns false once there are more than kMaxCountedKeys of those.
    QHash<QString, qint64> keys;
    bool allKeys = true;
    // Elements whose classes or id the walk does not read as Qt does (written with a
    // character reference by name): they may have any.
    qint64 anyKeys = 0;
    // The work of the text's own style elements on them.
    qint64 styleWork = 0;

    // Counts one more element of `key`.
    void note(const QString& key);
    // How many elements a selector whose last part names `key` may match.
    qint64 matching(const QString& key) const;
};

// The work of applying sheets of `parts` to `elements`: every sheet gone through and every
// selector tried for every element (a step each), where a selector may match, its rule set
// on the element (six steps, three more for each of its declarations), and every selector
// with a combinator climbing each element's ancestors (twenty steps a level).
qint64 htmlStyleWork(const StyleSheetParts& parts, const HtmlElements& elements);
qint64 htmlStyleWork(QStringView css, const HtmlElements& elements);

} // namespace pgr
