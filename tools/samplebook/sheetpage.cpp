#include "sheetpage.h"

#include "pagetext.h"

#include <QPainter>

namespace samplebook {

namespace {

// The text of an exercise starts right of its number.
constexpr qreal kIndent = kLeft + 30;
constexpr qreal kTextWidth = kRight - kIndent;
// The lines of the sentences to complete, and of those with a choice, whose field is
// as high as its list's font needs.
constexpr qreal kFieldHeight = 22;
constexpr qreal kSentenceHeight = 26;
constexpr qreal kChoiceHeight = 28;
constexpr qreal kChoiceLine = 32;
// The lines of the answer of several lines, each a line of its field's text.
constexpr qreal kListLine = 19;
const QColor kRule(0xb0, 0xb0, 0xb0);

QFont sentenceFont()
{
    return serif(11);
}

QFont headingFont()
{
    return sans(10.5, true);
}

// A box of the page where something is put: a drop box, the bank of the words.
void drawFrame(QPainter& p, const QRectF& r, const QColor& pen, const QColor& fill, Qt::PenStyle style)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pen, 0.9, style));
    p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(r, 4, 4);
    p.restore();
}

// The number and the task of an exercise; answers the top of its first line.
qreal drawHeading(QPainter& p, qreal y, int number, const QString& task, const QColor& accent)
{
    drawNumberBadge(p, y, number, accent);
    drawTextLine(p, QRectF(kIndent, y, kTextWidth, 20), task, headingFont(), accent);
    return y + 24;
}

// A sentence on a line `lineHeight` high with the blank of a field between its two
// parts, the blank ruled for a printed copy; answers the field's place, centred on
// the line.
QRectF drawSentence(QPainter& p, qreal y, const SheetSentence& sentence, QSizeF fieldSize, qreal lineHeight)
{
    const QFont font = sentenceFont();
    drawTextLine(p, QRectF(kIndent, y, kTextWidth, lineHeight), sentence.before, font, kInk);
    const qreal left = kIndent + textWidth(p, sentence.before, font) + 5;
    const QRectF field(QPointF(left, y + (lineHeight - fieldSize.height()) / 2), fieldSize);
    p.save();
    p.setPen(QPen(kRule, 0.8));
    p.drawLine(field.bottomLeft(), field.bottomRight());
    p.restore();
    drawTextLine(p, QRectF(field.right() + 5, y, kRight - field.right() - 5, lineHeight), sentence.after, font, kInk);
    return field;
}

qreal drawFillIns(QPainter& p, qreal y, int number, const InteractiveSheet& sheet, const QColor& accent,
                  QList<SheetSpot>& spots)
{
    // The help button at the end of the task's line; its text shows between the two.
    const QString task = QStringLiteral("Completa le frasi.");
    const QRectF help(kRight - 70, y - 1, 70, 22);
    const qreal hintLeft = kIndent + textWidth(p, task, headingFont()) + 16;
    spots.append({SheetSpot::HintText, 0, QRectF(hintLeft, y, help.left() - 8 - hintLeft, 20)});
    y = drawHeading(p, y, number, task, accent);
    drawFrame(p, help, accent, QColor(0xff, 0xff, 0xff), Qt::SolidLine);
    drawTextLine(p, help, QStringLiteral("? Aiuto"), sans(9.5, true), accent, Qt::AlignCenter);
    spots.append({SheetSpot::HintButton, 0, help});
    for (int i = 0; i < sheet.fillIns.size(); ++i, y += kSentenceHeight)
        spots.append({SheetSpot::FillIn, i,
                      drawSentence(p, y, sheet.fillIns.at(i), QSizeF(112, kFieldHeight), kSentenceHeight)});
    return y;
}

