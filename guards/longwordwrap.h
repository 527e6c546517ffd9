#pragma once

#include <QObject>
#include <QTextOption>

class QTextBlock;
class QTextDocument;

namespace pgr {

// Keeps an editor's layout of its user's text within bounded time, whatever words the text
// holds, and changes none of its characters. Qt lays out a word too long for its line again
// for each line it fills, in the time of the square of its length (a note of one word of
// 200,000 characters held the program for sixteen seconds; the guard of the texts from
// outside gives such words places to break, which an editor must not write into its user's
// text). While the document holds a word longer than GuardedTextDocument::kMaxWordLength
// (a run of characters no line may break at), its lines break anywhere, which Qt lays out
// in one pass; otherwise they break as the view set them. Decided at every change of the
// text, before the change is laid out.
//
// Qt takes the way lines break from the document, for all its paragraphs at once, in the
// layout of its rich text (it sets each paragraph's own before laying it out). A document
// of plain paragraphs (a note) gets a layout of its own instead (keepParagraphs()): only the
// paragraph that holds a long word breaks its lines anywhere, the others as the view set
// them, decided for each paragraph as it is laid out, so an edit looks at the paragraphs it
// changed alone.
class LongWordWrap : public QObject
{
    Q_OBJECT

public:
    // Watches `document` from now on; the watch is the document's child.
    static void keep(QTextDocument* document);
    // Lays `document` out from now on, a document of plain paragraphs in its root frame
    // (no tables, lists, pictures or frames: a note's text), each paragraph's lines
    // breaking anywhere only while it holds a long word. The layout is the document's.
    static void keepParagraphs(QTextDocument* document);

    // Whether `document` now breaks the lines of some paragraph anywhere for a long word.
    static bool breaksAnywhere(const QTextDocument& document);
    // Whether the paragraph `block` holds a word longer than the guard lets a line hold.
    static bool holdsLongWord(const QTextBlock& block);

private:
    explicit LongWordWrap(QTextDocument* document);

    void changed(int from, int removed, int added);
    // Whether the blocks from the one holding `from` to the one holding `to` hold a long word.
    bool holdsLongWord(int from, int to) const;
    void breakAnywhere(bool anywhere);

    QTextDocument* m_document;
    // The way the view breaks lines, kept while they break anywhere.
    QTextOption::WrapMode m_viewMode = QTextOption::WrapAtWordBoundaryOrAnywhere;
    bool m_anywhere = false;
};

} // namespace pgr
