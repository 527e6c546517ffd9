// The answers of a sheet: one stored row per answerable item at the first reading,
// found again at the next, changed in memory and written back only when changed.
#include "content/contentreference.h"
#include "content/unitconfig.h"
#include "foundation/dbconfig.h"
#include "foundation/resourcemanager.h"
#include "sheets/sheetconfig.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>

using pgr::SheetAnswer;
using pgr::SheetConfig;
using pgr::SheetItem;
using pgr::test::SheetFixture;

namespace {

QList<SheetAnswer> allRows()
{
    // The condition is true for any row, so the table is read without a filter by book, sheet or
    // user.
    return SheetAnswer().findAll(QStringLiteral("1=1"));
}

// Gives the first row found for a pgrid, and a default-built SheetAnswer when there is none,
// because value(0) on an empty list does not fail. A missing row therefore shows up as empty
// fields in the comparison that follows. Where two books or sheets hold rows for one pgrid, this
// picks just one of them.
SheetAnswer rowOf(const QString& pgrid)
{
    // Items without pgrid share the row of the empty (not null) pgrid.
    return SheetAnswer().findByPgrId(pgrid.isNull() ? QStringLiteral("") : pgrid).value(0);
}

// Returns a copy of the first item with this pgrid.
SheetItem itemWith(const SheetConfig& config, const QString& pgrid)
{
    for (const SheetItem& item : config.getItems()) {
        if (item.pgrid == pgrid)
            return item;
    }
    // An unknown pgrid gives a default item, not a test failure here, so callers pass pgrids that
    // the fixture's sheet contains.
    return {};
}

// What a row holds that a save would change.
QString rowState(const SheetAnswer& row)
{
    // The time keeps its milliseconds so that a row rewritten within the same second still
    // differs. A newly stored input reads as its pgrid, then U, two empty answers, C and the time.
    // The id, type, sheet and book are left out, so a change in those alone would not show.
    return QStringList{row.getPgrId(),      row.getFlags(),     row.getUserAnswer(),
                       row.getTextAnswer(), row.getRecStatus(), row.getLastUpdate().toString(Qt::ISODateWithMs)}
        .join(QLatin1Char('|'));
}

// One string per row, in the order allRows returns them. Comparing two of these lists catches a
// row added or removed as well as one rewritten, which is how the cases below prove that nothing
// was written.
QStringList allRowStates()
{
    QStringList states;
    for (const SheetAnswer& row : allRows())
        states.append(rowState(row));
    return states;
}

// These pgrids must match the items of the fixture's main sheet. The two inputs have different
// parents there: the one of kInputB ends in 0f, the one of kInputA in 00.
const QString kInputA = QStringLiteral("e1000000-0000-4000-8000-000000000001");
const QString kInputB = QStringLiteral("e1000000-0000-4000-8000-000000000002");
const QString kSelect = QStringLiteral("d1000000-0000-4000-8000-000000000001");
const QString kHiddenPicture = QStringLiteral("c1000000-0000-4000-8000-000000000002");

} // namespace

// Qt Test runs the private slots as cases and calls a slot ending in _data first to fill the table
// for the slot of the same name. The cases work on a real database: building a SheetConfig reads
// or creates the rows, setters touch its memory, and saveAnswers or its destructor writes. How
// long a config lives is therefore part of what a case tests, and many inner blocks exist just to
// end one.
class TestSheetAnswers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows init and cleanup by name and calls them around each case, and around each data
    // row of a case, so one row of a table never sees what the row before it stored.
    void init();
    void cleanup();

    void firstReadingStoresRows_data();
    void firstReadingStoresRows();
    void secondReadingStoresNone();
    void unitCloudNameInRows();
    void inputsSharingAPgrid();
    void answerOfAnItemWithout();
    void setterChangesMemoryOnly();
    void savesOnlyChangedAnswers();
    void unchangedSheetWritesNothing();
    void hiddenPictureKeepsItsRow();
    void liveRowOfThisSheetFirst();
    void eachBookItsOwnAnswers();
    void olderAnswerWithoutBookOpensInEachBook_data();
    void olderAnswerWithoutBookOpensInEachBook();
    void answersStayInTheirOwnDatabase_data();
    void answersStayInTheirOwnDatabase();

