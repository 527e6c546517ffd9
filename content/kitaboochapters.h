#pragma once

#include <QDomNode>
#include <QList>
#include <QString>

namespace pgr {

// How far the readers of a Kitaboo package's tables of contents go: a book's are a few
// levels deep and a few thousand entries long. Beyond that a file is cut, not read for
// minutes.
constexpr int kMaxTocDepth = 32;
constexpr qsizetype kMaxTocEntries = 20000;

// A chapter record of "book_toc.xml": the texts of the first "uuid" and of the first
// "pageRange" element below the "chapter" element (empty without one).
struct KitabooChapter
{
    QString uuid;
    QString pageRange;
};

// The "chapter" elements below `scope` (a document, or an element such as the first
// "chapters"), in document order, read in one walk: a chapter nested in another has
// its own record, and the outer one's first "uuid" and "pageRange" may lie in the inner
// one, as a search of all that is below the outer chapter finds them. The walk goes at
// most kMaxTocDepth levels below the scope and reads at most kMaxTocEntries chapters;
// what it leaves out is logged.
QList<KitabooChapter> kitabooChapters(const QDomNode& scope);

} // namespace pgr
