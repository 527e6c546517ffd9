#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace pgr {

// How much work Qt's rich-text reader may do applying the style sheets of one text to its
// elements, in steps of about a tenth of a microsecond (a quarter of a second in all). The
// reader tries every selector of every sheet on every element it makes, and a selector
// with a combinator (".a *", "p > b") climbs the element's ancestors or its earlier
// siblings: rules by elements by depth. A hundred such rules over a short text of bold
// nested 60 deep held a view for seconds; a book's texts style a few hundred elements
// with a few rules, the text areas with the four simple rules Qt itself writes.
constexpr qint64 kMaxHtmlStyleWork = 2000000;

// A style sheet's parts as the work of applying it counts them: its selectors (each of a
// rule's selector list, and each rule or block of its own), the selectors among them with
// a combinator, and its declarations (every ":", those of pseudo-classes too). Read more,
// never less, than Qt's style parser takes: a brace in a quoted value counts as a rule, and
// kAnyStyleCharacter as any character (a rule, a combinator and a declaration in one).
struct StyleSheetParts
{
    qint64 selectors = 0;
    qint64 climbing = 0;
    qint64 declarations = 0;

    StyleSheetParts& operator+=(const StyleSheetParts& more)
    {
        selectors += more.selectors;
        climbing += more.climbing;
        declarations += more.declarations;
        return *this;
    }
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
    // How many elements Qt's reader makes of the text, and their depths added up (one
    // for an element at the top of the text).
    qint64 count = 0;
    qint64 depths = 0;
    // The work of the text's own style elements on them.
    qint64 styleWork = 0;
};

// The work of applying a sheet of `parts` to `elements`: every selector tried on every
// element, where it matches setting its declarations (four steps), every declaration
// set on every element (one), and every selector with a combinator climbing each
// element's ancestors (eight steps a level).
qint64 htmlStyleWork(const StyleSheetParts& parts, const HtmlElements& elements);
qint64 htmlStyleWork(QStringView css, const HtmlElements& elements);

} // namespace pgr