private:
    // Opens the main sheet for the first book's unit. The call has effects of its own: on a user
    // without rows it stores them, and when the returned pointer goes, the destructor saves
    // whatever is still changed.
    std::unique_ptr<SheetConfig> readMain()
    {
        return std::make_unique<SheetConfig>(m_fixture->sheet(SheetFixture::mainSheet()), m_fixture->unit);
    }

    // Declared before the fixture, so that it is also destroyed after it, the same order cleanup
    // follows.
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<SheetFixture> m_fixture;
};

void TestSheetAnswers::init()
{
    // A fresh user for every case: the rows of one never meet another's.
    m_user = std::make_unique<pgr::test::TempUser>();
    QVERIFY(m_user->opened());
    m_fixture = std::make_unique<SheetFixture>();
    QVERIFY(m_fixture->install());
    // ContentReference is a single shared object that outlives a case, so the name and the book
    // are set again each time. With no cloud name, rows carry the unit's own pgrid.
    pgr::ContentReference::getInstance().setUnitCloudName(QString());
    pgr::ContentReference::getInstance().setSelectedBook(SheetFixture::isbn());
}

void TestSheetAnswers::cleanup()
{
    // Both are dropped here and not at the next init, the fixture while its user still exists.
    // Configs are local to the cases, so they have already gone and saved by this point.
    m_fixture.reset();
    m_user.reset();
}

void TestSheetAnswers::firstReadingStoresRows_data()
{
    // The first column is the pgrid to look up, the other three are what its row must hold. Qt
    // Test turns the plain literals below into QString, so they fit these columns.
    QTest::addColumn<QString>("pgrid");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("parent");
    QTest::newRow("hidden picture") << kHiddenPicture << "hidden"
                                    << "U"
                                    << "c1000000-0000-4000-8000-000000000001";
    QTest::newRow("drop-down") << kSelect << "selectable"
                               << ""
                               << "d1000000-0000-4000-8000-000000000000";
    QTest::newRow("input") << kInputA << "inputable"
                           << "U"
                           << "e1000000-0000-4000-8000-000000000000";
    QTest::newRow("nested input: its parent") << kInputB << "inputable"
                                              << "U"
                                              << "e1000000-0000-4000-8000-00000000000f";
    QTest::newRow("tick box") << "f1000000-0000-4000-8000-000000000003"
                              << "tickable"
                              << ""
                              << "f1000000-0000-4000-8000-000000000000";
    QTest::newRow("draggable") << "a2000000-0000-4000-8000-000000000001"
                               << "draggable"
                               << ""
                               << "a2000000-0000-4000-8000-000000000000";
    // The row is looked up under an empty string that is not null, the form in which items without
    // a pgrid are stored.
    QTest::newRow("draggable without pgrid") << ""
                                             << "draggable"
                                             << ""
                                             << "a2000000-0000-4000-8000-000000000000";
    // The header stands for the sheet itself: its own pgrid, its parent and its sheet are all the
    // same value.
    QTest::newRow("header") << SheetFixture::mainSheet() << "sheet"
                            << "" << SheetFixture::mainSheet();
}

void TestSheetAnswers::firstReadingStoresRows()
{
    QFETCH(QString, pgrid);
    QFETCH(QString, type);
    QFETCH(QString, flags);
    QFETCH(QString, parent);

    auto config = readMain();
    // Two hidden pictures, two drop-downs, three inputs, eight tick boxes and three
    // draggable pgrids (a label and a picture share one), plus the sheet's header.
    QCOMPARE(allRows().size(), 19);
    // Asking for the whole list, not for the first row, also shows that no second row was made for
    // the pgrid.
    const QList<SheetAnswer> rows = SheetAnswer().findByPgrId(pgrid);
    QCOMPARE(rows.size(), 1);
    const SheetAnswer row = rows.first();
    QCOMPARE(row.getType(), type);
    QCOMPARE(row.getFlags(), flags);
    QCOMPARE(row.getParentPgrId(), parent);
    QCOMPARE(row.getSheetPgrId(), SheetFixture::mainSheet());
    QCOMPARE(row.getUnitPgrId(), SheetFixture::unitPgrid());
    QCOMPARE(row.getVolumeIsbn(), SheetFixture::isbn());
    // The header is saved again with every new answer.
    QCOMPARE(row.getRecStatus(), type == QLatin1String("sheet") ? QStringLiteral("U") : QStringLiteral("C"));
    QVERIFY(row.getUserAnswer().isEmpty());
    QVERIFY(row.getTextAnswer().isEmpty());
    // Boxes, triggers, hidden labels and the sheet's own pictures have no row.
    for (const SheetItem& item : config->getItems()) {
        if (item.kind == 2 || item.kind == 3)
            QVERIFY(SheetAnswer().findByPgrId(item.pgrid).isEmpty());
    }
}

