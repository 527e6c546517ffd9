#pragma once

#include <QDomDocument>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// One QTI item file of the family the program supports: a text whose passages
// ("hottext") the user marks, with one colour, one of several colour choices, or
// marks and rewrites. Read only; the text view that opens the file owns it.
//
// Solutions are character ranges of the text as the view shows it: "3,8" (kind 0),
// "c1:3,8" (kind 1, the choice's identifier first), "3,8:gatto" (kind 2, the
// expected text after), several pieces joined by "-" where a span interrupts a
// passage.
class QtiDocument
{
public:
    enum Kind { HotText = 0, ColourAssociation = 1, TextEntry = 2 };

    explicit QtiDocument(const QFileInfo& file);

    int getType() const;
    void clearSolutions();
    // "#rrggbb" of an "rgba(r,g,b,a)" text; a part that is no number counts 0.
    static QString rgbaToHex(QString colour);
    QString getColorByIdentifier(const QString& identifier) const;
    QString getIdentifierByColor(const QString& colour) const;
    QStringList findOriginalText() const;
    // One map per colour choice: "identifier", "color" ("#rrggbb") and "text".
    QList<QVariant> getInteractions() const;
    // The exercise text: the markup of the hottextInteraction as the file had it
    // when the document was opened.
    QString getBody() const;
    QStringList getSolutions();
    QStringList getQTextEditSolutions();
    QString getTitle() const;
    void parseHotTextInteraction(const QDomNode& node, QStringList values);

    // Qt's DOM refuses a reference to an entity the file does not declare
    // ("&nbsp;" in an XHTML body): such a reference becomes this empty element
    // before parsing, and the walk counts it as the reference it stands for.
    static QString prepareForDom(const QString& text);
    static QString entityElementName() { return QStringLiteral("_pgr_entity_"); }

private:
    QString readText() const;
    QString findBody(const QString& text) const;
    QString choiceColour(const QDomElement& choice) const;
    QString serialised(const QDomElement& element) const;
    struct WalkFrame;
    class HotTextAnswers;
    // The walk's steps: a text child of the element being walked, and the element's
    // end (its solution entry and its separator).
    void countText(WalkFrame& frame, int i, QString t);
    void finishElement(const WalkFrame& frame, HotTextAnswers& answers);
    int readType() const;

    QDomDocument document;
    int type = HotText; // read with the document, which is never written
    QString body;       // read with the document: the view, its reset and the solutions all ask for it
    QStringList solutions;
    int position = 0;
    QFileInfo file;
};
