#include "sheetitems/sheetinput.h"

#include "catalog/bookpaths.h"
#include "content/bookxml.h"
#include "guards/guardedtextdocument.h"
#include "guards/longwordwrap.h"
#include "sheetitems/sheetitemslog.h"
#include "sheetitems/textanswer.h"
#include "sheets/sheetconfig.h"

#include <QApplication>
#include <QDir>
#include <QWheelEvent>

using namespace pgr;

SheetInput::SheetInput(const SheetItem& item, SheetConfig* config, QWidget* parent)
    : GuardedTextEdit(parent), sheetConf(config), sheetItem(item)
{
    // A solution is the book's markup: it shows pictures of the book only, the
    // unit's folder first.
    const QDir unitFolder = sheetConf->getUnit().getAssetsBaseDir();
    guarded = new GuardedTextDocument(
        GuardedTextDocument::userFolders(isMissingFolder(unitFolder) ? QString() : unitFolder.absolutePath()), this);
    setDocument(guarded);
    // An answer of one long word is laid out in one pass, and kept as the user wrote it.
    LongWordWrap::keep(guarded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    connect(this, &QTextEdit::textChanged, this, &SheetInput::doSaveAnswer, Qt::DirectConnection);
    applyStyle(QStringLiteral("U"));
    connect(this, &SheetInput::doneTextChanged, this, &SheetInput::on_doneTextChanged, Qt::DirectConnection);
    if (!sheetItem.fontSize.isEmpty()) {
        // The item's size is in pixels; a size that is no whole number of at least
        // one keeps the default.
        bool ok = false;
        const int pixels = sheetItem.fontSize.toInt(&ok, 10);
        if (ok && pixels >= 1) {
            QFont font = QApplication::font();
            font.setPixelSize(pixels);
            setFont(font);
        }
    }
    answerFlag = sheetConf->getAnswerFlag(sheetItem);
    setPlainText(sheetConf->getAnswerText(sheetItem));
}

void SheetInput::applyStyle(const QString& flag)
{
    textanswer::applyInk(*this, flag);
}

bool SheetInput::event(QEvent* event)
{
    // The field paints its own ground and frame line (grey whatever the ink of the
    // text); the text area over it lets the ground through.
    if (event->type() == QEvent::Paint) {
        textanswer::drawBorder(*this, true);
        return true;
    }
    return QTextEdit::event(event);
}

void SheetInput::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

void SheetInput::on_doneTextChanged()
{
    changedByUser = true;
}

void SheetInput::doSaveAnswer()
{
    guardSlot(sheetItem.pgrid, [&] {
        // An edit keeps the stored word: the colour of a corrected answer stays until
        // the next correction, as the user sees it.
        emit doneTextChanged();
        sheetConf->setAnswerText(sheetItem, toPlainText(), QString());
    });
}

void SheetInput::doCorrectItem()
{
    guardSlot(sheetItem.pgrid, [&] {
        const QString flag = textanswer::correction(sheetItem, toPlainText());
        if (flag.isEmpty())
            return;
        sheetConf->setAnswerFlag(sheetItem, flag);
        applyStyle(flag);
    });
}

void SheetInput::doResolveItem()
{
    guardSlot(sheetItem.pgrid, [&] {
        if (sheetItem.solution.isEmpty())
            return;
        answerFlag = sheetConf->getAnswerFlag(sheetItem);
        if (answerFlag == QLatin1String("OK"))
            return;
        answerFlag = QStringLiteral("S");
        // "\n" in a solution is a line break; the rest is shown as the rich text it is,
        // unless its markup nests deeper than Qt lays out in time: then not at all.
        const QString first = textanswer::alternatives(sheetItem.solution).first();
        const QString html = first.split(QStringLiteral("\\n")).join(QStringLiteral("<br>"));
        changedByUser = false;
        if (pgr::htmlNestsTooDeep(html)) {
            qCWarning(lcSheetItems) << "solution of" << sheetItem.pgrid << "nests too deep, not shown";
            clear();
        } else {
            // Through the guarded document's own setter, at the text's start.
            guarded->setHtml(html);
            moveCursor(QTextCursor::Start);
        }
        changedByUser = true;
        applyStyle(answerFlag);
        sheetConf->setAnswerFlag(sheetItem, answerFlag);
    });
}

void SheetInput::doResetItem()
{
    guardSlot(sheetItem.pgrid, [&] {
        applyStyle(QStringLiteral("U"));
        answerFlag = QStringLiteral("U");
        sheetConf->setAnswerFlag(sheetItem, answerFlag);
        clear();
    });
}

void SheetInput::show()
{
    guardSlot(sheetItem.pgrid, [&] {
        changedByUser = false;
        const QString flag = sheetConf->getAnswerFlag(sheetItem);
        setPlainText(sheetConf->getAnswerText(sheetItem));
        applyStyle(flag);
        if (flag != QLatin1String("S") && flag != QLatin1String("OK") && flag != QLatin1String("KO"))
            changedByUser = true;
        const QString restored = sheetConf->getAnswerFlag(sheetItem);
        if (restored == QLatin1String("verified")) {
            sheetConf->setAnswerFlag(sheetItem, QStringLiteral("U"));
            doCorrectItem();
        } else if (restored == QLatin1String("solved")) {
            sheetConf->setAnswerFlag(sheetItem, QStringLiteral("S"));
            doResolveItem();
        }
    });
}