void TestSheetAnswers::secondReadingStoresNone()
{
    // Maps the answer's key in the sheet to its row id, to show later that the second reading
    // found the same rows and did not make equal ones.
    QMap<QString, int> keys;
    {
        auto first = readMain();
        for (auto it = first->getAnswers().cbegin(); it != first->getAnswers().cend(); ++it)
            keys.insert(it.key(), it.value().getId());
    }
    // Taken after the block has ended, so a write by the first sheet's destructor would already be
    // included and could not be blamed on the second reading.
    const QStringList before = allRowStates();
    auto second = readMain();
    QCOMPARE(allRowStates(), before);
    QCOMPARE(second->getAnswers().size(), keys.size());
    // A key that only the second reading knows is compared with 0, the default of value(), and so
    // fails unless its row has no id.
    for (auto it = second->getAnswers().cbegin(); it != second->getAnswers().cend(); ++it)
        QCOMPARE(it.value().getId(), keys.value(it.key()));
}

void TestSheetAnswers::unitCloudNameInRows()
{
    // The name has to be set before the sheet is read, because the rows take their unit at that
    // moment.
    pgr::ContentReference::getInstance().setUnitCloudName(QStringLiteral("unita-cloud"));
    auto config = readMain();
    // Cleared before the checks, since a failing QCOMPARE leaves the function at once. The sheet
    // keeps the unit's own pgrid while its rows carry the cloud name.
    pgr::ContentReference::getInstance().setUnitCloudName(QString());
    QCOMPARE(config->getUnitPgrId(), SheetFixture::unitPgrid());
    QCOMPARE(rowOf(kInputA).getUnitPgrId(), QStringLiteral("unita-cloud"));
}

void TestSheetAnswers::inputsSharingAPgrid()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral(
        "<sheet pgrid=\"shared-sheet\"><inputable pgrid=\"p\">"
        "<input pgrid=\"same\" x=\"1\"/><input pgrid=\"same\" x=\"2\" height=\"80\"/></inputable></sheet>")));
    SheetConfig config(doc.documentElement(), m_fixture->unit);
    QCOMPARE(SheetAnswer().findByPgrId(QStringLiteral("same")).size(), 1);
    const QList<SheetItem> items = config.getItems();
    QCOMPARE(items.size(), 2);
    // The text is set through the first item and read through the second. They agree because an
    // answer is found by pgrid, so both items share one answer in memory as well as one row.
    config.setAnswerText(items.at(0), QStringLiteral("scritto"), QString());
    QCOMPARE(config.getAnswerText(items.at(1)), QStringLiteral("scritto"));
}

void TestSheetAnswers::answerOfAnItemWithout()
{
    auto config = readMain();
    const SheetItem box = config->getItems().at(0);
    QCOMPARE(box.kind, 2);
    // Runs a call and returns the QString it throws, or a null string when it throws nothing. The
    // expected message is never empty, so a call that wrongly succeeds fails the comparison. An
    // exception of another type is not caught here.
    auto thrown = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const QString& error) {
            return error;
        }
        return QString();
    };
    const QString expected = QStringLiteral("SheetAnswer not found: ") + box.pgrid;
    QCOMPARE(thrown([&] { config->getAnswerFlag(box); }), expected);
    // Setters must throw just like getters: an item without an answer does not get one by being
    // written to.
    QCOMPARE(thrown([&] { config->setAnswerFlag(box, QStringLiteral("U")); }), expected);
    QCOMPARE(thrown([&] { config->getAnswerText(box); }), expected);
    QCOMPARE(thrown([&] { config->setAnswerText(box, QStringLiteral("a"), QString()); }), expected);
}

