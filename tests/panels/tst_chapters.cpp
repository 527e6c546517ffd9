#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "content/docstructure.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/chaptergroup.h"
#include "library/library.h"
#include "library/resource.h"
#include "panels/chaptersviewqml.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "panelsfixture.h"
#include "tests/support/hostiletext.h"
#include "tests/support/kitaboofixture.h"
#include "tests/support/qmlitems.h"

#include <QPointer>
#include <QPushButton>
#include <QQmlContext>
#include <QQmlProperty>
#include <QSignalSpy>

using pgr::test::clickQmlItem;
using pgr::test::FakeUnitDownloader;
using pgr::test::PanelsFixture;
using pgr::test::qmlItem;
using pgr::test::QmlWarnings;
using pgr::test::SampleBookFacts;
using pgr::test::sampleUnitId;

namespace {

// Adds an "application" element to the unit's description: the unit becomes a
// web application.
void chaptersMakeApplication(const pgr::Volume& volume, int index)
{
    const QString path =
        volume.getDirectory().filePath(SampleBookFacts::units().at(index) + QStringLiteral("/config.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray xml = file.readAll();
    file.close();
    xml.replace("</unit>", "  <application>app/index.html</application>\n</unit>");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml);
}

// The unit's base archive is neither downloaded nor unpacked.
void chaptersDropBase(const pgr::Volume& volume, int index)
{
    pgr::UnitResource base = pgr::UnitResource().findByUnitIdName(sampleUnitId(index), QStringLiteral("base")).first();
    base.setReady(false);
    QVERIFY(base.save());
    QVERIFY(QDir(volume.getDirectory().filePath(SampleBookFacts::units().at(index))).removeRecursively());
}

// The unit's folder came down in an archive whose entries start with the book's
// ISBN folder and was unpacked into the book folder as a download does: the files
// lie one level too deep, and the base stays marked downloaded.
void chaptersUnpackOneLevelTooDeep(const pgr::Volume& volume, int index)
{
    const QString unitDir = SampleBookFacts::units().at(index);
    const QDir book = volume.getDirectory();
    QVERIFY(book.mkpath(volume.getIsbn()));
    QVERIFY(QDir().rename(book.filePath(unitDir), book.filePath(volume.getIsbn() + QLatin1Char('/') + unitDir)));
    QVERIFY(QFileInfo::exists(
        book.filePath(volume.getIsbn() + QLatin1Char('/') + unitDir + QStringLiteral("/config.xml"))));
    QVERIFY(pgr::UnitResource().findByUnitIdName(sampleUnitId(index), QStringLiteral("base")).first().isReady());
}

} // namespace

class TestChapters : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PanelsFixture> m_f;
    ChaptersViewQml* m_screen = nullptr;

    // The main window with the chapters screen of the sample book.
    void open(const std::function<void(const pgr::Volume&)>& prepare = {})
    {
        m_f = std::make_unique<PanelsFixture>(prepare);
        m_f->window = std::make_unique<QMainWindow>();
        m_f->window->resize(1100, 760);
        m_screen = new ChaptersViewQml(m_f->volume.getId(), m_f->window.get());
        m_f->window->setCentralWidget(m_screen);
        m_f->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_f->window.get()));
        m_screen->showChapters(m_f->volume.getId());
        QVERIFY(m_screen->view()->rootObject());
        QTRY_VERIFY(qmlItem(m_screen->view(), QStringLiteral("unit_%1").arg(sampleUnitId(0))));
    }

