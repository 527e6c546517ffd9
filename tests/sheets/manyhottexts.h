#pragma once

// QTI files of many hot texts or entity references, for the tests and benchmark of the
// QTI reader's time.

#include <QByteArray>

namespace pgr::test {

enum class HotTexts { Marked, Coloured, Rewritten };

// A QTI file of `n` hot texts of one kind: marked; coloured with one of two choices,
// each named by an answer ("t3 c1"; identifiers of `blanks` blanks, "t 3"); rewritten,
// each with its field and the declared answer of the field's response.
inline QByteArray qtiOfHotTexts(int n, HotTexts kind, int blanks = 0)
{
    QByteArray declarations;
    QByteArray choices;
    QByteArray passage;
    QByteArray fields;
    if (kind == HotTexts::Coloured) {
        choices = "<associateInteraction responseIdentifier=\"COLORI\">"
                  "<simpleAssociableChoice identifier=\"c1\" class=\"color:rgba(255,237,0,1)\">Uno"
                  "</simpleAssociableChoice><simpleAssociableChoice identifier=\"c2\" "
                  "class=\"color:rgba(0,0,255,1)\">Due</simpleAssociableChoice></associateInteraction>";
        declarations = "<responseDeclaration identifier=\"COLORI\"><correctResponse>";
    }
    for (int i = 0; i < n; ++i) {
        const QByteArray id = "t" + QByteArray(" ").repeated(blanks) + QByteArray::number(i);
        passage += "Il <hottext identifier=\"" + id + "\">gatto</hottext> dorme. ";
        if (kind == HotTexts::Coloured) {
            declarations += "<value>" + id + (i % 2 ? " c1" : " c2") + "</value>";
        } else if (kind == HotTexts::Rewritten) {
            const QByteArray response = "R" + QByteArray::number(i);
            declarations += "<responseDeclaration identifier=\"" + response +
                            "\"><correctResponse><value>cane</value></correctResponse></responseDeclaration>";
            fields += "<textEntryInteraction label=\"" + id + "\" responseIdentifier=\"" + response + "\"/>";
        }
    }
    if (kind == HotTexts::Coloured)
        declarations += "</correctResponse></responseDeclaration>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><assessmentItem identifier=\"prova\">" + declarations +
           "<itemBody>" + choices + "<hottextInteraction responseIdentifier=\"COLORI\"><p>" + passage +
           "</p></hottextInteraction>" + fields + "</itemBody></assessmentItem>";
}

// A QTI file whose passage holds `n` references to an entity it does not declare,
// then one hot text.
inline QByteArray qtiOfReferences(int n)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><assessmentItem identifier=\"prova\"><itemBody>"
           "<hottextInteraction responseIdentifier=\"R\"><p>" +
           QByteArray("a&nbsp;b ").repeated(n) +
           "<hottext identifier=\"t1\">gatto</hottext></p></hottextInteraction></itemBody></assessmentItem>";
}

} // namespace pgr::test
