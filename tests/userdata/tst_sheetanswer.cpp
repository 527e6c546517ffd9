// Exercise answers: the header row that follows its items, soft deletes of a
// whole sheet, the local map form, the cloud sheet entries and the SCORM store.
#include "foundation/dbconfig.h"
#include "tests/support/testsupport.h"
#include "userdata/scormmanager.h"
#include "userdata/sheetanswer.h"

#include <QSqlQuery>
#include <QTest>

using namespace pgr;

namespace {

// Shared by the rows item() builds. A sheet's header row uses the sheet's pgrid as its own pgrid,
// so findByPgrId(kSheet) gives headers, while findBySheetPgrId(kSheet) gives the header together
// with its items.
const QString kSheet = QStringLiteral("S1");
const QString kIsbn = QStringLiteral("9788800000002");
// A fixed UTC instant passed to save(), so stored times can be compared exactly and later writes
// are told apart with addSecs(). It has to lie in the past: remove() takes no time argument, and
// the soft delete test expects its stamp to be later than this one.
const QDateTime kT(QDate(2025, 5, 4), QTime(9, 30), Qt::UTC);

// Builds an answer row in memory only; the caller must save it. Saving a non-scorm item also
// writes the sheet's header row, so row counts below are usually the items plus one.
SheetAnswer item(const QString& pgrId, const QString& type, const QString& answer, const QString& flags = {},
                 const QString& parent = QStringLiteral("E1"))
{
    SheetAnswer a;
    a.setPgrId(pgrId);
    a.setSheetPgrId(kSheet);
    a.setParentPgrId(parent);
    a.setType(type);
    a.setUserAnswer(answer);
    a.setFlags(flags);
    a.setUnitPgrId(QStringLiteral("U1:part"));
    a.setVolumeIsbn(kIsbn);
    return a;
}

// Gives a blank SheetAnswer when no header is stored, so a failed expectation shows up as a
// differing value instead of first() being called on an empty list. With one header per book it
// gives just the first, so tests with several headers query the list themselves.
SheetAnswer header()
{
    const QList<SheetAnswer> rows = SheetAnswer().findByPgrId(kSheet);
    return rows.isEmpty() ? SheetAnswer() : rows.first();
}

// Loads a cloud sheet entry into the current user's database. The loaded rows are found afterwards
// without a save() by the caller. The entry comes back unchanged.
QVariantMap reload(const QVariantMap& entry, const QString& isbn = QString())
{
    SheetAnswer target;
    // Must come before fromCloudQMap(), which hands the header's ISBN on to the items it creates.
    target.setVolumeIsbn(isbn);
    target.fromCloudQMap(entry, QStringLiteral("U1:part"), true, kT);
    return entry;
}

} // namespace

// Each test works on the database of a temporary user, through SheetAnswer or ScormManager
// directly. Slots ending in _data feed the test of the same name, which then runs once per row of
// the table.
class TestSheetAnswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void headerFollowsItems();
    void headerWithoutBookStaysTheOtherBooks_data();
    void headerWithoutBookStaysTheOtherBooks();
    void olderRowTakenAwayByOneBook_data();
    void olderRowTakenAwayByOneBook();
    void sheetSoftDeleteAndRevival();
    void mapFormKeepsTextAnswer();
    void unitFinderMatchesWholeReference_data();
    void unitFinderMatchesWholeReference();
    void cloudStatus_data();
    void cloudStatus();
    void cloudItemsRoundTrip();
    void hottextWhole_data();
    void hottextWhole();
    void loadingTwiceAddsNoRows();
    void loadedItemsCarryIsbn();
    void statusAsFlags();
    void scormEntryRoundTrip();
    void scormStore();
    void scormPgridWithBracesAndBlanks();
    void scormOfEachBook();
    void scormNeverAcrossBooks_data();
    void scormNeverAcrossBooks();
    void readsThenWritesAndAnotherUser();

private:
    // Owns the temporary user and so decides which database the lookups read. Tests replace it
    // midway to get an empty database, for instance to load an entry that was made from the
    // previous one.
    std::unique_ptr<pgr::test::TempUser> m_user;
};

// Qt Test calls this before each test function and again before each data row, so rows saved by
// one case are not seen by the next. A failed check here keeps the test function from running.
void TestSheetAnswer::init()
{
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
}

// Also runs after a failed test, so the user is released before init() makes the next one.
void TestSheetAnswer::cleanup()
{
    m_user.reset();
}

// The first item creates the header with status C and the item's unit, book and time. The second
// turns it to U and moves the last update on by 5 seconds, while the creation time stays at kT.
void TestSheetAnswer::headerFollowsItems()
{
    // The setter strips blanks and braces at once: the pgrid reads I1 before anything is saved.
    SheetAnswer first = item(QStringLiteral(" {I1} "), QStringLiteral("inputable"), QStringLiteral("casa"));
    QCOMPARE(first.getPgrId(), QStringLiteral("I1"));
    QVERIFY(first.save(kT));
    SheetAnswer h = header();
    QCOMPARE(h.getType(), QStringLiteral("sheet"));
    QCOMPARE(h.getSheetPgrId(), kSheet);
    QCOMPARE(h.getParentPgrId(), kSheet);
    QCOMPARE(h.getUnitPgrId(), QStringLiteral("U1:part"));
    QCOMPARE(h.getVolumeIsbn(), kIsbn);
    QCOMPARE(h.getRecStatus(), QStringLiteral("C"));
    QCOMPARE(h.getLastUpdate(), kT);

    QVERIFY(item(QStringLiteral("I2"), QStringLiteral("tickable"), QStringLiteral("Y")).save(kT.addSecs(5)));
    h = header();
    QCOMPARE(h.getRecStatus(), QStringLiteral("U"));
    QCOMPARE(h.getLastUpdate(), kT.addSecs(5));
    QCOMPARE(h.getCreated(), kT);
    // The finder normalises its argument as well, so the braced form finds the row stored as I1.
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("{I1}")).size(), 1);
    // This finder leaves the header out: three rows are stored for the sheet and two are answers.
    QCOMPARE(SheetAnswer().findAnswerBySheetPgrId(kSheet).size(), 2);
}

