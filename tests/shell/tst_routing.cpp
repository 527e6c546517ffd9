// The routes of the main window over stand-in pages and the sample book: opening
// books and units, resources of both formats, maps, boards and audio, missing
// archives, and the download of every volume description over the stand-in server.

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/automaticindexes.h"
#include "content/contentreference.h"
#include "dialogs/modalmanager.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/version.h"
#include "legends/mapimporter.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/librarysync.h"
#include "media/mediafilestorage.h"
#include "pageview/pageviewwidget.h"
#include "panels/leftbarwidget.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "panels/sidepanels.h"
#include "reader/contentstack.h"
#include "reader/contentstackview.h"
#include "reader/masterwidget.h"
#include "reader/waitloadscreenprogress.h"
#include "shell/bookopening.h"
#include "shell/bookshelfleftbar.h"
#include "shell/mainwindow.h"
#include "shell/pagebuilders.h"
#include "shell/resourceroutes.h"
#include "tests/shell/routingstandins.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standinbooks.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTest>
#include <functional>
#include <quazip.h>
#include <quazipfile.h>
#include <utility>

using namespace pgr::test;

namespace {

// The map importer of the concept maps, recorded: it answers `mapId`.
class RecordingMapImporter : public pgr::MapImporter
{
public:
    // Keeps the bare file name, not the path, so that expected entries do not depend on where the
    // test data lies: an import of ".../OPS/docs/mappa.sme" is recorded as "mappa.sme", the ISBN
    // and the pgrid, with a space between them. The returned id is what lets the route go on to
    // the maps page.
    QString importSME(const QString& path, const QString& isbn, const QString& pgrid) override
    {
        imports << QStringLiteral("%1 %2 %3").arg(QFileInfo(path).fileName(), isbn, pgrid);
        return mapId;
    }
    QStringList imports;
    QString mapId = QStringLiteral("map-1");
};

// Answers No to every box, and runs `whileOpen` once while the first box is open
// (as a nested event loop lets other signals in).
class ReentrantResponder : public DialogResponder
{
public:
    // Takes the place of the responder installed at that moment and puts it back on destruction.
    // This lets it sit inside a ScriptedResponder for part of a test, as missingArchives() does,
    // provided the inner one goes first.
    ReentrantResponder() : m_previous(DialogResponder::current()) { DialogResponder::install(this); }
    ~ReentrantResponder() override { DialogResponder::install(m_previous); }
    QMessageBox::StandardButton answerBox(const MessageBoxRequest& box) override
    {
        operations << box.operation;
        // std::exchange empties whileOpen before the function is called. The function usually
        // causes further requests, and a box opened by one of them comes back into answerBox();
        // with whileOpen already empty it is answered plainly instead of running the function
        // again without end.
        if (whileOpen)
            std::exchange(whileOpen, nullptr)();
        return QMessageBox::No;
    }
    std::function<void()> whileOpen;
    QStringList operations;

private:
    DialogResponder* m_previous = nullptr;
};

// Sorted, so a comparison tells which orders exist and how often, not which unit has which.
// Duplicates stay visible: two units sharing the order 2 give 1, 2, 2.
QList<int> unitOrders(const pgr::Volume& volume)
{
    QList<int> orders;
    for (const pgr::Unit& unit : volume.getUnits())
        orders << unit.getUnitOrder();
    std::sort(orders.begin(), orders.end());
    return orders;
}

// The pgrid, the text and the parent's pgrid of the first `tag` element of the
// unit's configuration (under a `parentTag` element when one is given).
struct UnitElement
{
    QString pgrid;
    QString text;
    QString parentPgrid;
};

// Reads the ids of the sample book from its own configuration, so the tests need not repeat them.
// It takes the first config.xml found below the assets folder and the first match in document
// order. A missing file, unreadable XML or no match give empty strings, which the caller has to
// check.
UnitElement firstElementOfUnit(const pgr::Unit& unit, const QString& tag, const QString& parentTag = QString())
{
    QDirIterator files(unit.getAssetsBaseDir().absolutePath(), {QStringLiteral("config.xml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    if (!files.hasNext())
        return {};
    QFile file(files.next());
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {};
    const QDomNodeList elements = document.elementsByTagName(tag);
    for (int i = 0; i < elements.size(); ++i) {
        const QDomElement element = elements.item(i).toElement();
        // The parent of the root element is the document, which toElement() turns into a null
        // element. Its tag name is empty, so with a parentTag given such an element does not
        // match, and without one its parentPgrid is just empty.
        const QDomElement parent = element.parentNode().toElement();
        if (parentTag.isEmpty() || parent.tagName() == parentTag)
            return {element.attribute(QStringLiteral("pgrid")), element.text(),
                    parent.attribute(QStringLiteral("pgrid"))};
    }
    return {};
}

// The sample book turned into a Kitaboo book for one test: the other format word,
// an asset repository naming "uuid-1" with `asset`, and that file (a folder with
// "index.html" when it has no suffix, a ".vtt" beside a video) below the unit's
// assets folder. Everything goes back when the object goes.
class KitabooBook
{
public:
    // The changed format word is saved before generateBooks() runs, because the library is rebuilt
    // from the saved records. The repository file comes next and then the asset. The shape of
    // `asset` picks the case: empty gives a repository without entries, one containing ".." gives
    // an entry but no file, and other paths give the entry and the file it names.
    KitabooBook(const pgr::Volume& volume, const pgr::Unit& unit, const QString& asset)
        : m_volume(volume), m_assets(unit.getAssetsBaseDir().absolutePath())
    {
        m_volume.setBookFormat(QStringLiteral("kitaboo"));
        m_volume.save();
        Globals::library->generateBooks();
        m_repository = m_volume.getDirectory().absoluteFilePath(QStringLiteral("OPS/asset_repository.xml"));
        QDir().mkpath(QFileInfo(m_repository).absolutePath());
        QFile repository(m_repository);
        repository.open(QIODevice::WriteOnly);
        if (!asset.isEmpty()) {
            repository.write(QStringLiteral("<assets><asset uuid=\"uuid-1\" path=\"%1\" chapter_uuid=\"%2\"/></assets>")
                                 .arg(asset, unit.getPgrid())
                                 .toUtf8());
        } else {
            repository.write("<assets/>");
        }
        repository.close();
        // For an empty path there is nothing to make, and a path that climbs would put a file
        // outside the unit's folder. m_made stays empty in both cases, so the destructor removes
        // the repository file and no folder.
        if (asset.isEmpty() || asset.contains(QLatin1String("..")))
            return;
        const QString path = file(asset);
        // The whole OPS folder below the unit's assets is noted for removal, not the single file,
        // so intermediate folders and the subtitle file go too. An asset passed to this class
        // therefore has to start with "/OPS" to be cleaned up.
        m_made = QDir::cleanPath(m_assets + QStringLiteral("/OPS"));
        // The suffix decides what is made. "/OPS/widgets/quiz" has none and becomes a folder with
        // index.html in it; "/OPS/video/film.mp4" becomes that file and film.vtt beside it; a .sme
        // file has to be a real archive, so it is not filled with plain bytes.
        if (QFileInfo(path).suffix().isEmpty()) {
            QDir().mkpath(path);
            write(path + QStringLiteral("/index.html"));
        } else {
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (path.endsWith(QLatin1String(".sme")))
                writeMapArchive(path);
            else
                write(path);
            if (path.endsWith(QLatin1String(".mp4")))
                write(QString(path).replace(QStringLiteral(".mp4"), QStringLiteral(".vtt")));
        }
    }
    // Removes the files first, then saves the old format word and rebuilds the library from it.
    // The tests declare this object before their MainWindow, so the window is destroyed first and
    // does not see the books being rebuilt under it.
    ~KitabooBook()
    {
        QFile::remove(m_repository);
        if (!m_made.isEmpty())
            QDir(m_made).removeRecursively();
        m_volume.setBookFormat(QStringLiteral("pagora"));
        m_volume.save();
        Globals::library->generateBooks();
    }
    QString assetsFolder() const { return QDir::cleanPath(m_assets); }
    // The assets start with a slash, so the joined path has two in a row; cleanPath() reduces them
    // to one. The paths that the tests compare with come from here too and have the same form.
    QString file(const QString& asset) const { return QDir::cleanPath(m_assets + QLatin1Char('/') + asset); }

private:
    static void write(const QString& path, const QByteArray& bytes = "bytes")
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    // A concept-map archive with its one document.
    static void writeMapArchive(const QString& path)
    {
        // The entry has to be closed before the archive, since closing the archive is what writes
        // its directory of entries. Without that directory the file could not be opened as a zip.
        QuaZip zip(path);
        zip.open(QuaZip::mdCreate);
        QuaZipFile entry(&zip);
        entry.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("map.json")));
        entry.write("{}");
        entry.close();
        zip.close();
    }
    pgr::Volume m_volume;
    QString m_assets;
    QString m_repository;
    QString m_made;
};

QString version()
{
    return getPackageVersion();
}

} // namespace

class TestRouting : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempUser> m_user;
    std::unique_ptr<StandInServer> m_api;
    // The sample volume and its units as they were read at the start. Tests address the units by
    // their place in this list, 0 to 2, and these objects do not follow later changes made through
    // other copies.
    pgr::Volume m_volume;
    QList<pgr::Unit> m_units;
    RoutingListener m_listener;
    RecordingMapImporter m_importer;

    Chapter* chapter(int index) const { return Globals::library->findChapter(m_units.at(index).getId()); }

private Q_SLOTS:
    // The order matters: the temporary user comes before the globals, the builders before
    // Globals::setup() that calls them, and the sample book before generateBooks(), which makes
    // the library's books from the records. The builder takes the server's address by value,
    // because it runs after the lambda was made and must not depend on a local variable.
    void initTestCase()
    {
        m_user = std::make_unique<TempUser>();
        m_api = std::make_unique<StandInServer>();
        const QUrl api = m_api->url(QStringLiteral("/api/v5/"));
        Globals::setBuilders({
            [api] { return Globals::built(new ApiV5Manager(api, nullptr)); },
            [] { return Globals::built(new Library()); },
            [] { return Globals::built(new MediaFileStorage()); },
        });
        Globals::setup();
        QVERIFY(installSampleBook(&m_volume));
        Globals::library->generateBooks();
        m_units = m_volume.getUnits();
        QCOMPARE(m_units.size(), 3);
        Globals::setupEventListener(&m_listener);
    }

    // The importer and the listener are members of this object while the program holds plain
    // pointers to them. Both are taken out here so that nothing points to them once the object is
    // destroyed.
    void cleanupTestCase()
    {
        pgr::MapImporter::install(nullptr);
        Globals::setupEventListener(nullptr);
    }

    void init()
    {
        MasterWidget::setLeftBarBuilder({});
        BookshelfLeftBar::setFactory(nullptr);
        registerRoutingStandIns();
        routingEvents().clear();
        m_listener.delivered().clear();
        // The program's own pages (PageBuilders::installDefaults()) install its importer.
        pgr::MapImporter::install(&m_importer);
        m_importer.imports.clear();
        // unitWithoutBase() turns this off and leaves it so; the same goes for tests that end
        // offline.
        standInOpenUnitSucceeds() = true;
        Globals::dvdMode = false;
        Globals::apiManager->setOnline(true);
        pgr::AutoMaticIndexes::getInstance()->clear();
    }