void TestSheetAnswers::setterChangesMemoryOnly()
{
    auto config = readMain();
    const SheetItem input = itemWith(*config, kInputA);
    const QStringList before = allRowStates();
    // The second argument becomes the row's user answer and the third its text answer.
    // getAnswerText gives back the former, here a and not b.
    config->setAnswerText(input, QStringLiteral("a"), QStringLiteral("b"));
    config->setAnswerFlag(input, QStringLiteral("OK"));
    QCOMPARE(config->getAnswerText(input), QStringLiteral("a"));
    QCOMPARE(config->getAnswerFlag(input), QStringLiteral("OK"));
    QCOMPARE(allRowStates(), before);
    config->saveAnswers();
    const SheetAnswer row = rowOf(kInputA);
    QCOMPARE(row.getUserAnswer(), QStringLiteral("a"));
    QCOMPARE(row.getTextAnswer(), QStringLiteral("b"));
    QCOMPARE(row.getFlags(), QStringLiteral("OK"));
}

void TestSheetAnswers::savesOnlyChangedAnswers()
{
    auto config = readMain();
    // Copies taken before any change serve as the reference for the rows that must stay untouched.
    const QList<SheetAnswer> created = allRows();
    const QDateTime headerBefore = rowOf(SheetFixture::mainSheet()).getLastUpdate();
    config->setAnswerText(itemWith(*config, kInputA), QStringLiteral("casa"), QString());
    config->setAnswerFlag(itemWith(*config, kSelect), QStringLiteral("OK"));
    // A value set and set back is no change.
    config->setAnswerFlag(itemWith(*config, kInputB), QStringLiteral("KO"));
    // The input starts with the flag U, so it ends where it began. Its row must keep status C and
    // its old time, which the loop below checks, so a change is judged by value and not by whether
    // a setter was called.
    config->setAnswerFlag(itemWith(*config, kInputB), QStringLiteral("U"));
    config->saveAnswers();

    const SheetAnswer input = rowOf(kInputA);
    const SheetAnswer select = rowOf(kSelect);
    const SheetAnswer header = rowOf(SheetFixture::mainSheet());
    QCOMPARE(input.getUserAnswer(), QStringLiteral("casa"));
    QCOMPARE(input.getRecStatus(), QStringLiteral("U"));
    QCOMPARE(select.getFlags(), QStringLiteral("OK"));
    QCOMPARE(select.getRecStatus(), QStringLiteral("U"));
    // Both rows and the header were written with one time, in one go.
    QCOMPARE(select.getLastUpdate(), input.getLastUpdate());
    QCOMPARE(header.getLastUpdate(), input.getLastUpdate());
    // Not a strict comparison, because the reading and the save can fall within the same
    // millisecond.
    QVERIFY(header.getLastUpdate() >= headerBefore);
    for (const SheetAnswer& before : created) {
        // The two changed items and the header are the rows this save may write. For the rest,
        // both the status and the time must be as they were at creation.
        if (before.getPgrId() == kInputA || before.getPgrId() == kSelect || before.getType() == QLatin1String("sheet"))
            continue;
        const SheetAnswer row = rowOf(before.getPgrId());
        QCOMPARE(row.getRecStatus(), QStringLiteral("C"));
        QCOMPARE(row.getLastUpdate(), before.getLastUpdate());
    }
    // A second save, and the destructor's, find nothing more to write.
    const QStringList after = allRowStates();
    config->saveAnswers();
    // Ends the sheet early so that its destructor runs before the last comparison and not after
    // it.
    config.reset();
    QCOMPARE(allRowStates(), after);
}

void TestSheetAnswers::unchangedSheetWritesNothing()
{
    // Stores the rows and drops the sheet in one statement, so the snapshot below starts from a
    // finished first reading.
    readMain().reset();
    const QStringList before = allRowStates();
    {
        auto config = readMain();
        // The explicit save and the destructor at the end of this block are both covered by the
        // one comparison after it.
        config->saveAnswers();
    }
    QCOMPARE(allRowStates(), before);
    for (const SheetAnswer& row : allRows()) {
        // The header is left out because its status is already U after the first reading.
        if (row.getType() != QLatin1String("sheet"))
            QCOMPARE(row.getRecStatus(), QStringLiteral("C"));
    }
}