void TestSheetAnswer::headerWithoutBookStaysTheOtherBooks_data()
{
    QTest::addColumn<QVariant>("storedIsbn");
    QTest::newRow("empty") << QVariant(QString());
    QTest::newRow("null") << QVariant();
}

// A header written before rows carried their book (no ISBN) is older data that every
// book sharing the sheet opens: a book's answer gives the book a header of its own
// (a copy of the older one, its state with it, whether the older one names an empty
// book or none at all) and leaves the older one as it was, for the other books;
// the book's lookups find its own header, the other books' the older one, and the
// deletion of the book's sheet leaves the older header standing.
void TestSheetAnswer::headerWithoutBookStaysTheOtherBooks()
{
    QFETCH(QVariant, storedIsbn);
    // The header is built by hand because it must exist before the first item. Its flag "verified"
    // is the mark that later shows whether the book's header was copied from it, since the item
    // saved below has no flags.
    SheetAnswer old;
    old.setType(QStringLiteral("sheet"));
    old.setPgrId(kSheet);
    old.setSheetPgrId(kSheet);
    old.setParentPgrId(kSheet);
    old.setUnitPgrId(QStringLiteral("U1:part"));
    old.setFlags(QStringLiteral("verified"));
    QVERIFY(old.save(kT));
    QSqlQuery query(DbConfig::getInstance()->getDb());
    // There is no WHERE clause, so this rewrites the whole table; at this point it holds just the
    // older header.
    query.prepare(QStringLiteral("UPDATE ZSHEETANSWER SET ZVOLUMEISBN=:ISBN"));
    query.bindValue(QStringLiteral(":ISBN"), storedIsbn);
    QVERIFY(query.exec());

    SheetAnswer answer = item(QStringLiteral("I1"), QStringLiteral("inputable"), QStringLiteral("casa"));
    QVERIFY(answer.save(kT.addSecs(5)));
    const QList<SheetAnswer> headers = SheetAnswer().findByPgrId(kSheet);
    // The older header comes first in the list and the book's own last, which is what first() and
    // last() rely on from here on.
    QCOMPARE(headers.size(), 2);
    QCOMPARE(headers.first().getVolumeIsbn(), QString());
    QCOMPARE(headers.first().getRecStatus(), QStringLiteral("C"));
    QCOMPARE(headers.first().getLastUpdate(), kT);
    QCOMPARE(headers.last().getVolumeIsbn(), kIsbn);
    QCOMPARE(headers.last().getUnitPgrId(), QStringLiteral("U1:part"));
    // The item was saved without flags, so "verified" can only have come over from the older
    // header. Unit and flags are copied, while book and time are those of the item's save.
    QCOMPARE(headers.last().getFlags(), QStringLiteral("verified"));
    QCOMPARE(headers.first().getFlags(), QStringLiteral("verified"));
    QCOMPARE(headers.last().getLastUpdate(), kT.addSecs(5));
    // The book's own header hides the older one: one row, not two. A book that has no header of
    // its own falls back to the older one, as the next lookup shows for another ISBN.
    const QList<SheetAnswer> own = SheetAnswer().findByPgrIdAndIsbn(kSheet, kIsbn);
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.first().getId(), headers.last().getId());
    const QList<SheetAnswer> others = SheetAnswer().findByPgrIdAndIsbn(kSheet, QStringLiteral("9788800000019"));
    QCOMPARE(others.size(), 1);
    QCOMPARE(others.first().getId(), headers.first().getId());

    // With true the whole sheet goes, not just this item, but within the item's book only. Of the
    // three rows the older header alone is left.
    QVERIFY(answer.remove(true));
    const QList<SheetAnswer> left = SheetAnswer().findBySheetPgrId(kSheet);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().getId(), headers.first().getId());
}

void TestSheetAnswer::olderRowTakenAwayByOneBook_data()
{
    QTest::addColumn<QVariant>("storedIsbn");
    QTest::newRow("empty") << QVariant(QString());
    QTest::newRow("null") << QVariant();
}

