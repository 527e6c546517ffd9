#include "guards/guardedtextedit.h"

#include "guards/guardedtextdocument.h"
#include "guards/longwordwrap.h"

#include <QMimeData>
#include <QTextCursor>

namespace pgr {

namespace {

// Qt's own rich text, as another editor of the program puts it on the clipboard (always
// UTF-8, read as Qt reads it: with the marker of its own rich text in front).
const QLatin1String kQtRichText("application/x-qrichtext");

bool holdsRichText(const QMimeData& source)
{
    return source.hasHtml() || source.hasFormat(kQtRichText);
}

QString richTextOf(const QMimeData& source)
{
    if (source.hasFormat(kQtRichText))
        return QStringLiteral("<meta name=\"qrichtext\" content=\"1\" />") +
               QString::fromUtf8(source.data(kQtRichText));
    return source.html();
}

} // namespace

QTextDocumentFragment pastedFragment(const QMimeData& source, bool rich, const QTextDocument* document)
{
    if (!rich || !holdsRichText(source)) {
        const QString text = source.text();
        return text.isEmpty() ? QTextDocumentFragment() : QTextDocumentFragment::fromPlainText(text);
    }
    const auto* editorDocument = qobject_cast<const GuardedTextDocument*>(document);
    GuardedTextDocument reader(editorDocument ? editorDocument->folders() : QStringList());
    // An editor of the user's own text stores what it shows: no places to break are
    // written into the words pasted there.
    if (document && document->findChild<LongWordWrap*>(QString(), Qt::FindDirectChildrenOnly))
        reader.keepWordsWhole();
    reader.setHtml(richTextOf(source));
    if (!editorDocument)
        return QTextDocumentFragment::fromPlainText(reader.toPlainText());
    return QTextDocumentFragment(&reader);
}

bool GuardedTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    if (!source)
        return false;
    return (acceptRichText() && holdsRichText(*source)) || !source->text().isEmpty();
}

void GuardedTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || isReadOnly())
        return;
    const QTextDocumentFragment fragment = pastedFragment(*source, acceptRichText(), document());
    if (fragment.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    cursor.insertFragment(fragment);
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace pgr