qreal drawChoices(QPainter& p, qreal y, int number, const InteractiveSheet& sheet, const QColor& accent,
                  QList<SheetSpot>& spots)
{
    y = drawHeading(p, y, number, QStringLiteral("Scegli la parola giusta."), accent);
    for (int i = 0; i < sheet.choices.size(); ++i, y += kChoiceLine)
        spots.append(
            {SheetSpot::Choice, i, drawSentence(p, y, sheet.choices.at(i), QSizeF(104, kChoiceHeight), kChoiceLine)});
    return y;
}

qreal drawStatements(QPainter& p, qreal y, int number, const InteractiveSheet& sheet, const QColor& accent,
                     QList<SheetSpot>& spots)
{
    constexpr qreal box = 16;
    constexpr qreal row = 22;
    const qreal trueColumn = kRight - 58;
    const qreal falseColumn = kRight - box;
    const qreal top = y;
    y = drawHeading(p, y, number, QStringLiteral("Vero o falso? Segna la casella giusta."), accent);
    // The columns' letters over the boxes, on the task's line.
    drawTextLine(p, QRectF(trueColumn, top, box, 20), QStringLiteral("V"), sans(10, true), accent, Qt::AlignCenter);
    drawTextLine(p, QRectF(falseColumn, top, box, 20), QStringLiteral("F"), sans(10, true), accent, Qt::AlignCenter);
    for (int i = 0; i < sheet.statements.size(); ++i, y += row) {
        drawTextLine(p, QRectF(kIndent, y, trueColumn - kIndent - 10, row), sheet.statements.at(i).text, sentenceFont(),
                     kInk);
        const QRectF yes(trueColumn, y + (row - box) / 2, box, box);
        const QRectF no(falseColumn, y + (row - box) / 2, box, box);
        drawFrame(p, yes, kRule, QColor(), Qt::SolidLine);
        drawFrame(p, no, kRule, QColor(), Qt::SolidLine);
        spots.append({SheetSpot::TickTrue, i, yes});
        spots.append({SheetSpot::TickFalse, i, no});
    }
    return y;
}

// The meanings on the left, each with the box where its word goes; the words on the
// right, in another order, where the pupil takes them from.
qreal drawMatches(QPainter& p, qreal y, int number, const InteractiveSheet& sheet, const QColor& accent,
                  QList<SheetSpot>& spots)
{
    constexpr qreal row = 28;
    const QSizeF target(124, 25);
    const qreal meaningWidth = 142;
    const qreal bankLeft = kIndent + meaningWidth + target.width() + 28;
    y = drawHeading(p, y, number, QStringLiteral("Trascina ogni parola accanto al passaggio di stato giusto."), accent);
    const int n = int(sheet.matches.size());
    drawFrame(p, QRectF(bankLeft - 8, y, kRight - bankLeft + 8, n * row - 4), QColor(0xd8, 0xd8, 0xd8),
              QColor(0xf6, 0xf6, 0xf6), Qt::SolidLine);
    for (int i = 0; i < n; ++i) {
        const qreal top = y + i * row;
        drawTextLine(p, QRectF(kIndent, top, meaningWidth, target.height()), sheet.matches.at(i).meaning,
                     sentenceFont(), kInk);
        const QRectF box(QPointF(kIndent + meaningWidth, top), target);
        drawFrame(p, box, accent, QColor(), Qt::DashLine);
        spots.append({SheetSpot::WordTarget, i, box});
        // The words stand in the bank in the reverse order of their meanings.
        spots.append({SheetSpot::WordStart, n - 1 - i, QRectF(bankLeft, top, kRight - bankLeft, target.height())});
    }
    return y + n * row;
}