// A row naming no book that one book takes away (it writes a deleted row of its own
// with the same pgrid) stays away in that book, in every lookup of the sheet's rows,
// while the other book still finds it; the book's own live row is found again once
// it writes one.
void TestSheetAnswer::olderRowTakenAwayByOneBook()
{
    QFETCH(QVariant, storedIsbn);
    const QString other = QStringLiteral("9788800000019");
    // The two saves also create a header, so the UPDATE below strips the book from three rows: I1,
    // I2 and S1.
    QVERIFY(item(QStringLiteral("I1"), QStringLiteral("hottext"), QStringLiteral("3,8")).save(kT));
    QVERIFY(item(QStringLiteral("I2"), QStringLiteral("hottext"), QStringLiteral("9,12")).save(kT));
    QSqlQuery query(DbConfig::getInstance()->getDb());
    query.prepare(QStringLiteral("UPDATE ZSHEETANSWER SET ZVOLUMEISBN=:ISBN"));
    query.bindValue(QStringLiteral(":ISBN"), storedIsbn);
    QVERIFY(query.exec());
    const QList<SheetAnswer> older = SheetAnswer().findAnswerBySheetPgrIdAndIsbn(kSheet, kIsbn);
    QCOMPARE(older.size(), 2);
    // Makes the book's own copy of the older I1. Saving it also gives the book its own header;
    // remove(false) then deletes the copied item alone, so that header stays live and appears in
    // the sheet lookup below.
    SheetAnswer gone = older.first().copyForBook(kIsbn);
    QVERIFY(gone.save(kT.addSecs(5)));
    QVERIFY(gone.remove(false));
    // Turns each row into "pgrid type isbn" so that order and book are compared together. A row
    // without a book ends in a blank, as in "I2 hottext ".
    const auto answers = [](const QList<SheetAnswer>& rows) {
        QStringList list;
        for (const SheetAnswer& row : rows)
            list << row.getPgrId() + QLatin1Char(' ') + row.getType() + QLatin1Char(' ') + row.getVolumeIsbn();
        return list;
    };
    // I1 is missing although its older row is still live: the book's deleted row with the same
    // pgrid stands in front of it. I2 has no row of the book and is still found.
    QCOMPARE(answers(SheetAnswer().findAnswerBySheetPgrIdAndIsbn(kSheet, kIsbn)), QStringList{"I2 hottext "});
    QCOMPARE(answers(SheetAnswer().findBySheetPgrIdAndIsbn(kSheet, kIsbn)),
             (QStringList{"I2 hottext ", "S1 sheet " + kIsbn}));
    QCOMPARE(answers(SheetAnswer().findAnswerBySheetPgrIdAndIsbn(kSheet, other)),
             (QStringList{"I1 hottext ", "I2 hottext "}));
    // Every book's rows, as before.
    QCOMPARE(SheetAnswer().findAnswerBySheetPgrId(kSheet).size(), 2);
    // Saving the same object after its removal makes the book's row live again. The older I1 stays
    // hidden behind it, so the lookup gives two rows and not three.
    gone.setUserAnswer(QStringLiteral("4,8"));
    QVERIFY(gone.save(kT.addSecs(10)));
    QCOMPARE(answers(SheetAnswer().findAnswerBySheetPgrIdAndIsbn(kSheet, kIsbn)),
             (QStringList{"I2 hottext ", "I1 hottext " + kIsbn}));
}

void TestSheetAnswer::sheetSoftDeleteAndRevival()
{
    QList<SheetAnswer> items;
    for (const char* id : {"I1", "I2", "I3"}) {
        SheetAnswer a =
            item(QString::fromLatin1(id), QStringLiteral("inputable"), QStringLiteral("x"), QStringLiteral("OK"));
        QVERIFY(a.save(kT));
        items.append(a);
    }
    QCOMPARE(SheetAnswer().findBySheetPgrId(kSheet).size(), 4);
    // Removing one item with true takes the other items and the header with it. The copies in the
    // list are not touched by this and still hold their answers, which the revival below uses.
    QVERIFY(items[0].remove(true));
    QCOMPARE(SheetAnswer().findBySheetPgrId(kSheet).size(), 0);
    // With an empty string findAll() also returns rows marked D, which the sheet lookups leave
    // out. Deletion keeps the rows but empties their flags and answers.
    for (const SheetAnswer& row : SheetAnswer().findAll(QString())) {
        QCOMPARE(row.getRecStatus(), QStringLiteral("D"));
        QCOMPARE(row.getFlags(), QString());
        QCOMPARE(row.getUserAnswer(), QString());
        // A soft delete is a change with its own time.
        QVERIFY(row.getLastUpdate() > kT);
    }

    // This copy dates from before the deletion. Saving it revives its own row and the existing
    // header, which becomes U instead of being inserted a second time. I1 and I3 stay deleted, so
    // the sheet has two live rows.
    SheetAnswer again = items[1];
    again.setUserAnswer(QStringLiteral("y"));
    QVERIFY(again.save(kT.addSecs(60)));
    const QList<SheetAnswer> headers = SheetAnswer().findByPgrId(kSheet);
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers.first().getRecStatus(), QStringLiteral("U"));
    QCOMPARE(SheetAnswer().findBySheetPgrId(kSheet).size(), 2);
}

void TestSheetAnswer::mapFormKeepsTextAnswer()
{
    // The choice keeps two answers, the value "2" and the text "la terza"; both must survive the
    // map. The row was never saved, so its id is -1 before and after.
    SheetAnswer choice = item(QStringLiteral("C1"), QStringLiteral("selectable"), QStringLiteral("2"));
    choice.setTextAnswer(QStringLiteral("la terza"));
    const QVariantMap map = choice.toQMap();
    QCOMPARE(map.value(QStringLiteral("id")).toInt(), -1);
    SheetAnswer copy;
    copy.fromQMap(map);
    QCOMPARE(copy.getTextAnswer(), QStringLiteral("la terza"));
    QCOMPARE(copy.getUserAnswer(), QStringLiteral("2"));
    QCOMPARE(copy.getId(), -1);
    // A file without the key keeps the record's own text answer.
    SheetAnswer old;
    // The old value is set first to show that a missing key means "leave as is" and not "clear".
    old.setTextAnswer(QStringLiteral("kept"));
    QVariantMap withoutText = map;
    withoutText.remove(QStringLiteral("textAnswer"));
    old.fromQMap(withoutText);
    QCOMPARE(old.getTextAnswer(), QStringLiteral("kept"));
}