void TestSheetAnswers::hiddenPictureKeepsItsRow()
{
    QString pgrid;
    int rows = 0;
    {
        auto config = readMain();
        // The picture is taken by its position in the sheet. The second reading uses the same
        // position and then compares the pgrid, so a changed item order would be noticed.
        const SheetItem picture = config->getItems().at(10);
        QCOMPARE(picture.kind, 5);
        pgrid = picture.pgrid;
        rows = allRows().size();
        QCOMPARE(config->getAnswerFlag(picture), QStringLiteral("U"));
        // No saveAnswers follows: the new flag reaches the row through the destructor at the end
        // of the block, and reading S below proves that it did.
        config->setAnswerFlag(picture, QStringLiteral("S"));
    }
    auto again = readMain();
    const SheetItem picture = again->getItems().at(10);
    QCOMPARE(picture.pgrid, pgrid);
    QCOMPARE(allRows().size(), rows);
    QCOMPARE(SheetAnswer().findByPgrId(pgrid).size(), 1);
    QCOMPARE(again->getAnswerFlag(picture), QStringLiteral("S"));
}

void TestSheetAnswers::liveRowOfThisSheetFirst()
{
    // A row of another sheet and a deleted row of this one with the input's pgrid
    // come before its live row: the live row of this sheet is the answer.
    SheetAnswer other;
    // The order of the three saves matters. This row goes in first and the live one last, so a
    // lookup that merely took the first row found would answer altrove instead of qui.
    other.setPgrId(kInputA);
    other.setSheetPgrId(QStringLiteral("another-sheet"));
    other.setType(QStringLiteral("inputable"));
    other.setUserAnswer(QStringLiteral("altrove"));
    QVERIFY(other.save());
    SheetAnswer deleted;
    deleted.setPgrId(kInputA);
    deleted.setSheetPgrId(SheetFixture::mainSheet());
    deleted.setType(QStringLiteral("inputable"));
    QVERIFY(deleted.save());
    // The row stays in the table marked as deleted, so the reading still has to pass over it. It
    // is taken out for good further down with removeAnswer.
    QVERIFY(deleted.remove(false));
    SheetAnswer live;
    live.setPgrId(kInputA);
    live.setSheetPgrId(SheetFixture::mainSheet());
    live.setType(QStringLiteral("inputable"));
    live.setUserAnswer(QStringLiteral("qui"));
    QVERIFY(live.save());

    auto config = readMain();
    QCOMPARE(config->getAnswerText(itemWith(*config, kInputA)), QStringLiteral("qui"));
    // Without a row of this sheet the first row found stands.
    QVERIFY(live.removeAnswer());
    QVERIFY(deleted.removeAnswer());
    // The first config is still open here, but it has no changed answer, so its destructor has
    // nothing to write over what this reading finds.
    auto again = readMain();
    QCOMPARE(again->getAnswerText(itemWith(*again, kInputA)), QStringLiteral("altrove"));
}

// Two books whose units share the sheet (an edition and its migrated edition): a
// sheet opened in one book shows and saves that book's answers only.
void TestSheetAnswers::eachBookItsOwnAnswers()
{
    QVERIFY(m_fixture->installEdition());
    pgr::UnitConfig editionConfig(m_fixture->editionUnit);
    // Opens the same sheet pgrid as readMain but with the edition's unit, which is what ties the
    // answers to the other book. The lambda refers to editionConfig, so it must not outlive this
    // function.
    const auto readEdition = [&editionConfig, this] {
        return std::make_unique<SheetConfig>(editionConfig.getSheetConfig(SheetFixture::mainSheet()),
                                             m_fixture->editionUnit);
    };
    {
        auto config = readMain();
        config->setAnswerText(itemWith(*config, kInputA), QStringLiteral("answer-of-A"), QString());
        config->setAnswerFlag(itemWith(*config, kInputA), QStringLiteral("OK"));
        config->saveAnswers();
    }
    {
        auto config = readEdition();
        // The edition starts from a new answer, empty and with flag U, although the first book has
        // already stored a text and the flag OK for the same pgrid.
        QCOMPARE(config->getAnswerText(itemWith(*config, kInputA)), QString());
        QCOMPARE(config->getAnswerFlag(itemWith(*config, kInputA)), QStringLiteral("U"));
        config->setAnswerText(itemWith(*config, kInputA), QStringLiteral("answer-of-B"), QString());
        config->saveAnswers();
    }
    auto first = readMain();
    QCOMPARE(first->getAnswerText(itemWith(*first, kInputA)), QStringLiteral("answer-of-A"));
    QCOMPARE(first->getAnswerFlag(itemWith(*first, kInputA)), QStringLiteral("OK"));
    auto second = readEdition();
    QCOMPARE(second->getAnswerText(itemWith(*second, kInputA)), QStringLiteral("answer-of-B"));
    // Each book has one header and one row per item of the sheet.
    QMap<QString, int> rowsByBook;
    QMap<QString, int> headersByBook;
    for (const SheetAnswer& row : allRows()) {
        // The subscript creates a missing book with 0 before counting. The 19 rows expected per
        // book are those of a first reading, so the shared sheet is stored twice, 38 rows in total
        // if no other book appears.
        ++rowsByBook[row.getVolumeIsbn()];
        if (row.getType() == QLatin1String("sheet"))
            ++headersByBook[row.getVolumeIsbn()];
    }
    QCOMPARE(rowsByBook.value(SheetFixture::isbn()), 19);
    QCOMPARE(rowsByBook.value(SheetFixture::editionIsbn()), 19);
    QCOMPARE(headersByBook.value(SheetFixture::isbn()), 1);
    QCOMPARE(headersByBook.value(SheetFixture::editionIsbn()), 1);
}

