/*
 * Keeps a line field's text, its colour and the sheet's answer store in step. A change of text
 * runs doSaveAnswer() at once, and changedByUser tells it whether to set the check state back to
 * "U" or leave it alone. Correcting, solving and restoring write the state themselves and put text
 * in through setOwnText(), so that it does not count as an edit.
 */
#include "sheetitems/sheetlineinput.h"

#include "sheetitems/sheetitemslog.h"
#include "sheetitems/textanswer.h"
#include "sheets/sheetconfig.h"

#include <QStyle>
#include <QStyleOptionFrame>

using namespace pgr;

SheetLineInput::SheetLineInput(const SheetItem& item, SheetConfig* config, QWidget* parent)
    : QLineEdit(parent), sheetConf(config), sheetItem(item)
{
    // Direct connections: the whole save runs before a setText() returns, which the
    // changedByUser scheme relies on.
    connect(this, &QLineEdit::textChanged, this, &SheetLineInput::doSaveAnswer, Qt::DirectConnection);
    // A plain white field in a one-pixel grey line (see paintEvent()): the text keeps
    // one pixel off each edge for it.
    setFrame(false);
    setTextMargins(1, 1, 1, 1);
    applyStyle(QStringLiteral("U"));
    connect(this, &SheetLineInput::doneTextChanged, this, &SheetLineInput::on_doneTextChanged, Qt::DirectConnection);
}

QSize SheetLineInput::styleFrame() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // Asked for empty contents, the style returns just what it adds. If that is 4 by 2, a hint of
    // 100 by 20 becomes 96 by 18.
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(0, 0), this);
}

QSize SheetLineInput::sizeHint() const
{
    return QLineEdit::sizeHint() - styleFrame();
}

QSize SheetLineInput::minimumSizeHint() const
{
    return QLineEdit::minimumSizeHint() - styleFrame();
}

void SheetLineInput::applyStyle(const QString& flag)
{
    textanswer::applyInk(*this, flag);
}

void SheetLineInput::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    textanswer::drawBorder(*this);
}

void SheetLineInput::setOwnText(const QString& text)
{
    changedByUser = false;
    setText(text);
    // Setting the text it already holds reports no change: the next change is the
    // user's all the same.
    changedByUser = true;
}

void SheetLineInput::on_doneTextChanged()
{
    changedByUser = true;
}

void SheetLineInput::doSaveAnswer()
{
    guardSlot(sheetItem.pgrid, [&] {
        if (changedByUser) {
            answerFlag = QStringLiteral("U");
            sheetConf->setAnswerFlag(sheetItem, answerFlag);
            applyStyle(answerFlag);
        }
        // Direct listeners run before the new text is in the store; they have to read it from the
        // field.
        emit doneTextChanged();
        sheetConf->setAnswerText(sheetItem, text(), QString());
    });
}

// An empty flag means there is no verdict, and the stored state and colour stay as they are.
void SheetLineInput::doCorrectItem()
{
    guardSlot(sheetItem.pgrid, [&] {
        const QString flag = textanswer::correction(sheetItem, text());
        if (flag.isEmpty())
            return;
        sheetConf->setAnswerFlag(sheetItem, flag);
        applyStyle(flag);
    });
}

void SheetLineInput::doResolveItem()
{
    guardSlot(sheetItem.pgrid, [&] {
        if (sheetItem.solution.isEmpty())
            return;
        // Correcting first lets a right answer keep its text and its "OK"; otherwise the first
        // accepted alternative replaces the text.
        doCorrectItem();
        answerFlag = sheetConf->getAnswerFlag(sheetItem);
        if (answerFlag == QLatin1String("OK"))
            return;
        answerFlag = QStringLiteral("S");
        setOwnText(textanswer::alternatives(sheetItem.solution).first());
        applyStyle(answerFlag);
        sheetConf->setAnswerFlag(sheetItem, answerFlag);
    });
}

void SheetLineInput::doResetItem()
{
    guardSlot(sheetItem.pgrid, [&] {
        applyStyle(QStringLiteral("U"));
        answerFlag = QStringLiteral("U");
        // Stored here as well, because clear() on an already empty field reports no change and
        // would save nothing.
        sheetConf->setAnswerFlag(sheetItem, answerFlag);
        clear();
    });
}

void SheetLineInput::show()
{
    guardSlot(sheetItem.pgrid, [&] {
        answerFlag = sheetConf->getAnswerFlag(sheetItem);
        applyStyle(answerFlag);
        setOwnText(sheetConf->getAnswerText(sheetItem));
        // A state restored from the cloud: corrected or solved afresh.
        const QString restored = sheetConf->getAnswerFlag(sheetItem);
        if (restored == QLatin1String("verified")) {
            // Back to "U" first, so that the restored word does not remain if the correction gives
            // no verdict.
            sheetConf->setAnswerFlag(sheetItem, QStringLiteral("U"));
            doCorrectItem();
        } else if (restored == QLatin1String("solved")) {
            sheetConf->setAnswerFlag(sheetItem, QStringLiteral("U"));
            doResolveItem();
        }
    });
}