// The test stores four rows: I1 and its header under U1:part, I2 under U1 and I3 under U10. A bare
// pgrid matches itself and references that continue with a colon, so U1 finds 3 and not I3. The
// full name U1:part finds just its own 2.
void TestSheetAnswer::unitFinderMatchesWholeReference_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("expected");
    QTest::newRow("unit pgrid") << "U1" << 3;
    QTest::newRow("cloud name") << "U1:part" << 2;
    QTest::newRow("longer pgrid") << "U10" << 1;
    // Percent and underscore are wildcards in an SQL LIKE pattern. They have to count as plain
    // characters here: as a pattern, "%" would match all the rows and "U_" would match U1.
    QTest::newRow("percent") << "%" << 0;
    QTest::newRow("underscore") << "U_" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestSheetAnswer::unitFinderMatchesWholeReference()
{
    QFETCH(QString, unit);
    QFETCH(int, expected);
    SheetAnswer a = item(QStringLiteral("I1"), QStringLiteral("inputable"), QStringLiteral("x"));
    QVERIFY(a.save(kT)); // item and header, both of "U1:part"
    // A scorm row adds no header and leaves the one of I1 in its unit, so this save and the next
    // add exactly one row each to the counts.
    SheetAnswer b = item(QStringLiteral("I2"), QStringLiteral("scorm"), QStringLiteral("x"));
    b.setUnitPgrId(QStringLiteral("U1"));
    QVERIFY(b.save(kT));
    SheetAnswer c = item(QStringLiteral("I3"), QStringLiteral("scorm"), QStringLiteral("x"));
    c.setUnitPgrId(QStringLiteral("U10"));
    QVERIFY(c.save(kT));
    QCOMPARE(SheetAnswer().findByUnitPgrIdAndIsbn(unit, kIsbn).size(), expected);
}

// In these cases the last item decides the status of the sheet. S gives solved, OK and KO give
// verified, U gives normal, and a hidden last item gives normal even with the flag S.
void TestSheetAnswer::cloudStatus_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("status");
    QTest::newRow("S then OK") << QStringList{"inputable", "inputable"} << QStringList{"S", "OK"} << "verified";
    QTest::newRow("OK then S") << QStringList{"inputable", "inputable"} << QStringList{"OK", "S"} << "solved";
    QTest::newRow("hidden last") << QStringList{"inputable", "hidden"} << QStringList{"S", "S"} << "normal";
    QTest::newRow("all U") << QStringList{"inputable", "tickable"} << QStringList{"U", "U"} << "normal";
    QTest::newRow("KO") << QStringList{"tickable"} << QStringList{"KO"} << "verified";
}

void TestSheetAnswer::cloudStatus()
{
    QFETCH(QStringList, types);
    QFETCH(QStringList, flags);
    // The items are saved as I0, I1 and so on, which keeps the order of the table; the first two
    // cases differ in nothing but that order.
    for (int i = 0; i < types.size(); ++i)
        QVERIFY(item(QStringLiteral("I%1").arg(i), types[i], QString(), flags[i]).save(kT));
    // The header is read back after the saves and works out the status from the stored items,
    // which is why the items need no link to this object.
    const QVariantMap entry = header().toCloudQMap();
    QCOMPARE(entry.value(QStringLiteral("sheet_id")).toString(), kSheet);
    QTEST(entry.value(QStringLiteral("status")).toString(), "status");
}