// The pictures in a row, and under them one box per column, its name above it.
qreal drawColumns(QPainter& p, qreal y, int number, const InteractiveSheet& sheet, const QColor& accent,
                  QList<SheetSpot>& spots)
{
    constexpr qreal gap = 12;
    y = drawHeading(p, y, number, QStringLiteral("Trascina ogni figura nella colonna giusta."), accent);
    const qreal bankWidth = sheet.pictures.size() * (kSheetPictureSize + 16) + 12;
    drawFrame(p, QRectF(kIndent, y, bankWidth, kSheetPictureSize + 8), QColor(0xd8, 0xd8, 0xd8),
              QColor(0xf6, 0xf6, 0xf6), Qt::SolidLine);
    for (int i = 0; i < sheet.pictures.size(); ++i) {
        const QRectF at(kIndent + 12 + i * (kSheetPictureSize + 16), y + 4, kSheetPictureSize, kSheetPictureSize);
        spots.append({SheetSpot::PictureStart, i, at});
    }
    y += kSheetPictureSize + 16;
    const int columns = int(sheet.columns.size());
    const qreal width = (kTextWidth - gap * (columns - 1)) / columns;
    for (int c = 0; c < columns; ++c) {
        const qreal left = kIndent + c * (width + gap);
        drawTextLine(p, QRectF(left, y, width, 14), sheet.columns.at(c).toUpper(), sans(8.5, true), accent,
                     Qt::AlignCenter);
        const QRectF box(left, y + 16, width, kSheetPictureSize + 8);
        drawFrame(p, box, accent, QColor(), Qt::DashLine);
        spots.append({SheetSpot::Column, c, box});
    }
    return y + 16 + kSheetPictureSize + 8;
}

qreal drawList(QPainter& p, qreal y, int number, const InteractiveSheet& sheet, const QColor& accent,
               QList<SheetSpot>& spots)
{
    y = drawHeading(p, y, number, sheet.listPrompt, accent);
    const QRectF field(kIndent, y, 220, kListLine * sheet.listAnswer.size());
    // Ruled lines for a printed copy, one per answer.
    p.save();
    p.setPen(QPen(kRule, 0.8));
    for (int i = 1; i <= sheet.listAnswer.size(); ++i) {
        const qreal rule = field.top() + kListLine * i;
        p.drawLine(QPointF(field.left(), rule), QPointF(field.right(), rule));
    }
    p.restore();
    spots.append({SheetSpot::List, 0, field});
    return field.bottom();
}

} // namespace

QList<SheetSpot> drawInteractiveSheet(QPainter& p, const Unit& unit)
{
    const InteractiveSheet& sheet = unit.sheet;
    QList<SheetSpot> spots;
    p.fillRect(QRectF(0, 0, kPageWidth, kPageHeight), Qt::white);
    p.fillRect(QRectF(0, 0, kPageWidth, 64), unit.accent);
    drawTextLine(p, QRectF(kLeft, 8, kWidth, 18), QStringLiteral("SCHEDA INTERATTIVA · ") + unit.label().toUpper(),
                 sans(9, true), QColor(255, 255, 255, 220));
    drawTextLine(p, QRectF(kLeft, 25, kWidth, 34), sheet.title, sans(20, true), Qt::white);
    qreal y = 74;
    y += drawHtml(p, QPointF(kLeft, y), kWidth, sheet.instructions.toHtmlEscaped(), serif(10, false, true),
                  QColor(0x44, 0x44, 0x44), Qt::AlignLeft) +
         12;
    int number = 1;
    const auto next = [&](auto draw) { y = draw(p, y, number++, sheet, unit.accent, spots) + 8; };
    next(drawFillIns);
    next(drawChoices);
    next(drawStatements);
    next(drawMatches);
    next(drawColumns);
    next(drawList);
    drawTextLine(p, QRectF(kLeft, kPageHeight - 24, kWidth, 14), book().title + QStringLiteral(" · ") + unit.title,
                 sans(7.5), QColor(0x77, 0x77, 0x77), Qt::AlignCenter);
    return spots;
}

QRectF sheetSpot(const QList<SheetSpot>& spots, SheetSpot::Kind kind, int index)
{
    for (const SheetSpot& spot : spots) {
        if (spot.kind == kind && spot.index == index)
            return spot.rect;
    }
    return QRectF();
}

} // namespace samplebook
