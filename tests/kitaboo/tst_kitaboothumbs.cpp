// The page thumbnails of Kitaboo-format books: the two pages' pictures joined, scaled
// and kept in the temporary folder, over the small Kitaboo book of tests/data/kitaboo.
// Run twice: on a normal and on a high-density screen.
#include "catalog/bookpaths.h"
#include "catalog/unit.h"
#include "foundation/globals.h"
#include "kitaboo/kitabooconverter.h"
#include "library/library.h"
#include "tests/support/kitaboofixture.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace pgr::test;

// Drives the thumbnail converter over a fixture book whose first two page pictures are replaced by
// plain red and plain blue, so a pixel's colour tells which picture landed on which half. The
// user, library and open book are built once and shared by the tests, and so are the thumbnails
// written along the way. An existing thumbnail is answered as it stands, so tests keep to page
// numbers of their own, and several delete the expected file first. Where Globals::library is
// cleared to imitate having no open book, it is set again for the requests that follow.
class TestKitabooThumbs : public QObject
{
    Q_OBJECT

private:
    // Declared before the library, so it is destroyed after it: members go in reverse order.
    std::unique_ptr<TempUser> user;
    std::unique_ptr<Library> library;
    // Stays -1 until initTestCase() has looked up the record of the fixture's first unit.
    int unitId = -1;
    // 2 on a high-density screen, otherwise 1; the expected sizes and the file name suffix both
    // follow from it.
    int scale = 1;

    static QString thumbnailFile(int page)
    {
        // The page number is padded to four digits, so page 1 gives page0001.png.
        return pgr::bookFolderPath(KitabooFixtureFacts::isbn()) +
               QStringLiteral("/OPS/images/thumbnails/page%1.png").arg(page, 4, 10, QLatin1Char('0'));
    }
    // Two default pictures side by side measure 300x200, the size expected at scale 2; at scale 1
    // the joined picture is halved to 150x100.
    static bool writePicture(const QString& path, QColor colour, QSize size = QSize(150, 200))
    {
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(colour);
        return picture.save(path, "PNG");
    }
    static QString pair(int left, int right)
    {
        // A request names its pages as two ids joined by an underscore, the left page first.
        return KitabooFixtureFacts::page(left) + QLatin1Char('_') + KitabooFixtureFacts::page(right);
    }
    // Converts one request; the converter answers once, inside the call.
    QString convert(const QString& pageinfo, int pageNumber, int unit = -2)
    {
        KitabooPageThumbConverter converter;
        // The spy has to be connected before convert() is called, because the answer is emitted
        // during that call.
        QSignalSpy converted(&converter, &KitabooThumbConverter::converted);
        // A unit of -2 means the fixture's own unit; other values go through unchanged, which lets
        // a test ask for a unit without a record.
        converter.convert({{QStringLiteral("pageinfo"), pageinfo},
                           {QStringLiteral("unitId"), unit == -2 ? unitId : unit},
                           {QStringLiteral("pageNumber"), pageNumber}});
        // A wrong number of answers is returned as text that matches neither a path nor an empty
        // string, so the caller's comparison fails and prints the count.
        if (converted.size() != 1)
            return QStringLiteral("answered %1 times").arg(converted.size());
        return converted.first().first().toString();
    }
    QString expectedPath(int pageNumber) const
    {
        return KitabooPageThumbConverter::thumbnailPath(unitId, pageNumber, scale == 2);
    }

private Q_SLOTS:
    void initTestCase()
    {
        scale = Globals::hdpiScreen() ? 2 : 1;
        user = std::make_unique<TempUser>();
        QVERIFY(user->opened());
        pgr::Volume volume;
        QVERIFY(installKitabooFixture(&volume));
        library = std::make_unique<Library>();
        // Comes after the fixture is installed, since getBook() below must find that volume.
        library->generateBooks();
        Globals::library = library.get();
        QVERIFY(library->getBook(KitabooFixtureFacts::isbn()));
        library->setCurrentBook(library->getBook(KitabooFixtureFacts::isbn()));
        unitId = pgr::Unit()
                     .findByPgrIdAndVolumeISBN(KitabooFixtureFacts::units().first(), KitabooFixtureFacts::isbn())
                     .getId();
        // Replaces the fixture's own pictures: red for page 1, blue for page 2.
        QVERIFY(writePicture(thumbnailFile(1), QColor(200, 30, 30)));
        QVERIFY(writePicture(thumbnailFile(2), QColor(30, 30, 200)));
    }

    // The library object lives on until the test object is destroyed, so the global pointer is
    // dropped before that.
    void cleanupTestCase() { Globals::library = nullptr; }

    void joinedPair()
    {
        // The answer is a path, which QImage loads; an empty or unreadable one gives a null image,
        // and the size check then fails.
        QImage thumbnail(convert(pair(1, 2), 0));
        QCOMPARE(thumbnail.size(), scale == 2 ? QSize(300, 200) : QSize(150, 100));
        QCOMPARE(convert(pair(1, 2), 0), expectedPath(0));
        QVERIFY(expectedPath(0).endsWith(scale == 2 ? "_0@2x.png" : "_0.png"));
        const int w = thumbnail.width();
        const int h = thumbnail.height();
        // Samples the middle of each half, away from the seam: a width of 150 gives x = 37 and x =
        // 112, with the seam at 75.
        QCOMPARE(thumbnail.pixelColor(w / 4, h / 2), QColor(200, 30, 30));
        QCOMPARE(thumbnail.pixelColor(3 * w / 4, h / 2), QColor(30, 30, 200));
        keepPicture(thumbnail, QStringLiteral("kitaboo-thumb-pair@%1").arg(scale));
    }