void TestSheetAnswer::cloudItemsRoundTrip()
{
    // A drag answer can have three parts or two. From "3,120.5,88" the leading 3 is dropped and
    // the position is "120.5,88"; the two-part "10,20" below is already a position and goes out
    // whole.
    SheetAnswer drag =
        item(QStringLiteral("D1"), QStringLiteral("draggable"), QStringLiteral("3,120.5,88"), {}, QStringLiteral("E2"));
    QVERIFY(drag.save(kT));
    SheetAnswer plainDrag =
        item(QStringLiteral("D2"), QStringLiteral("draggable"), QStringLiteral("10,20"), {}, QStringLiteral("E2"));
    QVERIFY(plainDrag.save(kT));
    SheetAnswer choice = item(QStringLiteral("C1"), QStringLiteral("selectable"), QStringLiteral("1"));
    // For a choice the cloud entry carries this text as the selection, not the user answer "1".
    choice.setTextAnswer(QStringLiteral("seconda"));
    QVERIFY(choice.save(kT));
    QVERIFY(
        item(QStringLiteral("T1"), QStringLiteral("tickable"), QStringLiteral("Y"), {}, QStringLiteral("E3")).save(kT));
    QVERIFY(
        item(QStringLiteral("H1"), QStringLiteral("hidden"), {}, QStringLiteral("s"), QStringLiteral("E4")).save(kT));

    const QVariantMap entry = header().toCloudQMap();
    const QVariantList exercises = entry.value(QStringLiteral("exercises")).toList();
    // Five items give four exercises because D1 and D2 share the parent E2. The drags were saved
    // first, yet E1 leads: exercises are not listed in the order of saving.
    QCOMPARE(exercises.size(), 4);
    QCOMPARE(exercises[0].toMap().value(QStringLiteral("exercise_id")).toString(), QStringLiteral("E1"));
    const QVariantList dragItems = exercises[1].toMap().value(QStringLiteral("exercise_items")).toList();
    QCOMPARE(dragItems[0].toMap().value(QStringLiteral("pos")).toString(), QStringLiteral("120.5,88"));
    QCOMPARE(dragItems[1].toMap().value(QStringLiteral("pos")).toString(), QStringLiteral("10,20"));
    const QVariantList e1 = exercises[0].toMap().value(QStringLiteral("exercise_items")).toList();
    QCOMPARE(e1[0].toMap().value(QStringLiteral("selection")).toString(), QStringLiteral("seconda"));
    QCOMPARE(exercises[2]
                 .toMap()
                 .value(QStringLiteral("exercise_items"))
                 .toList()[0]
                 .toMap()
                 .value(QStringLiteral("checked"))
                 .toBool(),
             true);
    // The flag "s" of the hidden item becomes the boolean false in the cloud entry, and loading it
    // gives the flag "S", in upper case.
    QCOMPARE(exercises[3]
                 .toMap()
                 .value(QStringLiteral("exercise_items"))
                 .toList()[0]
                 .toMap()
                 .value(QStringLiteral("hidden"))
                 .toBool(),
             false);

    // Into a fresh database: the rows come back with both answer fields set.
    m_user.reset();
    // The reset before this line matters: assigning alone would construct the new user while the
    // old one still exists and destroy the old one afterwards.
    m_user = std::make_unique<pgr::test::TempUser>();
    reload(entry, kIsbn);
    // value(0) gives a blank row when nothing is found, so a lost item fails the comparison
    // instead of indexing an empty list.
    const SheetAnswer back = SheetAnswer().findByPgrId(QStringLiteral("D1")).value(0);
    QCOMPARE(back.getType(), QStringLiteral("draggable"));
    // The cloud form does not hold the leading 3 of the drag answer, so it does not come back.
    QCOMPARE(back.getUserAnswer(), QStringLiteral("120.5,88"));
    QCOMPARE(back.getParentPgrId(), QStringLiteral("E2"));
    const SheetAnswer sel = SheetAnswer().findByPgrId(QStringLiteral("C1")).value(0);
    // The original "1" is not in the entry either; the selection text fills both answer fields.
    QCOMPARE(sel.getUserAnswer(), QStringLiteral("seconda"));
    QCOMPARE(sel.getTextAnswer(), QStringLiteral("seconda"));
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("H1")).value(0).getFlags(), QStringLiteral("S"));
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("T1")).value(0).getUserAnswer(), QStringLiteral("Y"));
    // Writing the loaded sheet again gives the same exercises.
    QCOMPARE(header().toCloudQMap().value(QStringLiteral("exercises")).toList().size(), 4);
}

// The answer reads as an optional choice, then start and end, then an optional text, with colons
// between the three. A part that is absent has no key in the map, which an exact map comparison
// would catch.
void TestSheetAnswer::hottextWhole_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("colour and text") << "c1:10,20:abc"
                                     << QVariantMap{{"choice", "c1"}, {"start", "10"}, {"end", "20"}, {"text", "abc"}};
    QTest::newRow("positions only") << "10,20" << QVariantMap{{"start", "10"}, {"end", "20"}};
    // Only the comma between the positions and the first colon after them separate anything. From
    // "4,9:sì, però: no" come start 4 and end 9, and the rest is text, with its own comma and
    // colon kept.
    QTest::newRow("text with comma and colon")
        << "4,9:sì, però: no" << QVariantMap{{"start", "4"}, {"end", "9"}, {"text", "sì, però: no"}};
}

void TestSheetAnswer::hottextWhole()
{
    QFETCH(QString, answer);
    QFETCH(QVariantMap, expected);
    SheetAnswer span =
        item(QStringLiteral("X1"), QStringLiteral("hottext"), answer, QStringLiteral("OK"), QStringLiteral("Q1"));
    QVERIFY(span.save(kT));
    // The map of a span holds neither its pgrid nor its flags. That is why the loaded row further
    // down has a pgrid other than X1, while its answer is put together again unchanged.
    QCOMPARE(span.toCloudQMap(), expected);

    const QVariantMap entry = header().toCloudQMap();
    m_user.reset();
    m_user = std::make_unique<pgr::test::TempUser>();
    reload(entry, kIsbn);
    const QList<SheetAnswer> spans = SheetAnswer().findAnswerBySheetPgrId(kSheet);
    QCOMPARE(spans.size(), 1);
    QCOMPARE(spans.first().getUserAnswer(), answer);
    QVERIFY(spans.first().getPgrId() != QLatin1String("X1"));
}

void TestSheetAnswer::loadingTwiceAddsNoRows()
{
    // A hottext span is the hard case for loading twice: its cloud form has no pgrid, so the
    // second load cannot recognise the row by X1.
    QVERIFY(item(QStringLiteral("X1"), QStringLiteral("hottext"), QStringLiteral("1,5:uno"), {}, QStringLiteral("Q1"))
                .save(kT));
    QVERIFY(item(QStringLiteral("I1"), QStringLiteral("inputable"), QStringLiteral("casa")).save(kT));
    const QVariantMap entry = header().toCloudQMap();
    m_user.reset();
    m_user = std::make_unique<pgr::test::TempUser>();
    reload(entry, kIsbn);
    const int rows = SheetAnswer().findAll(QString()).size();
    // Two items and the header. The second load of the same entry must find all three again, or
    // the total would grow.
    QCOMPARE(rows, 3);
    reload(entry, kIsbn);
    QCOMPARE(SheetAnswer().findAll(QString()).size(), rows);
}