void TestSheetAnswers::olderAnswerWithoutBookOpensInEachBook_data()
{
    // A QVariant column can hold both a null string and no value at all, which a QString column
    // could not tell apart. The value is bound to the query as it is.
    QTest::addColumn<QVariant>("storedIsbn");
    // When true, the header keeps the first book's ISBN and the answer rows alone lose theirs.
    QTest::addColumn<bool>("headerOfTheBook");
    QTest::newRow("rows and header without a book") << QVariant(QString()) << false;
    QTest::newRow("rows and header with no book at all") << QVariant() << false;
    QTest::newRow("rows without a book, the header the first book's") << QVariant(QString()) << true;
}

// Two books whose units share the sheet, and an answer stored before rows carried
// their book (older data whose unit the back-fill did not know): the older answer
// opens in both books; the first book that writes it writes a row of its own, which
// the other book never sees, and the other book still opens the older answer; each
// book's answers then stay its own, and the older row stays as it was.
void TestSheetAnswers::olderAnswerWithoutBookOpensInEachBook()
{
    QFETCH(QVariant, storedIsbn);
    QFETCH(bool, headerOfTheBook);
    QVERIFY(m_fixture->installEdition());
    pgr::UnitConfig editionConfig(m_fixture->editionUnit);
    const auto readEdition = [&editionConfig, this] {
        return std::make_unique<SheetConfig>(editionConfig.getSheetConfig(SheetFixture::mainSheet()),
                                             m_fixture->editionUnit);
    };
    // Returns the text by value, so it may be called on a temporary: the sheet is opened, read and
    // closed again within one statement, and no open sheet is left to affect the next step.
    const auto text = [](const std::unique_ptr<SheetConfig>& config) {
        return config->getAnswerText(itemWith(*config, kInputA));
    };
    // The older data: every row of the sheet, the answer "vecchia" to the input.
    {
        auto config = readMain();
        config->setAnswerText(itemWith(*config, kInputA), QStringLiteral("vecchia"), QString());
        config->saveAnswers();
    }
    QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
    // The ISBN is taken away with plain SQL after the sheet has closed. Going through SheetAnswer
    // could also alter the status and time that rowState compares later.
    query.prepare(headerOfTheBook ? QStringLiteral("UPDATE ZSHEETANSWER SET ZVOLUMEISBN=:ISBN WHERE ZTYPE<>'sheet'")
                                  : QStringLiteral("UPDATE ZSHEETANSWER SET ZVOLUMEISBN=:ISBN"));
    query.bindValue(QStringLiteral(":ISBN"), storedIsbn);
    QVERIFY(query.exec());
    const auto olderRows = [] {
        QStringList rows;
        for (const SheetAnswer& row : allRows()) {
            // Matches a null ISBN as well as an empty one, so the same helper serves every row of
            // the table.
            if (row.getVolumeIsbn().isEmpty())
                rows.append(rowState(row));
        }
        return rows;
    };
    const QStringList older = olderRows();
    // A first reading stores 19 rows. If the header keeps its book, 18 are left without one.
    QCOMPARE(older.size(), headerOfTheBook ? 18 : 19);

    QCOMPARE(text(readMain()), QStringLiteral("vecchia"));
    QCOMPARE(text(readEdition()), QStringLiteral("vecchia"));
    {
        auto config = readMain();
        config->setAnswerText(itemWith(*config, kInputA), QStringLiteral("di A"), QString());
        config->saveAnswers();
    }
    // The first book's new text must have gone into a new row. Had the older row been updated
    // instead, the edition would now show di A or nothing.
    QCOMPARE(text(readEdition()), QStringLiteral("vecchia"));
    QCOMPARE(text(readMain()), QStringLiteral("di A"));
    {
        auto config = readEdition();
        config->setAnswerText(itemWith(*config, kInputA), QStringLiteral("di B"), QString());
        config->saveAnswers();
    }
    QCOMPARE(text(readMain()), QStringLiteral("di A"));
    QCOMPARE(text(readEdition()), QStringLiteral("di B"));
    // The states include status and time, so this also fails if an older row was saved again with
    // the same content.
    QCOMPARE(olderRows(), older);
    // Each book wrote the one row it changed, under a header of its own.
    QMap<QString, QStringList> written;
    for (const SheetAnswer& row : allRows()) {
        // Describes a row as its type, a space and its user answer. The header has no answer,
        // hence the trailing space in the expected text. The lists also fix the order: the header
        // comes before the input.
        if (!row.getVolumeIsbn().isEmpty())
            written[row.getVolumeIsbn()].append(row.getType() + QLatin1Char(' ') + row.getUserAnswer());
    }
    QCOMPARE(written.value(SheetFixture::isbn()),
             (QStringList{QStringLiteral("sheet "), QStringLiteral("inputable di A")}));
    QCOMPARE(written.value(SheetFixture::editionIsbn()),
             (QStringList{QStringLiteral("sheet "), QStringLiteral("inputable di B")}));
}

