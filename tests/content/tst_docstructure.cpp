/*
 * Tests how DocStructure builds the page list of a unit and finds pages, neighbours and two-page
 * spreads in it. The lists come from hand-made pages, from config XML through buildFromXml, and
 * from a Kitaboo table of contents. For the parsed inputs, codes() turns the finished structure
 * into one short string per page, so a single comparison covers source number, group, side, label
 * and position. Slots ending in _data supply the rows that the slot of the same name runs through.
 * The tests share no state, so each one builds its own structure.
 */
#include "content/docstructure.h"
#include "tests/support/logcapture.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QTest>

using pgr::DocStructure;
using pgr::PageInfo;
using pgr::PageNotFound;
using Pair = QPair<PageInfo, PageInfo>;

namespace {

// One page as "source/group/side/label", blank pages as "X/group/side/".
QString code(const PageInfo& p)
{
    // The X follows isEmpty() and not the source number, so a blank page shows up as blank
    // whatever number it holds. A group of -1 means the page belongs to no group: "X/-1/R/" is a
    // blank right page outside the groups.
    return (p.isEmpty() ? QStringLiteral("X") : QString::number(p.sourcePageNumber())) + QLatin1Char('/') +
           QString::number(p.groupIndex()) + QLatin1Char('/') + (p.pageSide() == pgr::Left ? "L" : "R") +
           QLatin1Char('/') + p.label();
}

QStringList codes(const DocStructure& s)
{
    QStringList out;
    const QList<PageInfo> pages = s.getPages();
    for (int i = 0; i < pages.size(); ++i) {
        // A page must report its own place in the list as its position. A mismatch adds an extra
        // entry, so the comparison with the expected list fails and names the index, without a
        // separate check in every test.
        if (pages.at(i).chapterPageIndex() != i)
            out.append(QStringLiteral("bad position at %1").arg(i));
        out.append(code(pages.at(i)));
    }
    return out;
}

// The pgrid carries the printed number: pagesXml(3, 5) gives p5, p6 and p7. There is no id
// attribute, so the labels in these rows come from the "pages" range instead.
QString pagesXml(int count, int firstPrinted = 1)
{
    QString xml;
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("<page pgrid=\"p%1\"/>").arg(firstPrinted + i);
    return xml;
}

DocStructure buildFromXml(const QString& body, double version, bool countBlanks)
{
    QDomDocument doc;
    // QVERIFY cannot be used here, because it leaves the function with a plain return and this one
    // must return a structure. Broken test XML therefore ends the whole run.
    if (!doc.setContent(QStringLiteral("<config>") + body + QStringLiteral("</config>")))
        qFatal("test xml does not parse");
    // Groups may sit under either of two element names, and the second is tried only when the
    // first is absent. A body with neither passes an empty list on, which is a different case from
    // an element that holds no groups.
    QDomNodeList groups = doc.elementsByTagName(QStringLiteral("pageGroups"));
    if (groups.isEmpty())
        groups = doc.elementsByTagName(QStringLiteral("displaypagegroups"));
    return DocStructure::fromXml(doc.elementsByTagName(QStringLiteral("page")),
                                 doc.elementsByTagName(QStringLiteral("pages")), groups, version, countBlanks,
                                 QStringLiteral("unit-1"));
}

// Pages 0..n-1 with explicit blanks, sides alternating from the left.
DocStructure withBlanks(const QList<bool>& blank)
{
    QList<PageInfo> pages;
    int source = 1;
    // The source number moves on only for real pages, while the position counts both kinds. For
    // {true, false, true, true, false} the pages at positions 1 and 4 get source numbers 1 and 2
    // and the ids p1 and p2.
    for (int i = 0; i < blank.size(); ++i) {
        const pgr::PageSide side = i % 2 == 0 ? pgr::Left : pgr::Right;
        if (blank.at(i))
            pages.append(PageInfo(i, -1, -1, QString(), QString(), true, side));
        else
            pages.append(
                PageInfo(i, source, -1, QStringLiteral("p%1").arg(source), QString::number(source), false, side)),
                ++source;
    }
    return DocStructure(QList<QString>(), pages, QStringLiteral("u"));
}

} // namespace