void TestSheetAnswer::loadedItemsCarryIsbn()
{
    const QVariantMap entry{
        {"sheet_id", kSheet},
        {"status", "normal"},
        {"exercises",
         QVariantList{QVariantMap{{"exercise_id", "E1"},
                                  {"exercise_type", "input"},
                                  {"exercise_items", QVariantList{QVariantMap{{"item", "I1"}, {"text", "a"}}}}}}}};
    // The ISBN set on the header before the load reaches the items.
    reload(entry, kIsbn);
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("I1")).value(0).getVolumeIsbn(), kIsbn);

    // Without one, the entry is the header naming no book: its items name none, and
    // the book's rows stay as they are.
    const QDateTime before = SheetAnswer().findByPgrIdOfBookOnly(QStringLiteral("I1"), kIsbn).value(0).getLastUpdate();
    reload(entry);
    // This finder has no fallback between books: an empty ISBN gives only rows without a book.
    // That separates the two I1 rows now stored, which a lookup with fallback would blur.
    const QList<SheetAnswer> none = SheetAnswer().findByPgrIdOfBookOnly(QStringLiteral("I1"), QString());
    QCOMPARE(none.size(), 1);
    QCOMPARE(none.first().getUserAnswer(), QStringLiteral("a"));
    QCOMPARE(SheetAnswer().findByPgrIdOfBookOnly(QStringLiteral("I1"), kIsbn).size(), 1);
    QCOMPARE(SheetAnswer().findByPgrIdOfBookOnly(QStringLiteral("I1"), kIsbn).value(0).getLastUpdate(), before);
}

void TestSheetAnswer::statusAsFlags()
{
    QVariantList exercises;
    // These are the exercise types of the cloud entry; the rows get other names, such as inputable
    // for input and tickable for tick.
    for (const char* type : {"input", "tick", "select", "drag", "hottext"}) {
        // The same item map serves all five types; start and end are there for hottext, whose
        // answer is made of positions.
        QVariantMap it{{"item", QStringLiteral("%1-1").arg(QString::fromLatin1(type))}, {"start", "1"}, {"end", "2"}};
        exercises.append(QVariantMap{{"exercise_id", QString::fromLatin1(type)},
                                     {"exercise_type", QString::fromLatin1(type)},
                                     {"exercise_items", QVariantList{it}}});
    }
    reload({{"sheet_id", kSheet}, {"status", "solved"}, {"exercises", exercises}}, kIsbn);
    QCOMPARE(header().getFlags(), QStringLiteral("solved"));
    for (const SheetAnswer& row : SheetAnswer().findAnswerBySheetPgrId(kSheet)) {
        // The status word goes unchanged to the header and to inputable and tickable rows, while
        // the other three types get the short flag S for the same "solved".
        const bool statusWord =
            row.getType() == QLatin1String("inputable") || row.getType() == QLatin1String("tickable");
        QCOMPARE(row.getFlags(), statusWord ? QStringLiteral("solved") : QStringLiteral("S"));
    }
}

void TestSheetAnswer::scormEntryRoundTrip()
{
    // In a scorm entry the exercise items are one string and not a list, and sheet and exercise
    // have the same id. Such an entry becomes a single row.
    const QVariantMap entry{
        {"sheet_id", "A1"},
        {"status", "normal"},
        {"exercises", QVariantList{QVariantMap{
                          {"exercise_id", "A1"}, {"exercise_type", "scorm"}, {"exercise_items", "{\"cmi\":1}"}}}}};
    SheetAnswer row;
    row.fromCloudQMap(entry, QStringLiteral("U1"), true, kT);
    // The book is not part of the entry, so it is set on the row before saving.
    row.setVolumeIsbn(kIsbn);
    QVERIFY(row.save(kT));
    const QList<SheetAnswer> rows = SheetAnswer().findAll(QString());
    // One row means that no sheet header was written next to it, unlike for the other types.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().getType(), QStringLiteral("scorm"));
    QCOMPARE(rows.first().toCloudQMap(), entry);
}

void TestSheetAnswer::scormStore()
{
    const QVariantMap content{
        {"pgrid", "{SC1}"}, {"assetAbsolutePath", "/x/index.html"}, {"unitPgrid", "U1"}, {"isbn", kIsbn}};
    // Nothing is stored yet, so the data is empty, but the address still comes from the request
    // itself.
    ScormDataModel model = ScormManager::load(content);
    QCOMPARE(model.data(), QString());
    QCOMPARE(model.url(), QStringLiteral("/x/index.html"));
    // The request has the pgrid in braces and the saves do not; both mean the same activity. The
    // second save replaces d1 with d2 in the same row.
    ScormManager::save(ScormDataModel(kIsbn, QStringLiteral("U1"), QStringLiteral("SC1"), {}, QStringLiteral("d1")));
    ScormManager::save(ScormDataModel(kIsbn, QStringLiteral("U1"), QStringLiteral("SC1"), {}, QStringLiteral("d2")));
    QCOMPARE(SheetAnswer().findAll(QString()).size(), 1);
    QCOMPARE(ScormManager::load(content).data(), QStringLiteral("d2"));
    SheetAnswer().findAll().first().remove(false);
    QCOMPARE(ScormManager::load(content).data(), QString());
    // A deleted state is not revived: the save inserts a new row next to the deleted one, hence
    // two rows. A sheet header, by contrast, is brought back in place.
    ScormManager::save(ScormDataModel(kIsbn, QStringLiteral("U1"), QStringLiteral("SC1"), {}, QStringLiteral("d3")));
    QCOMPARE(SheetAnswer().findAll(QString()).size(), 2);
}

