// The element lists every reader walks: the same elements as Qt's node lists, in one
// walk, also once the document that parsed them is gone.
#include "content/domhelpers.h"
#include "tests/support/hangbound.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QTest>

namespace {

// Reduces elements to their "n" attributes, so that a failed QCOMPARE shows which element is
// missing or out of order. An element without "n" still adds an empty string and so counts in the
// length.
QStringList names(const QList<QDomElement>& elements)
{
    QStringList list;
    for (const QDomElement& e : elements)
        list.append(e.attribute(QStringLiteral("n")));
    return list;
}

// Same reduction for Qt's list, read by index, so that both sides compare as string lists.
QStringList names(const QDomNodeList& nodes)
{
    QStringList list;
    for (int i = 0; i < nodes.size(); ++i)
        list.append(nodes.at(i).toElement().attribute(QStringLiteral("n")));
    return list;
}

} // namespace

class TestDomHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void asQtLists_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("namespaces");
        QTest::addColumn<QString>("tag");
        // The comment and the CDATA section hold text that looks like elements: x and y must not
        // turn up. Without namespaces, "a" below the root gives 1, 2, 4, 7, 8, in document order.
        const QString mixed =
            QStringLiteral("<r n='r' xmlns:p='urn:p'><a n='1'><a n='2'><b n='3'/><a n='4'/></a></a><!-- <a n='x'/> -->"
                           "<p:a n='5'/><A n='6'/><c><![CDATA[<a n='y'/>]]><a n='7'>t<a n='8'/></a></c></r>");
        QTest::newRow("nested and flat") << mixed << false << "a";
        QTest::newRow("the whole name of a prefixed one") << mixed << false << "p:a";
        QTest::newRow("with namespaces, the name without the prefix") << mixed << true << "a";
        QTest::newRow("with namespaces, no prefixed name") << mixed << true << "p:a";
        QTest::newRow("case counts") << mixed << false << "A";
        QTest::newRow("the scope itself is not below it") << mixed << false << "r";
        QTest::newRow("none") << mixed << false << "z";
    }
    void asQtLists()
    {
        QFETCH(QString, xml);
        QFETCH(bool, namespaces);
        QFETCH(QString, tag);
        QDomDocument document;
        QVERIFY(document.setContent(xml, namespaces));
        const QDomElement root = document.documentElement();
        QCOMPARE(names(pgr::dom::elementsNamed(root, tag)), names(root.elementsByTagName(tag)));
        // With the document as scope, "r" finds the root element, which the root's own list leaves
        // out.
        QCOMPARE(names(pgr::dom::elementsNamed(document, tag)), names(document.elementsByTagName(tag)));
        // With no match, at(0) is a null node whose attribute reads as empty, so both sides are
        // empty.
        QCOMPARE(pgr::dom::firstOf(root, tag).attribute(QStringLiteral("n")),
                 root.elementsByTagName(tag).at(0).toElement().attribute(QStringLiteral("n")));
        // The first "a" has a subtree of its own: for "a" the list is 2 and 4, and a walk that ran
        // on past the subtree would add 7 and 8.
        const QDomElement inner = root.firstChildElement();
        QCOMPARE(names(pgr::dom::elementsNamed(inner, tag)), names(inner.elementsByTagName(tag)));
        QVERIFY(pgr::dom::elementsNamed(QDomElement(), tag).isEmpty());
        QVERIFY(pgr::dom::firstOf(QDomElement(), tag).isNull());
    }

    // A reader keeps only the root element of what it parsed: Qt's list then walks the
    // whole tree at each read; this one reads 40,000 flat elements and twice as many in
    // a moment (the bound guards against a hang: Qt's list takes minutes).
    void flatListsOfAGoneDocument_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("40,000") << 40000;
        QTest::newRow("80,000") << 80000;
    }
    void flatListsOfAGoneDocument()
    {
        QFETCH(int, count);
        QDomElement root;
        {
            // The block ends the document's life before the first read; only root still holds the
            // tree.
            QDomDocument document;
            QVERIFY(document.setContent("<v><tools>" + QByteArray("<tool/>").repeated(count) + "</tools></v>"));
            root = document.documentElement();
        }
        // Started after parsing, so only the walks are timed.
        pgr::test::WorkClock clock;
        clock.start();
        QCOMPARE(pgr::dom::elementsNamed(root, QStringLiteral("tool")).size(), count);
        QCOMPARE(pgr::dom::childElements(root.firstChildElement()).size(), count);
        // A name that is nowhere makes firstOf go through the whole tree before it gives up.
        QVERIFY(pgr::dom::firstOf(root, QStringLiteral("missing")).isNull());
        QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(), qPrintable(QString::number(clock.elapsed()) + " ms"));
    }
};

QTEST_GUILESS_MAIN(TestDomHelpers)
#include "tst_domhelpers.moc"