// A sheet still open when its user's database closes (another user's opens) writes
// nothing into the next database, whose rows have the same ids: neither by a save
// nor when the sheet goes.
void TestSheetAnswers::answersStayInTheirOwnDatabase_data()
{
    QTest::addColumn<bool>("byTheDestructor");
    QTest::newRow("a save") << false;
    QTest::newRow("the sheet going") << true;
}

void TestSheetAnswers::answersStayInTheirOwnDatabase()
{
    QFETCH(bool, byTheDestructor);
    auto config = readMain();
    // This change is left unsaved on purpose, so that the sheet still has something to write when
    // the database is switched.
    config->setAnswerText(itemWith(*config, kInputA), QStringLiteral("casa"), QString());
    const int row = rowOf(kInputA).getId();
    QVERIFY(row > 0);

    // The current time in milliseconds keeps the name apart from that of an earlier run, so the
    // next user starts without rows.
    const QString next = QStringLiteral("next-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(pgr::DbConfig::getInstance()->open(next));
    // The next user's rows of the same sheet, under the same ids.
    readMain().reset();
    // Checks the condition that gives the case its meaning: with equal ids, a save that went by id
    // alone would overwrite this user's row.
    QCOMPARE(rowOf(kInputA).getId(), row);
    const QStringList theirs = allRowStates();
    if (!byTheDestructor)
        config->saveAnswers();
    // Runs in both cases. After a save it shows that the destructor does not try again, and
    // without one it is the only attempt to write.
    config.reset();
    QCOMPARE(allRowStates(), theirs);

    const QDir folder(pgr::ResourceManager().getPagoraUserHome(next));
    // The first user's database is opened again before the folder is removed, so the next user's
    // is no longer the current one, and the last check reads the row of the right user.
    QVERIFY(pgr::DbConfig::getInstance()->open(m_user->name()));
    QVERIFY(QDir(folder).removeRecursively());
    // The pending text is dropped, not written later: the row in its own database still has no
    // answer.
    QCOMPARE(rowOf(kInputA).getUserAnswer(), QString());
}

// Supplies the main function that runs the class. The moc file is included after it because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSheetAnswers)
#include "tst_sheetanswers.moc"
