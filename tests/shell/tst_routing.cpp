// The routes of the main window over stand-in pages and the sample book: opening
// books and units, resources of both formats, maps, boards and audio, missing
// archives, and the download of every volume description over the stand-in server.

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/automaticindexes.h"
#include "content/contentreference.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/version.h"
#include "legends/mapimporter.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "media/mediafilestorage.h"
#include "reader/waitloadscreenprogress.h"
#include "shell/bookopening.h"
#include "shell/mainwindow.h"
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
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace pgr::test;

namespace {

// The map importer of the concept maps, recorded: it answers `mapId`.
class RecordingMapImporter : public pgr::MapImporter
{
public:
    QString importSME(const QString& path, const QString& isbn, const QString& pgrid) override
    {
        imports << QStringLiteral("%1 %2 %3").arg(QFileInfo(path).fileName(), isbn, pgrid);
        return mapId;
    }
    QStringList imports;
    QString mapId = QStringLiteral("map-1");
};

QList<int> unitOrders(const pgr::Volume& volume)
{
    QList<int> orders;
    for (const pgr::Unit& unit : volume.getUnits())
        orders << unit.getUnitOrder();
    std::sort(orders.begin(), orders.end());
    return orders;
}

QDomElement firstElementOfUnit(const pgr::Unit& unit, const QString& tag)
{
    QDirIterator files(unit.getAssetsBaseDir().absolutePath(), {QStringLiteral("config.xml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    if (!files.hasNext())
        return {};
    QFile file(files.next());
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {};
    return document.elementsByTagName(tag).item(0).toElement();
}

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
    pgr::Volume m_volume;
    QList<pgr::Unit> m_units;
    RoutingListener m_listener;
    RecordingMapImporter m_importer;

    Chapter* chapter(int index) const { return Globals::library->findChapter(m_units.at(index).getId()); }

private Q_SLOTS:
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
        pgr::MapImporter::install(&m_importer);
    }

    void cleanupTestCase()
    {
        pgr::MapImporter::install(nullptr);
        Globals::setupEventListener(nullptr);
    }

    void init()
    {
        registerRoutingStandIns();
        routingEvents().clear();
        m_listener.events.clear();
        m_importer.imports.clear();
        StandInRoutePage::openUnitSucceeds() = true;
        Globals::dvdMode = false;
        Globals::apiManager->setOnline(true);
        pgr::AutoMaticIndexes::getInstance()->clear();
    }

    // The unit-order repair of a book's first selection.
    void unitOrderRepair_data()
    {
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
        pgr::Volume volume = m_volume;
        volume.setVersion(version);
        QCOMPARE(pgr::routing::repairUnitOrder(volume, format), after != orders);
        QCOMPARE(unitOrders(m_volume), after);
        // The sample book again as it was.
        for (int i = 0; i < units.size(); ++i) {
            units[i].setUnitOrder(i + 1);
            QVERIFY(units[i].save());
        }
    }

    // A book opens on its chapters page; the guides are made on the way.
    void bookSelection()
    {
        const QDir working = pgr::ResourceManager().getPagoraWorkingDir(false);
        QDir(working.absolutePath() + QStringLiteral("/common")).removeRecursively();
        QList<pgr::Unit> units = m_volume.getUnits();
        units[2].setUnitOrder(2);
        QVERIFY(units[2].save());

        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        QWidget* chapters = window.page(PageKind::Chapters);
        QVERIFY(chapters);
        QCOMPARE(window.pageStack()->currentWidget(), chapters);
        QCOMPARE(window.windowTitle(), QStringLiteral("PagoraX %1 | Scienze in pratica").arg(version()));
        QCOMPARE(pgr::ContentReference::getInstance().getSelectedBook(), m_volume.getIsbn());
        QCOMPARE(pgr::ContentReference::getInstance().getUnit(), -1);
        QCOMPARE(Globals::library->currentBook(), Globals::library->getBook(m_volume.getId()));
        QCOMPARE(Globals::library->getCurrentViewType(), Library::Chapters);
        const QString id = QString::number(m_volume.getId());
        QCOMPARE(routingEventsStartingWith(QStringLiteral("chapters page")),
                 (QStringList{QStringLiteral("chapters page showChapters ") + id,
                              QStringLiteral("chapters page setupBookFeatures ") + id}));
        QCOMPARE(m_listener.events, QStringList{QStringLiteral("chaptersView ") + m_volume.getIsbn()});
        // The shared order was repaired on the way.
        QCOMPARE(unitOrders(m_volume), (QList<int>{1, 2, 3}));

        // Ten guides and "ote.pdf", in the same call.
        const QString guides = working.absolutePath() + QStringLiteral("/common/guida/");
        for (int n = 1; n <= 10; ++n)
            QVERIFY2(QFile::exists(guides + QStringLiteral("help%1.pdf").arg(n)), qPrintable(QString::number(n)));
        QVERIFY(QFile::exists(working.absolutePath() + QStringLiteral("/common/ote.pdf")));

        // A second selection reuses the chapters page and overwrites no guide.
        QFile mine(guides + QStringLiteral("help3.pdf"));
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
        QPointer<QWidget> first = window.page(PageKind::Reading);
        QVERIFY(first);
        QCOMPARE(window.pageStack()->currentWidget(), first.data());
        QVERIFY(window.page(PageKind::Thumbnails));
        QVERIFY(!window.page(PageKind::Chapters));
        QVERIFY(!window.page(PageKind::Bookshelf));
        QCOMPARE(window.windowTitle(), QStringLiteral("PagoraX %1 | Scienze in pratica - Unità 1 - L'acqua").arg(version()));
        QVERIFY(window.windowTitle() != title);
        QCOMPARE(Globals::library->getCurrentViewType(), Library::BookPages);
        QVERIFY(routingEvents().contains(QStringLiteral("reading screen openUnit %1 2").arg(m_units.at(0).getId())));

        QElapsedTimer clock;
        clock.start();
        window.on_pageRequested(m_units.at(1).getId(), 0);
        QWidget* second = window.page(PageKind::Reading);
        QVERIFY(second && second != first);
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
        const QString config = firstElementOfUnit(m_units.at(2), QStringLiteral("unit")).isNull()
                                   ? QString()
                                   : QStringLiteral("present");
        QVERIFY(!config.isEmpty());
        QDirIterator files(m_units.at(2).getAssetsBaseDir().absolutePath(), {QStringLiteral("config.xml")},
                           QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(files.hasNext());
        const QString path = files.next();
        QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
        StandInRoutePage::openUnitSucceeds() = false;

        MainWindow window;
        window.on_bookSelected(m_volume.getId());
        const QString title = window.windowTitle();
        window.on_pageRequested(m_units.at(2).getId(), 0);
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("openUnitError")});
        QCOMPARE(answers.boxes.first().text,
                 QStringLiteral("Errore nell'apertura del libro. Riprova, se l'errore persiste prova a riscaricare il "
                                "capitolo."));
        QVERIFY(window.pageStack()->currentWidget() != window.page(PageKind::Reading));
        QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
    }

    // Thumbnails, extra activities and the bookshelf.
    void otherBookPages()
    {
        MainWindow window;
        const int unit = m_units.at(1).getId();
        window.on_bookSelected(m_volume.getId());
        m_listener.events.clear();
        window.on_chapterSelected(unit, 7);
        QWidget* thumbnails = window.page(PageKind::Thumbnails);
        QCOMPARE(window.pageStack()->currentWidget(), thumbnails);
        QCOMPARE(pgr::ContentReference::getInstance().getUnit(), unit);
        QCOMPARE(Globals::library->currentUnit().getId(), unit);
        QCOMPARE(m_listener.events, QStringList{QStringLiteral("thumbnailsView %1 %2")
                                                    .arg(m_volume.getIsbn(), chapter(1)->getChapterEventInfo().getChapterPgrId())});

        window.on_extraSelected(unit);
        QWidget* extra = window.page(PageKind::Extra);
        QCOMPARE(window.pageStack()->currentWidget(), extra);
        QVERIFY(routingEvents().contains(QStringLiteral("extra activities showExtraUnit %1").arg(unit)));
        // While the extra activities are shown a chapter request only clears search marks.
        routingEvents().clear();
        window.on_chapterSelected(unit, QStringLiteral("x"));
        QCOMPARE(window.pageStack()->currentWidget(), extra);
        QVERIFY(routingEvents().isEmpty());

        m_listener.events.clear();
        window.on_bookshelfRequested();
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
        QCOMPARE(window.pageStack()->count(), 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("PagoraX %1").arg(version()));
        QCOMPARE(pgr::ContentReference::getInstance().getUnit(), -1);
        QCOMPARE(m_listener.events.size(), 1);
        QVERIFY(m_listener.events.first().startsWith(QStringLiteral("bookShelfView")));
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
        PageBuilders::set(PageKind(kind), nullptr);
        ScriptedResponder answers;
        MainWindow window;
        const QString title = window.windowTitle();
        const int unit = m_units.at(0).getId();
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
        QCOMPARE(window.pageStack()->count(), 1);
        QCOMPARE(window.getCurrentWidgetName(), QStringLiteral("bookshelf"));
        QCOMPARE(window.windowTitle(), title);
    }
};

QTEST_MAIN(TestRouting)
#include "tst_routing.moc"