// Qt Test calls each private slot as a test of its own, apart from the _data slots, which it calls
// first to fill the table for their partner.
class TestDocStructure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageInfoValues()
    {
        // A default page is what lookups are compared with when they find nothing. Its position is
        // 0, the same as that of a real first page, so only the source number of -1 or isEmpty()
        // tells the two apart.
        const PageInfo empty;
        QCOMPARE(empty.chapterPageIndex(), 0);
        QCOMPARE(empty.sourcePageNumber(), -1);
        QCOMPARE(empty.groupIndex(), -1);
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.pageSide(), pgr::Left);
        QCOMPARE(empty.toString(), QStringLiteral("0-[X] EMPTY LEFT ''"));

        // The constructor trims the label but leaves the pgrId as given, spaces included.
        // setPageLabel does not trim, so the same text can be stored differently depending on the
        // way in.
        PageInfo page(3, 2, 1, QStringLiteral(" id "), QStringLiteral("  iv "), false, pgr::Right);
        QCOMPARE(page.label(), QStringLiteral("iv"));
        QCOMPARE(page.pgrId(), QStringLiteral(" id "));
        // The double space is where EMPTY stands for a blank page. The group part appears here for
        // group 1 and is left out above for group -1.
        QCOMPARE(page.toString(), QStringLiteral("3-[2]  RIGHT (group 1) 'iv'"));
        page.setPageLabel(QStringLiteral(" x "));
        QCOMPARE(page.label(), QStringLiteral(" x "));

        // The page types travel in QVariant values and queued signals.
        QCOMPARE(QMetaType::fromName("pgr::PageInfo"), QMetaType::fromType<PageInfo>());
        // The label with its spaces shows that the pair comes back from the QVariant with its
        // content unchanged.
        const QVariant v = QVariant::fromValue(Pair(page, empty));
        QCOMPARE(v.value<Pair>().first.label(), QStringLiteral(" x "));
    }

    void lookupsByKey()
    {
        // Each page covers one indexing case: the first and last share the label "1", the second
        // has a label that trims to nothing, and the third has a label but no pgrId.
        const QList<PageInfo> pages{
            PageInfo(0, 1, -1, QStringLiteral("a"), QStringLiteral("1"), false, pgr::Left),
            PageInfo(1, 2, -1, QStringLiteral("b"), QStringLiteral("   "), false, pgr::Right),
            PageInfo(2, 3, -1, QString(), QStringLiteral("3"), false, pgr::Left),
            PageInfo(3, 4, -1, QStringLiteral("d"), QStringLiteral("1"), false, pgr::Right),
        };
        const DocStructure s(QList<QString>(), pages, QStringLiteral("unit"));
        QCOMPARE(s.getUnitPgrId(), QStringLiteral("unit"));
        QCOMPARE(s.getPageWithPgrId(QStringLiteral("b")).sourcePageNumber(), 2);
        // A later page with the same label wins.
        QCOMPARE(s.getPageWithLabel(QStringLiteral("1")).pgrId(), QStringLiteral("d"));
        // Blank-only labels are not indexed; nor is a page without pgrid.
        QVERIFY(!s.isLabelValid(QStringLiteral("   ")));
        QVERIFY_THROWS_EXCEPTION(PageNotFound, s.getPageWithLabel(QStringLiteral("   ")));
        QVERIFY_THROWS_EXCEPTION(PageNotFound, s.getPageWithLabel(QStringLiteral("3")));
        // The physical index is the source page number, not the position. Number 3 belongs to the
        // page without a pgrId, which is left out of this index as well as the label index, though
        // it stays in the page list.
        QVERIFY_THROWS_EXCEPTION(PageNotFound, s.getPageWithPhysIndex(3));
        QCOMPARE(s.first().pgrId(), QStringLiteral("a"));
        QCOMPARE(s.last().pgrId(), QStringLiteral("d"));

        // The message must be announced before the call that logs it. Qt Test also fails the test
        // if an announced message does not arrive, so this checks the logging as well as the
        // exception.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("PagenotFound.*missing")));
        QVERIFY_THROWS_EXCEPTION(PageNotFound, s.getPageWithPgrId(QStringLiteral("missing")));
        // The spread lookup reports a missing page at info level, unlike the debug message of the
        // pgrId lookup above.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("Page.*99.*NOT FOUND")));
        QVERIFY_THROWS_EXCEPTION(PageNotFound, s.getPagePairWithPhysIndex(99));
    }

    void convenienceConstructors()
    {
        // This constructor makes its page reachable by source number 1 only. Looking it up by
        // pgrId or by the label "1" finds nothing, even though the page returned does carry the
        // pgrId.
        const DocStructure one(QStringLiteral("u"), QStringLiteral("page"));
        QCOMPARE(one.getPageWithPhysIndex(1).pgrId(), QStringLiteral("page"));
        QVERIFY_THROWS_EXCEPTION(PageNotFound, one.getPageWithPgrId(QStringLiteral("page")));
        QVERIFY(!one.isLabelValid(QStringLiteral("1")));

        // The list constructor numbers its pages from 1 and indexes those numbers as labels, so
        // "2" finds "y". It does not alternate sides: the second page is still a left page.
        const DocStructure list(QStringLiteral("u"), QList<QString>{QStringLiteral("x"), QStringLiteral("y")});
        QCOMPARE(list.getPageWithLabel(QStringLiteral("2")).pgrId(), QStringLiteral("y"));
        QCOMPARE(list.last().pgrId(), QStringLiteral("y"));
        QCOMPARE(list.getPages().at(1).pageSide(), pgr::Left);

        const DocStructure none(QStringLiteral("u"), QList<QString>());
        QVERIFY_THROWS_EXCEPTION(PageNotFound, none.first());
        QVERIFY_THROWS_EXCEPTION(PageNotFound, none.last());
        QVERIFY(none.getPagePairs().isEmpty());

        // trivial() does alternate sides, starting on the left, and adds no blank to even out an
        // odd count. Three pages stay three, and the last one is a left page without a partner.
        const DocStructure t = DocStructure::trivial(3, QStringLiteral("u"));
        QCOMPARE(codes(t), QStringList({"1/-1/L/1", "2/-1/R/2", "3/-1/L/3"}));
        QCOMPARE(t.getPageWithPgrId(QStringLiteral("trivial-3")).label(), QStringLiteral("3"));
        // A count of zero or below gives an empty structure rather than an error.
        QVERIFY(DocStructure::trivial(0, QStringLiteral("u")).getPages().isEmpty());
        QVERIFY(DocStructure::trivial(-2, QStringLiteral("u")).getPages().isEmpty());
    }

    void pageNavigation()
    {
        // blank, 1, blank, blank, 2, 3, blank
        const DocStructure s = withBlanks({true, false, true, true, false, false, true});
        const QList<PageInfo> pages = s.getPages();
        // Stepping skips blanks: from position 1 it passes positions 2 and 3 and lands on p2 at
        // position 4.
        QCOMPARE(s.next(pages.at(1)).pgrId(), QStringLiteral("p2"));
        QVERIFY_THROWS_EXCEPTION(PageNotFound, s.prev(pages.at(1)));
        // next and prev throw when no real page is left in that direction. nextValidPage and
        // prevValidPage return an empty page instead, and the isPresent checks answer with a bool,
        // so callers can choose how to handle the end.
        QCOMPARE(s.prevValidPage(pages.at(1)).sourcePageNumber(), -1);
        QVERIFY(!s.isPreviousPagePresent(pages.at(1)));
        // Position 5 is the last real page, and the blank at position 6 does not count as a next
        // page.
        QVERIFY_THROWS_EXCEPTION(PageNotFound, s.next(pages.at(5)));
        QVERIFY_THROWS_EXCEPTION(PageNotFound, s.next(pages.at(6)));
        QVERIFY(s.nextValidPage(pages.at(5)).isEmpty());
        QVERIFY(!s.isNextPagePresent(pages.at(5)));
        QCOMPARE(s.prev(pages.at(4)).pgrId(), QStringLiteral("p1"));
        QVERIFY(s.isNextPagePresent(pages.at(1)));

        // A page of another unit, beyond this list, finds nothing and crashes nothing.
        const PageInfo stranger(40, 1, -1, QStringLiteral("z"), QString(), false, pgr::Left);
        QVERIFY_THROWS_EXCEPTION(PageNotFound, s.next(stranger));
        QVERIFY(s.prevValidPage(stranger).isEmpty());
        QVERIFY_THROWS_EXCEPTION(PageNotFound, s.prevPair(Pair(stranger, PageInfo())));
    }

    void spreads()
    {
        // Three pages make two spreads, (1, 2) and (3, filler). The filler is not part of the page
        // list and is recognised by its source number of -1.
        const DocStructure t = DocStructure::trivial(3, QStringLiteral("u"));
        const QList<PageInfo> pages = t.getPages();
        const QList<Pair> pairs = t.getPagePairs();
        QCOMPARE(pairs.size(), 2);
        QCOMPARE(pairs.at(0).first.label(), QStringLiteral("1"));
        QCOMPARE(pairs.at(0).second.label(), QStringLiteral("2"));
        QCOMPARE(pairs.at(1).first.label(), QStringLiteral("3"));
        QCOMPARE(pairs.at(1).second.sourcePageNumber(), -1);

        // A right page at position 0 and a left page at the end pair with the empty page.
        const PageInfo right0(0, 1, -1, QStringLiteral("r"), QString(), false, pgr::Right);
        // The side decides which partner is looked for: a right page takes the one before it, a
        // left page the one after. Position 0 has nothing before it and position 2 nothing after
        // it.
        QCOMPARE(t.completePair(right0).first.sourcePageNumber(), -1);
        QCOMPARE(t.completePair(pages.at(2)).second.sourcePageNumber(), -1);
        QCOMPARE(t.lastPair().first.label(), QStringLiteral("3"));
        QCOMPARE(t.firstPair().second.label(), QStringLiteral("2"));
        QCOMPARE(t.getPagePairWithLabel(QStringLiteral("2")).first.label(), QStringLiteral("1"));

        QCOMPARE(t.nextPair(pairs.at(0)).first.label(), QStringLiteral("3"));
        QVERIFY_THROWS_EXCEPTION(PageNotFound, t.prevPair(pairs.at(0)));
        QCOMPARE(t.prevPair(pairs.at(1)).first.label(), QStringLiteral("1"));
        QVERIFY(!t.isPreviousPagePairPresent(pairs.at(0)));
        QVERIFY(t.isNextPagePairPresent(pairs.at(0)));

        // Paging on from the last, filler-completed spread stops there instead
        // of returning to the start of the unit.
        QVERIFY(!t.isNextPagePairPresent(pairs.at(1)));
        QVERIFY_THROWS_EXCEPTION(PageNotFound, t.nextPair(pairs.at(1)));
        // The Valid variant reports the end with a pair of two empty pages where nextPair throws.
        const Pair none = t.nextValidPair(pairs.at(1));
        QCOMPARE(none.first.sourcePageNumber(), -1);
        QCOMPARE(none.second.sourcePageNumber(), -1);
        QCOMPARE(t.prevValidPair(pairs.at(1)).second.label(), QStringLiteral("2"));
        QVERIFY(t.prevValidPair(pairs.at(0)).first.isEmpty());
    }

    void fromXml_data()
    {
        // The values streamed into each row must follow this column order. "expected" uses the
        // format of code(), and "groups" holds the group names in order.
        QTest::addColumn<QString>("body");
        QTest::addColumn<double>("version");
        QTest::addColumn<bool>("countBlanks");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("groups");

        // Odd printed numbers belong on the right. Page 1 therefore needs a blank left page before
        // it, and page 24, a left page, needs a blank right page after it, which makes 26 entries.
        // Without a group element, one unnamed group takes the real pages, while blanks stay at
        // -1.
        QStringList odd{"X/-1/L/"};
        for (int i = 1; i <= 24; ++i)
            odd.append(QStringLiteral("%1/0/%2/%1").arg(i).arg(i % 2 ? "R" : "L"));
        odd.append("X/-1/R/");
        QTest::newRow("1-24: leading and trailing blanks")
            << ("<pages>1-24</pages>" + pagesXml(24)) << 3.0 << true << odd << QStringList{""};

        // Starting at 2 puts the first page on the left, and 25 ends on the right, so no blanks
        // are added. The source number i and the printed number i + 1 differ here, which shows
        // that the side follows the printed one.
        QStringList even;
        for (int i = 1; i <= 24; ++i)
            even.append(QStringLiteral("%1/0/%2/%3").arg(i).arg(i % 2 ? "L" : "R").arg(i + 1));
        QTest::newRow("2-25: no blanks") << ("<pages>2-25</pages>" + pagesXml(24, 2)) << 3.0 << true << even
                                         << QStringList{""};

        // The blank uses up printed number 3 in all three rows, so the last page is labelled 4.
        // Only its source number varies: 3 when the blank counts as a source page, otherwise 2.
        // The value ' TRUE ' shows that spaces and case do not matter.
        const QString withBlank = "<pages>2-4</pages><page pgrid='a'/><page empty=' TRUE '/><page pgrid='c'/>";
        QTest::newRow("2.0 blanks use a source page")
            << withBlank << 2.0 << true << QStringList{"1/0/L/2", "X/-1/R/", "3/0/L/4", "X/-1/R/"} << QStringList{""};
        QTest::newRow("3.0 blanks do not")
            << withBlank << 3.0 << true << QStringList{"1/0/L/2", "X/-1/R/", "2/0/L/4", "X/-1/R/"} << QStringList{""};
        QTest::newRow("local book blanks do not")
            << withBlank << 2.0 << false << QStringList{"1/0/L/2", "X/-1/R/", "2/0/L/4", "X/-1/R/"} << QStringList{""};

        // A group's "pages" value counts spreads, and the added blank takes a place. A has 3
        // spreads, so positions 0 to 5, which are the blank and pages 5 to 9. B has 1, so
        // positions 6 and 7, pages 10 and 11. Page 12 is in no group. The skipped entry uses up no
        // index. The same doubling turns 1073741824 in a later row into 2147483648, one more than
        // an int holds.
        QTest::newRow("groups by page count")
            << ("<pages>5-12</pages><pageGroups><group pages='3'>A</group><group pages='x'>skipped</group>"
                "<group pages='1'>B</group></pageGroups>" +
                pagesXml(8, 5))
            << 3.0 << true << QStringList{"X/-1/L/", "1/0/R/5",  "2/0/L/6",  "3/0/R/7",   "4/0/L/8",
                                          "5/0/R/9", "6/1/L/10", "7/1/R/11", "8/-1/L/12", "X/-1/R/"}
            << QStringList{"A", "B"};
        // Ranges refer to printed numbers. The malformed entry takes no index, so "Two" becomes
        // group 1 and not 2.
        QTest::newRow("groups by range, malformed range skipped")
            << ("<pages>2-5</pages><displaypagegroups><displaygroup range='2-3'>One</displaygroup>"
                "<displaygroup range='4-'>Bad</displaygroup><displaygroup range='4-5'>Two</displaygroup>"
                "</displaypagegroups>" +
                pagesXml(4, 2))
            << 3.0 << true << QStringList{"1/0/L/2", "2/0/R/3", "3/1/L/4", "4/1/R/5"} << QStringList{"One", "Two"};
        // With an unreadable start the first page is placed on the right, after a blank. A given
        // id replaces the printed number and is trimmed, and an id that is present but empty gives
        // an empty label instead of falling back to the number.
        QTest::newRow("labels from id, start that does not read")
            << "<pages>x-3</pages><page pgrid='a' id=' IV '/><page pgrid='b' id=''/>" << 3.0 << true
            << QStringList{"X/-1/L/", "1/0/R/IV", "2/0/L/", "X/-1/R/"} << QStringList{""};
        // A group element with nothing in it means no groups at all, so pages get -1 and the name
        // list is empty. Leaving the element out gives the single unnamed group instead.
        QTest::newRow("pageGroups without groups") << ("<pages>2-3</pages><pageGroups/>" + pagesXml(2, 2)) << 3.0
                                                   << true << QStringList{"1/-1/L/2", "2/-1/R/3"} << QStringList{};
        QTest::newRow("no pages") << "" << 3.0 << true << QStringList{} << QStringList{""};
        // Numbers as large as an int holds: the sums of a group's pages and of a page's
        // position do not wrap around.
        QTest::newRow("a group of two thousand million pages")
            << ("<pages>1-3</pages><pageGroups><group pages='1073741824'>A</group><group pages='2'>B</group>"
                "</pageGroups>" +
                pagesXml(3))
            << 3.0 << true << QStringList{"X/-1/L/", "1/0/R/1", "2/0/L/2", "3/0/R/3"} << QStringList{"A", "B"};
        // 2147483647 is odd, so the first page goes on the right, and the labels after it count on
        // past the int range. The unnamed group is still listed, but the pages here are in none.
        QTest::newRow("first page number at the largest int")
            << ("<pages>2147483647-2147483649</pages>" + pagesXml(3)) << 3.0 << true
            << QStringList{"X/-1/L/", "1/-1/R/2147483647", "2/-1/L/2147483648", "3/-1/R/2147483649"} << QStringList{""};
    }

    void fromXml()
    {
        QFETCH(QString, body);
        QFETCH(double, version);
        QFETCH(bool, countBlanks);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, groups);
        const DocStructure s = buildFromXml(body, version, countBlanks);
        QCOMPARE(codes(s), expected);
        QCOMPARE(s.getGroups(), groups);
        QCOMPARE(s.getUnitPgrId(), QStringLiteral("unit-1"));
        // Alternating sides and an even length: both pairings agree.
        const QList<Pair> pairs = s.getPagePairs();
        // getPagePairs walks the list, while completePair looks for a partner by side. Completing
        // from the second page must lead back to the same first page in every row, including those
        // whose second page is a blank.
        for (const Pair& pair : pairs) {
            const Pair complete = s.completePair(pair.second);
            QCOMPARE(complete.first.chapterPageIndex(), pair.first.chapterPageIndex());
        }
    }

    void fromXmlLabelLookup()
    {
        // Page a takes its label from its id and page b falls back to printed number 2. That makes
        // b a left page, and the blank added after it is its partner.
        const DocStructure s = buildFromXml("<pages>1-2</pages><page pgrid='a' id='iv'/><page pgrid='b'/>", 3.0, true);
        QCOMPARE(s.getPageWithLabel(QStringLiteral("iv")).pgrId(), QStringLiteral("a"));
        QCOMPARE(s.first().pgrId(), QStringLiteral("a"));
        // Printed page 1 opens on the right, after a blank left page.
        QVERIFY(s.getPagePairWithPgrId(QStringLiteral("a")).first.isEmpty());
        QCOMPARE(s.getPagePairWithPgrId(QStringLiteral("b")).second.sourcePageNumber(), -1);
    }

    void fromKitaboo_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("groups");

        // Section B starts on the right right after section A ended on a left page.
        QTest::newRow("sections") << "ch1"
                                  << "1-4"
                                  << QStringList{"1/0/L/i", "2/0/R/ii", "3/0/L/iii", "X/-1/R/", "X/-1/L/", "4/1/R/iv"}
                                  << QStringList{"1", "2"};
        // A range past the pages the table lists is walked only over those it lists.
        const QStringList fourPages{"1/0/L/i", "2/0/R/ii", "3/0/L/iii", "X/-1/R/", "X/-1/L/", "4/1/R/iv"};
        // The three rows with a high upper bound must give the same result as 1-4. Only the end of
        // the range differs, so what the table lists decides where the unit stops.
        QTest::newRow("range past the pages") << "ch1"
                                              << "1-40" << fourPages << QStringList{"1", "2"};
        QTest::newRow("range of fifty million") << "ch1"
                                                << "1-50000000" << fourPages << QStringList{"1", "2"};
        // A loop over the numbers with an int counter, up to and including this bound, would
        // overflow on its last step.
        QTest::newRow("range to the largest int") << "ch1"
                                                  << "1-2147483647" << fourPages << QStringList{"1", "2"};
        // No page has the number 0, so the unit starts with the first page listed and numbers it
        // 1.
        QTest::newRow("range from zero") << "ch1"
                                         << "0-4" << fourPages << QStringList{"1", "2"};
        // A range that does not split into two numbers, or a unit without a chapter record, gives
        // a structure with neither pages nor groups rather than an error.
        QTest::newRow("bad range") << "ch1"
                                   << "1-x" << QStringList{} << QStringList{};
        QTest::newRow("range of one part") << "ch1"
                                           << "14" << QStringList{} << QStringList{};
        QTest::newRow("unknown unit") << "other"
                                      << "1-4" << QStringList{} << QStringList{};
    }

    void fromKitaboo()
    {
        QFETCH(QString, unit);
        QFETCH(QString, range);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, groups);
        // Section ids name the folioNumber of the page they start at, so "iv" starts group 1 at
        // the fourth page. The mixed case in Chapter, Section and RIGHT must not matter. The third
        // section has no pagePosition and must not show up in the groups.
        const QString xml =
            QStringLiteral(
                "<toc><chapters><chapter><uuid>ch1</uuid><pageRange>%1</pageRange></chapter></chapters>"
                "<pages><page sequenceNumber='1' folioNumber='i' uuid='k1'/><page sequenceNumber='2' folioNumber='ii' "
                "uuid='k2'/><page sequenceNumber='3' folioNumber='iii' uuid='k3'/>"
                "<page sequenceNumber='4' folioNumber='iv' uuid='k4'/></pages>"
                "<node uuid='ch1' type='Chapter' id='i'><node type='section' id='i' pagePosition='left' "
                "chapterNumber='1'/>"
                "<node type='Section' id='iv' pagePosition='RIGHT' chapterNumber='2'/>"
                "<node type='section' id='ii' chapterNumber='ignored'/></node></toc>")
                .arg(range);
        QDomDocument doc;
        QVERIFY(doc.setContent(xml));
        const DocStructure s = DocStructure::fromKitabooConfig(unit, doc);
        QCOMPARE(codes(s), expected);
        QCOMPARE(s.getGroups(), groups);
        // The rows that expect no pages have no k4 either, and looking it up there would throw.
        if (!expected.isEmpty())
            QCOMPARE(s.getPageWithPgrId(QStringLiteral("k4")).label(), QStringLiteral("iv"));
    }

    // A sequence number below 0 reads as none: the group before the section it starts
    // ends before the unit, instead of at the largest int.
    void fromKitabooSequenceBelowZero()
    {
        QDomDocument doc;
        QVERIFY(doc.setContent(QStringLiteral(
            "<toc><chapters><chapter><uuid>ch1</uuid><pageRange>1-4</pageRange></chapter></chapters>"
            "<page sequenceNumber='1' folioNumber='i' uuid='k1'/><page sequenceNumber='2' folioNumber='ii' uuid='k2'/>"
            "<page sequenceNumber='3' folioNumber='iii' uuid='k3'/>"
            "<page sequenceNumber='-2147483648' folioNumber='iv' uuid='k4'/>"
            "<node uuid='ch1' type='chapter' id='i'><node type='section' id='i' pagePosition='left' chapterNumber='1'/>"
            "<node type='section' id='iv' pagePosition='left' chapterNumber='2'/></node></toc>")));
        // Page iv starts the second section, and its number is the lowest an int holds. Taking one
        // off it, to end the group before, would overflow.
        const DocStructure s = DocStructure::fromKitabooConfig(QStringLiteral("ch1"), doc);
        // All four pages end up in group 1, since group 0 ends before the first of them. Page iv
        // still gets source number 4, which comes from its place in the unit and not from its
        // sequence number.
        QCOMPARE(codes(s), (QStringList{"1/1/L/i", "2/1/R/ii", "3/1/L/iii", "4/1/R/iv"}));
        QCOMPARE(s.getGroups(), (QStringList{"1", "2"}));
    }

    // Chapter records nested in one another are read in one walk, as deep and as many
    // as a table of contents goes: each chapter's first "uuid" and "pageRange" are the
    // first below it, its inner chapters' included.
    void fromKitabooNestedChapters_data()
    {
        QTest::addColumn<QByteArray>("chapters");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("warning");
        // The chapters are opened one inside the other and closed together at the end, so u0 is
        // the outermost and u29 sits on level 30. Each uuid stands before the next inner chapter,
        // so it is the first one below its own record.
        const auto nestedChapters = [](int levels) {
            QByteArray xml;
            for (int i = 0; i < levels; ++i)
                xml += "<chapter><uuid>u" + QByteArray::number(i) + "</uuid><pageRange>1-4</pageRange>";
            return xml + QByteArray("</chapter>").repeated(levels);
        };
        const QByteArray flat = [] {
            QByteArray xml;
            for (int i = 0; i < 20500; ++i)
                xml += "<chapter><uuid>u" + QByteArray::number(i) + "</uuid><pageRange>1-4</pageRange></chapter>";
            return xml;
        }();
        // Here the inner chapter comes before the outer one's own uuid, so the outer record reads
        // "in" and the 1-4 range from it. Nothing is then known as "out".
        const QByteArray innerFirst = "<chapter><chapter><uuid>in</uuid><pageRange>1-4</pageRange></chapter>"
                                      "<uuid>out</uuid><pageRange>1-2</pageRange></chapter>";
        QTest::newRow("an inner chapter's uuid is the outer one's") << innerFirst << "in" << true << "";
        QTest::newRow("the outer one's own comes too late") << innerFirst << "out" << false << "";
        QTest::newRow("30 levels: the innermost") << nestedChapters(30) << "u29" << true << "";
        QTest::newRow("40 levels: the innermost is too deep")
            << nestedChapters(40) << "u39" << false << "deeper than 32 levels";
        // The warning is expected although u5 is well within the limit and is found: the depth is
        // reported for the whole document, not just for the unit asked for. The same holds for u0
        // among the 20,500 chapters.
        QTest::newRow("40 levels: an outer one") << nestedChapters(40) << "u5" << true << "deeper than 32 levels";
        QTest::newRow("20,500 chapters: the first") << flat << "u0" << true << "more than 20000 chapters";
        QTest::newRow("20,500 chapters: past the 20,000th") << flat << "u20400" << false << "more than 20000 chapters";
    }
    void fromKitabooNestedChapters()
    {
        QFETCH(QByteArray, chapters);
        QFETCH(QString, unit);
        QFETCH(bool, found);
        QFETCH(QString, warning);
        QDomDocument doc;
        // The unit's node has no sections, so the whole chapter forms one group and its pages get
        // index 0. The node takes the uuid asked for, so a row that finds nothing does so because
        // of the chapter records.
        QVERIFY(doc.setContent("<toc><chapters>" + chapters +
                               "</chapters><page sequenceNumber='1' folioNumber='1' uuid='k1'/>"
                               "<page sequenceNumber='2' folioNumber='2' uuid='k2'/>"
                               "<page sequenceNumber='3' folioNumber='3' uuid='k3'/>"
                               "<page sequenceNumber='4' folioNumber='4' uuid='k4'/><node uuid='" +
                               unit.toUtf8() + "' type='chapter' id='1'/></toc>"));
        // The capture has to exist before the structure is built, since the warning is logged
        // during that call.
        pgr::test::LogCapture log;
        const DocStructure s = DocStructure::fromKitabooConfig(unit, doc);
        QCOMPARE(codes(s), found ? QStringList({"1/0/L/1", "2/0/R/2", "3/0/L/3", "4/0/R/4"}) : QStringList());
        // An empty warning column means that the log is not checked, not that it must be empty.
        if (!warning.isEmpty())
            QVERIFY(log.contains(warning));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestDocStructure)
#include "tst_docstructure.moc"