    // The unit-order repair of a book's first selection.
    void unitOrderRepair_data()
    {
        // The rows show when orders are read again: from version 3.0 on and in the own format, if
        // two units share an order or one has the order 0. So 1, 2, 2 and 0, 2, 5 both become 1,
        // 2, 3, while 3, 7, 9 is distinct and without a zero and stays. Version 2.9 and the other
        // format stay even with repeated orders.
        QTest::addColumn<double>("version");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QList<int>>("orders");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("3.0, a shared order: re-read") << 3.0 << "pagora" << QList<int>{1, 2, 2} << QList<int>{1, 2, 3};
        QTest::newRow("3.1, an order 0: re-read") << 3.1 << "pagora" << QList<int>{0, 2, 5} << QList<int>{1, 2, 3};
        QTest::newRow("3.0, 1 2 3: untouched") << 3.0 << "pagora" << QList<int>{1, 2, 3} << QList<int>{1, 2, 3};
        QTest::newRow("3.0, other distinct orders: untouched")
            << 3.0 << "pagora" << QList<int>{3, 7, 9} << QList<int>{3, 7, 9};
        QTest::newRow("2.9, 0 0: untouched") << 2.9 << "pagora" << QList<int>{0, 0, 4} << QList<int>{0, 0, 4};
        QTest::newRow("Kitaboo: never") << 3.1 << "kitaboo" << QList<int>{1, 2, 2} << QList<int>{1, 2, 2};
    }

    void unitOrderRepair()
    {
        QFETCH(double, version);
        QFETCH(QString, format);
        QFETCH(QList<int>, orders);
        QFETCH(QList<int>, after);
        QList<pgr::Unit> units = m_volume.getUnits();
        for (int i = 0; i < units.size(); ++i) {
            units[i].setUnitOrder(orders.at(i));
            QVERIFY(units[i].save());
        }
        // The version is set on a copy that is not saved, so the stored record keeps its own. The
        // format is an argument of its own, which spares this test from changing the book's
        // format.
        pgr::Volume volume = m_volume;
        volume.setVersion(version);
        // The return value must say whether something was changed, which is the case exactly when
        // the expected orders differ from those saved above. The orders are then read from the
        // database again, not from the objects at hand.
        QCOMPARE(pgr::routing::repairUnitOrder(volume, format), after != orders);
        QCOMPARE(unitOrders(m_volume), after);
        // The sample book again as it was.
        for (int i = 0; i < units.size(); ++i) {
            // The other tests count on the orders 1, 2, 3, and the units come from getUnits() in
            // the same list that the orders were given to.
            units[i].setUnitOrder(i + 1);
            QVERIFY(units[i].save());
        }
    }

