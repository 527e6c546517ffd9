// The fixture Kitaboo book placed by hand in "Local": its records come from its
// package through the local synchronisation, and the library's book reads its
// chapters, tables of contents and extra contents through the package reader.
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/tocentry.h"
#include "tests/support/kitaboofixture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using pgr::test::KitabooFixtureFacts;

// Installs the fixture book for a fresh temporary user in each test and checks what is read back
// from it. The first two tests look at the stored records, once for the unaltered package and once
// for a package rewritten before the records are made. The last one builds a Library over the same
// records and follows the book down through its chapters, tables of contents, extra contents and
// the resources found on disk.
class TestLocalBook : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    // Qt Test calls this before each test function and cleanup() after it, so records and files do
    // not carry over between tests.
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
    }
    void cleanup()
    {
        // Cleared before the user goes away; bookReadsThePackage() points it at a local Library
        // that no longer exists once that test has returned.
        Globals::library = nullptr;
        m_user.reset();
    }

    void volumeFromThePackage()
    {
        pgr::Volume volume;
        QVERIFY(pgr::test::installKitabooFixture(&volume));
        QCOMPARE(volume.getBook(), QStringLiteral("local"));
        QCOMPARE(volume.getBookFormat(), QStringLiteral("kitaboo"));
        QCOMPARE(volume.getTitle(), QStringLiteral("Quaderno di prova"));
        QCOMPARE(volume.getAuthor(), QStringLiteral("Anna Neri, Luca Verdi"));
        QCOMPARE(volume.getVersion(), 3.0);
        // Below the book folder, as the shelf resolves it.
        QCOMPARE(volume.getCoverUrl(), QStringLiteral("OPS/images/thumbnails/coverPage.png"));
        QVERIFY(!volume.getIsInvalid());
        const QList<pgr::Unit> units = volume.getUnits();
        QCOMPARE(units.size(), 2);
        QCOMPARE(units.at(0).getPgrid(), KitabooFixtureFacts::units().at(0));
        QCOMPARE(units.at(0).getCaption(), QStringLiteral("1"));
        QCOMPARE(units.at(1).getChapterGroupTitle(), QStringLiteral("Fisica"));
        const QList<pgr::UnitResource> resources = pgr::UnitResource().findByVolumeIsbn(volume.getIsbn());
        // Counts the records of both units together, since the search is by ISBN.
        QCOMPARE(resources.size(), 6);
        for (const pgr::UnitResource& resource : resources)
            QVERIFY(resource.isReady());
    }

    void coverOutsideTheBookIsNotStored()
    {
        pgr::Volume volume;
        // The callback receives the book's folder and changes it before the records are made,
        // which is why the new title shows up in the volume. A QVERIFY that fails in here leaves
        // only the callback, but still marks the test as failed.
        QVERIFY(pgr::test::installKitabooFixture(&volume, [](const QString& folder) {
            QFile::remove(folder + QStringLiteral("/OPS/images/thumbnails/coverPageHD.png"));
            QFile opf(folder + QStringLiteral("/OPS/content.opf"));
            QVERIFY(opf.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Counted from OPS, the first step up reaches the book folder and the other two go
            // above it, so this cover lies outside the book.
            opf.write("<package><metadata><dc:title>Fuori</dc:title></metadata><manifest>"
                      "<item id=\"imagesthumbnailscoverPagepng\" href=\"../../../elsewhere/cover.png\"/>"
                      "</manifest></package>");
        }));
        // A refused cover does not stop the rest of the package from being read: the title is
        // still taken over.
        QCOMPARE(volume.getTitle(), QStringLiteral("Fuori"));
        QVERIFY(volume.getCoverUrl().isEmpty());
        // The package written above states no version and the volume gets 2.0, where the unaltered
        // fixture gives 3.0.
        QCOMPARE(volume.getVersion(), 2.0);
    }

    void bookReadsThePackage()
    {
        pgr::Volume volume;
        QVERIFY(pgr::test::installKitabooFixture(&volume));
        Library library;
        Globals::library = &library;
        // Needs the installed volume, from which the book fetched below is made.
        library.generateBooks();
        Book* book = library.getBook(KitabooFixtureFacts::isbn());
        QVERIFY(book);
        QCOMPARE(book->title(), QStringLiteral("Quaderno di prova"));
        // The record holds a path relative to the book folder; the book turns it into a full local
        // file address.
        QVERIFY(book->thumbnail().isLocalFile());
        QVERIFY(book->thumbnail().toLocalFile().endsWith(QLatin1String("/OPS/images/thumbnails/coverPage.png")));
        QVERIFY(book->parser());

        QCOMPARE(book->chapters().size(), 2);
        QCOMPARE(book->chapters().at(1)->displayTitle(), QStringLiteral("Le forze"));
        for (Chapter* chapter : book->chapters())
            QVERIFY(chapter->ready());
        // Looks a page up by its id in the chapter's structure and compares the label shown for
        // it.
        QCOMPARE(book->chapters().at(0)->docStructure().getPageWithPgrId(KitabooFixtureFacts::page(2)).label(),
                 QStringLiteral("2"));

        QStringList units;
        // The list holds plain QObjects, so entries of another type and entries without a title
        // are passed over. The titles left combine unit number and name, as in "1 - Onde e luce".
        for (QObject* o : book->tocEntries()) {
            auto* entry = qobject_cast<TocEntry*>(o);
            if (entry && !entry->title().isEmpty())
                units.append(entry->title());
        }
        QCOMPARE(units, (QStringList{QStringLiteral("1 - Onde e luce"), QStringLiteral("2 - Le forze")}));
        auto* first = qobject_cast<TocEntry*>(book->tocEntries().first());
        // Walks down the tree: the first unit has two children, and the first of these, "Le onde",
        // has two of its own.
        QCOMPARE(first->childEntries().size(), 2);
        QCOMPARE(first->childEntries().first()->title(), QStringLiteral("Le onde"));
        QCOMPARE(first->childEntries().first()->childEntries().size(), 2);

        QStringList resources;
        for (QObject* o : book->tocResourceEntries()) {
            auto* entry = qobject_cast<TocEntry*>(o);
            // An object that is not a TocEntry counts as an empty list, so the loop skips it
            // without a null access.
            for (TocEntry* r : entry ? entry->resourceEntries() : QList<TocEntry*>{})
                resources.append(r->title());
        }
        // The entries' resources are flattened into one list, and the comparison covers their
        // order as well as their titles.
        QCOMPARE(resources, (QStringList{QStringLiteral("Scheda di lavoro"), QStringLiteral("Ascolto"),
                                         QStringLiteral("Filmato"), QStringLiteral("Glossario")}));

        const QList<InfoPopup> extra = book->extraContents();
        QCOMPARE(extra.size(), 1);
        QCOMPARE(extra.first().text(), QStringLiteral("Glossario"));
        // The content path begins with a slash, although it names a page of the book.
        QCOMPARE(extra.first().contents(), QStringList{QStringLiteral("/pages/glossario.html")});

        // The resources panel's entries of a unit, found on disk.
        const QList<QVariant> audio = book->chapters().at(0)->findResource(QStringLiteral("mp3"));
        QCOMPARE(audio.size(), 1);
        // Each result is a map wrapped in a QVariant; the title of its page is stored under
        // "pagetitle".
        QCOMPARE(audio.first().toMap().value(QStringLiteral("pagetitle")).toString(), QStringLiteral("Pagina 2"));
    }
};

// Supplies main() for the test program; the generated moc code must follow the class, which is
// declared in this source file.
QTEST_MAIN(TestLocalBook)
#include "tst_localbook.moc"