// An activity whose pgrid comes with braces and blanks finds its saved state:
// its first save inserts the row, every later one updates it.
void TestSheetAnswer::scormPgridWithBracesAndBlanks()
{
    const QString pgrid = QStringLiteral(" {ITEM-2} ");
    const QVariantMap content{{"pgrid", pgrid}, {"unitPgrid", "U1"}, {"isbn", kIsbn}};
    ScormManager::save(ScormDataModel(kIsbn, QStringLiteral("U1"), pgrid, {}, QStringLiteral("d1")));
    ScormManager::save(ScormDataModel(kIsbn, QStringLiteral("U1"), pgrid, {}, QStringLiteral("d2")));
    const QList<SheetAnswer> rows = SheetAnswer().findAll(QString());
    QCOMPARE(rows.size(), 1);
    // Status U shows that the second save found the row of the first, even though the pgrid was
    // given with blanks and braces both times.
    QCOMPARE(rows.first().getRecStatus(), QStringLiteral("U"));
    QCOMPARE(rows.first().getPgrId(), QStringLiteral("ITEM-2"));
    QCOMPARE(rows.first().getSheetPgrId(), QStringLiteral("ITEM-2"));
    QCOMPARE(ScormManager::load(content).data(), QStringLiteral("d2"));
    // The bare pgrid finds the state as well, and the request needs no unit for it.
    QCOMPARE(ScormManager::load(QVariantMap{{"pgrid", "ITEM-2"}, {"isbn", kIsbn}}).data(), QStringLiteral("d2"));
}

// Books that share a unit share its activities' pgrids: each book keeps the state
// of its own, and an activity saved before rows carried their book is any book's.
void TestSheetAnswer::scormOfEachBook()
{
    const QString other = QStringLiteral("9788800000019");
    const auto content = [](const QString& isbn) {
        return QVariantMap{{"pgrid", "SC1"}, {"unitPgrid", "U1"}, {"isbn", isbn}};
    };
    // The saves of the two books alternate, so a save that matched on pgrid and unit alone would
    // overwrite the other book's state and show up in the loads below.
    ScormManager::save(ScormDataModel(kIsbn, QStringLiteral("U1"), QStringLiteral("SC1"), {}, QStringLiteral("a1")));
    QCOMPARE(ScormManager::load(content(other)).data(), QString());
    ScormManager::save(ScormDataModel(other, QStringLiteral("U1"), QStringLiteral("SC1"), {}, QStringLiteral("b1")));
    ScormManager::save(ScormDataModel(kIsbn, QStringLiteral("U1"), QStringLiteral("SC1"), {}, QStringLiteral("a2")));
    ScormManager::save(ScormDataModel(other, QStringLiteral("U1"), QStringLiteral("SC1"), {}, QStringLiteral("b2")));
    QCOMPARE(ScormManager::load(content(kIsbn)).data(), QStringLiteral("a2"));
    QCOMPARE(ScormManager::load(content(other)).data(), QStringLiteral("b2"));
    QMap<QString, QString> byBook;
    // Answers of the same book are joined together, so a second row for one book would give
    // something like "a1a2". One comparison thus checks both the values and that each book has one
    // row.
    for (const SheetAnswer& row : SheetAnswer().findAll(QString()))
        byBook.insert(row.getVolumeIsbn(), byBook.value(row.getVolumeIsbn()) + row.getUserAnswer());
    QCOMPARE(byBook, (QMap<QString, QString>{{kIsbn, "a2"}, {other, "b2"}}));

    // A row of the older layout, without a book, is found by the book that opens it.
    QVERIFY(m_user->opened());
    QSqlQuery q(DbConfig::getInstance()->getDb());
    // Only the other book's row loses its ISBN. With no row of its own left, that book falls back
    // to the one without a book.
    QVERIFY(q.exec(QStringLiteral("UPDATE ZSHEETANSWER SET ZVOLUMEISBN='' WHERE ZVOLUMEISBN='%1'").arg(other)));
    QCOMPARE(ScormManager::load(content(other)).data(), QStringLiteral("b2"));
}

void TestSheetAnswer::scormNeverAcrossBooks_data()
{
    QTest::addColumn<QString>("isbnOfTheRow");
    QTest::addColumn<QString>("unitOfTheRow");
    // Both cases use the pgrid SC1, so what differs is whether the stored row names a book. The
    // first must stay hidden from kIsbn; the second is open to it.
    QTest::newRow("a state of another book") << "9788800000019"
                                             << "U1";
    QTest::newRow("a state stored without book and unit") << ""
                                                          << "";
}

