/*
 * Checks how a book record turns into a BookInfo, when that BookInfo counts as newer than the
 * stored Volume, and what importing it changes in the database and in the book's folder. Records
 * come from JSON text through importRecord() or from a folder through BookInfo::fromFileSystem().
 * They then go to isNewVersion() or to BookImporter::importBook(), and after an import the tests
 * read the stored state back with reload(), a finder or a row count. The tests run against the
 * database and folders of a TempUser, which init() must have opened before any row or file is
 * made.
 */
#include "download/bookdownloader.h"
#include "download/bookimporter.h"
#include "foundation/dbconfig.h"
#include "tests/support/bookfoldernames.h"
#include "tests/support/testsupport.h"
#include "tests/sync/syncfixtures.h"
#include "userdata/annotation.h"
#include "userdata/bookmark.h"
#include "userdata/legend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

using namespace pgr::test;

namespace {
// Several raw JSON literals below spell out the same digits, so a change here has to be made there
// too.
const QString kIsbn = QStringLiteral("9788800000001");

// Counts the rows of one book that are not marked deleted. A status of NULL is not counted either,
// because in SQL NULL<>'D' is not true. A failed query gives -1, which cannot pass for an empty
// table.
int importRows(const QString& table, const QString& column, const QString& isbn)
{
    QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
    // Table and column names cannot be bound as parameters, so they are put into the text and must
    // come from literals in this code; the ISBN is bound.
    query.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2=:ISBN AND ZRECSTATUS<>'D'").arg(table, column));
    query.bindValue(QStringLiteral(":ISBN"), isbn);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

// An annotation, a bookmark and a legend text of the book.
void importUserWork(const QString& isbn)
{
    pgr::Annotation annotation;
    annotation.setVolumeIsbn(isbn);
    annotation.setUnitPgrId(QStringLiteral("u1"));
    annotation.setAnnotationType(QStringLiteral("pen"));
    annotation.save();
    pgr::Bookmark bookmark;
    bookmark.setVolumeIsbn(isbn);
    bookmark.setUnitPgrId(QStringLiteral("u1"));
    bookmark.save();
    pgr::Legend legend;
    legend.setIsbn(isbn);
    legend.setText(QStringLiteral("mio"));
    legend.save();
}

// After one importUserWork() this is 3 when everything is kept (1 + 1 + 1) and 0 when everything
// is gone.
int importUserWorkRows(const QString& isbn)
{
    return importRows(QStringLiteral("ZANNOTATION"), QStringLiteral("ZVOLUMEISBN"), isbn) +
           importRows(QStringLiteral("ZBOOKMARK"), QStringLiteral("ZVOLUMEISBN"), isbn) +
           importRows(QStringLiteral("ZLEGEND"), QStringLiteral("ZVOLUMEISBN"), isbn);
}

// Text that is not valid JSON gives an empty object rather than an error, so a typing slip in a
// literal shows up as a record without fields.
BookInfo importRecord(const QByteArray& json)
{
    return BookInfo::fromMap(QJsonDocument::fromJson(json).object().toVariantMap());
}
} // namespace

// Qt Test pairs slots by name: x_data() fills a table and x() runs once for each of its rows.
// init() and cleanup() surround each row, so no row sees what another one stored.
class TestBookImport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempUser> m_user;

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test function, so none runs without an open
    // database.
    void init()
    {
        m_user = std::make_unique<TempUser>();
        QVERIFY(m_user->opened());
    }
    // Without the reset, the next init() would construct its TempUser while the old one still
    // exists, since the assignment destroys the old object only afterwards.
    void cleanup() { m_user.reset(); }

