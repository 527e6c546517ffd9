/*
 * Reads the text of open note and text-area editors and writes what was typed into their
 * annotation records. One cast-based lookup finds both the text field and the text; the other
 * functions build on it. The document's modified flag carries the state between calls: it is
 * cleared only once record and editor agree, so a failed save is tried again at the next call.
 */
#include "annotation/editortexts.h"

#include "annotation/annotationlog.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/texteditorwidget.h"
#include "dialogs/alertmanager.h"
#include "foundation/dbwork.h"
#include "userdata/annotation.h"

#include <QDebug>
#include <QTextDocument>
#include <QTextEdit>

namespace pgr {

namespace {

// The text field of a note or text-area editor, and what the editor shows as its text.
QTextEdit* editorField(QWidget* editor, QString* text)
{
    if (auto* note = qobject_cast<NoteEditorWidget*>(editor)) {
        *text = note->getText();
        return note->textEdit();
    }
    if (auto* area = qobject_cast<TextEditorWidget*>(editor)) {
        *text = area->getText();
        return area->textEdit();
    }
    // `text` is left untouched here, so editorText returns its empty string for other widgets.
    return nullptr;
}

} // namespace

QString editorText(QWidget* editor)
{
    QString text;
    editorField(editor, &text);
    return text;
}

bool isTextEditor(QWidget* widget)
{
    QString text;
    return editorField(widget, &text) != nullptr;
}

void tellAnnotationsNotStored(QWidget* parent)
{
    MessageBoxRequest box = AlertManager::request(
        QStringLiteral("annotationsNotSaved"),
        QStringLiteral("Non è stato possibile salvare le tue annotazioni (il disco potrebbe essere pieno). Restano "
                       "sulla pagina come le hai fatte: libera spazio e riprova per salvarle."));
    box.parent = parent;
    AlertManager::showBox(box);
}

bool storeTypedEditorText(const QString& pgrid, QWidget* editor, const DbGeneration& database, Annotation* unstored)
{
    QString text;
    QTextEdit* edit = editorField(editor, &text);
    // Tested before the database: an editor with nothing typed counts as stored even after its
    // database has closed.
    if (!edit || !edit->document()->isModified())
        return true;
    if (!database.current()) {
        qCWarning(lcAnnotation) << "The database of the editor of" << pgrid
                                << "has closed: its text is not stored into another's";
        return false;
    }
    const QList<Annotation> records = Annotation().findByPgrId(pgrid);
    // A missing or deleted record is no failure, but the modified flag stays set.
    if (records.isEmpty() || records.first().getRecStatus() == QLatin1String("D"))
        return true;
    if (records.first().getText() != text) {
        Annotation record = records.first();
        record.setText(text);
        if (!record.save()) {
            qCWarning(lcAnnotation) << "Text of an open editor not stored for" << pgrid;
            if (unstored)
                *unstored = record;
            return false;
        }
        qCDebug(lcAnnotation) << "Text of an open editor stored for" << pgrid;
    }
    // Also reached without a save: a record holding "abc" and a field changed to "abcd" and back
    // only lose the flag.
    edit->document()->setModified(false);
    return true;
}

} // namespace pgr