    // A book opens on its chapters page; the guides are made on the way.
    void bookSelection()
    {
        // Without the "common" folder the guides have to be written by the selection itself. The
        // third unit is then given the second one's order, so that the orders are 1, 2, 2 and the
        // selection also has something to repair.
        const QDir working = pgr::ResourceManager().getPagoraWorkingDir(false);
        QDir(working.absolutePath() + QStringLiteral("/common")).removeRecursively();
        QList<pgr::Unit> units = m_volume.getUnits();
        units[2].setUnitOrder(2);
        QVERIFY(units[2].save());

        MainWindow window;
        // One call has to do it all before it returns: page, title, current book, listener event,
        // repair and guides. Nothing below waits for the event loop.
        window.on_bookSelected(m_volume.getId());
        QWidget* chapters = window.page(PageKind::Chapters);
        QVERIFY(chapters);
        QCOMPARE(window.pageStack()->currentWidget(), chapters);
        QCOMPARE(window.windowTitle(), QStringLiteral("PagoraX %1 | Scienze in pratica").arg(version()));
        QCOMPARE(pgr::ContentReference::getInstance().getSelectedBook(), m_volume.getIsbn());
        // -1 stands for no unit: a book is selected, but none of its units yet.
        QCOMPARE(pgr::ContentReference::getInstance().getUnit(), -1);
        QCOMPARE(Globals::library->currentBook(), Globals::library->getBook(m_volume.getId()));
        QCOMPARE(Globals::library->getCurrentViewType(), Library::Chapters);
        const QString id = QString::number(m_volume.getId());
        // Both the content and the order are compared: the page is told to show the chapters
        // before its book features are set up.
        QCOMPARE(routingEventsStartingWith(QStringLiteral("chapters page")),
                 (QStringList{QStringLiteral("chapters page showChapters ") + id,
                              QStringLiteral("chapters page setupBookFeatures ") + id}));
        QCOMPARE(m_listener.delivered(), QStringList{QStringLiteral("chaptersView ") + m_volume.getIsbn()});
        // The shared order was repaired on the way.
        QCOMPARE(unitOrders(m_volume), (QList<int>{1, 2, 3}));

        // Ten guides and "ote.pdf", in the same call.
        const QString guides = working.absolutePath() + QStringLiteral("/common/guida/");
        for (int n = 1; n <= 10; ++n)
            QVERIFY2(QFile::exists(guides + QStringLiteral("help%1.pdf").arg(n)), qPrintable(QString::number(n)));
        QVERIFY(QFile::exists(working.absolutePath() + QStringLiteral("/common/ote.pdf")));

        // A second selection reuses the chapters page and overwrites no guide.
        QFile mine(guides + QStringLiteral("help3.pdf"));
        // The two guides test the two sides of one rule. help3.pdf exists with other contents and
        // must be left alone, help4.pdf is missing and must be made again. The decision is
        // therefore taken for the single file, not for the folder.
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
        mine.close();
        QFile::remove(guides + QStringLiteral("help4.pdf"));
        window.on_bookSelected(m_volume.getId());
        QCOMPARE(window.page(PageKind::Chapters), chapters);
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("mine"));
        QVERIFY(QFile::exists(guides + QStringLiteral("help4.pdf")));
    }

    // Each unit gets a new reading screen; the one before leaves the stack at once
    // and goes 2000 ms later.
    void secondUnit()
    {
        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        const QString title = window.windowTitle();
        window.on_pageRequested(m_units.at(0).getId(), 2);
        // A QPointer turns null when the widget is deleted, so the test can watch the old screen
        // go without touching freed memory.
        QPointer<QWidget> first = window.page(PageKind::Reading);
        QVERIFY(first);
        QCOMPARE(window.pageStack()->currentWidget(), first.data());
        // Opening a unit also prepares its thumbnails page, while the chapters page and the
        // bookshelf are no longer held by the window.
        QVERIFY(window.page(PageKind::Thumbnails));
        QVERIFY(!window.page(PageKind::Chapters));
        QVERIFY(!window.page(PageKind::Bookshelf));
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("PagoraX %1 | Scienze in pratica - Unità 1 - L'acqua").arg(version()));
        QVERIFY(window.windowTitle() != title);
        QCOMPARE(Globals::library->getCurrentViewType(), Library::BookPages);
        QVERIFY(routingEvents().contains(QStringLiteral("reading screen openUnit %1 2").arg(m_units.at(0).getId())));

        // Started before the switch, so the measured time cannot come out shorter than the real
        // delay. The lower bound is 1900 and not 2000 because a coarse timer may fire a little
        // early.
        QElapsedTimer clock;
        clock.start();
        window.on_pageRequested(m_units.at(1).getId(), 0);
        QWidget* second = window.page(PageKind::Reading);
        QVERIFY(second && second != first);
        // Checked straight after the call: the old screen is out of the stack and torn down, yet
        // the object is still alive. Only then does the test wait for it to be deleted.
        QCOMPARE(window.pageStack()->indexOf(first), -1);
        QCOMPARE(window.pageStack()->currentWidget(), second);
        QVERIFY(routingEvents().contains(QStringLiteral("reading screen tearDown")));
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(!first, 5000);
        QVERIFY(clock.elapsed() >= 1900);
    }

    // A unit whose base is not on disk: the title stays and the error box shows.
    void unitWithoutBase()
    {
        ScriptedResponder answers;
        QDirIterator files(m_units.at(2).getAssetsBaseDir().absolutePath(), {QStringLiteral("config.xml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        QVERIFY(files.hasNext());
        const QString path = files.next();
        QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
        standInOpenUnitSucceeds() = false;

        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        const QString title = window.windowTitle();
        window.on_pageRequested(m_units.at(2).getId(), 0);
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("openUnitError")});
        QCOMPARE(answers.boxes.first().text,
                 QStringLiteral("Errore nell'apertura del libro. Riprova, se l'errore persiste prova a riscaricare il "
                                "capitolo."));
        // The failed reading screen must not be what the user is left with; the book's title from
        // before the attempt stands as well.
        QVERIFY(window.pageStack()->currentWidget() != window.page(PageKind::Reading));
        QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
    }

    // Thumbnails, extra activities and the bookshelf.
    void otherBookPages()
    {
        // Walks from the chapters to the thumbnails, on to the extra activities and back to the
        // bookshelf in one window, since the meaning of a chapter request depends on the page that
        // is on show at that moment.
        MainWindow window;
        const int unit = m_units.at(1).getId();
        window.on_bookSelected(m_volume.getId());
        m_listener.delivered().clear();
        // on_chapterSelected() has two forms: with a number, as here, and with a text, as further
        // down. The number does not appear in the listener's event, which names the book and the
        // chapter.
        window.on_chapterSelected(unit, 7);
        QWidget* thumbnails = window.page(PageKind::Thumbnails);
        QCOMPARE(window.pageStack()->currentWidget(), thumbnails);
        QCOMPARE(pgr::ContentReference::getInstance().getUnit(), unit);
        QCOMPARE(Globals::library->currentUnit().getId(), unit);
        QCOMPARE(m_listener.delivered(),
                 QStringList{QStringLiteral("thumbnailsView %1 %2")
                                 .arg(m_volume.getIsbn(), chapter(1)->getChapterEventInfo().getChapterPgrId())});

        window.on_extraSelected(unit);
        QWidget* extra = window.page(PageKind::Extra);
        QCOMPARE(window.pageStack()->currentWidget(), extra);
        QVERIFY(routingEvents().contains(QStringLiteral("extra activities showExtraUnit %1").arg(unit)));
        // While the extra activities are shown a chapter request only clears search marks.
        routingEvents().clear();
        // The text form. The empty event list shows that the thumbnails page was not asked for
        // anything, and the extra activities stay on show.
        window.on_chapterSelected(unit, QStringLiteral("x"));
        QCOMPARE(window.pageStack()->currentWidget(), extra);
        QVERIFY(routingEvents().isEmpty());

        m_listener.delivered().clear();
        window.on_bookshelfRequested();
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
        // Going home releases the book's pages, so the bookshelf is alone in the stack, and the
        // unit goes back to -1.
        QCOMPARE(window.pageStack()->count(), 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("PagoraX %1").arg(version()));
        QCOMPARE(pgr::ContentReference::getInstance().getUnit(), -1);
        QCOMPARE(m_listener.delivered().size(), 1);
        QVERIFY(m_listener.delivered().first().startsWith(QStringLiteral("bookShelfView")));
    }

    // Resources of the own format, by the type the automatic indexes give them.
    void pagoraTypeTable_data()
    {
        // A row gives the requested name and pgrid, the entry put in the automatic indexes and
        // what should open. indexedBy tells which field of that entry holds "r1": its pgrid, its
        // asset path, or no entry at all when empty. An entry that matches decides by its type;
        // the name counts when none matches.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pgrid");
        QTest::addColumn<QString>("indexedBy");
        QTest::addColumn<QString>("indexType");
        QTest::addColumn<QString>("opens");
        // pgrid "@audio", "@link", "@external", "@externalPgrid": the sample unit's audio
        // element, its worksheet link, the worksheet's asset path and its own pgrid.
        QTest::newRow("index by pgrid: video") << "x"
                                               << "r1"
                                               << "pgrid"
                                               << "videolezione"
                                               << "video page";
        QTest::newRow("index by asset: video") << "x"
                                               << "r1"
                                               << "asset"
                                               << "video"
                                               << "video page";
        // The types are matched by their beginning: "mappa-concettuale" starts with "map" and
        // "videolezione" above starts with "video".
        QTest::newRow("index by pgrid: map...") << "x"
                                                << "r1"
                                                << "pgrid"
                                                << "mappa-concettuale"
                                                << "map import";
        // The match is case sensitive, and a found entry settles the matter: "Mappa" is not taken
        // for a map, and the name "map" is not tried afterwards.
        QTest::newRow("index by pgrid: Map") << "map"
                                             << "r1"
                                             << "pgrid"
                                             << "Mappa"
                                             << "none";
        QTest::newRow("name fallback: video") << "video-intro"
                                              << "r1"
                                              << ""
                                              << ""
                                              << "video page";
        // The index knows "r1" only, so the request for "r9" finds no entry, the indexed type
        // "audio" plays no part and the name opens the video page.
        QTest::newRow("index without the pgrid: name") << "video"
                                                       << "r9"
                                                       << "pgrid"
                                                       << "audio"
                                                       << "video page";
        QTest::newRow("name fallback: map") << "map"
                                            << "r1"
                                            << ""
                                            << ""
                                            << "map import";
        QTest::newRow("audio") << "audio"
                               << "@audio"
                               << ""
                               << ""
                               << "audio player";
        QTest::newRow("link") << "link"
                              << "@link"
                              << ""
                              << ""
                              << "content stack";
        // "r1" names no item of the unit. The content stack is opened all the same, with an empty
        // file path, as the test checks below.
        QTest::newRow("browser") << "browser"
                                 << "r1"
                                 << ""
                                 << ""
                                 << "content stack";
        QTest::newRow("external") << "external"
                                  << "@external"
                                  << ""
                                  << ""
                                  << "content stack";
        // As the resources panel names it: the pgrid of its "external" element.
        QTest::newRow("external by its pgrid") << "external"
                                               << "@externalPgrid"
                                               << ""
                                               << ""
                                               << "content stack";
        // The name is case sensitive like the indexed type: with a capital letter the same audio
        // element opens nothing.
        QTest::newRow("Audio: nothing") << "Audio"
                                        << "@audio"
                                        << ""
                                        << ""
                                        << "none";
        QTest::newRow("other: nothing") << "glossary"
                                        << "r1"
                                        << ""
                                        << ""
                                        << "none";
    }

    void pagoraTypeTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, pgrid);
        QFETCH(QString, indexedBy);
        QFETCH(QString, indexType);
        QFETCH(QString, opens);
        const pgr::Unit unit = m_units.at(0);
        // Restricted to audio directly below a page and to external elements directly below a
        // link, so that the file name and the link's own pgrid are taken from elements of the kind
        // the route looks up.
        const UnitElement audio = firstElementOfUnit(unit, QStringLiteral("audio"), QStringLiteral("page"));
        const UnitElement external = firstElementOfUnit(unit, QStringLiteral("external"), QStringLiteral("link"));
        if (pgrid == QLatin1String("@audio"))
            pgrid = audio.pgrid;
        else if (pgrid == QLatin1String("@link"))
            pgrid = external.parentPgrid;
        else if (pgrid == QLatin1String("@external"))
            pgrid = external.text;
        else if (pgrid == QLatin1String("@externalPgrid"))
            pgrid = external.pgrid;
        // Guards against a sample book without the element in question: with an empty pgrid the
        // row would test something else than its name says.
        QVERIFY(!pgrid.isEmpty());
        if (!indexedBy.isEmpty()) {
            // The entry carries "r1" even in the row that asks for "r9"; this is what makes that
            // row one with an index but no match. init() empties the indexes, so an entry does not
            // reach the next row.
            pgr::Indexes::ResourceItem item;
            (indexedBy == QLatin1String("pgrid") ? item.pgrid : item.assetPath) = QStringLiteral("r1");
            item.resourceType = indexType;
            pgr::AutoMaticIndexes::getInstance()->addResourceItem(item);
            pgr::Indexes::AutoMaticIndex index;
            pgr::AutoMaticIndexes::getInstance()->addAutomaticIndex(index);
        }

        ScriptedResponder answers;
        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        QWidget* chapters = window.page(PageKind::Chapters);
        // Cleared after the book was selected, so that the lists hold only what the resource
        // request causes. The last branch relies on this when it expects no event at all.
        routingEvents().clear();
        m_listener.delivered().clear();
        // The unit has no map item: the import gets no archive and nothing opens.
        if (opens == QLatin1String("map import"))
            QTest::ignoreMessage(QtWarningMsg, "MAPID NOT FOUND");
        // The type given by the sender is a text that matches nothing. The rows still open their
        // pages, so for a book of the own format the type comes from the index or the name and not
        // from this argument.
        window.on_resourceSelected(name, unit.getId(), pgrid, QStringLiteral("sender's type"),
                                   {{QStringLiteral("isbn"), m_volume.getIsbn()}});
        QVERIFY(answers.boxes.isEmpty());
        if (opens == QLatin1String("video page")) {
            QCOMPARE(window.pageStack()->currentWidget(), window.page(PageKind::Video));
            QCOMPARE(routingEventsStartingWith(QStringLiteral("video page on_resourceSelected")),
                     QStringList{QStringLiteral("video page on_resourceSelected %1 %2 {isbn=%3}")
                                     .arg(unit.getId())
                                     .arg(pgrid, m_volume.getIsbn())});
        } else if (opens == QLatin1String("audio player")) {
            const QStringList setups = routingEventsStartingWith(QStringLiteral("audio player setup"));
            // Exactly one set-up, with a path that ends in the file name of the audio element and
            // that exists on disk. The player floats over the window, so the page below it does
            // not change.
            QCOMPARE(setups.size(), 1);
            QVERIFY2(setups.first().endsWith(QLatin1Char('/') + audio.text), qPrintable(setups.first()));
            QVERIFY(QFile::exists(setups.first().mid(QStringLiteral("audio player setup ").size())));
            QCOMPARE(m_listener.delivered(), QStringList{QStringLiteral("audioPlay ") + pgrid});
            QCOMPARE(window.pageStack()->currentWidget(), chapters);
        } else if (opens == QLatin1String("content stack")) {
            QWidget* contentStack = window.page(PageKind::ContentStack);
            QVERIFY(contentStack);
            // Shown only once its content has loaded.
            QCOMPARE(window.pageStack()->currentWidget(), chapters);
            // The library already counts as showing a resource while the chapters are still on
            // show. The two change at different moments: the view type with the request, the page
            // with contentLoaded().
            QCOMPARE(Globals::library->getCurrentViewType(), Library::ResourceContent);
            const QStringList opened = routingEventsStartingWith(QStringLiteral("content stack openContent"));
            QCOMPARE(opened.size(), 1);
            if (name == QLatin1String("external")) {
                // The page item whose asset is the request's pgrid, with its file.
                QVERIFY2(opened.first().contains(QStringLiteral("asset=") + external.text), qPrintable(opened.first()));
                QVERIFY2(opened.first().contains(QStringLiteral("/") + external.text), qPrintable(opened.first()));
            } else if (name == QLatin1String("browser")) {
                // No item found: the content stack is asked all the same.
                QVERIFY2(opened.first().endsWith(QStringLiteral("{assetAbsolutePath=}")), qPrintable(opened.first()));
            }
            Q_EMIT window.pageOf<PageKind::ContentStack>()->contentLoaded();
            QCOMPARE(window.pageStack()->currentWidget(), contentStack);
        } else {
            // Reached by the "none" rows and by "map import". In the latter the route gets as far
            // as looking for the archive, finds none and stops with a warning, so the importer is
            // not called there either.
            QCOMPARE(window.pageStack()->currentWidget(), chapters);
            QVERIFY(routingEvents().isEmpty());
            QVERIFY(m_importer.imports.isEmpty());
        }
    }

    // Coming from a media page keeps the return index that led to it.
    void returnIndexKeptFromMediaPages()
    {
        // Three pages in a row: chapters, video, content stack. Had the request from the video
        // page stored that page as the place to return to, closing the content stack would lead
        // back to a media page. The expected target is the chapters page.
        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        QWidget* chapters = window.page(PageKind::Chapters);
        window.on_resourceSelected(QStringLiteral("video"), m_units.at(0).getId(), QStringLiteral("r1"), {}, {});
        QCOMPARE(window.pageStack()->currentWidget(), window.page(PageKind::Video));
        const UnitElement external =
            firstElementOfUnit(m_units.at(0), QStringLiteral("external"), QStringLiteral("link"));
        window.on_resourceSelected(QStringLiteral("external"), m_units.at(0).getId(), external.text, {}, {});
        auto* contentStack = qobject_cast<StandInContentStack*>(window.page(PageKind::ContentStack));
        QVERIFY(contentStack);
        Q_EMIT contentStack->contentLoaded();
        QCOMPARE(window.pageStack()->currentWidget(), contentStack);
        // Closing the content stack goes back past the video page to the chapters.
        QPointer<StandInContentStack> closed = contentStack;
        Q_EMIT contentStack->contentStackClosed();
        // The window lets go of the page within the signal, but the object that sent it is deleted
        // later, because it must not be destroyed while its own signal is being handled. Hence a
        // direct check here and a wait for the pointer.
        QVERIFY(!window.page(PageKind::ContentStack));
        QCOMPARE(window.pageStack()->currentWidget(), chapters);
        QTRY_VERIFY(!closed);
    }

    // Resources of Kitaboo books, by their type.
    void kitabooTypeTable_data()
    {
        // mapType is the value of "type" in the facts handed to the content stack, empty where the
        // row does not check it. fullWindow tells whether the library's view type changes to
        // ResourceContent; otherwise it has to remain at the chapters.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<QString>("mapType");
        QTest::addColumn<bool>("fullWindow");
        QTest::newRow("documents .pdf") << "documents"
                                        << "/OPS/docs/scheda.pdf" << true << "content stack"
                                        << "pdf" << true;
        // The same request type as the row before, told apart by the suffix of the asset: .pdf
        // gives "pdf", .docx gives "external", and .sme below goes through the map importer to the
        // maps page.
        QTest::newRow("documents .docx") << "documents"
                                         << "/OPS/docs/testo.docx" << true << "content stack"
                                         << "external" << true;
        QTest::newRow("documents .sme") << "documents"
                                        << "/OPS/docs/mappa.sme" << true << "maps"
                                        << "" << true;
        QTest::newRow("htmlwrap") << "htmlwrap"
                                  << "/OPS/widgets/quiz" << true << "content stack"
                                  << "browser" << true;
        QTest::newRow("kitaboowidget") << "kitaboowidget"
                                       << "/OPS/widgets/quiz" << true << "content stack"
                                       << "browser" << true;
        QTest::newRow("video") << "video"
                               << "/OPS/video/film.mp4" << true << "content stack"
                               << "video" << true;
        QTest::newRow("image") << "image"
                               << "/OPS/images/foto.png" << true << "content stack"
                               << "sheet" << false;
        QTest::newRow("audio") << "audio"
                               << "/OPS/audio/lettura.mp3" << true << "audio"
                               << "" << false;
        // The only offline row and the only one with a box. With a connection, the same type and
        // asset open in the content stack, as the next row shows.
        QTest::newRow("external_documents offline") << "external_documents"
                                                    << "/OPS/docs/extra.pdf" << false << "offline"
                                                    << "" << false;
        QTest::newRow("external_documents online") << "external_documents"
                                                   << "/OPS/docs/extra.pdf" << true << "content stack"
                                                   << "external_documents" << false;
        QTest::newRow("other type") << "glossary"
                                    << "/OPS/docs/scheda.pdf" << true << "content stack"
                                    << "" << false;
        // The repository does name this asset, but its path leads out of the unit's folder. The
        // request ends silently: no page, no event and no box.
        QTest::newRow("climbing out") << "documents"
                                      << "../../x.pdf" << true << "none"
                                      << "" << false;
        // An empty asset gives a repository without entries, so "uuid-1" is not found. The content
        // stack is still asked, with the assets folder itself as the path.
        QTest::newRow("unknown uuid") << "glossary"
                                      << "" << true << "content stack"
                                      << "" << false;
    }

    void kitabooTypeTable()
    {
        QFETCH(QString, type);
        QFETCH(QString, asset);
        QFETCH(bool, online);
        QFETCH(QString, opens);
        QFETCH(QString, mapType);
        QFETCH(bool, fullWindow);
        // A Kitaboo book: the sample's records with the other format word, an asset
        // repository naming one asset and the files below the unit's assets folder.
        KitabooBook kitaboo(m_volume, m_units.at(0), asset);
        // Set before the request and not restored here, since init() sets the program online again
        // before the next row.
        Globals::apiManager->setOnline(online);

        ScriptedResponder answers;
        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        QWidget* chapters = window.page(PageKind::Chapters);
        // Set explicitly so that the check after the request tells whether the route changed it.
        // Without a known starting value, the rows that expect no change would prove nothing.
        Globals::library->setCurrentViewType(Library::Chapters);
        routingEvents().clear();
        m_listener.delivered().clear();
        window.on_resourceSelected(QStringLiteral("risorsa"), m_units.at(0).getId(), QStringLiteral("uuid-1"), type,
                                   {{QStringLiteral("page"), QStringLiteral("no-such-page")}});
        const QStringList opened = routingEventsStartingWith(QStringLiteral("content stack openContent"));
        QCOMPARE(Globals::library->getCurrentViewType(), fullWindow ? Library::ResourceContent : Library::Chapters);
        if (opens == QLatin1String("content stack")) {
            QCOMPARE(opened.size(), 1);
            QVERIFY2(opened.first().contains(QStringLiteral("pgrid=uuid-1")), qPrintable(opened.first()));
            // The value has to be followed by a comma or the closing brace of the printed facts. A
            // plain search for "type=external", wanted by the .docx row, would also be satisfied
            // by "type=external_documents".
            if (!mapType.isEmpty())
                QVERIFY2(opened.first().contains(QStringLiteral("type=") + mapType + QLatin1Char(',')) ||
                             opened.first().contains(QStringLiteral("type=") + mapType + QLatin1Char('}')),
                         qPrintable(opened.first()));
            const QString tmp = pgr::ResourceManager().getTmpDir().absolutePath();
            // The film is played from a copy in the temporary folder, while the subtitles and the
            // "kitaboovideo" entry still point to the files in the unit's folder. The facts carry
            // both places, and the copy must exist by the time the content stack is asked.
            if (type == QLatin1String("video")) {
                QVERIFY(opened.first().contains(QStringLiteral("assetAbsolutePath=%1/film.mp4").arg(tmp)));
                QVERIFY(QFile::exists(tmp + QStringLiteral("/film.mp4")));
                QVERIFY(opened.first().contains(QStringLiteral("subtitles=") +
                                                kitaboo.file(QStringLiteral("/OPS/video/film.vtt"))));
                QVERIFY(opened.first().contains(QStringLiteral("kitaboovideo=") + kitaboo.file(asset)));
                // The copy is the player's, to delete when it goes.
                QVERIFY(opened.first().contains(QStringLiteral("playerOwnsFile=true")));
                QVERIFY(routingEvents().contains(QStringLiteral("content stack hideRightBar")));
            } else if (type == QLatin1String("image")) {
                QVERIFY(opened.first().contains(QStringLiteral("assetAbsolutePath=%1/foto.png").arg(tmp)));
                QVERIFY(QFile::exists(tmp + QStringLiteral("/foto.png")));
            } else if (type.startsWith(QLatin1String("html")) || type == QLatin1String("kitaboowidget")) {
                // The repository names a folder for such a resource; the route has to add
                // index.html to it to get something that can be shown.
                QVERIFY(opened.first().contains(QStringLiteral("assets=%1/index.html").arg(kitaboo.file(asset))));
            } else if (type == QLatin1String("external_documents")) {
                // The asset is passed on without its leading "/OPS/": from "/OPS/docs/extra.pdf"
                // comes "docs/extra.pdf". A ModalManager below the window shows that the route
                // also opened the download dialog.
                QVERIFY(opened.first().contains(QStringLiteral("asset=docs/extra.pdf")));
                QVERIFY(window.findChild<ModalManager*>());
            } else if (asset.isEmpty()) {
                QVERIFY(opened.first().contains(QStringLiteral("assetAbsolutePath=") + kitaboo.assetsFolder()));
            }
        } else {
            QVERIFY(opened.isEmpty());
        }
        if (opens == QLatin1String("maps")) {
            // The archive goes to the importer with the book's ISBN and the requested uuid. The
            // recorder answers "map-1", and with that id the maps page is opened and shown.
            QCOMPARE(m_importer.imports, QStringList{QStringLiteral("mappa.sme %1 uuid-1").arg(m_volume.getIsbn())});
            QCOMPARE(window.pageStack()->currentWidget(), window.page(PageKind::Maps));
        } else {
            QVERIFY(m_importer.imports.isEmpty());
        }
        if (opens == QLatin1String("audio")) {
            // The player got a temporary copy, gone once the request returned.
            const QStringList setups = routingEventsStartingWith(QStringLiteral("audio player setup"));
            QCOMPARE(setups.size(), 1);
            // Only the name of the copy is looked at, as the file itself is already gone; the
            // listener is told the uuid of the resource and not the copy.
            QVERIFY(setups.first().contains(QStringLiteral("temp_kitaboo_audio")));
            QCOMPARE(m_listener.delivered(), QStringList{QStringLiteral("audioPlay uuid-1")});
            QCOMPARE(window.pageStack()->currentWidget(), chapters);
        }
        // Compared in each row, so an unexpected box fails a row that otherwise opens the right
        // page.
        QCOMPARE(answers.operations(), opens == QLatin1String("offline")
                                           ? QStringList{QStringLiteral("networkIsDownMessage")}
                                           : QStringList());
        if (opens == QLatin1String("none"))
            QVERIFY(routingEvents().isEmpty());
    }

    // Missing archives: one overlay for two requests; offline, the offline box;
    // a book still waiting for its sync, the sync notice.
    void missingArchives()
    {
        ScriptedResponder answers;
        MainWindow window;
        const pgr::Unit unit = m_units.at(0);
        // Reports the library as synchronised. Without it the first request would end in the sync
        // notice, as the last part of this test shows after the library was read again.
        LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        {
            // A second request while the first overlay asks is dropped.
            ReentrantResponder asking;
            QPointer<WaitLoadScreenProgress> overlay;
            // This runs inside the first on_resource404NotFound(), while its question is still
            // open, which is where a second request can arrive in the program. The captured
            // references are fine because the call returns within the same block.
            asking.whileOpen = [&] {
                overlay = window.waitOverlay();
                QVERIFY(overlay);
                QVERIFY(!overlay->isHidden());
                window.on_resource404NotFound({QStringLiteral("audio")}, unit, true);
                QCOMPARE(window.waitOverlay(), overlay.data());
                QCOMPARE(window.findChildren<WaitLoadScreenProgress*>().size(), 1);
            };
            window.on_resource404NotFound({QStringLiteral("base")}, unit);
            // A single question although two requests were made: the nested one, for the audio
            // archive, was dropped and not queued. The pointer checked next is set only by the
            // lambda, so it also shows that the lambda ran.
            QCOMPARE(asking.operations, QStringList{QStringLiteral("askForDownload")});
            QVERIFY(overlay);
            // Refused: the overlay goes.
            QVERIFY(!window.waitOverlay());
        }

        Globals::apiManager->setOnline(false);
        // Offline the request ends before an overlay is made or a download is offered; the
        // connection is what gets checked first.
        window.on_resource404NotFound({QStringLiteral("base")}, unit, false, {QStringLiteral(".pdf")});
        QVERIFY(!window.waitOverlay());
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("resource404Offline")});
        QCOMPARE(answers.boxes.last().text,
                 QStringLiteral("Per poter effettuare questa operazione devi essere connesso a Internet"));

        // A freshly read library waits for its first sync.
        Globals::apiManager->setOnline(true);
        // generateBooks() puts the library back into the state before its first sync. That is the
        // state wanted here, and the completion is reported at the end so that later tests do not
        // start in it.
        Globals::library->generateBooks();
        window.on_resource404NotFound({QStringLiteral("base")}, unit);
        QVERIFY(!window.waitOverlay());
        QCOMPARE(answers.operations().last(), QStringLiteral("appIsWaitingForSync"));
        LibrarySyncEvents::instance()->notifySyncLibraryComplete();
    }

    // Where a map opens depends on the page shown when it was asked for.
    // The resources panel's map: the reading screen on show opens it in its own content
    // stack, so the main window neither opens it nor says it cannot; on the chapters
    // page the main window opens it.
    void panelMapGoesToTheReadingScreenAlone()
    {
        ScriptedResponder answers;
        MainWindow window;
        QVERIFY(window.initPage(PageKind::Reading));
        // The route decides by the page that is current, not by the pages that exist, so the
        // reading screen has to be brought to the front before the panel's signals are sent.
        window.pageStack()->setCurrentWidget(window.page(PageKind::Reading));
        Q_EMIT ResourceViewQml::getInstance()->mapRequested(QStringLiteral("m7"));
        Q_EMIT ResourceViewQml::getInstance()->newMapRequested();
        QVERIFY(routingEventsStartingWith(QStringLiteral("maps page open")).isEmpty());
        QCOMPARE(answers.operations(), QStringList());
        QVERIFY(!window.page(PageKind::Maps));

        window.initChaptersPage(m_volume.getId());
        window.pageStack()->setCurrentWidget(window.page(PageKind::Chapters));
        Q_EMIT ResourceViewQml::getInstance()->mapRequested(QStringLiteral("m7"));
        // One opening for one signal: a second connection to the panel would show up here as two.
        QCOMPARE(routingEventsStartingWith(QStringLiteral("maps page open")).size(), 1);
    }

    void mapSourceTable_data()
    {
        // The words with a percent sign are filled in by the test: %volume and %unit with the ids
        // of the book and of the unit the source page shows, %reading with the unit of the content
        // reference, %pgrid and %isbn with the request's facts. An empty call means that no map
        // opens.
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("bookMap");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("returnToSource");
        QTest::newRow("chapters") << int(PageKind::Chapters) << false << "maps page openVolumeMap %volume m7" << true;
        QTest::newRow("thumbnails") << int(PageKind::Thumbnails) << false << "maps page openUnitMap %unit m7" << true;
        QTest::newRow("extra") << int(PageKind::Extra) << false << "maps page openUnitMap %unit m7" << false;
        QTest::newRow("maps") << int(PageKind::Maps) << false << "maps page openVolumeMap %volume m7" << false;
        QTest::newRow("video") << int(PageKind::Video) << true << "maps page openVolumeMap %volume m7" << false;
        QTest::newRow("boards") << int(PageKind::Boards) << false << "maps page openVolumeMap %volume m7" << false;
        // The reading screen's book map takes the unit from the content reference, not from the
        // page as the thumbnails do. The test gives the two different values so that a mix-up
        // shows.
        QTest::newRow("reading, book map")
            << int(PageKind::Reading) << true << "maps page openUnitMap %reading m7" << false;
        QTest::newRow("reading, own map") << int(PageKind::Reading) << false << "" << false;
        QTest::newRow("bookshelf") << int(PageKind::Bookshelf) << false << "" << false;
        // The Kitaboo page opens maps by itself, so what is expected is a call on that page and no
        // maps page. A map of its own goes by id, a book map by path together with the whole
        // request.
        QTest::newRow("Kitaboo, own map")
            << int(PageKind::Kitaboo) << false << "KitabooPageWidget openMapAndAddNodes m7 0" << false;
        QTest::newRow("Kitaboo, book map")
            << int(PageKind::Kitaboo) << true
            << "KitabooPageWidget openMap /maps/m.sme right chapter {chapter_pgrid=%pgrid,"
               "fromToc=true,isbn=%isbn,path=/maps/m.sme} 0"
            << false;
    }

    void mapSourceTable()
    {
        QFETCH(int, source);
        QFETCH(bool, bookMap);
        QFETCH(QString, call);
        QFETCH(bool, returnToSource);
        // Two different units: one is set on the source page, the other in the content reference.
        // If they were the same, the rows could not tell which of the two the route had used.
        const int unit = m_units.at(1).getId();
        const int readingUnit = m_units.at(2).getId();
        pgr::ContentReference::getInstance().setSelectedBook(m_volume.getIsbn());
        pgr::ContentReference::getInstance().setUnit(readingUnit);
        call.replace(QStringLiteral("%volume"), QString::number(m_volume.getId()))
            .replace(QStringLiteral("%unit"), QString::number(unit))
            .replace(QStringLiteral("%reading"), QString::number(readingUnit))
            .replace(QStringLiteral("%pgrid"), m_units.at(1).getPgrid())
            .replace(QStringLiteral("%isbn"), m_volume.getIsbn());

        MainWindow window;
        const PageKind kind = PageKind(source);
        // The chapters page needs to know its book and has an initialiser of its own, while the
        // bookshelf is there from the moment the window is made. The other kinds go through
        // initPage().
        if (kind == PageKind::Chapters)
            window.initChaptersPage(m_volume.getId());
        else if (kind != PageKind::Bookshelf)
            QVERIFY(window.initPage(kind));
        PagoraPage* shown = window.page(kind);
        standInState(shown)->unitId = unit;
        if (kind == PageKind::Kitaboo)
            shown->setObjectName(QStringLiteral("KitabooPageWidget"));
        window.pageStack()->setCurrentWidget(shown);
        const int sourceIndex = window.pageStack()->currentIndex();
        window.on_lastPageSelected();
        const QVariantMap request{{QStringLiteral("path"), QStringLiteral("/maps/m.sme")},
                                  {QStringLiteral("isbn"), m_volume.getIsbn()},
                                  {QStringLiteral("chapter_pgrid"), m_units.at(1).getPgrid()}};
        window.pageStack()->setCurrentIndex(3 > window.pageStack()->count() ? 0 : 0);
        // Whatever page the lines before brought up, the source is on show again when the map is
        // asked for, since the route chooses by the current page.
        window.pageStack()->setCurrentWidget(shown);
        routingEvents().clear();
        m_listener.delivered().clear();
        // The expected message has to be announced before the call that logs it. Qt Test also
        // fails the row if it does not come, so this checks the refusal as well as keeping the
        // output quiet.
        if (call.isEmpty())
            QTest::ignoreMessage(QtInfoMsg, "on_mapSelected map not opened");
        window.on_mapSelected(QStringLiteral("m7"), bookMap, kind == PageKind::Kitaboo ? request : QVariantMap());

        // Events of both possible targets are put in one list, so that a call on the wrong page
        // fails the comparison just as a missing one does.
        QStringList calls = routingEventsStartingWith(QStringLiteral("maps page open"));
        calls << routingEventsStartingWith(QStringLiteral("KitabooPageWidget open"));
        QCOMPARE(calls, call.isEmpty() ? QStringList() : QStringList{call});
        if (kind == PageKind::Kitaboo) {
            QCOMPARE(window.pageStack()->currentWidget(), shown);
            QVERIFY(m_listener.delivered().isEmpty());
            return;
        }
        // The maps page is built in every other case, shown only when it opened a map.
        QWidget* maps = window.page(PageKind::Maps);
        // The maps page exists even when no map was opened, so its presence alone proves nothing.
        // What tells the cases apart is whether it is on show and whether the listener got a
        // mapView event.
        QVERIFY(maps);
        if (call.isEmpty()) {
            QVERIFY(window.pageStack()->currentWidget() != maps);
            QVERIFY(m_listener.delivered().isEmpty());
            return;
        }
        QCOMPARE(window.pageStack()->currentWidget(), maps);
        QCOMPARE(m_listener.delivered().size(), 1);
        QVERIFY2(m_listener.delivered().first().startsWith(QStringLiteral("mapView %1 ").arg(m_volume.getIsbn())),
                 qPrintable(m_listener.delivered().first()));
        QVERIFY(m_listener.delivered().first().endsWith(QStringLiteral(" m7")));
        // Back from the map: to the source when it was the chapters or the thumbnails.
        window.on_lastPageSelected();
        // Chapters and thumbnails are the pages a map returns to. For the other sources the row
        // claims nothing about the page that is reached.
        if (returnToSource) {
            QCOMPARE(window.pageStack()->currentWidget(), shown);
            Q_UNUSED(sourceIndex);
        }
    }

    // A board from the thumbnails opens the unit shown there whatever id arrives;
    // from the chapters page the book's first unit, and the board forgets it.
    void boards()
    {
        // The same request means two things. From the thumbnails the id in the signal is ignored
        // in favour of the unit shown there; from the chapters page the id is the book's, and the
        // route has to find the book's first unit.
        MainWindow window;
        QVERIFY(window.initPage(PageKind::Thumbnails));
        auto* thumbnails = qobject_cast<StandInThumbnails*>(window.page(PageKind::Thumbnails));
        thumbnails->unitId = m_units.at(2).getId();
        window.pageStack()->setCurrentWidget(thumbnails);
        // 999 is not the unit set on the page above, so the expected call with the third unit can
        // only come from the page itself.
        Q_EMIT thumbnails->blackboardSelected(999);
        QCOMPARE(window.pageStack()->currentWidget(), window.page(PageKind::Boards));
        QCOMPARE(routingEventsStartingWith(QStringLiteral("boards page open")),
                 QStringList{QStringLiteral("boards page openUnitBoard %1").arg(m_units.at(2).getId())});
        QVERIFY(pgr::ContentReference::getInstance().getDashBoardFullScreenMode());
        // Closing the board goes back to the thumbnails.
        Q_EMIT window.pageOf<PageKind::Boards>()->viewClosed();
        QCOMPARE(window.pageStack()->currentWidget(), thumbnails);

        routingEvents().clear();
        window.initChaptersPage(m_volume.getId());
        window.pageStack()->setCurrentWidget(window.page(PageKind::Chapters));
        window.on_blackboardSelected(m_volume.getId());
        // The order is part of the expectation: the board is opened for the first unit, and only
        // afterwards is it told to return to the book, so that the unit used for opening is not
        // kept.
        QCOMPARE(routingEventsStartingWith(QStringLiteral("boards page")),
                 (QStringList{QStringLiteral("boards page openUnitBoard %1").arg(m_units.at(0).getId()),
                              QStringLiteral("boards page returnToBook")}));
    }

    // One floating player: the same audio twice changes nothing; another audio
    // replaces it in the same place.
    void floatingAudio()
    {
        MainWindow window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The placement beside the page leaves 100 free in width and 50 at the bottom. For a
        // window of 1000 by 700 and a player 40 high this gives x 50, y 610 and a width of 900.
        window.moveAudioPlayer();
        const QVariantMap facts{{QStringLiteral("pgrid"), QStringLiteral("a1")}};
        window.on_openAudioRequested(QStringLiteral("/a/one.mp3"), QStringLiteral("MainWindow"), facts);
        window.on_openAudioRequested(QStringLiteral("/a/one.mp3"), QStringLiteral("MainWindow"), facts);
        // The second, identical request causes neither a second set-up nor a second audioPlay, so
        // playing is not started again from the beginning.
        QCOMPARE(routingEventsStartingWith(QStringLiteral("audio player setup")),
                 QStringList{QStringLiteral("audio player setup /a/one.mp3")});
        QCOMPARE(m_listener.delivered(), QStringList{QStringLiteral("audioPlay a1")});
        QPointer<QWidget> first = window.findChild<StandInAudioPlayer*>();
        QVERIFY(first);
        QCOMPARE(first->geometry(), QRect(50, 700 - 40 - 50, 900, 40));

        window.on_openGlossaryAudioRequested(QStringLiteral("/a/two.mp3"), QStringLiteral("glossario"),
                                             m_volume.getIsbn(), QStringLiteral("g1"));
        // A glossary audio is reported twice, first as a glossary entry with the book's ISBN and
        // then as an audio under its own id, the latter through the route that other audio takes.
        QCOMPARE(m_listener.delivered(), (QStringList{QStringLiteral("audioPlay a1"),
                                                 QStringLiteral("glossaryPlay %1 g1").arg(m_volume.getIsbn()),
                                                 QStringLiteral("audioPlay g1")}));
        // The old player is deleted later and not at once, so the test waits before it counts;
        // otherwise two could be found although one is already on its way out.
        QTRY_VERIFY(!first);
        const QList<StandInAudioPlayer*> players = window.findChildren<StandInAudioPlayer*>();
        QCOMPARE(players.size(), 1);
        QCOMPARE(players.first()->geometry(), QRect(50, 700 - 40 - 50, 900, 40));
        // It follows the window and closes on its own request.
        window.moveAudioPlayerFull();
        // The full placement leaves 50 free in width and nothing at the bottom, so at 800 by 600
        // the player is 750 wide at y 560. The wait allows for the resize reaching the window
        // through events.
        window.resize(800, 600);
        QTRY_COMPARE(players.first()->geometry(), QRect(50, 600 - 40, 750, 40));
        QPointer<StandInAudioPlayer> second = players.first();
        Q_EMIT second->forcetoCloseAudioPlayer();
        QTRY_VERIFY(!second);
    }

    // The player's place over each kind of page: free width 50 and no bottom margin
    // on most, 100 and 50 over the extra activities; the bookshelf keeps what it
    // finds.
    void floatingAudioOnEachPage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fromPageView"); // the placement before: the reading screen's beside the page
        QTest::addColumn<QRect>("placed");
        // The two possible places for a window of 1000 by 700: full is at y 660 and 950 wide,
        // narrow is at y 610 and 900 wide. The test gives its window the same size, so a change
        // there has to be made here too.
        const QRect full(50, 700 - 40, 950, 40);
        const QRect narrow(50, 700 - 40 - 50, 900, 40);
        // fromPageView picks the starting placement so that it differs from the expected one: rows
        // that expect the full place start narrow and the other way round. The page must therefore
        // move it. The bookshelf is the exception: it starts narrow and has to stay there.
        QTest::newRow("chapters") << int(PageKind::Chapters) << true << full;
        QTest::newRow("reading screen") << int(PageKind::Reading) << true << full;
        QTest::newRow("thumbnails") << int(PageKind::Thumbnails) << true << full;
        QTest::newRow("boards") << int(PageKind::Boards) << true << full;
        QTest::newRow("maps") << int(PageKind::Maps) << true << full;
        QTest::newRow("video") << int(PageKind::Video) << true << full;
        QTest::newRow("extra activities") << int(PageKind::Extra) << false << narrow;
        QTest::newRow("kitaboo") << int(PageKind::Kitaboo) << false << narrow;
        QTest::newRow("bookshelf keeps it") << int(PageKind::Bookshelf) << true << narrow;
    }
    void floatingAudioOnEachPage()
    {
        QFETCH(int, kind);
        QFETCH(bool, fromPageView);
        QFETCH(QRect, placed);
        MainWindow window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (fromPageView)
            window.moveAudioPlayer();
        else
            window.moveAudioPlayerFull();
        QVERIFY(window.initPage(PageKind(kind), m_volume.getId()));
        window.pageStack()->setCurrentWidget(window.page(PageKind(kind)));
        // The player is created only after the page is on show, so what is tested is the placement
        // the page left for a player still to come.
        window.on_openAudioRequested(QStringLiteral("/a/one.mp3"), QStringLiteral("MainWindow"), {});
        auto* player = window.findChild<StandInAudioPlayer*>();
        QVERIFY(player);
        QCOMPARE(player->geometry(), placed);
        m_listener.delivered().clear();
    }

    // A page the window keeps and shows again (the thumbnails of another chapter, the
    // next Kitaboo unit) places the player for itself, not where the page shown
    // meanwhile left it.
    void floatingAudioOnAPageShownAgain_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("between");
        QTest::addColumn<QRect>("placed");
        const QRect full(50, 700 - 40, 950, 40);
        const QRect narrow(50, 700 - 40 - 50, 900, 40);
        // The page between has the other placement: the extra activities leave the narrow place
        // and the thumbnails the full one. Returning to the first page must undo that.
        QTest::newRow("thumbnails after the extra activities")
            << int(PageKind::Thumbnails) << int(PageKind::Extra) << full;
        QTest::newRow("kitaboo after the thumbnails") << int(PageKind::Kitaboo) << int(PageKind::Thumbnails) << narrow;
    }
    void floatingAudioOnAPageShownAgain()
    {
        QFETCH(int, kind);
        QFETCH(int, between);
        QFETCH(QRect, placed);
        MainWindow window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.initPage(PageKind(kind), m_volume.getId()));
        window.pageStack()->setCurrentWidget(window.page(PageKind(kind)));
        QVERIFY(window.initPage(PageKind(between), m_volume.getId()));
        window.pageStack()->setCurrentWidget(window.page(PageKind(between)));
        window.on_openAudioRequested(QStringLiteral("/a/one.mp3"), QStringLiteral("MainWindow"), {});
        auto* player = window.findChild<StandInAudioPlayer*>();
        QVERIFY(player);
        // Makes sure the page in between did move the place. Without this, the comparison after
        // the return would also pass if no page ever placed the player.
        QVERIFY(player->geometry() != placed);

        // Making the page current is enough: it is neither built again nor asked to open
        // something, and the existing player moves within the same call.
        window.pageStack()->setCurrentWidget(window.page(PageKind(kind)));
        QCOMPARE(player->geometry(), placed);
        m_listener.delivered().clear();
    }

    // Kitaboo units: each gets a new page whose signals reach the window once; back
    // reopens the book's chapters, home the bookshelf.
    void kitabooUnits()
    {
        // No asset is needed, only a book of the other format, so the path is left empty and the
        // repository has no entries.
        KitabooBook kitaboo(m_volume, m_units.at(0), QString());
        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        window.on_pageRequested(m_units.at(0).getId(), 3);
        QPointer<StandInKitaboo> first = qobject_cast<StandInKitaboo*>(window.page(PageKind::Kitaboo));
        QVERIFY(first);
        QCOMPARE(first->objectName(), QStringLiteral("KitabooPageWidget"));
        QCOMPARE(window.pageStack()->currentWidget(), first.data());
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("KitabooPageWidget"));
        // The page gets the window's own cache size, whatever that is on the machine running the
        // test, and then the unit with the requested page 3.
        QVERIFY(routingEvents().contains(
            QStringLiteral("KitabooPageWidget setMaxCachedPages %1").arg(window.pageCacheSize())));
        QVERIFY(routingEvents().contains(QStringLiteral("KitabooPageWidget setup %1 3").arg(m_units.at(0).getId())));

        window.on_pageRequested(m_units.at(1).getId(), 0);
        auto* second = qobject_cast<StandInKitaboo*>(window.page(PageKind::Kitaboo));
        QVERIFY(second && second != first);
        QCOMPARE(window.pageStack()->indexOf(first), -1);
        QCOMPARE(window.pageStack()->currentWidget(), second);
        // One receiver for each of these signals. A second connection would carry out a request
        // twice, and none would lose it. The check is made on the second page because wiring that
        // is repeated for each new page would go wrong there.
        for (const char* signal :
             {SIGNAL(backPressed()), SIGNAL(homePressed()), SIGNAL(thumbsViewRequested(int)),
              SIGNAL(audioRequested(QString, QVariantMap)), SIGNAL(kitabooResourceUpdateRequested(int, int, QString))})
            QCOMPARE(second->receiversOf(signal), 1);
        // Facts of the page reach the listener (after the routes' events still queued).
        m_listener.delivered();
        // The page only tells that it turned to another page; the window passes this on to the
        // listener, which is compared with a wait because the event arrives later.
        Q_EMIT second->pageChanged(m_volume.getIsbn(), ChapterEventInfo(),
                                   pgr::PageInfo(0, 2, 0, QStringLiteral("p2"), QStringLiteral("2"), false, pgr::Left));
        QTRY_COMPARE(m_listener.delivered().last(), QStringLiteral("pageView %1 p2").arg(m_volume.getIsbn()));
        // A board shown beside its pages counts once.
        m_listener.delivered().clear();
        Q_EMIT second->boardsView(m_volume.getIsbn(), QStringLiteral("b1"), QStringLiteral("lavagna"));
        QTRY_COMPARE(m_listener.delivered(),
                     QStringList{QStringLiteral("boardsView %1 b1 lavagna").arg(m_volume.getIsbn())});
        // Its audio opens in the floating player under the page's label.
        Q_EMIT second->audioRequested(QStringLiteral("/k/a.mp3"), {{QStringLiteral("pgrid"), QStringLiteral("k1")}});
        QCOMPARE(routingEventsStartingWith(QStringLiteral("audio player setup")),
                 QStringList{QStringLiteral("audio player setup /k/a.mp3")});

        Q_EMIT second->backPressed();
        QCOMPARE(window.pageStack()->currentWidget(), window.page(PageKind::Chapters));
        QVERIFY(!window.page(PageKind::Kitaboo));
        // One tear-down from the change to the second unit and one from going back. The audio
        // player opened by the page goes with it, though it belongs to the window's surface and
        // not to the page.
        QCOMPARE(routingEventsStartingWith(QStringLiteral("KitabooPageWidget tearDown")).size(), 2);
        QTRY_VERIFY(!window.findChild<StandInAudioPlayer*>());

        window.on_pageRequested(m_units.at(1).getId(), 0);
        m_listener.delivered().clear();
        Q_EMIT window.pageOf<PageKind::Kitaboo>()->homePressed();
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
        QCOMPARE(m_listener.delivered().size(), 1);
        QVERIFY(m_listener.delivered().first().startsWith(QStringLiteral("bookShelfView")));

        // The window owns its side panels; a sign-out away from the bookshelf takes
        // the Kitaboo page, whose bar is of its own kind, home through them.
        QCOMPARE(SidePanels::of(&window), window.sidePanels());
        window.on_pageRequested(m_units.at(1).getId(), 0);
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("KitabooPageWidget"));
        Q_EMIT window.sidePanels()->homeRequested();
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
    }

    // Every page switch that takes pages down has them close their content windows
    // first: a page that keeps a window open (a map that cannot be stored, whose
    // user keeps it) stays on show as it is, whatever asked to leave it; once its
    // windows go, the same request leaves.
    void aWindowThatStaysKeepsThePage_data()
    {
        // "leave" names the way of leaving, and the test translates it into the signal or call
        // that the part in question uses. The same word can stand for different signals: "back" is
        // backPressed() on the Kitaboo page and bookSelected() on the others.
        QTest::addColumn<QString>("shown"); // the page on show: "reading", "kitaboo", "maps"
        QTest::addColumn<QString>("leave");
        QTest::newRow("another unit from the table of contents") << "reading"
                                                                 << "toc";
        QTest::newRow("a bookmark of the user menu") << "reading"
                                                     << "bookmark";
        QTest::newRow("the reading screen's home") << "reading"
                                                   << "home";
        QTest::newRow("the reading screen's back") << "reading"
                                                   << "back";
        QTest::newRow("a search hit") << "reading"
                                      << "chapter";
        QTest::newRow("an activity unit") << "reading"
                                          << "extra";
        QTest::newRow("the Kitaboo page's back") << "kitaboo"
                                                 << "back";
        QTest::newRow("the Kitaboo page's home") << "kitaboo"
                                                 << "home";
        QTest::newRow("the Kitaboo page's thumbnails") << "kitaboo"
                                                       << "chapter";
        QTest::newRow("another unit from the Kitaboo page") << "kitaboo"
                                                            << "toc";
        QTest::newRow("the maps page's home") << "maps"
                                              << "home";
        QTest::newRow("the maps page's back") << "maps"
                                              << "back";
        QTest::newRow("the maps page's boards") << "maps"
                                                << "boards";
        QTest::newRow("a map picked on the maps page") << "maps"
                                                       << "map";
        QTest::newRow("a unit picked on the maps page") << "maps"
                                                        << "toc";
    }
    void aWindowThatStaysKeepsThePage()
    {
        QFETCH(QString, shown);
        QFETCH(QString, leave);
        // Held by a pointer because only the "kitaboo" rows need the changed book. It is declared
        // before the window so that it outlives it, as the window still shows a page of that book
        // when the test ends.
        std::unique_ptr<KitabooBook> kitaboo;
        if (shown == QLatin1String("kitaboo"))
            kitaboo = std::make_unique<KitabooBook>(m_volume, m_units.at(0), QString());
        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        auto showThePage = [&] {
            if (shown == QLatin1String("maps"))
                window.on_mapSelected(QStringLiteral("map-1"), false, {});
            else
                window.on_pageRequested(m_units.at(0).getId(), 2);
        };
        showThePage();
        const PageKind kind = shown == QLatin1String("reading")   ? PageKind::Reading
                              : shown == QLatin1String("kitaboo") ? PageKind::Kitaboo
                                                                  : PageKind::Maps;
        QPointer<PagoraPage> page = window.page(kind);
        QVERIFY(page);
        QCOMPARE(window.pageStack()->currentWidget(), page.data());
        auto asked = [&] {
            // The order of the branches matters. The first three are independent of the page on
            // show; then come the Kitaboo page's own signals, where what remains after home and
            // back is its thumbnails request; the rest are requests that the pages have in common.
            if (leave == QLatin1String("toc"))
                Q_EMIT QmlToc::getInstance(&window)->chapterSelected(m_units.at(1).getId(), 0);
            else if (leave == QLatin1String("bookmark"))
                window.openPageFromMenu(m_volume.getId(), m_units.at(1).getId(), 0);
            else if (leave == QLatin1String("map"))
                window.on_mapSelected(QStringLiteral("map-2"), false, {});
            else if (kind == PageKind::Kitaboo && leave == QLatin1String("home"))
                Q_EMIT static_cast<KitabooPage*>(page.data())->homePressed();
            else if (kind == PageKind::Kitaboo && leave == QLatin1String("back"))
                Q_EMIT static_cast<KitabooPage*>(page.data())->backPressed();
            else if (kind == PageKind::Kitaboo)
                Q_EMIT static_cast<KitabooPage*>(page.data())->thumbsViewRequested(m_units.at(0).getId());
            else if (leave == QLatin1String("home"))
                Q_EMIT page->bookshelfRequested();
            else if (leave == QLatin1String("back"))
                Q_EMIT page->bookSelected(m_volume.getId());
            else if (leave == QLatin1String("chapter"))
                Q_EMIT page->chapterSelected(m_units.at(0).getId(), QString());
            else if (leave == QLatin1String("extra"))
                Q_EMIT page->extraSelected(m_units.at(0).getId());
            else if (leave == QLatin1String("boards"))
                Q_EMIT page->blackboardSelected(m_volume.getId());
        };
        standInState(page)->keepsAWindow = true;
        routingEvents().clear();
        asked();
        // Asked exactly once, and the page is still current, still held by the window and not torn
        // down. The last matters because a page torn down but left on show would look right and no
        // longer work.
        QCOMPARE(standInState(page)->closeWindowsRequests, 1);
        QVERIFY(page);
        QCOMPARE(window.pageStack()->currentWidget(), page.data());
        QCOMPARE(window.page(kind), page.data());
        QVERIFY2(routingEventsStartingWith(page->objectName() + QStringLiteral(" tearDown")).isEmpty(),
                 qPrintable(routingEvents().join(QLatin1Char('\n'))));
        // Its windows go: the same request leaves.
        standInState(page)->keepsAWindow = false;
        asked();
        // The refusal left nothing behind: the request is made a second time, the page is asked
        // again, and now it goes.
        QCOMPARE(standInState(page)->closeWindowsRequests, 2);
        QVERIFY(window.pageStack()->currentWidget() != page.data());
        // Also holds where the target is of the same kind, such as another unit from the reading
        // screen: the window then holds a new page and not the old one with new contents.
        QVERIFY(window.page(kind) != page.data());
    }

    // A page whose windows answer later (a map asking its user, an activity handing
    // over its data): the switch takes place once they have, and only the latest switch
    // asked meanwhile does.
    void theLatestSwitchGoesOnceTheWindowsHaveGone()
    {
        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        window.on_pageRequested(m_units.at(0).getId(), 2);
        QPointer<PagoraPage> reading = window.page(PageKind::Reading);
        QVERIFY(reading);
        standInState(reading)->windowsAnswerLater = true;
        routingEvents().clear();
        // Two requests while the page has not answered: first another unit, then the bookshelf.
        // Neither may show an effect yet, and the second takes the place of the first.
        Q_EMIT QmlToc::getInstance(&window)->chapterSelected(m_units.at(1).getId(), 0);
        window.on_bookshelfRequested();
        QCOMPARE(window.pageStack()->currentWidget(), reading.data());
        QVERIFY(routingEvents().isEmpty());
        // The page's answer sets the pending switch going within the signal. The absence of an
        // openUnit event afterwards shows that the first request was dropped and not merely
        // carried out and then covered by the bookshelf.
        Q_EMIT reading->windowsClosed(true);
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
        QVERIFY(!window.page(PageKind::Reading));
        QVERIFY2(routingEventsStartingWith(QStringLiteral("reading screen openUnit")).isEmpty(),
                 qPrintable(routingEvents().join(QLatin1Char('\n'))));
    }

    // The pages show the data of the user whose database is open: a session of another
    // user (a sign-in, a sign-out) takes them down and shows the bookshelf, a session
    // of the same user (a resume) leaves them as they are.
    void anotherUsersSessionTakesThePagesDown()
    {
        // The name in app_state tells the program who is signed in. Its contents are kept for
        // putting back at the end; a file that cannot be opened counts as empty.
        const QString state = pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath("app_state");
        QFile file(state);
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        // Writes another name without going through a sign-in, which would bring its own signals.
        // The file object closes itself at the end of the call, so the name is on disk before the
        // session signal is sent.
        const auto signedIn = [&state](const QByteArray& name) {
            QFile written(state);
            QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
            written.write(name);
        };
        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        window.on_pageRequested(m_units.at(0).getId(), 2);
        QPointer<PagoraPage> reading = window.page(PageKind::Reading);
        QVERIFY(reading);
        // The signal alone is not a reason to take pages down: the name is unchanged, so the same
        // page object stays on show. After the name changes, the same signal leads to the
        // bookshelf.
        Q_EMIT Globals::apiManager->userSessionChanged();
        QCOMPARE(window.pageStack()->currentWidget(), reading.data());
        QCOMPARE(window.page(PageKind::Reading), reading.data());
        signedIn("luigi");
        Q_EMIT Globals::apiManager->userSessionChanged();
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
        QVERIFY(!window.page(PageKind::Reading));
        QVERIFY(!window.page(PageKind::Thumbnails));
        // Back to the user before, from the bookshelf alone: nothing to take down (the
        // bookshelf follows the session on its own).
        QPointer<PagoraPage> shelf = window.page(PageKind::Bookshelf);
        signedIn(before);
        Q_EMIT Globals::apiManager->userSessionChanged();
        // The same bookshelf object as before, not a new one: with no other page open, the change
        // of user leaves the stack alone.
        QCOMPARE(window.page(PageKind::Bookshelf), shelf.data());
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
    }

    // An external document asked on the Kitaboo page opens there and closes the
    // table of contents it was picked from.
    void kitabooExternalDocumentClosesToc()
    {
        KitabooBook kitaboo(m_volume, m_units.at(0), QStringLiteral("/OPS/docs/extra.pdf"));
        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        window.on_pageRequested(m_units.at(0).getId(), 0);
        QVERIFY(qobject_cast<StandInKitaboo*>(window.page(PageKind::Kitaboo)));
        // The table of contents is shown first, so that being hidden afterwards is an effect of
        // the request and not its starting state.
        QmlToc* toc = QmlToc::getInstance(&window);
        toc->show();
        routingEvents().clear();
        window.on_resourceSelected(QStringLiteral("risorsa"), m_units.at(0).getId(), QStringLiteral("uuid-1"),
                                   QStringLiteral("external_documents"),
                                   {{QStringLiteral("page"), QStringLiteral("no-such-page")}});
        const QStringList opened =
            routingEventsStartingWith(QStringLiteral("KitabooPageWidget openTokenedHttpLinkDownload"));
        // One opening on the Kitaboo page, with "toc" as the place the request came from. The
        // stand-alone content stack, which takes this type on other pages, must not be asked as
        // well.
        QVERIFY2(opened.size() == 1 && opened.first().endsWith(QStringLiteral(" toc")),
                 qPrintable(routingEvents().join('|')));
        QVERIFY(toc->isHidden());
        QVERIFY(routingEventsStartingWith(QStringLiteral("content stack openContent")).isEmpty());
    }

    // The program's own pages: the reading screen and the stand-alone content page
    // carry the panels' left bar, and the download overlay's stop reaches the
    // content page's downloads.
    void defaultPages()
    {
        PageBuilders::installDefaults();
        {
            MasterWidget reading;
            auto* bar = qobject_cast<LeftBarWidget*>(reading.leftBar());
            QVERIFY(bar);
            QCOMPARE(bar->objectName(), QStringLiteral("leftBar"));
        }
        MainWindow window;
        window.resize(1024, 700);
        QVERIFY(window.initPage(PageKind::ContentStack));
        auto* content = qobject_cast<ContentStackView*>(window.page(PageKind::ContentStack));
        QVERIFY(content);
        QVERIFY(qobject_cast<LeftBarWidget*>(content->leftBar()));
        window.openModalManager();
        // This is what Qt logs when a slot is invoked by name and the object has none of that
        // name. Such a call would otherwise fail silently at run time, so the warning is turned
        // into a failure before the stop button's signal is sent.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No such method")));
        Q_EMIT window.findChild<ModalManager*>()->stopButton_clicked();
        QTRY_VERIFY(!window.page(PageKind::ContentStack));
    }

    // Every page the program builds is of its kind's interface, and its requests
    // reach the main window's routes.
    void realPagesWiring_data()
    {
        // "page" is the exact class that has to be built, "interface" the base class the window
        // works with, and "request" the signal that the test sends from the page. "book" opens a
        // page, the others release the one they come from.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("request");
        QTest::newRow("bookshelf") << int(PageKind::Bookshelf) << "QmlBookshelf" << "BookshelfPage" << "book";
        QTest::newRow("chapters") << int(PageKind::Chapters) << "ChaptersViewQml" << "ChaptersPage" << "bookshelf";
        QTest::newRow("reading") << int(PageKind::Reading) << "MasterWidget" << "ReadingPage" << "bookshelf";
        QTest::newRow("thumbnails") << int(PageKind::Thumbnails) << "ThumbnailsViewQml" << "ThumbnailsPage"
                                    << "bookshelf";
        QTest::newRow("maps") << int(PageKind::Maps) << "MapsStandaloneWidget" << "MapsPage" << "close";
        QTest::newRow("content stack") << int(PageKind::ContentStack) << "ContentStackView" << "ContentStackPage"
                                       << "close";
        QTest::newRow("video") << int(PageKind::Video) << "PGRVideoView" << "VideoPage" << "close";
        QTest::newRow("extra") << int(PageKind::Extra) << "ExtraView" << "ExtraPage" << "bookshelf";
        QTest::newRow("boards") << int(PageKind::Boards) << "BoardsWidget" << "BoardsPage" << "close";
        QTest::newRow("kitaboo") << int(PageKind::Kitaboo) << "KitabooPageWidget" << "KitabooPage" << "home";
    }

    void realPagesWiring()
    {
        QFETCH(int, kind);
        QFETCH(QString, page);
        QFETCH(QString, interface);
        QFETCH(QString, request);
        PageBuilders::installDefaults();
        MainWindow window;
        const PageKind pageKind = PageKind(kind);
        if (pageKind == PageKind::Chapters)
            window.initChaptersPage(m_volume.getId());
        else if (pageKind != PageKind::Bookshelf)
            QVERIFY(window.initPage(pageKind));
        // The route may delete the page later on, and a QPointer then becomes null instead of
        // dangling.
        QPointer<PagoraPage> built = window.page(pageKind);
        QVERIFY(built);
        QCOMPARE(QString::fromLatin1(built->metaObject()->className()), page);
        QVERIFY(built->inherits(interface.toLatin1().constData()));
        window.pageStack()->setCurrentWidget(built);

        if (request == QLatin1String("book")) {
            // Opening a book from the bookshelf is the one request here that leads forward, so its
            // check is that a chapters page appears, and it returns before the checks for a
            // released page.
            Q_EMIT built->bookSelected(m_volume.getId());
            QVERIFY(window.page(PageKind::Chapters));
            QCOMPARE(window.pageStack()->currentWidget(), window.page(PageKind::Chapters));
            return;
        }
        if (request == QLatin1String("bookshelf"))
            Q_EMIT built->bookshelfRequested();
        else if (request == QLatin1String("home"))
            Q_EMIT window.pageOf<PageKind::Kitaboo>()->homePressed();
        else if (pageKind == PageKind::ContentStack)
            Q_EMIT window.pageOf<PageKind::ContentStack>()->contentStackClosed();
        else if (pageKind == PageKind::Video)
            Q_EMIT window.pageOf<PageKind::Video>()->videoViewclosed();
        else
            Q_EMIT built->viewClosed();
        // The route released the page.
        QVERIFY(!window.page(pageKind));
        QCOMPARE(window.pageStack()->indexOf(built), -1);
        // A "close" request goes back to the page from which the closed one was reached, which is
        // not the subject here. Home and bookshelf requests have one fixed target, and that is
        // checked.
        if (request != QLatin1String("close"))
            QCOMPARE(window.pageStack()->currentWidget(), window.page(PageKind::Bookshelf));
    }

    // Every volume description again, over the stand-in server.
    void downloadAllVolumeXml()
    {
        // Three runs on the same window: one that succeeds for the sample book, one in which the
        // server fails, and one without any volume. In the first two, the extra volumes have no
        // request that can start, so the overlay goes only if they are counted as finished too.
        StandInBooks books(*m_api);
        const QString userFolder = pgr::DbConfig::getInstance()->getBaseDirectory().absolutePath();
        const QString isbn = m_volume.getIsbn();
        const QString description = userFolder + QLatin1Char('/') + isbn + QStringLiteral("/volume.xml");
        QFile original(description);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Kept in memory because the first run overwrites the sample's description. It is written
        // back before the second run, where it also serves as the contents that a failed reply has
        // to leave alone.
        const QByteArray kept = original.readAll();
        original.close();
        // Volumes whose ISBN would leave the user's folder or name the user's maps set
        // aside by an import: their requests cannot start and count as finished.
        const QString aside = QStringLiteral("maps.before-import-7f3a");
        QList<pgr::Volume> escaping;
        for (const QString& other : {QStringLiteral("../x"), aside}) {
            pgr::Volume volume;
            volume.setIsbn(other);
            volume.setTitle(QStringLiteral("fuori"));
            QVERIFY(volume.save());
            escaping << volume;
            // The server does offer a file for each of these volumes. If none appears on disk, it
            // is because it was not fetched and not because there was nothing to fetch.
            books.addFile(other, QStringLiteral("volume.xml"), "<volume>fuori</volume>");
        }
        books.addFile(isbn, QStringLiteral("volume.xml"), "<volume>nuovo</volume>");

        MainWindow window;
        window.downloadAllVolumeXml();
        // The overlay must be there as soon as the call returns, since the replies come in later
        // through the event loop; its disappearance is the sign that the last one was handled.
        QPointer<WaitLoadScreenProgress> overlay = window.waitOverlay();
        QVERIFY(overlay);
        QCOMPARE(overlay->message(), QStringLiteral("SINCRONIZZAZIONE LIBRERIA IN CORSO"));
        QTRY_VERIFY(!window.waitOverlay());
        QFile written(description);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("<volume>nuovo</volume>"));
        written.close();
        // The same place written in two ways, once through ".." and once from the parent folder,
        // so the file is found whichever way it was reached. For the other name it is enough that
        // no entry of that name exists in the user's folder.
        QVERIFY(!QFile::exists(userFolder + QStringLiteral("/../x/volume.xml")));
        QVERIFY(!QFile::exists(QFileInfo(userFolder).absolutePath() + QStringLiteral("/x/volume.xml")));
        QVERIFY(!QFileInfo::exists(userFolder + QLatin1Char('/') + aside));

        // A failed reply writes nothing; the overlay goes after the last reply.
        books.fail(isbn, QStringLiteral("volume.xml"), 500);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(kept);
        written.close();
        window.downloadAllVolumeXml();
        QVERIFY(window.waitOverlay());
        QTRY_VERIFY(!window.waitOverlay());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), kept);
        written.close();
        // The extra volumes are removed before the last part, where the count of 1 at the end
        // means the sample book alone.
        for (pgr::Volume& volume : escaping)
            QVERIFY(volume.remove());

        // With no volume at all the overlay goes at once.
        QSqlDatabase db = pgr::DbConfig::getInstance()->getDb();
        // The rows are deleted inside a transaction, so the window finds an empty table over the
        // same connection and the rollback brings the sample book back for the tests that follow.
        // Here the overlay is checked without a wait: with no reply to expect, it must be gone
        // when the call returns.
        QVERIFY(db.transaction());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("DELETE FROM ZVOLUME")));
        window.downloadAllVolumeXml();
        QVERIFY(!window.waitOverlay());
        QVERIFY(db.rollback());
        QCOMPARE(pgr::Volume().findAll().size(), 1);
    }

    // Ids that name no record are logged and ignored: nothing throws, nothing changes.
    void unknownIds()
    {
        ScriptedResponder answers;
        MainWindow window;
        const QString title = window.windowTitle();
        // 99999 stands for an id that the small sample database does not contain. The calls cover
        // the routes by book, unit and resource, including both forms of on_chapterSelected(); an
        // exception thrown by one of them would end the test.
        window.on_bookSelected(99999);
        window.on_pageRequested(99999, 0);
        window.on_lastBookPageSelected(99999, 0);
        window.on_chapterSelected(99999, 0);
        window.on_chapterSelected(99999, QStringLiteral("x"));
        window.on_extraSelected(99999);
        window.on_resourceSelected(QStringLiteral("video"), 99999, QStringLiteral("r1"), {}, {});
        window.on_kitabooResourceSelected(QStringLiteral("x"), 99999, QStringLiteral("u"), QStringLiteral("audio"), {});
        window.on_kitabooResourceUpdateRequested(99999, 99999, QStringLiteral("base"));
        window.on_flipbarMapSelected(99999, QStringLiteral("m"));
        window.on_blackboardSelected(99999);
        // Checked once after the whole series: a route that had shown a page, changed the title or
        // opened a box would be seen here, though not which one it was.
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
        QCOMPARE(window.windowTitle(), title);
        QVERIFY(answers.boxes.isEmpty());
    }

    // The reading screen's requests reach the routes.
    void readingScreenWiring()
    {
        MainWindow window;
        // No book is selected first, so the route has to find the book from the unit's id alone.
        window.on_pageRequested(m_units.at(0).getId(), 0);
        auto* reading = qobject_cast<StandInReading*>(window.page(PageKind::Reading));
        QVERIFY(reading);
        Q_EMIT reading->openAudioRequested(QStringLiteral("/r/a.mp3"), QStringLiteral("MasterWidget"), {});
        QPointer<StandInAudioPlayer> player = window.findChild<StandInAudioPlayer*>();
        QVERIFY(player);
        Q_EMIT reading->closeAudioRequested();
        // The player is closed by a signal of the page and deleted later, hence the wait.
        QTRY_VERIFY(!player);
        // Lets the missing archive lead to the download question instead of the notice about a
        // sync still to come. The responder is made just before the request, so its list holds the
        // answer to this request only.
        LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        ScriptedResponder answers;
        Q_EMIT reading->resource404NotFound({QStringLiteral("audio")}, m_units.at(0));
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("askForDownload")});
    }

    // A request of a part of the real reading screen reaches the window once,
    // through the screen's requests.
    void realReadingScreenRequestsOnce()
    {
        PageBuilders::installDefaults();
        MainWindow window;
        QVERIFY(window.initPage(PageKind::Reading));
        auto* screen = qobject_cast<MasterWidget*>(window.page(PageKind::Reading));
        QVERIFY(screen);
        window.pageStack()->setCurrentWidget(screen);
        LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        ScriptedResponder answers;
        // Sent by the page view inside the screen and not by the screen itself. It has to be
        // passed up once: if the window were also connected to the part directly, the question
        // would be asked twice.
        Q_EMIT screen->pageView()->resource404NotFound({QStringLiteral("audio")}, m_units.at(0));
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("askForDownload")});
        Q_EMIT screen->contentStack()->performClipAnimation();
        // Counted by object name, for the same reason: two dialogs would mean that the animation
        // request had reached the window by two ways.
        QCOMPARE(window.findChildren<ModalManager*>(QStringLiteral("clipConfirmation")).size(), 1);
    }

    // Without a builder a route shows the unsupported box and changes nothing.
    void kindWithoutBuilder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("route");
        QTest::newRow("chapters") << int(PageKind::Chapters) << "book";
        QTest::newRow("reading screen") << int(PageKind::Reading) << "unit";
        QTest::newRow("thumbnails") << int(PageKind::Thumbnails) << "thumbnails";
        QTest::newRow("maps") << int(PageKind::Maps) << "map";
        QTest::newRow("boards") << int(PageKind::Boards) << "board";
        QTest::newRow("video") << int(PageKind::Video) << "video";
        QTest::newRow("extra") << int(PageKind::Extra) << "extra";
    }

    void kindWithoutBuilder()
    {
        QFETCH(int, kind);
        QFETCH(QString, route);
        // Removed before the window is made, so the window does not meet the builder at any time.
        // init() registers it again for the next row.
        PageBuilders::unset(PageKind(kind));
        ScriptedResponder answers;
        MainWindow window;
        const QString title = window.windowTitle();
        const int unit = m_units.at(0).getId();
        // Only the video row uses this entry: it gives "v1" the type "video", so that the request
        // gets as far as building the video page. In the other rows it has no effect.
        pgr::Indexes::ResourceItem item;
        item.pgrid = QStringLiteral("v1");
        item.resourceType = QStringLiteral("video");
        pgr::AutoMaticIndexes::getInstance()->addResourceItem(item);
        pgr::Indexes::AutoMaticIndex index;
        pgr::AutoMaticIndexes::getInstance()->addAutomaticIndex(index);
        if (route == QLatin1String("book"))
            window.on_bookSelected(m_volume.getId());
        else if (route == QLatin1String("unit"))
            window.on_pageRequested(unit, 0);
        else if (route == QLatin1String("thumbnails"))
            window.on_chapterSelected(unit, 0);
        else if (route == QLatin1String("map"))
            window.on_mapSelected();
        else if (route == QLatin1String("board"))
            window.on_blackboardSelected(m_volume.getId());
        else if (route == QLatin1String("video"))
            window.on_resourceSelected(QStringLiteral("video"), unit, QStringLiteral("v1"), QString(), {});
        else
            window.on_extraSelected(unit);
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("openUnsupportedContent")});
        // One page in the stack: the attempt left no empty or half-made page behind, and the
        // bookshelf and the title are as they were before.
        QCOMPARE(window.pageStack()->count(), 1);
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
        QCOMPARE(window.windowTitle(), title);
    }
};

QTEST_MAIN(TestRouting)
#include "tst_routing.moc"