    void oneSideOnly_data()
    {
        QTest::addColumn<QString>("pageinfo");
        QTest::addColumn<bool>("leftShown");
        QTest::addColumn<int>("page");
        // "nessuna" matches no page id. Each row has its own page number, so no row is answered
        // with another's file.
        QTest::newRow("right picture only") << "nessuna_" + KitabooFixtureFacts::page(2) << false << 10;
        QTest::newRow("no second id") << KitabooFixtureFacts::page(1) << true << 11;
        QTest::newRow("second id unknown") << KitabooFixtureFacts::page(1) + "_nessuna" << true << 12;
    }

    void oneSideOnly()
    {
        QFETCH(QString, pageinfo);
        QFETCH(bool, leftShown);
        QFETCH(int, page);
        // A file left at this path would be returned as it is, and nothing would be joined.
        QFile::remove(expectedPath(page));
        const QImage thumbnail(convert(pageinfo, page));
        QCOMPARE(thumbnail.size(), scale == 2 ? QSize(300, 200) : QSize(150, 100));
        const QColor left = thumbnail.pixelColor(thumbnail.width() / 4, thumbnail.height() / 2);
        const QColor right = thumbnail.pixelColor(3 * thumbnail.width() / 4, thumbnail.height() / 2);
        // The missing side stays fully transparent while the thumbnail keeps the width of a full
        // pair.
        QCOMPARE(left.alpha(), leftShown ? 255 : 0);
        QCOMPARE(right.alpha(), leftShown ? 0 : 255);
    }

    void existingFileAtOnce()
    {
        QFile file(expectedPath(-7));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Deliberately not a picture: if the converter made the thumbnail again, this text would
        // be gone.
        file.write("made before");
        file.close();
        // Nothing else is read: not even the open book.
        Globals::library = nullptr;
        // The file was created under -7 and is expected under 7, so both signs must lead to the
        // same path.
        QCOMPARE(convert(pair(1, 2), -7), expectedPath(7));
        Globals::library = library.get();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("made before"));
    }

    void negativePageNumber()
    {
        QFile::remove(expectedPath(4));
        QCOMPARE(convert(pair(1, 2), -4), expectedPath(4));
        QVERIFY(expectedPath(4).endsWith(scale == 2 ? QStringLiteral("_4@2x.png") : QStringLiteral("_4.png")));
        QVERIFY(QFileInfo::exists(expectedPath(4)));
    }

    void nothingToShowWritesNothing()
    {
        // Both pictures missing: no file, one empty answer; a later request tries again.
        QFile::remove(expectedPath(20));
        QCOMPARE(convert("nessuna_altra", 20), QString());
        QVERIFY(!QFileInfo::exists(expectedPath(20)));
        QCOMPARE(convert(pair(1, 2), 20), expectedPath(20));
        QVERIFY(QFileInfo::exists(expectedPath(20)));
        // No book open, or no unit record.
        Globals::library = nullptr;
        QCOMPARE(convert(pair(1, 2), 21), QString());
        Globals::library = library.get();
        // The library is back in place here, so the unknown unit alone accounts for the empty
        // answer.
        QCOMPARE(convert(pair(1, 2), 22, 987654), QString());
        QVERIFY(!QFileInfo::exists(expectedPath(21)));
    }

    void pictureOutsideTheBook()
    {
        // A thumbnail path that climbs out of the book counts as missing.
        const QString toc = pgr::bookFolderPath(KitabooFixtureFacts::isbn()) + "/OPS/book_toc.xml";
        QFile file(toc);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray xml = file.readAll();
        file.close();
        // replace() does nothing when the text is not found, so its presence is checked first;
        // otherwise the test would run on an unchanged book.
        QVERIFY(xml.contains("thumbsrc=\"images/thumbnails/page0003.png\""));
        xml.replace("thumbsrc=\"images/thumbnails/page0003.png\"", "thumbsrc=\"../../outside.png\"");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml);
        file.close();
        // The path starts from OPS, so two steps up lead to the folder above the book. A real
        // picture is put there, so a blank left half can't be explained by an absent file.
        QVERIFY(writePicture(pgr::bookFolderPath(KitabooFixtureFacts::isbn()) + "/../outside.png", Qt::green));
        QFile::remove(expectedPath(30));
        const QImage thumbnail(convert(pair(3, 2), 30));
        QCOMPARE(thumbnail.pixelColor(thumbnail.width() / 4, thumbnail.height() / 2).alpha(), 0);
        QCOMPARE(thumbnail.pixelColor(3 * thumbnail.width() / 4, thumbnail.height() / 2), QColor(30, 30, 200));
    }

    void screenFactory()
    {
        pgr::installKitabooThumbs();
        QObject owner;
        QVERIFY(qobject_cast<KitabooPageThumbConverter*>(KitabooThumbConverter::create(&owner)));
        // An empty factory undoes the installation, so it does not outlast this test.
        KitabooThumbConverter::setFactory({});
    }
};

// Supplies main(); the moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(TestKitabooThumbs)
#include "tst_kitaboothumbs.moc"
