/*
 * Turns the exercises of a unit into the XML that the program corrects them from. For the
 * interactive sheet, writeSheetElement streams one element into the caller's writer and hands that
 * writer, the sheet and its spots to one helper per kind of exercise. Each helper looks up its
 * rectangles by kind and zero-based index, so the spots must come from a page drawn with the same
 * lists in the same order. The colour exercise takes a separate path: qtiXml assembles a whole
 * document from strings and returns its bytes.
 */
#include "exercises.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace samplebook {

namespace {

// Adds attributes to the element just started, so it has to run before any text or child is
// written to it. Each value is rounded by itself: x 10.4 with width 20.3 gives 10 and 20.
void place(QXmlStreamWriter& w, const QRectF& r, bool withSize = true)
{
    w.writeAttribute(QStringLiteral("x"), QString::number(qRound(r.x())));
    w.writeAttribute(QStringLiteral("y"), QString::number(qRound(r.y())));
    // The words and pictures to drag pass false and get a starting point without a size.
    if (!withSize)
        return;
    w.writeAttribute(QStringLiteral("width"), QString::number(qRound(r.width())));
    w.writeAttribute(QStringLiteral("height"), QString::number(qRound(r.height())));
}

// Every element of the sheet has a pgrid of its own, the same on every run.
QString pgridOf(const InteractiveSheet& sheet, const QString& part)
{
    // Part names must differ within a sheet. Numbered parts follow list positions, so inserting an
    // entry in the middle changes the pgrids of those after it.
    return pgridFor(sheet.pgrid + QLatin1Char('/') + part);
}

void inputs(QXmlStreamWriter& w, const InteractiveSheet& sheet, const QList<SheetSpot>& spots)
{
    w.writeStartElement(QStringLiteral("inputable"));
    w.writeAttribute(QStringLiteral("pgrid"), pgridOf(sheet, QStringLiteral("inputable")));
    for (int i = 0; i < sheet.fillIns.size(); ++i) {
        w.writeEmptyElement(QStringLiteral("input"));
        // The number in the pgrid starts at 1, while the spot on the next line is looked up from
        // 0.
        w.writeAttribute(QStringLiteral("pgrid"), pgridOf(sheet, QStringLiteral("input%1").arg(i + 1)));
        place(w, sheetSpot(spots, SheetSpot::FillIn, i));
        w.writeAttribute(QStringLiteral("solutions"), sheet.fillIns.at(i).solutions);
    }
    // The answer of several lines: in a solution "\n" stands for a line break.
    w.writeEmptyElement(QStringLiteral("input"));
    w.writeAttribute(QStringLiteral("pgrid"), pgridOf(sheet, QStringLiteral("list")));
    place(w, sheetSpot(spots, SheetSpot::List));
    // The separator is two characters, a backslash and an n, so the lines "uno" and "due" become
    // uno\ndue within a single attribute value.
    w.writeAttribute(QStringLiteral("solutions"), sheet.listAnswer.join(QStringLiteral("\\n")));
    // A line of its text for each ruled line of the page.
    w.writeAttribute(QStringLiteral("fontSize"), QStringLiteral("13"));
    // Closes "inputable". The inputs need no end call of their own, because writeEmptyElement
    // leaves nothing open.
    w.writeEndElement();
}

// One item ties the button to the text it belongs to: "trigger" carries the button's rectangle,
// "label" the text and its rectangle.
void hint(QXmlStreamWriter& w, const InteractiveSheet& sheet, const QList<SheetSpot>& spots)
{
    w.writeStartElement(QStringLiteral("hidden"));
    w.writeAttribute(QStringLiteral("pgrid"), pgridOf(sheet, QStringLiteral("hidden")));
    w.writeStartElement(QStringLiteral("item"));
    w.writeAttribute(QStringLiteral("pgrid"), pgridOf(sheet, QStringLiteral("hint")));
    w.writeEmptyElement(QStringLiteral("trigger"));
    place(w, sheetSpot(spots, SheetSpot::HintButton));
    w.writeStartElement(QStringLiteral("label"));
    place(w, sheetSpot(spots, SheetSpot::HintText));
    w.writeCharacters(sheet.hint);
    // These three calls close "label", "item" and "hidden" in that order, since writeEndElement
    // takes no name and ends the innermost open element.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
}

void choices(QXmlStreamWriter& w, const InteractiveSheet& sheet, const QList<SheetSpot>& spots)
{
    w.writeStartElement(QStringLiteral("selectable"));
    w.writeAttribute(QStringLiteral("pgrid"), pgridOf(sheet, QStringLiteral("selectable")));
    w.writeAttribute(QStringLiteral("fontSize"), QStringLiteral("11"));
    for (int i = 0; i < sheet.choices.size(); ++i) {
        const SheetSentence& choice = sheet.choices.at(i);
        w.writeStartElement(QStringLiteral("select"));
        w.writeAttribute(QStringLiteral("pgrid"), pgridOf(sheet, QStringLiteral("select%1").arg(i + 1)));
        place(w, sheetSpot(spots, SheetSpot::Choice, i));
        for (int o = 0; o < choice.options.size(); ++o) {
            w.writeStartElement(QStringLiteral("option"));
            // The right answer is counted from 1: with correct equal to 2, the option at index 1
            // gets the attribute. The others carry none, and a value of 0 marks no option.
            if (o + 1 == choice.correct)
                w.writeAttribute(QStringLiteral("correct"), QStringLiteral("true"));
            w.writeCharacters(choice.options.at(o));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
}

// Two boxes per statement, "V" and "F", in a group of their own: one tick at a time.
void ticks(QXmlStreamWriter& w, const InteractiveSheet& sheet, const QList<SheetSpot>& spots)
{
    w.writeStartElement(QStringLiteral("tickable"));
    w.writeAttribute(QStringLiteral("pgrid"), pgridOf(sheet, QStringLiteral("tickable")));
    for (int i = 0; i < sheet.statements.size(); ++i) {
        const bool isTrue = sheet.statements.at(i).isTrue;
        // Both tuples must have the same type to share one initializer list. A false second
        // statement gives "tick2v" with correct "false" and "tick2f" with correct "true", both in
        // group "vf2".
        for (const auto& [kind, name, right] :
             {std::tuple{SheetSpot::TickTrue, "v", isTrue}, std::tuple{SheetSpot::TickFalse, "f", !isTrue}}) {
            w.writeEmptyElement(QStringLiteral("checkbox"));
            w.writeAttribute(QStringLiteral("pgrid"),
                             pgridOf(sheet, QStringLiteral("tick%1%2").arg(i + 1).arg(QLatin1String(name))));
            place(w, sheetSpot(spots, kind, i));
            w.writeAttribute(QStringLiteral("group"), QStringLiteral("vf%1").arg(i + 1));
            w.writeAttribute(QStringLiteral("correct"), right ? QStringLiteral("true") : QStringLiteral("false"));
        }
    }
    w.writeEndElement();
}

// One drag-and-drop exercise holds both the words and the pictures: a sheet keeps
// the targets of one "draggable" element only. The word targets come first, in the
// order of the matches, then the columns, which take several pictures each.
void draggables(QXmlStreamWriter& w, const Unit& unit, const QList<SheetSpot>& spots)
{
    const InteractiveSheet& sheet = unit.sheet;
    w.writeStartElement(QStringLiteral("draggable"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("2"));
    w.writeAttribute(QStringLiteral("pgrid"), pgridOf(sheet, QStringLiteral("draggable")));
    for (int i = 0; i < sheet.matches.size(); ++i) {
        w.writeStartElement(QStringLiteral("label"));
        w.writeAttribute(QStringLiteral("pgrid"), pgridOf(sheet, QStringLiteral("word%1").arg(i + 1)));
        place(w, sheetSpot(spots, SheetSpot::WordStart, i), false);
        w.writeAttribute(QStringLiteral("target"), QString::number(i));
        w.writeAttribute(QStringLiteral("fontWeight"), QStringLiteral("bold"));
        w.writeAttribute(QStringLiteral("fontSize"), QStringLiteral("11"));
        // QColor::name() returns "#rrggbb"; dropping the first character turns "#1a2b3c" into
        // "0x1a2b3c".
        w.writeAttribute(QStringLiteral("color"), QStringLiteral("0x") + unit.accent.name().mid(1));
        w.writeCharacters(sheet.matches.at(i).word);
        w.writeEndElement();
    }
    for (int i = 0; i < sheet.pictures.size(); ++i) {
        const SheetPicture& picture = sheet.pictures.at(i);
        w.writeStartElement(QStringLiteral("img"));
        w.writeAttribute(QStringLiteral("pgrid"), pgridOf(sheet, QStringLiteral("picture%1").arg(i + 1)));
        place(w, sheetSpot(spots, SheetSpot::PictureStart, i), false);
        // Columns are numbered after the word targets: with 4 matches, a picture of column 1
        // points to target 5.
        w.writeAttribute(QStringLiteral("target"), QString::number(sheet.matches.size() + picture.column));
        w.writeCharacters(picture.name);
        w.writeEndElement();
    }
    // Targets carry no number, so their position is what the "target" attributes above refer to.
    // Changing the order of these two loops would send words and pictures to the wrong places.
    for (int i = 0; i < sheet.matches.size(); ++i) {
        w.writeEmptyElement(QStringLiteral("target"));
        place(w, sheetSpot(spots, SheetSpot::WordTarget, i));
    }
    for (int c = 0; c < sheet.columns.size(); ++c) {
        w.writeEmptyElement(QStringLiteral("target"));
        place(w, sheetSpot(spots, SheetSpot::Column, c));
        w.writeAttribute(QStringLiteral("multiple"), QStringLiteral("true"));
    }
    w.writeEndElement();
}

} // namespace

// The "img" elements hold the bare picture name; this adds the folder, relative to the unit
// folder, where the file belongs.
QString sheetPictureFile(const SheetPicture& picture)
{
    return QStringLiteral("schede/figure/") + picture.name;
}

// Leaves the writer at the depth where it found it, so the caller can go on inside the same parent
// element.
void writeSheetElement(QXmlStreamWriter& w, const Unit& unit, const QList<SheetSpot>& spots)
{
    const InteractiveSheet& sheet = unit.sheet;
    w.writeStartElement(QStringLiteral("sheet"));
    w.writeAttribute(QStringLiteral("pgrid"), sheet.pgrid);
    w.writeAttribute(QStringLiteral("img"), QFileInfo(sheet.file).fileName());
    inputs(w, sheet, spots);
    hint(w, sheet, spots);
    choices(w, sheet, spots);
    ticks(w, sheet, spots);
    draggables(w, unit, spots);
    w.writeEndElement();
}

QByteArray qtiXml(const QtiExercise& qti)
{
    // Each passage becomes a hot text "t1", "t2" ... in the order of the text, and
    // the response pairs it with its colour's choice.
    static const QRegularExpression passage(QStringLiteral("\\[([^|\\]]+)\\|(\\d+)\\]"));
    // For the text "Il [cane|0] dorme", the body becomes "Il ", a hot text "t1" around "cane",
    // then " dorme", and the pairs get "t1" with the identifier of the first colour. Brackets
    // without a bar and a number do not match and stay as plain text.
    QString body;
    QString pairs;
    // n numbers the passages from 1 and ends as their count, written as maxAssociations; from is
    // the offset of the first character not yet copied.
    int n = 0;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = passage.globalMatch(qti.text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString id = QStringLiteral("t%1").arg(++n);
        // Offsets refer to the raw text, so each piece is escaped after it is cut out. Escaping
        // the whole text first would shift them.
        body += qti.text.mid(from, m.capturedStart() - from).toHtmlEscaped();
        // Passing both strings to one arg call replaces them in a single pass, so a "%1" inside
        // the passage stays as it is.
        body += QStringLiteral("<hottext identifier=\"%1\">%2</hottext>").arg(id, m.captured(1).toHtmlEscaped());
        // The number is a zero-based index into the colours; value() returns a default-constructed
        // colour when it is out of range.
        pairs +=
            QStringLiteral("      <value>%1 %2</value>\n").arg(id, qti.colours.value(m.captured(2).toInt()).identifier);
        from = m.capturedEnd();
    }
    // Copies what follows the last passage, or the whole text when there is none.
    body += qti.text.mid(from).toHtmlEscaped();
    // Every colour is offered, even one that no passage uses. In QTI a matchMax of 0 sets no
    // limit, so one colour can be paired with several passages.
    QString choices;
    for (const QtiColour& colour : qti.colours) {
        choices += QStringLiteral("      <simpleAssociableChoice identifier=\"%1\" class=\"color:rgba(%2,%3,%4,1)\" "
                                  "matchMax=\"0\">%5</simpleAssociableChoice>\n")
                       .arg(colour.identifier)
                       .arg(colour.colour.red())
                       .arg(colour.colour.green())
                       .arg(colour.colour.blue())
                       .arg(colour.label.toHtmlEscaped());
    }
    // The program takes the exercise's text from the file's characters and counts its
    // positions over them: the text stays on one line, in one paragraph, as written.
    const QString item =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<assessmentItem xmlns=\"http://www.imsglobal.org/xsd/imsqti_v2p1\" identifier=\"%1\" "
            "title=\"%2\" adaptive=\"false\" timeDependent=\"false\">\n"
            "  <responseDeclaration identifier=\"STATI\" cardinality=\"multiple\" baseType=\"directedPair\">\n"
            "    <correctResponse>\n%3    </correctResponse>\n"
            "  </responseDeclaration>\n"
            "  <itemBody>\n"
            "    <rubricBlock view=\"candidate\"><p>%4</p></rubricBlock>\n"
            "    <associateInteraction responseIdentifier=\"STATI\" maxAssociations=\"%5\">\n%6"
            "    </associateInteraction>\n"
            "    <hottextInteraction responseIdentifier=\"STATI\" maxChoices=\"0\"><p>%7</p></hottextInteraction>\n"
            "  </itemBody>\n"
            "</assessmentItem>\n")
            .arg(QFileInfo(qti.file).completeBaseName(), qti.title.toHtmlEscaped(), pairs, qti.instructions,
                 QString::number(n), choices, body);
    // The bytes must be UTF-8, as the XML declaration says.
    return item.toUtf8();
}

} // namespace samplebook
