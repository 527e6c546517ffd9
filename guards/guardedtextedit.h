#pragma once

#include <QTextDocumentFragment>
#include <QTextEdit>

class QMimeData;
class QTextDocument;

namespace pgr {

// What a paste or a drop of `source` inserts into an editor of `document` (the editor's
// own): a rich text (HTML, or Qt's own rich text from another editor) read by a
// GuardedTextDocument with the editor's folders, its words kept whole where the editor
// keeps them whole (a LongWordWrap watches its document), and inserted as that document's
// fragment; Qt's reader never reads the clipboard's text itself. Where `rich` is false,
// or `document` is no guarded document (which would read the pictures a fragment names
// from anywhere), the plain text alone, and a rich text as the words the guard read. A
// markdown text is taken as its plain text: Qt's markdown reader hands the HTML inside it
// to Qt's HTML reader. Empty when the source holds no text.
QTextDocumentFragment pastedFragment(const QMimeData& source, bool rich, const QTextDocument* document);

// The text editor of every text the user edits (a text area, a note, an answer field, a
// rewritten mark of an exercise, a problem report): Qt's own inserts what is pasted or
// dropped with Qt's HTML reader as it was written, and a book's page can put such a text
// on the clipboard. This one inserts pastedFragment().
class GuardedTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace pgr