    // Revisions are expected in hundredths as whole numbers: 1.25 becomes 125 and the text "3"
    // becomes 300. A missing revision is -1, while one that is no number is 0, so the two stay
    // distinguishable.
    void serverRecord_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("revision");
        QTest::addColumn<bool>("updated");
        QTest::addColumn<int>("format");
        QTest::newRow("revision 1.25") << QByteArray(R"({"book_revision": 1.25})") << 125 << false << 0;
        QTest::newRow("revision 2") << QByteArray(R"({"book_revision": 2})") << 200 << false << 0;
        QTest::newRow("revision text 3") << QByteArray(R"({"book_revision": "3"})") << 300 << false << 0;
        QTest::newRow("no revision") << QByteArray(R"({})") << -1 << false << 0;
        QTest::newRow("revision no number") << QByteArray(R"({"book_revision": "x"})") << 0 << false << 0;
        QTest::newRow("revision 1.05 rounds") << QByteArray(R"({"book_revision": 1.05})") << 105 << false << 0;
        // Either flag is enough: "plusUpdated" sets the result although "updated" is false.
        QTest::newRow("level updated") << QByteArray(R"({"updated": false, "plusUpdated": true})") << -1 << true << 0;
        QTest::newRow("empty format") << QByteArray(R"({"format": ""})") << -1 << false << 0;
        // The format name is matched with its case: "Kitaboo" gives 2, not the 1 of "kitaboo". An
        // empty name gives the same 0 as no format at all.
        QTest::newRow("capital Kitaboo") << QByteArray(R"({"format": "Kitaboo"})") << -1 << false << 2;
        QTest::newRow("kitaboo") << QByteArray(R"({"format": "kitaboo"})") << -1 << false << 1;
    }

    void serverRecord()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, revision);
        QFETCH(bool, updated);
        QFETCH(int, format);
        const BookInfo info = importRecord(json);
        QCOMPARE(info.revision, revision);
        QCOMPARE(info.updated, updated);
        QCOMPARE(info.format, format);
    }

    void folderRecord_data()
    {
        QTest::addColumn<bool>("opsFolder");
        QTest::addColumn<int>("format");
        // The name OPS alone does not decide the format; it has to be a folder.
        QTest::newRow("an OPS file") << false << 0;
        QTest::newRow("an OPS folder") << true << 1;
    }

    void folderRecord()
    {
        QFETCH(bool, opsFolder);
        QFETCH(int, format);
        // The ISBN appears only in the folder's name, so the record must take it from there.
        const QString folder = m_user->path() + QStringLiteral("/Local/") + kIsbn;
        QVERIFY(writeBytes(folder + (opsFolder ? QStringLiteral("/OPS/book_toc.xml") : QStringLiteral("/OPS")), "x"));
        const BookInfo info = BookInfo::fromFileSystem(QDir(folder));
        QCOMPARE(info.isbn, kIsbn);
        QCOMPARE(info.format, format);
        // A folder's revision is a plain 1, not the 100 that a server record with revision 1 would
        // give.
        QCOMPARE(info.revision, 1);
        QVERIFY(info.version.isEmpty() && info.plusbookIsbn.isEmpty() && !info.updated);
    }

    // Each row is compared with the volume built in newVersion(), which has level "978L" and
    // revision 200. A row therefore differs from it only in what its name says.
    void newVersion_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("version");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("expected");
        const QByteArray own = R"({"format": "pagora", "plusbook": "978L"})";
        // Same record and volume as the next row except for the hidden flag, which alone makes the
        // book count as new.
        QTest::newRow("hidden") << own << "pagora" << 3.0 << true << true;
        QTest::newRow("same level, not updated") << own << "pagora" << 3.0 << false << false;
        // The flag arrives as the text "true" here, and has to count like the JSON value.
        QTest::newRow("same level, updated")
            << QByteArray(R"({"format": "pagora", "plusbook": "978L", "updated": "true"})") << "pagora" << 3.0 << false
            << true;
        QTest::newRow("other level") << QByteArray(R"({"format": "pagora", "plusbook": "978M"})") << "pagora" << 3.0
                                     << false << true;
        QTest::newRow("format changed") << own << "kitaboo" << 3.0 << false << true;
        // Versions compare as numbers, so "3.10" equals a stored 3.1. Revision 2 becomes 200, the
        // stored value, which leaves the version as the only possible difference in the three rows
        // that use this record.
        const QByteArray kitaboo = R"({"format": "kitaboo", "book_revision": 2, "version": "3.10"})";
        QTest::newRow("kitaboo 3.10 against 3.1") << kitaboo << "kitaboo" << 3.1 << false << false;
        QTest::newRow("kitaboo 3.10 against 2.5") << kitaboo << "kitaboo" << 2.5 << false << true;
        // A stored 0.0 stands for no version, and the record's 3.1 does not count as a change from
        // it.
        QTest::newRow("kitaboo against no version") << kitaboo << "kitaboo" << 0.0 << false << false;
        // The version is equal, but revision 3 becomes 300 against the stored 200.
        QTest::newRow("kitaboo other revision")
            << QByteArray(R"({"format": "kitaboo", "book_revision": 3, "version": "3.1"})") << "kitaboo" << 3.1
            << false << true;
        QTest::newRow("other format") << QByteArray(R"({"format": "epub"})") << "" << 0.0 << false << true;
    }

    void newVersion()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, format);
        QFETCH(double, version);
        QFETCH(bool, hidden);
        QFETCH(bool, expected);
        // The volume is filled in memory and not saved, as the comparison is between the two
        // objects.
        pgr::Volume volume;
        volume.setIsbn(kIsbn);
        volume.setBookFormat(format);
        volume.setVersion(version);
        volume.setIsHidden(hidden);
        volume.setPlusBookIsbn(QStringLiteral("978L"));
        volume.setBookRevision(200);
        QCOMPARE(importRecord(json).isNewVersion(volume), expected);
    }

    void refusedRecordsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Only kitaboo needs the revision: pagora records without one are imported in other tests
        // here.
        QTest::newRow("kitaboo without revision") << QByteArray(R"({"isbn": "9788800000001", "format": "kitaboo"})");
        QTest::newRow("other format") << QByteArray(R"({"isbn": "9788800000001", "format": "epub"})");
        // An ISBN names the book's folder: none that leaves the books' folder is stored.
        QTest::newRow("ISBN climbing out")
            << QByteArray(R"({"isbn": "../other", "format": "pagora", "version": "3.0"})");
        QTest::newRow("ISBN with a folder")
            << QByteArray(R"({"isbn": "9788800000001/x", "format": "kitaboo", "book_revision": 4})");
        QTest::newRow("ISBN of dots") << QByteArray(R"({"isbn": "..", "format": "pagora", "version": "3.0"})");
    }

    void refusedRecordsChangeNothing()
    {
        QFETCH(QByteArray, json);
        const pgr::Volume volume = makeVolume();
        // The stored volume is passed along with the refused record, so a record accepted by
        // mistake would have a row to overwrite.
        BookImporter::importBook(importRecord(json), volume, false);
        pgr::Volume after = volume;
        after.reload();
        // Comparing the maps catches a change in any field they hold, not just in the ones the
        // record names.
        QCOMPARE(after.toQMap(), volume.toQMap());
    }

    // Units are flagged only when the stored version is 2.0, the new one differs and the record is
    // not marked updated. Going from 2.5 to 3.0 flags nothing.
    void formatTwoUnitsAreFlagged_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("updated");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("2.0 to 3.0") << 2.0 << "3.0" << false << true;
        QTest::newRow("2.0 to 3.0, updated") << 2.0 << "3.0" << true << false;
        QTest::newRow("2.0 stays 2.0") << 2.0 << "2.0" << false << false;
        QTest::newRow("2.5 to 3.0") << 2.5 << "3.0" << false << false;
    }

    void formatTwoUnitsAreFlagged()
    {
        QFETCH(double, stored);
        QFETCH(QString, version);
        QFETCH(bool, updated);
        QFETCH(bool, flagged);
        BookSpec spec;
        spec.version = stored;
        pgr::Volume volume = makeVolume(spec);
        makeUnit(volume, QStringLiteral("u1"));
        makeUnit(volume, QStringLiteral("u2"));
        BookInfo info = importRecord(QStringLiteral(R"({"isbn": "%1", "format": "pagora", "version": "%2"})")
                                         .arg(kIsbn, version)
                                         .toUtf8());
        // Set on the parsed record because the JSON template above has no such key.
        info.updated = updated;
        BookImporter::importBook(info, volume, false);
        for (const pgr::Unit& unit : pgr::Unit().findAllByVolumeISBN(kIsbn))
            QCOMPARE(unit.isV2MigrationPending(), flagged);
        volume.reload();
        QCOMPARE(volume.getVersion(), version.toDouble());
        // Holds for each row, so an import marks the volume invalid even where the version stays
        // at 2.0.
        QVERIFY(volume.getIsInvalid());
        QVERIFY(!volume.getIsHidden());
    }

    // For kitaboo a new version is not written at once: the volume keeps 3.0 and gets the pending
    // flag, whereas a pagora import stores the new version directly. The revision is taken over
    // immediately, 4 becoming 400.
    void kitabooVersionChangeIsAMigration()
    {
        BookSpec spec;
        spec.format = QStringLiteral("kitaboo");
        pgr::Volume volume = makeVolume(spec);
        const BookInfo info = importRecord(
            R"({"isbn": "9788800000001", "format": "kitaboo", "version": "3.1", "book_revision": 4, "has_base_small": true})");
        BookImporter::importBook(info, volume, false);
        volume.reload();
        QVERIFY(volume.getPendingMigration());
        QCOMPARE(volume.getVersion(), 3.0);
        QCOMPARE(volume.getBookRevision(), 400);
        QVERIFY(volume.getHasBaseSmall());
        QVERIFY(volume.getHasTOC());
    }

    // A book list naming a book whose ISBN names no book's own folder (a path, a folder
    // or file of the user's own, one an operation set aside): the book is never stored,
    // in either format, so that no download, removal or served page takes that folder
    // for the book's. A book of a plain name is.
    void refusedIsbnIsNotStored_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<bool>("stored");
        // Both formats are crossed with each name, since a refusal must not depend on the format.
        for (const char* format : {"kitaboo", "pagora"}) {
            for (const RefusedBookName& name : refusedBookFolderNames())
                QTest::addRow("%s, %s", format, name.row) << QString::fromLatin1(format) << name.isbn << false;
            for (const QString& isbn : acceptedBookFolderNames())
                QTest::addRow("%s, %s", format, qPrintable(isbn)) << QString::fromLatin1(format) << isbn << true;
        }
    }
    void refusedIsbnIsNotStored()
    {
        QFETCH(QString, format);
        QFETCH(QString, isbn);
        QFETCH(bool, stored);
        // Built as an object, not as text, so that quotes or backslashes in a name are escaped
        // properly. The revision is included because kitaboo is refused without one, which would
        // hide whether the ISBN was the reason.
        const QJsonObject record{{QStringLiteral("isbn"), isbn},
                                 {QStringLiteral("format"), format},
                                 {QStringLiteral("version"), QStringLiteral("3.0")},
                                 {QStringLiteral("book_revision"), 4}};
        // Must come before the import. Qt Test fails the row if the announced message never
        // arrives, so this also checks that the refusal is logged.
        if (!stored)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Refused book with ISBN")));
        BookImporter::importBook(importRecord(QJsonDocument(record).toJson()), pgr::Volume(), false);
        QCOMPARE(pgr::Volume().findByIsbn(isbn).size(), stored ? 1 : 0);
        // Counting all volumes as well catches a book stored under an altered ISBN, which the
        // search above would miss.
        QCOMPARE(pgr::Volume().findAll().size(), stored ? 1 : 0);
    }

    void newRecordGetsTheNextIndex()
    {
        // An existing volume takes the first index, so the imported one is expected at 2.
        makeVolume(BookSpec{QStringLiteral("9788800000009")});
        pgr::Volume fresh;
        BookImporter::importBook(importRecord(R"({"isbn": "9788800000001", "format": "pagora", "version": "3.0"})"),
                                 fresh, false);
        const pgr::Volume stored = pgr::Volume().findByIsbn(kIsbn).first();
        QCOMPARE(stored.getIndex(), 2);
        QCOMPARE(stored.getBookFormat(), QStringLiteral("pagora"));
    }

    void userWorkSurvivesUnlessTheFormatChanges_data()
    {
        QTest::addColumn<QString>("storedFormat");
        QTest::addColumn<QString>("newFormat");
        QTest::addColumn<bool>("wiped");
        // Here the user's work exists before any volume does, and a first import must leave it
        // alone.
        QTest::newRow("first import") << "" << "pagora" << false;
        QTest::newRow("again, same format") << "pagora" << "pagora" << false;
        QTest::newRow("pagora to kitaboo") << "pagora" << "kitaboo" << true;
    }

    void userWorkSurvivesUnlessTheFormatChanges()
    {
        QFETCH(QString, storedFormat);
        QFETCH(QString, newFormat);
        QFETCH(bool, wiped);
        pgr::Volume volume;
        if (!storedFormat.isEmpty()) {
            BookSpec spec;
            spec.format = storedFormat;
            volume = makeVolume(spec);
            makeUnit(volume, QStringLiteral("u1"));
            // A unit whose identifier is ".." would, used as a folder name, lead from the book's
            // folder to the one above it. The checks for keep.txt and the database file at the end
            // show that wiping the units did not go there.
            pgr::Unit climbing = makeUnit(volume, QStringLiteral("u2"));
            climbing.setPgrid(QStringLiteral(".."));
            climbing.save();
        }
        importUserWork(kIsbn);
        // Three kinds of file: one in a unit's folder, one in internalAssets and one belonging to
        // neither. A change of format removes the first two and leaves the third.
        QVERIFY(writeBytes(bookFolder(kIsbn) + QStringLiteral("/u1/page.pdf"), "x"));
        QVERIFY(writeBytes(bookFolder(kIsbn) + QStringLiteral("/internalAssets/a.png"), "x"));
        QVERIFY(writeBytes(bookFolder(kIsbn) + QStringLiteral("/keep.txt"), "x"));
        BookImporter::importBook(
            importRecord(QStringLiteral(R"({"isbn": "%1", "format": "%2", "version": "3.0", "book_revision": 1})")
                             .arg(kIsbn, newFormat)
                             .toUtf8()),
            volume, false);
        QCOMPARE(importUserWorkRows(kIsbn), wiped ? 0 : 3);
        QCOMPARE(QFileInfo::exists(bookFolder(kIsbn) + QStringLiteral("/u1/page.pdf")), !wiped);
        QCOMPARE(QFileInfo::exists(bookFolder(kIsbn) + QStringLiteral("/internalAssets/a.png")), !wiped);
        QVERIFY(QFileInfo::exists(bookFolder(kIsbn) + QStringLiteral("/keep.txt")));
        QVERIFY(QFileInfo::exists(m_user->home() + QStringLiteral("/pagora.sqlite")));
    }

    // The user's rows refer to the book by its ISBN, so they outlive the volume's row and belong
    // to the book again once it is imported anew.
    void removedKeepingDataThenImportedAgain()
    {
        pgr::Volume volume = makeVolume();
        makeUnit(volume, QStringLiteral("u1"));
        importUserWork(kIsbn);
        BookDownloader().removeBook(volume, false);
        QVERIFY(pgr::Volume().findByIsbn(kIsbn).isEmpty());
        BookImporter::importBook(importRecord(R"({"isbn": "9788800000001", "format": "pagora", "version": "3.0"})"),
                                 pgr::Volume(), false);
        QCOMPARE(importUserWorkRows(kIsbn), 3);
    }

    void localBook()
    {
        BookSpec spec;
        spec.book = QStringLiteral("local");
        pgr::Volume volume = makeVolume(spec);
        // Starts from a valid volume, so the check after the import shows that a local book is not
        // marked invalid, unlike a server book.
        volume.setIsInvalid(false);
        volume.save();
        BookImporter::importBook(BookInfo::fromFileSystem(QDir(bookFolder(kIsbn))), volume, false);
        volume.reload();
        QVERIFY(!volume.getIsInvalid());
        QCOMPARE(volume.getPageDefaults(), QStringLiteral("hidden"));
        QCOMPARE(volume.getUnitDefaults(), QString());
    }
};

// A QCoreApplication is enough, so no display is needed. The .moc include below is required
// because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBookImport)
#include "tst_bookimport.moc"