// The state of an activity is looked up, and stored, only with its book: a request
// without the book gets no state and stores nothing; a book never opens (or
// replaces) another book's state; a state stored without book (by the earlier road)
// opens in each book until that book stores one of its own, and then stays.
void TestSheetAnswer::scormNeverAcrossBooks()
{
    QFETCH(QString, isbnOfTheRow);
    QFETCH(QString, unitOfTheRow);
    // Saved through SheetAnswer because ScormManager stores nothing without a book, and one case
    // needs exactly such a row.
    SheetAnswer stored;
    stored.setPgrId(QStringLiteral("SC1"));
    stored.setSheetPgrId(QStringLiteral("SC1"));
    stored.setType(QStringLiteral("scorm"));
    stored.setUnitPgrId(unitOfTheRow);
    stored.setVolumeIsbn(isbnOfTheRow);
    stored.setUserAnswer(QStringLiteral("altro"));
    QVERIFY(stored.save(kT));
    const QList<SheetAnswer> before = SheetAnswer().findAll(QString());

    // Has to come before the call that warns. Qt Test also fails the test if the announced message
    // never arrives, so this checks the warning as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("came without its book")));
    QCOMPARE(ScormManager::load(QVariantMap{{"pgrid", "SC1"}, {"unitPgrid", "U1"}}).data(), QString());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("came without its book: not stored")));
    ScormManager::save(ScormDataModel(QString(), QStringLiteral("U1"), QStringLiteral("SC1"), {}, QStringLiteral("x")));
    QCOMPARE(SheetAnswer().findAll(QString()).size(), before.size());

    const QVariantMap content{{"pgrid", "SC1"}, {"unitPgrid", "U1"}, {"isbn", kIsbn}};
    // A state without a book opens as "altro", while one of another book gives an empty string.
    QCOMPARE(ScormManager::load(content).data(), isbnOfTheRow.isEmpty() ? QStringLiteral("altro") : QString());
    // In both cases this inserts a row for kIsbn rather than changing the stored one; the checks
    // below find the first row with its id, answer and book as they were.
    ScormManager::save(ScormDataModel(kIsbn, QStringLiteral("U1"), QStringLiteral("SC1"), {}, QStringLiteral("mio")));
    QCOMPARE(ScormManager::load(content).data(), QStringLiteral("mio"));
    const SheetAnswer untouched = SheetAnswer().findAll(QString()).first();
    QCOMPARE(untouched.getId(), stored.getId());
    QCOMPARE(untouched.getUserAnswer(), QStringLiteral("altro"));
    QCOMPARE(untouched.getVolumeIsbn(), isbnOfTheRow);
    // The row without a book is hidden here too once the book has its own, so the lookup gives one
    // row in both cases.
    const QList<SheetAnswer> mine = SheetAnswer().findBySheetPgrIdAndIsbn(QStringLiteral("SC1"), kIsbn);
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.first().getVolumeIsbn(), kIsbn);
    QCOMPARE(mine.first().getUnitPgrId(), QStringLiteral("U1"));
    QCOMPARE(mine.first().getUserAnswer(), QStringLiteral("mio"));
}

// Answers read again and again see each write, in and out of a transaction,
// and a reading left no lock that stops the transaction from committing; another
// user's database answers with its own rows.
void TestSheetAnswer::readsThenWritesAndAnotherUser()
{
    QVERIFY(item(QStringLiteral("I1"), QStringLiteral("inputable"), QStringLiteral("uno")).save(kT));
    QCOMPARE(SheetAnswer().findAnswerBySheetPgrId(kSheet).size(), 1);
    // The reads before and inside the transaction run on the same data: the second item is already
    // counted as 2 before the commit.
    DbConfig::getInstance()->beginTransaction();
    QVERIFY(item(QStringLiteral("I2"), QStringLiteral("inputable"), QStringLiteral("due")).save(kT.addSecs(1)));
    QCOMPARE(SheetAnswer().findAnswerBySheetPgrId(kSheet).size(), 2);
    DbConfig::getInstance()->endTransaction();
    QSqlQuery q(DbConfig::getInstance()->getDb());
    // Counts with plain SQL, past the finders: I1, I2 and the header make 3.
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM ZSHEETANSWER WHERE ZSHEETPGRID = 'S1'")) && q.next());
    QCOMPARE(q.value(0).toInt(), 3);
    QVERIFY(!DbConfig::getInstance()->getDb().rollback()); // committed: nothing left to roll back
    const QList<SheetAnswer> answers = SheetAnswer().findAnswerBySheetPgrId(kSheet);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.last().getUserAnswer(), QStringLiteral("due"));

    m_user.reset();
    // Another user name means another database. The same sheet pgrid finds nothing there at first,
    // and then only the row written there, so lookups must not hold on to the previous user's rows
    // or connection.
    m_user = std::make_unique<pgr::test::TempUser>(QStringLiteral("altro"));
    QVERIFY(m_user->opened());
    QVERIFY(SheetAnswer().findAnswerBySheetPgrId(kSheet).isEmpty());
    QVERIFY(item(QStringLiteral("I9"), QStringLiteral("inputable"), QStringLiteral("nove")).save(kT));
    const QList<SheetAnswer> others = SheetAnswer().findAnswerBySheetPgrId(kSheet);
    QCOMPARE(others.size(), 1);
    QCOMPARE(others.first().getUserAnswer(), QStringLiteral("nove"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The include after it is
// required because the Q_OBJECT class is defined in a source file and its meta-object code must be
// compiled with it.
QTEST_GUILESS_MAIN(TestSheetAnswer)
#include "tst_sheetanswer.moc"
