#include "annotation/editortexts.h"

#include "annotation/annotationlog.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/texteditorwidget.h"
#include "foundation/dbwork.h"
#include "userdata/annotation.h"

#include <QDebug>
#include <QTextDocument>
#include <QTextEdit>

namespace pgr {

bool storeTypedEditorText(const QString& pgrid, QWidget* editor, const DbGeneration& database)
{
    QTextEdit* edit = nullptr;
    QString text;
    if (auto* note = qobject_cast<NoteEditorWidget*>(editor)) {
        edit = note->textEdit();
        text = note->getText();
    } else if (auto* area = qobject_cast<TextEditorWidget*>(editor)) {
        edit = area->textEdit();
        text = area->getText();
    }
    if (!edit || !edit->document()->isModified())
        return true;
    if (!database.current()) {
        qCWarning(lcAnnotation) << "The database of the editor of" << pgrid
                                << "has closed: its text is not stored into another's";
        return false;
    }
    const QList<Annotation> records = Annotation().findByPgrId(pgrid);
    if (records.isEmpty() || records.first().getRecStatus() == QLatin1String("D"))
        return true;
    if (records.first().getText() != text) {
        Annotation record = records.first();
        record.setText(text);
        if (!record.save()) {
            qCWarning(lcAnnotation) << "Text of an open editor not stored for" << pgrid;
            return false;
        }
        qCDebug(lcAnnotation) << "Text of an open editor stored for" << pgrid;
    }
    edit->document()->setModified(false);
    return true;
}

} // namespace pgr