private Q_SLOTS:
    void cleanup()
    {
        Globals::dvdMode = false;
        m_screen = nullptr;
        m_f.reset();
    }

    // The sample book's units in their groups, in a view that prints no warning.
    void listsTheUnitsInTheirGroups()
    {
        QmlWarnings warnings;
        open();
        Book* book = Globals::library->getBook(m_f->volume.getId());
        QVERIFY(book);
        QStringList titles;
        for (QObject* object : book->getChapterGroups()) {
            auto* group = qobject_cast<ChapterGroup*>(object);
            titles << group->getGroupTitle();
            for (QObject* chapter : group->getChaptersFromGroup()) {
                const int id = qobject_cast<Chapter*>(chapter)->unitID();
                QQuickItem* unit = qmlItem(m_screen->view(), QStringLiteral("unit_%1").arg(id));
                QVERIFY2(unit && unit->isVisible(), qPrintable(QString::number(id)));
                QVERIFY(unit->width() > 0 && unit->height() > 0);
            }
        }
        QVERIFY(!titles.isEmpty());
        QStringList shown;
        for (QQuickItem* item : pgr::test::qmlItems(m_screen->view(), QStringLiteral("groupTitle")))
            shown << item->property("text").toString();
        QCOMPARE(shown, titles);
        QCOMPARE(qmlItem(m_screen->view(), QStringLiteral("bookTitle"))->property("text").toString(), book->title());
        QCOMPARE(m_screen->leftBar()->volume().getIsbn(), SampleBookFacts::isbn());
        // Everything is on disk: no overlay, no download of the whole book.
        QVERIFY(!qmlItem(m_screen->view(), QStringLiteral("downloadOverlay_%1").arg(sampleUnitId(0)))->isVisible());
        QVERIFY(warnings.lines().isEmpty());
    }

    // A sign-in's library sync makes every book anew while the screen shows one:
    // the screen follows the new object of its volume (the old one goes), and a
    // unit that now needs an update offers it.
    void followsTheBookMadeAnew()
    {
        QmlWarnings warnings;
        open();
        QPointer<Book> before = Globals::library->getBook(m_f->volume.getId());
        QVERIFY(before);
        const QString update = QStringLiteral("updateButton_%1").arg(sampleUnitId(0));
        QVERIFY(!qmlItem(m_screen->view(), update)->isVisible());
        pgr::UnitResource base = pgr::UnitResource().findByUnitIdName(sampleUnitId(0), QStringLiteral("base")).first();
        base.setUpdated(true);
        QVERIFY(base.save());
        Globals::library->generateBooks();
        QTRY_VERIFY(before.isNull());
        Book* after = Globals::library->getBook(m_f->volume.getId());
        QVERIFY(after);
        QCOMPARE(m_screen->view()->rootContext()->contextProperty("Book").value<QObject*>(), after);
        QTRY_VERIFY(qmlItem(m_screen->view(), update) && qmlItem(m_screen->view(), update)->isVisible());
        QCOMPARE(qmlItem(m_screen->view(), QStringLiteral("bookTitle"))->property("text").toString(), after->title());
        QVERIFY(warnings.lines().isEmpty());
    }

    // A click on a ready unit opens it at its first source page, once.
    void clickOpensTheUnitAtItsFirstPage()
    {
        QmlWarnings warnings;
        open();
        const int unitId = sampleUnitId(1);
        QSignalSpy pages(m_screen, qOverload<int, int>(&ChaptersViewQml::chapterSelected));
        QSignalSpy extras(m_screen, &ChaptersViewQml::extraSelected);
        QVERIFY(clickQmlItem(m_screen->view(), QStringLiteral("thumbnail_%1Area").arg(unitId)));
        QCOMPARE(pages.size(), 1);
        const int first = Globals::library->findChapter(unitId)->docStructure().first().sourcePageNumber();
        QCOMPARE(pages.first(), QList<QVariant>({unitId, first}));
        QCOMPARE(extras.size(), 0);
        QCOMPARE(Globals::library->currentUnit().getId(), unitId);
        // A page number asked for is only logged.
        m_screen->openUnit(unitId, 7);
        QCOMPARE(pages.last(), QList<QVariant>({unitId, first}));
        QVERIFY(warnings.lines().isEmpty());
    }

    // An application unit opens its page of web activities only; a unit
    // without its base on disk opens nothing and offers the download instead.
    void applicationAndMissingBase()
    {
        QmlWarnings warnings;
        open([](const pgr::Volume& volume) {
            chaptersMakeApplication(volume, 0);
            chaptersDropBase(volume, 2);
        });
        QSignalSpy pages(m_screen, qOverload<int, int>(&ChaptersViewQml::chapterSelected));
        QSignalSpy extras(m_screen, &ChaptersViewQml::extraSelected);
        QVERIFY(clickQmlItem(m_screen->view(), QStringLiteral("thumbnail_%1Area").arg(sampleUnitId(0))));
        QCOMPARE(extras.size(), 1);
        QCOMPARE(extras.first().first().toInt(), sampleUnitId(0));
        QCOMPARE(pages.size(), 0);

        extras.clear();
        m_screen->openUnit(sampleUnitId(2));
        QCOMPARE(pages.size(), 0);
        QCOMPARE(extras.size(), 0);
        QQuickItem* overlay = qmlItem(m_screen->view(), QStringLiteral("downloadOverlay_%1").arg(sampleUnitId(2)));
        QVERIFY(overlay && overlay->isVisible());
        // A unit a sync removed opens nothing either.
        m_screen->openUnit(987654);
        QCOMPARE(pages.size() + extras.size(), 0);
        QVERIFY(warnings.lines().isEmpty());
    }

    // A unit whose base counts as downloaded while its files are not in its
    // folder (its archive unpacked one level too deep): a click explains it and
    // offers to delete and download the unit again; accepted, the download goes
    // through, ignored, nothing changes.
    void aUnitWhoseFilesAreElsewhereOffersItsDownload_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("pressed");
        QTest::newRow("Elimina e scarica") << QMessageBox::Yes;
        QTest::newRow("Ignora") << QMessageBox::No;
    }
    void aUnitWhoseFilesAreElsewhereOffersItsDownload()
    {
        QFETCH(QMessageBox::StandardButton, pressed);
        const bool repair = pressed == QMessageBox::Yes;
        QmlWarnings warnings;
        open([](const pgr::Volume& volume) { chaptersUnpackOneLevelTooDeep(volume, 2); });
        Globals::library->setCurrentBook(Globals::library->getBook(m_f->volume.getId()));
        const int unitId = sampleUnitId(2);
        Chapter* chapter = Globals::library->findChapter(unitId);
        QVERIFY(chapter->ready());
        QSignalSpy pages(m_screen, qOverload<int, int>(&ChaptersViewQml::chapterSelected));
        QSignalSpy extras(m_screen, &ChaptersViewQml::extraSelected);
        const QString overlay = QStringLiteral("downloadOverlay_%1").arg(unitId);
        QVERIFY(!qmlItem(m_screen->view(), overlay)->isVisible());
        FakeUnitDownloader::requests().clear();
        m_f->answers.answerNext(pressed);
        QVERIFY(clickQmlItem(m_screen->view(), QStringLiteral("thumbnail_%1Area").arg(unitId)));
        QCOMPARE(pages.size() + extras.size(), 0);
        QCOMPARE(m_f->answers.operations(), QStringList{"unitCorrupted"});
        QCOMPARE(m_f->answers.boxes.first().text,
                 QStringLiteral("Attenzione, si è verificato un problema durante l'apertura del capitolo. "
                                "Prova ad eliminarlo e scaricarlo di nuovo."));
        QCOMPARE(m_f->answers.boxes.first().labels.value(QMessageBox::Yes), QStringLiteral("Elimina e scarica"));
        QCOMPARE(m_f->answers.boxes.first().labels.value(QMessageBox::No), QStringLiteral("Ignora"));
        QCOMPARE(pgr::UnitResource().findByUnitIdName(unitId, QStringLiteral("base")).first().isReady(), !repair);
        if (repair) {
            // The unit is downloaded again, its base first (with what else it lacks).
            QVERIFY(!FakeUnitDownloader::requests().isEmpty());
            QCOMPARE(FakeUnitDownloader::requests().first(), QStringLiteral("%1/base").arg(unitId));
            QVERIFY(chapter->downloading());
            QTRY_VERIFY(qmlItem(m_screen->view(), overlay)->isVisible());
        } else {
            QVERIFY(FakeUnitDownloader::requests().isEmpty());
            QVERIFY(chapter->ready());
            QVERIFY(!qmlItem(m_screen->view(), overlay)->isVisible());
        }
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    // Home and back both ask for the bookshelf, once per click; back never
    // reopens the book.
    void homeAndBackLeadToTheBookshelfOnce()
    {
        open();
        QSignalSpy shelf(m_screen, &ChaptersViewQml::bookshelfRequested);
        QSignalSpy book(m_screen, &ChaptersViewQml::bookSelected);
        QSignalSpy boards(m_screen, &ChaptersViewQml::blackboardSelected);
        auto* home = m_screen->leftBar()->findChild<QPushButton*>(QStringLiteral("homeButton"));
        auto* back = m_screen->leftBar()->findChild<QPushButton*>(QStringLiteral("backButton"));
        auto* board = m_screen->leftBar()->findChild<QPushButton*>(QStringLiteral("blackboardButton"));
        QTest::mouseClick(home, Qt::LeftButton);
        QCOMPARE(shelf.size(), 1);
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(shelf.size(), 2);
        QCOMPARE(book.size(), 0);
        QTest::mouseClick(board, Qt::LeftButton);
        QCOMPARE(boards.size(), 1);
        QCOMPARE(boards.first().first().toInt(), m_f->volume.getId());
    }

    // The size texts of the view.
    void sizeTexts_data()
    {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("999 000") << 999000.0 << "999 Kb";
        QTest::newRow("999 999") << 999999.0 << "1000 Kb";
        QTest::newRow("1 500 000") << 1500000.0 << "1 Mb";
        QTest::newRow("2 500 000 000") << 2500000000.0 << "2,5 Gb";
        QTest::newRow("1 050 000 000") << 1050000000.0 << "1,05 Gb";
        QTest::newRow("1 000 000 000") << 1000000000.0 << "1 Gb";
    }
    void sizeTexts()
    {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        if (!m_f)
            open();
        QVariant answer;
        QVERIFY(QMetaObject::invokeMethod(m_screen->view()->rootObject(), "bytesConverter",
                                          Q_RETURN_ARG(QVariant, answer), Q_ARG(QVariant, bytes)));
        QCOMPARE(answer.toString(), text);
    }

    // The download of the whole book: offline, waiting for a sync, a pending
    // migration each give their message; otherwise the pages come down.
    void downloadTheWholeBook_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("offline") << "offline" << UserStrings::OPERATION_OFFLINE_MESSAGE;
        QTest::newRow("waiting for a sync") << "sync" << UserStrings::APP_IS_WAITING_FOR_SYNC;
        QTest::newRow("migration pending") << "migration" << UserStrings::READ_ONLY_RESOURCE_MESSAGE;
        QTest::newRow("may download") << "download" << QString();
    }
    void downloadTheWholeBook()
    {
        QFETCH(QString, state);
        QFETCH(QString, message);
        open([state](const pgr::Volume& volume) {
            if (state == QLatin1String("migration")) {
                pgr::Volume changed = volume;
                changed.setPendingMigration(true);
                QVERIFY(changed.save());
            }
            if (state == QLatin1String("sync") || state == QLatin1String("download"))
                chaptersDropBase(volume, 2);
        });
        Book* book = Globals::library->getBook(m_f->volume.getId());
        if (state == QLatin1String("offline"))
            m_f->api->setOnline(false);
        if (state == QLatin1String("sync")) {
            // A book whose description has not come yet waits for the library
            // sync of the start.
            QDir folder = m_f->volume.getDirectory();
            QVERIFY(folder.rename(QStringLiteral("volume.xml"), QStringLiteral("volume.xml.away")));
            book = new Book(book->volume(), Globals::library);
            QVERIFY(folder.rename(QStringLiteral("volume.xml.away"), QStringLiteral("volume.xml")));
            QVERIFY(book->awaitingForSync() && !book->ready());
        }
        m_screen->downloadBookPages(book);
        if (message.isEmpty()) {
            QVERIFY(m_f->answers.boxes.isEmpty());
            QVERIFY(book->downloadingAllPages());
            QCOMPARE(FakeUnitDownloader::requests(), QStringList{QStringLiteral("%1/base").arg(sampleUnitId(2))});
            book->cancelDownload();
        } else {
            QVERIFY(!book->downloadingAllPages());
            QCOMPARE(m_f->answers.boxes.size(), 1);
            QCOMPARE(m_f->answers.boxes.first().text, message);
        }
    }

    // Every class whose methods the chapters, table-of-contents and resources
    // views call passes its objects in types QML resolves.
    void qmlCallsResolveTheirTypes()
    {
        for (const QMetaObject* type :
             {&ChaptersViewQml::staticMetaObject, &QmlToc::staticMetaObject, &ResourceViewQml::staticMetaObject,
              &pgr::chaptersViewModel::staticMetaObject, &pgr::resourceViewModel::staticMetaObject,
              &Book::staticMetaObject, &Chapter::staticMetaObject, &Resource::staticMetaObject,
              &ChapterGroup::staticMetaObject})
            QVERIFY2(pgr::test::unresolvedQmlMethods(*type).isEmpty(),
                     qPrintable(QString::fromLatin1(type->className()) + QLatin1Char(' ') +
                                pgr::test::unresolvedQmlMethods(*type).join(QLatin1Char(' '))));
    }

    // Each control of the screen that calls the program reaches it, with no
    // QML error: the downloads of the book, of a unit, of a resource and of a
    // unit's update, their cancel buttons, opening a unit, and the bins.
    void everyControlReachesTheProgram_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("book download") << "downloadAllArea";
        QTest::newRow("unit download") << "downloadOverlay_%3Area";
        QTest::newRow("unit download cancelled") << "cancelDownloadArea";
        QTest::newRow("unit opened") << "thumbnail_%1Area";
        QTest::newRow("unit update") << "updateButton_%1Area";
        QTest::newRow("resource download") << "downloadResource_audioArea";
        QTest::newRow("go to resource") << "goToResource_baseArea";
        QTest::newRow("unit bin") << "deleteUnit_%1Area";
        QTest::newRow("resource bin") << "deleteResource_baseArea";
    }
    void everyControlReachesTheProgram()
    {
        QFETCH(QString, control);
        QmlWarnings warnings;
        open([control](const pgr::Volume& volume) {
            chaptersDropBase(volume, 1);
            // The first unit: its audio not on disk, or its pages updated on the server.
            pgr::UnitResource audio =
                pgr::UnitResource().findByUnitIdName(sampleUnitId(0), QStringLiteral("audio")).first();
            audio.setReady(false);
            QVERIFY(audio.save());
            pgr::UnitResource base =
                pgr::UnitResource().findByUnitIdName(sampleUnitId(0), QStringLiteral("base")).first();
            base.setUpdated(control.startsWith(QLatin1String("update")));
            QVERIFY(base.save());
        });
        // The book the chapters screen shows is the library's current one.
        Globals::library->setCurrentBook(Globals::library->getBook(m_f->volume.getId()));
        const int first = sampleUnitId(0);
        const int third = sampleUnitId(1);
        QSignalSpy pages(m_screen, qOverload<int, int>(&ChaptersViewQml::chapterSelected));
        const QString name = QString(control)
                                 .replace(QStringLiteral("%1"), QString::number(first))
                                 .replace(QStringLiteral("%3"), QString::number(third));
        if (name.startsWith(QLatin1String("delete")))
            QQmlProperty::write(m_screen->view()->rootObject(), QStringLiteral("cleaning"), true);
        if (name.contains(QLatin1String("Resource_")))
            QVERIFY(clickQmlItem(m_screen->view(), QStringLiteral("folderButton_%1Area").arg(first)));
        if (name == QLatin1String("cancelDownloadArea"))
            QVERIFY(clickQmlItem(m_screen->view(), QStringLiteral("downloadOverlay_%1Area").arg(third)));
        QVERIFY2(clickQmlItem(m_screen->view(), name), qPrintable(name));
        Chapter* unit = Globals::library->findChapter(third);
        if (control == QLatin1String("downloadAllArea") || control == QLatin1String("downloadOverlay_%3Area")) {
            QCOMPARE(FakeUnitDownloader::requests(), QStringList{QStringLiteral("%1/base").arg(third)});
            QVERIFY(unit->downloading());
        } else if (control == QLatin1String("cancelDownloadArea")) {
            QVERIFY(!unit->downloading());
            QVERIFY(!unit->ready());
        } else if (control == QLatin1String("updateButton_%1Area")) {
            QCOMPARE(FakeUnitDownloader::requests(), QStringList{QStringLiteral("%1/base").arg(first)});
        } else if (control == QLatin1String("downloadResource_audioArea")) {
            QCOMPARE(FakeUnitDownloader::requests(), QStringList{QStringLiteral("%1/audio").arg(first)});
        } else if (control.contains(QLatin1String("thumbnail")) || control.startsWith(QLatin1String("goToResource"))) {
            QCOMPARE(pages.size(), 1);
            QCOMPARE(pages.first().first().toInt(), first);
        } else if (name.startsWith(QLatin1String("delete"))) {
            // Both bins name the unit's pages ("base"): the unit's question, No by default, and nothing goes.
            QCOMPARE(m_f->answers.operations(), QStringList{QStringLiteral("deleteUnitData")});
            QCOMPARE(m_f->answers.boxes.first().text, QStringLiteral("Vuoi cancellare l'unità?"));
            QVERIFY(FakeUnitDownloader::removals().isEmpty());
            m_f->answers.boxes.clear();
        }
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
        QVERIFY2(m_f->answers.boxes.isEmpty(), qPrintable(m_f->answers.operations().join(QLatin1Char(' '))));
    }

    // A failed download leaves the screen as before the attempt: the message,
    // the book's "SCARICA" and the unit's offer back, nothing marked ready, and a
    // second try goes through. A failed update keeps the unit as it was, marked
    // for update, with the same message.
    void failedDownloadLeavesTheOffer_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("book") << "downloadAllArea";
        QTest::newRow("unit") << "downloadOverlay_%3Area";
        QTest::newRow("update") << "updateButton_%1Area";
    }
    void failedDownloadLeavesTheOffer()
    {
        QFETCH(QString, control);
        QmlWarnings warnings;
        open([control](const pgr::Volume& volume) {
            chaptersDropBase(volume, 1);
            pgr::UnitResource base =
                pgr::UnitResource().findByUnitIdName(sampleUnitId(0), QStringLiteral("base")).first();
            base.setUpdated(control.startsWith(QLatin1String("update")));
            QVERIFY(base.save());
        });
        Globals::library->setCurrentBook(Globals::library->getBook(m_f->volume.getId()));
        const int first = sampleUnitId(0);
        const int third = sampleUnitId(1);
        const bool update = control.startsWith(QLatin1String("update"));
        const int unitId = update ? first : third;
        const QString name = QString(control)
                                 .replace(QStringLiteral("%1"), QString::number(first))
                                 .replace(QStringLiteral("%3"), QString::number(third));
        const QString request = QStringLiteral("%1/base").arg(unitId);
        Chapter* unit = Globals::library->findChapter(unitId);
        Book* book = unit->book();
        QSignalSpy errors(Globals::library, &Library::errorOccurredWhileDownloading);
        const auto offerShown = [&] {
            if (update)
                return qmlItem(m_screen->view(), QStringLiteral("updateButton_%1").arg(first))->isVisible();
            QQuickItem* overlay = qmlItem(m_screen->view(), QStringLiteral("downloadOverlay_%1").arg(third));
            return qmlItem(m_screen->view(), QStringLiteral("downloadAllButton"))->isVisible() &&
                   overlay->isVisible() &&
                   pgr::test::qmlItemNamed(overlay, QStringLiteral("downloadUnitText"))->isVisible();
        };
        QVERIFY(offerShown());

        for (int attempt = 0; attempt < 2; ++attempt) {
            FakeUnitDownloader::requests().clear();
            QVERIFY(clickQmlItem(m_screen->view(), name));
            QCOMPARE(FakeUnitDownloader::requests(), QStringList{request});
            QVERIFY(unit->downloading() && book->downloading());
            // An update's button stays while it runs (the unit is still there to read).
            if (!update)
                QTRY_VERIFY(!offerShown());
            FakeUnitDownloader* downloader = FakeUnitDownloader::of(request);
            QVERIFY(downloader);
            downloader->progress(40);
            if (attempt == 0) {
                downloader->fail(QStringLiteral("error unzipping base.zip"));
                QCOMPARE(errors.size(), 1);
                QCOMPARE(errors.first().first().toString(), UserStrings::DOWNLOAD_ERROR_MESSAGE);
                QVERIFY(!unit->downloading() && !book->downloading() && !book->downloadingAllPages());
                QCOMPARE(unit->ready(), update);
                QCOMPARE(unit->needsToBeUpdated(), update);
                QTRY_VERIFY(offerShown());
            } else {
                downloader->finish();
                QCOMPARE(errors.size(), 1);
                QVERIFY(unit->ready());
                QTRY_VERIFY(!qmlItem(m_screen->view(), QStringLiteral("downloadOverlay_%1").arg(unitId))->isVisible());
            }
        }
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    // The names from the book's records show as words: the book's title and author,
    // a group's title, a unit's title and caption, a resource's name. What their
    // markup names is never read: no picture outside the book, no endless device.
    void namesReadNothing_data() { pgr::test::addRefusedRows("markup", true); }
    void namesReadNothing()
    {
        QFETCH(QString, markup);
        QmlWarnings warnings;
        warnings.clear();
        pgr::test::HostilePictures pictures;
        const QString named = pictures.named(markup);
        pgr::Volume kitaboo;
        m_f = std::make_unique<PanelsFixture>([&](const pgr::Volume&) {
            QVERIFY(pgr::test::installKitabooFixture(&kitaboo));
            kitaboo.setTitle(QStringLiteral("Quaderno") + named);
            kitaboo.setAuthor(QStringLiteral("Anna Neri") + named);
            QVERIFY(kitaboo.save());
            for (pgr::Unit unit : pgr::Unit().findByVolumeId(kitaboo.getId())) {
                unit.setDisplayTitle(QStringLiteral("Onde") + named);
                unit.setCaption(QStringLiteral("Capitolo") + named);
                unit.setChapterGroupTitle(QStringLiteral("Fisica") + named);
                QVERIFY(unit.save());
                QList<pgr::UnitResource> resources = pgr::UnitResource().findByUnitId(unit.getId());
                QVERIFY(resources.size() > 1);
                // One package is still to download: the unit offers its list.
                resources.last().setReady(false);
                for (pgr::UnitResource& resource : resources) {
                    resource.setTitle(QStringLiteral("Audio") + named);
                    QVERIFY(resource.save());
                }
            }
        });
        QVERIFY(kitaboo.getId() > 0);
        m_f->window = std::make_unique<QMainWindow>();
        // The names show their markup as words, over several lines: the units stay
        // within the window below them.
        m_f->window->resize(1100, 1000);
        m_screen = new ChaptersViewQml(kitaboo.getId(), m_f->window.get());
        m_f->window->setCentralWidget(m_screen);
        m_f->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_f->window.get()));
        m_screen->showChapters(kitaboo.getId());
        QVERIFY(m_screen->view()->rootObject());
        const int unitId = pgr::Unit().findByVolumeId(kitaboo.getId()).first().getId();
        QTRY_VERIFY(qmlItem(m_screen->view(), QStringLiteral("unit_%1").arg(unitId)));
        // The unit's list of packages opens from its folder button.
        QVERIFY(clickQmlItem(m_screen->view(), QStringLiteral("folderButton_%1").arg(unitId)));
        QTRY_VERIFY(!pgr::test::qmlItems(m_screen->view(), QStringLiteral("resourceTitle")).isEmpty());
        for (const char* name :
             {"bookTitle", "bookAuthor", "groupTitle", "unitTitle", "unitCaption", "resourceTitle"}) {
            const QList<QQuickItem*> items = pgr::test::qmlItems(m_screen->view(), QString::fromLatin1(name));
            QVERIFY2(!items.isEmpty(), name);
            QVERIFY2(items.first()->property("text").toString().contains(QLatin1String("testo"), Qt::CaseInsensitive),
                     name);
        }
        pgr::test::settleQmlView(m_screen->view());
        QVERIFY(!pgr::test::showsPictureOutside(m_screen->view()->grabFramebuffer()));
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    // Names of one long word (a book's records may hold any) stay in their boxes: a
    // unit's title and caption in its tile, and no tile lies over another, so that no
    // name runs into the next tile; a group's title and the book's within their width.
    void longWordsStayInTheirTiles()
    {
        QmlWarnings warnings;
        warnings.clear();
        const QString word = QStringLiteral("Elettroencefalografia").repeated(10);
        pgr::Volume kitaboo;
        m_f = std::make_unique<PanelsFixture>([&](const pgr::Volume&) {
            QVERIFY(pgr::test::installKitabooFixture(&kitaboo));
            kitaboo.setTitle(word);
            kitaboo.setAuthor(word);
            QVERIFY(kitaboo.save());
            for (pgr::Unit unit : pgr::Unit().findByVolumeId(kitaboo.getId())) {
                unit.setDisplayTitle(QStringLiteral("Onde ") + word);
                unit.setCaption(word);
                unit.setChapterGroupTitle(word);
                QVERIFY(unit.save());
            }
        });
        QVERIFY(kitaboo.getId() > 0);
        m_f->window = std::make_unique<QMainWindow>();
        m_f->window->resize(1100, 760);
        m_screen = new ChaptersViewQml(kitaboo.getId(), m_f->window.get());
        m_f->window->setCentralWidget(m_screen);
        m_f->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_f->window.get()));
        m_screen->showChapters(kitaboo.getId());
        QVERIFY(m_screen->view()->rootObject());
        const QList<pgr::Unit> units = pgr::Unit().findByVolumeId(kitaboo.getId());
        QCOMPARE(units.size(), 2);
        QTRY_VERIFY(qmlItem(m_screen->view(), QStringLiteral("unit_%1").arg(units.last().getId())));
        pgr::test::settleQmlView(m_screen->view());
        QList<QRectF> tiles;
        for (const pgr::Unit& unit : units) {
            // The tile's whole face takes its clicks.
            QQuickItem* face = qmlItem(m_screen->view(), QStringLiteral("tile_%1Area").arg(unit.getId()));
            QVERIFY(face);
            QQuickItem* tile = face->parentItem();
            const QRectF box = face->mapRectToScene(face->boundingRect());
            for (const QRectF& other : std::as_const(tiles))
                QVERIFY(!box.intersects(other));
            tiles.append(box);
            for (const char* name : {"unitTitle", "unitCaption"}) {
                QQuickItem* text = pgr::test::qmlItemNamed(tile, QString::fromLatin1(name));
                QVERIFY2(text, name);
                QVERIFY(text->property("text").toString().contains(word.left(40), Qt::CaseInsensitive));
                const QRectF painted = pgr::test::paintedTextRect(text);
                QVERIFY2(pgr::test::liesWithin(painted, box),
                         qPrintable(QStringLiteral("%1 of unit %2: %3,%4 %5x%6 in %7,%8 %9x%10")
                                        .arg(QLatin1String(name))
                                        .arg(unit.getId())
                                        .arg(painted.x())
                                        .arg(painted.y())
                                        .arg(painted.width())
                                        .arg(painted.height())
                                        .arg(box.x())
                                        .arg(box.y())
                                        .arg(box.width())
                                        .arg(box.height())));
            }
        }
        for (const char* name : {"groupTitle", "bookTitle", "bookAuthor"}) {
            QQuickItem* text = qmlItem(m_screen->view(), QString::fromLatin1(name));
            QVERIFY2(text, name);
            QVERIFY2(pgr::test::paintedTextRect(text).width() <= text->width() + 0.5, name);
        }
        pgr::test::keepPicture(m_screen->view()->grabFramebuffer(), QStringLiteral("chapters_long_words"));
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    // The page's description for a problem report.
    void viewInfo()
    {
        open();
        const QVariantMap info = m_screen->getViewInfo();
        QCOMPARE(info.value(QStringLiteral("name")).toString(), QStringLiteral("chapters_view"));
        QCOMPARE(info.value(QStringLiteral("platform_specific_name")).toString(), QStringLiteral("ChaptersViewQml"));
        const QVariantMap payload = info.value(QStringLiteral("payload")).toMap();
        QCOMPARE(payload.value(QStringLiteral("book_isbn")).toString(), SampleBookFacts::isbn());
        QCOMPARE(payload.value(QStringLiteral("book_format")).toString(), QStringLiteral("pagora"));
        QCOMPARE(payload.value(QStringLiteral("is_internal_server_active")).toBool(), true);
        m_screen->insertUnitIdToIndexPair(2, 40);
        m_screen->insertUnitIdToIndexPair(2, 40);
        QCOMPARE(m_screen->unitIndexPairs().size(), 1);
    }

    void grabs()
    {
        const QString folder = qEnvironmentVariable("PGR_GRAB_DIR");
        if (folder.isEmpty())
            QSKIP("PGR_GRAB_DIR names no folder");
        open([](const pgr::Volume& volume) { chaptersDropBase(volume, 2); });
        QTest::qWait(300);
        m_f->window->grab().save(QDir(folder).filePath(QStringLiteral("chapters.png")));
        QQmlProperty::write(m_screen->view()->rootObject(), QStringLiteral("cleaning"), true);
        QVERIFY(clickQmlItem(m_screen->view(), QStringLiteral("resourcesButton_%1Area").arg(sampleUnitId(2))));
        QTest::qWait(300);
        m_f->window->grab().save(QDir(folder).filePath(QStringLiteral("chapters-resources.png")));
    }
};

QTEST_MAIN(TestChapters)
#include "tst_chapters.moc"
