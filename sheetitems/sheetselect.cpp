#include "sheetitems/sheetselect.h"

#include "sheetitems/sheetitemslog.h"
#include "sheetitems/textanswer.h"
#include "sheets/sheetconfig.h"

#include <QPainter>
#include <QPolygon>
#include <QWheelEvent>

using namespace pgr;

SheetSelect::SheetSelect(const SheetItem& item, SheetConfig* config, QWidget* parent)
    : QComboBox(parent), sheetConf(config), sheetItem(item)
{
    choiceFontSize = itemFontSize();
    setFont(QFont(QStringLiteral("IBM Plex Sans"), choiceFontSize));
    settingUp = false;
    // The wheel scrolls the sheet: it neither focuses the field nor changes its choice.
    setFocusPolicy(Qt::StrongFocus);
}

void SheetSelect::wheelEvent(QWheelEvent* event)
{
    // Left to the sheet under it, which scrolls.
    event->ignore();
}

void SheetSelect::changeEvent(QEvent* event)
{
    // The combo box passes a new font on to its own choice list, building that list
    // first; this field never opens it (the sheet view shows the choices), so the font
    // the constructor sets, before anything was measured, goes to the field alone.
    if (settingUp && event->type() == QEvent::FontChange) {
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

int SheetSelect::itemFontSize() const
{
    const QVariant size = sheetItem.properties.value(QStringLiteral("fontSize"));
    return size.isValid() ? size.toInt() : 10;
}

void SheetSelect::show()
{
    guardSlot(sheetItem.pgrid, [&] {
        addItem(QString());
        setMinimumWidth(sheetItem.size.width());
        addItems(sheetItem.properties.value(QStringLiteral("options")).toStringList());
        connect(this, &QComboBox::currentIndexChanged, this, &SheetSelect::doSaveAnswer,
                Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
        const QString answer = sheetConf->getAnswerText(sheetItem);
        pendingFlag = sheetConf->getAnswerFlag(sheetItem);
        choiceColor = textanswer::ink(pendingFlag);
        if (!answer.isEmpty()) {
            // Restoring the choice is no change of the user's.
            pendingFlag.clear();
            bool ok = false;
            int index = answer.toInt(&ok, 10);
            if (!ok) {
                // An older answer may hold the option's text: it becomes its index.
                index = std::max(0, findText(answer, Qt::MatchExactly | Qt::MatchCaseSensitive));
                sheetConf->setAnswerText(sheetItem, QString::number(index), QString());
            }
            setCurrentIndex(index);
        }
        const QString restored = sheetConf->getAnswerFlag(sheetItem);
        if (restored == QLatin1String("verified") || restored == QLatin1String("V"))
            doCorrectItem();
        else if (restored == QLatin1String("solved") || restored == QLatin1String("S"))
            doResolveItem();
        pendingFlag = QStringLiteral("U");
    });
}

void SheetSelect::doSaveAnswer(int index)
{
    guardSlot(sheetItem.pgrid, [&] {
        if (!pendingFlag.isEmpty()) {
            sheetConf->setAnswerFlag(sheetItem, pendingFlag);
            sheetConf->setAnswerText(sheetItem, QString::number(index), itemText(index));
            // A changed choice shows the word it is stored with, not the mark of the one
            // before (a choice made with the keys in the focused field too).
            choiceColor = textanswer::ink(pendingFlag);
            update();
        }
        pendingFlag = QStringLiteral("U");
    });
}

void SheetSelect::showPopup()
{
    emit boxClicked(sheetItem.pgrid, sheetItem.properties.value(QStringLiteral("options")).toStringList(),
                    currentIndex(), itemFontSize());
}

void SheetSelect::on_itemSelected(const QString& pgrid, int index)
{
    guardSlot(sheetItem.pgrid, [&] {
        if (pgrid != sheetItem.pgrid)
            return;
        choiceColor = QColor(QStringLiteral("black"));
        setCurrentIndex(index);
        hidePopup();
        update();
    });
}

void SheetSelect::on_comboListHidden(const QString& pgrid)
{
    if (pgrid == sheetItem.pgrid)
        hidePopup();
}

void SheetSelect::doCorrectItem()
{
    guardSlot(sheetItem.pgrid, [&] {
        bool ok = false;
        const int solution = sheetItem.solution.toInt(&ok, 10);
        if (!ok || solution < 0)
            return;
        QString flag;
        if (currentIndex() == 0) {
            flag = QStringLiteral("U");
        } else if (currentIndex() == solution) {
            flag = QStringLiteral("OK");
        } else {
            flag = QStringLiteral("KO");
        }
        sheetConf->setAnswerFlag(sheetItem, flag);
        choiceColor = textanswer::ink(flag);
        update();
    });
}

void SheetSelect::doResolveItem()
{
    guardSlot(sheetItem.pgrid, [&] {
        const int solution = sheetItem.solution.toInt();
        if (solution <= 0)
            return;
        pendingFlag = QStringLiteral("S");
        setCurrentIndex(solution);
        // When the solution was chosen already nothing was saved: the next choice, the
        // user's, must not be stored as a shown solution.
        pendingFlag = QStringLiteral("U");
        choiceColor = QColor(QStringLiteral("blue"));
        update();
    });
}

void SheetSelect::doResetItem()
{
    guardSlot(sheetItem.pgrid, [&] {
        choiceColor = QColor(QStringLiteral("black"));
        pendingFlag = QStringLiteral("U");
        setCurrentIndex(0);
        update();
    });
}

void SheetSelect::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);

    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(QStringLiteral("#FDFCFC")));
    painter.drawRoundedRect(QRect(2, 2, w - 4, h - 4), 2, 2, Qt::AbsoluteSize);

    painter.setPen(QPen(choiceColor, 2));
    painter.drawText(QPoint(5, choiceFontSize / 2 + h / 2), currentText());

    const QPolygon arrow({QPoint(w - h + 2, 8), QPoint(w - 6, 8), QPoint(w - (h - 8) / 2 - 6, h - 8)});
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(QStringLiteral("#ECECEC")));
    painter.drawPolygon(arrow);
}
