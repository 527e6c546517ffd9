// The maps page: opening maps of a volume, of a unit and from the user menu, a second
// map after the first, leaving the page, the clips panel; its look.
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "legends/mapimporter.h"
#include "library/library.h"
#include "maps/mapsstandalonewidget.h"
#include "maps/mapswebview.h"
#include "panels/leftbarwidget.h"
#include "rightbar/clipswidget.h"
#include "tests/maps/mapfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "userdata/map.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using pgr::test::RecordingFrame;

class TestMapsPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<MapsStandaloneWidget> m_page;
    pgr::Volume m_volume;
    QList<pgr::Unit> m_units;

    RecordingFrame* frame() const { return RecordingFrame::last(); }
    MapsWebView* map() const { return m_page->mapView(); }
    // The app of the page reports ready and the map on show loaded.
    void appReady()
    {
        map()->onjs_appLoaded();
        map()->onjs_mapLoaded();
    }
    // The user changes the map on show (the editor reports a variant): a new map holds
    // the user's work from then on.
    void userChanges() { map()->onjs_createVariant(QStringLiteral("v")); }
    QString storeMap(const QString& title)
    {
        const QString id = pgr::Model::newPgrId();
        pgr::Map record;
        record.setPgrId(id);
        record.setTitle(title);
        record.setVolumeIsbn(m_volume.getIsbn());
        return record.save() ? id : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        RecordingFrame::install();
        MapsWebView::install();
    }
    void cleanupTestCase()
    {
        MapAppFrame::setFactory({});
        MapViewInterface::setFactory({});
        pgr::MapImporter::install(nullptr);
    }
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(pgr::test::installSampleBook(&m_volume));
        m_units = m_volume.getUnits();
        QVERIFY(!m_units.isEmpty());
        m_library = std::make_unique<Library>();
        m_library->generateBooks();
        Globals::library = m_library.get();
        pgr::ContentReference::getInstance().setSelectedBook(m_volume.getIsbn());
        m_page = std::make_unique<MapsStandaloneWidget>();
        m_page->resize(1100, 700);
    }
    void cleanup()
    {
        m_page.reset();
        Globals::library = nullptr;
        m_library.reset();
        m_user.reset();
    }

    // The first open waits for the app; the clips button shows only with image clips.
    void firstVolumeMap()
    {
        const QString id = storeMap(QStringLiteral("Prima"));
        QVERIFY(m_page->openGeneric(m_volume.getId(), -1, id));
        QVERIFY(frame()->calls.isEmpty());
        map()->onjs_appLoaded();
        QCOMPARE(frame()->calls,
                 (QStringList{"setDevice('desktop')", QStringLiteral("loadImportedMap('%1')").arg(id)}));
        QCOMPARE(map()->getVolumeIsbn(), m_volume.getIsbn());
        QVERIFY(m_page->clipsButton()->isHidden());
        QVERIFY(m_page->findChild<QPushButton*>(QStringLiteral("mediaclipsButton"))->isHidden());

        QVERIFY(pgr::test::storeClip(QStringLiteral("c1"), QStringLiteral("clipping")));
        pgr::Annotation clip = pgr::Annotation().findByPgrId(QStringLiteral("c1")).first();
        clip.setVolumeIsbn(m_volume.getIsbn());
        QVERIFY(clip.save());
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_page->openVolumeMap(m_volume.getId(), id);
        appReady();
        QVERIFY(m_page->clipsButton()->isVisible());
        // The clips button shows the panel below the top bar, then hides it.
        QTest::mouseClick(m_page->clipsButton(), Qt::LeftButton);
        QVERIFY(m_page->clipsPanel()->isVisible());
        QCOMPARE(m_page->clipsPanel()->geometry().top(), 50);
        QCOMPARE(m_page->clipsPanel()->height(), 200);
        QTest::qWait(100);
        pgr::test::keepPicture(m_page->grab().toImage(), QStringLiteral("maps-page-clips"));
        QTest::mouseClick(m_page->clipsButton(), Qt::LeftButton);
        QVERIFY(!m_page->clipsPanel()->isVisible());
    }

    // A second map stores the first before it opens; an untouched template is dropped.
    void secondMap()
    {
        QVERIFY(m_page->openGeneric(m_volume.getId(), -1, QString()));
        appReady();
        userChanges();
        const QString first = map()->getCurrentMapId();
        const QString second = storeMap(QStringLiteral("Seconda"));
        frame()->calls.clear();
        m_page->openVolumeMap(m_volume.getId(), second);
        QCOMPARE(frame()->calls, QStringList{"sendMapProps()"});
        map()->onjs_toJson(QString::fromUtf8(pgr::test::mapDocument(QStringLiteral("Prima"))));
        QCOMPARE(pgr::Map().findByPgrId(first).first().getTitle(), QStringLiteral("Prima"));
        QCOMPARE(frame()->calls.last(), QStringLiteral("closeMap()"));
        QCOMPARE(frame()->reloads, 1);
        frame()->calls.clear();
        map()->onjs_appLoaded();
        QCOMPARE(frame()->calls.last(), QStringLiteral("loadImportedMap('%1')").arg(second));
        QCOMPARE(map()->getCurrentMapId(), second);

        // A template map opened and left untouched goes without a store.
        const QString archive = QDir(m_user->path()).filePath(QStringLiteral("t.sme"));
        QVERIFY(pgr::test::makeMapArchive(archive, QStringLiteral("Modello")));
        const QString templ = pgr::MapImporter::importMap(archive, m_volume.getIsbn(), QStringLiteral("tmpl"));
        QVERIFY(!templ.isEmpty());
        map()->onjs_toJson(QString::fromUtf8(pgr::test::mapDocument(QStringLiteral("Seconda"))));
        m_page->openVolumeMap(m_volume.getId(), templ);
        map()->onjs_toJson(QString::fromUtf8(pgr::test::mapDocument(QStringLiteral("Seconda"))));
        map()->onjs_appLoaded();
        map()->onjs_mapLoaded();
        frame()->calls.clear();
        m_page->openUnitMap(m_units.first().getId(), second);
        QCOMPARE(frame()->calls, QStringList{"closeMap()"});
        QVERIFY(pgr::Map().findByPgrId(templ).isEmpty());
        map()->onjs_appLoaded();
        QCOMPARE(frame()->calls.last(), QStringLiteral("loadImportedMap('%1')").arg(second));
    }

    // Back leads to the unit's chapter or to the book; an unknown unit opens nothing.
    void leaving_data()
    {
        QTest::addColumn<bool>("unitMap");
        QTest::newRow("unit map") << true;
        QTest::newRow("volume map") << false;
    }
    void leaving()
    {
        QFETCH(bool, unitMap);
        QSignalSpy chapter(m_page.get(), &MapsStandaloneWidget::chapterSelected);
        QSignalSpy book(m_page.get(), &MapsStandaloneWidget::bookSelected);
        if (unitMap)
            m_page->openUnitMap(m_units.last().getId(), QString());
        else
            m_page->openVolumeMap(m_volume.getId(), QString());
        appReady();
        m_page->do_backAction();
        if (unitMap) {
            QCOMPARE(chapter.count(), 1);
            QCOMPARE(chapter.first().at(0).toInt(), m_units.last().getId());
            QCOMPARE(chapter.first().at(1).toString(), QString());
            QCOMPARE(book.count(), 0);
        } else {
            QCOMPARE(book.count(), 1);
            QCOMPARE(book.first().at(0).toInt(), m_volume.getId());
            QCOMPARE(chapter.count(), 0);
        }
    }

    void unknownUnit()
    {
        pgr::test::LogCapture log;
        m_page->openUnitMap(987654, QStringLiteral("x"));
        QVERIFY(log.contains(QStringLiteral("unit not found: ")));
        // An unknown volume opens nothing either.
        QVERIFY(!m_page->openGeneric(987654, -1, QStringLiteral("y")));
        QVERIFY(log.contains(QStringLiteral("volume not found: ")));
        map()->onjs_appLoaded();
        QCOMPARE(frame()->calls.size(), 2);
        QVERIFY(frame()->calls.last().startsWith(QStringLiteral("openEmptyMap(")));
    }

    // Home, back and the boards ask the main window to leave and leave the map as it
    // is: the main window's page switch has the page close its windows first (below),
    // and a map that stays open keeps the page.
    void leavingAsksTheMapNothing()
    {
        m_page->openVolumeMap(m_volume.getId(), QString());
        appReady();
        const QString id = map()->getCurrentMapId();
        frame()->calls.clear();
        QSignalSpy home(m_page.get(), &MapsStandaloneWidget::bookshelfRequested);
        QSignalSpy book(m_page.get(), &MapsStandaloneWidget::bookSelected);
        QSignalSpy boards(m_page.get(), &MapsStandaloneWidget::blackboardSelected);
        m_page->do_homeAction();
        m_page->do_backAction();
        m_page->on_blackboardButton_clicked();
        QCOMPARE(home.count(), 1);
        QCOMPARE(book.count(), 1);
        QCOMPARE(boards.count(), 1);
        QCOMPARE(frame()->calls, QStringList());
        QVERIFY(!m_page->closesWindowsFirst());
        QCOMPARE(map()->getCurrentMapId(), id);
        QVERIFY(pgr::Map().findByPgrId(id).isEmpty());
    }

    // The end of a user's session: the map on show stores itself and the page answers
    // that its windows have closed; a map whose document cannot be written stays open
    // with its changes, says why, and the page answers that it stays. Once.
    void closeWindowsBeforeTheSessionEnds_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << true;
        QTest::newRow("cannot be stored") << false;
    }
    void closeWindowsBeforeTheSessionEnds()
    {
        QFETCH(bool, stored);
        m_page->openVolumeMap(m_volume.getId(), QString());
        appReady();
        userChanges();
        const QString id = map()->getCurrentMapId();
        const QString document = pgr::ResourceManager().getMapsDir().filePath(id + QStringLiteral("/map.json"));
        if (!stored) {
            QFile::remove(document);
            QVERIFY(QDir().mkpath(document));
        }
        pgr::test::ScriptedResponder answers;
        QSignalSpy closed(m_page.get(), &PagoraPage::windowsClosed);
        m_page->closeWindows();
        QCOMPARE(closed.count(), 0);
        map()->onjs_toJson(QString::fromUtf8(pgr::test::mapDocument(QStringLiteral("Prima della fine"))));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toBool(), stored);
        QCOMPARE(answers.operations(), stored ? QStringList() : QStringList{QStringLiteral("mapNotSaved")});
        QCOMPARE(!pgr::Map().findByPgrId(id).isEmpty(), stored);
        // A later answer of the map is no second one.
        map()->onjs_toJson(QString::fromUtf8(pgr::test::mapDocument(QStringLiteral("Dopo"))));
        QCOMPARE(closed.count(), 1);
        if (!stored)
            QVERIFY(QDir(document).removeRecursively());
        // Asked again once the map has gone (a page switch, then the end of the user's
        // session): the page answers at once, and the editor's own new map is not
        // stored as one of the user's.
        if (stored) {
            appReady();
            frame()->calls.clear();
            m_page->closeWindows();
            QCOMPARE(closed.count(), 2);
            QCOMPARE(closed.last().first().toBool(), true);
            QCOMPARE(frame()->calls, QStringList());
            QVERIFY(pgr::Map().findByPgrId(map()->getCurrentMapId()).isEmpty());
        }
    }

    // Before an export or a cloud save: the map on show stores its changes and stays
    // open; without a map the page answers at once.
    void saveWindowsStoresTheMapOnShow()
    {
        QSignalSpy saved(m_page.get(), &PagoraPage::windowsSaved);
        m_page->saveWindows();
        QCOMPARE(saved.count(), 1);
        m_page->openVolumeMap(m_volume.getId(), QString());
        appReady();
        userChanges();
        const QString id = map()->getCurrentMapId();
        frame()->calls.clear();
        m_page->saveWindows();
        QCOMPARE(frame()->calls, QStringList{"sendMapProps()"});
        QCOMPARE(saved.count(), 1);
        map()->onjs_toJson(QString::fromUtf8(pgr::test::mapDocument(QStringLiteral("Nell'esportazione"))));
        QCOMPARE(saved.count(), 2);
        QCOMPARE(pgr::Map().findByPgrId(id).value(0).getTitle(), QStringLiteral("Nell'esportazione"));
        QVERIFY(!frame()->calls.contains("closeMap()"));
        QCOMPARE(map()->getCurrentMapId(), id);
        // A later document answers nothing more.
        map()->onjs_toJson(QString::fromUtf8(pgr::test::mapDocument(QStringLiteral("Dopo"))));
        QCOMPARE(saved.count(), 2);
    }

    // Before anything is asked to close, the page's map whose user changed it asks its
    // editor for the document (stored when it comes, the page staying as it is); a new
    // map nobody changed, or a page without a map, asks nothing.
    void storeWithoutAskingAsksForAChangedMap()
    {
        m_page->storeWithoutAsking();
        m_page->openVolumeMap(m_volume.getId(), QString());
        appReady();
        frame()->calls.clear();
        m_page->storeWithoutAsking();
        QCOMPARE(frame()->calls, QStringList());
        userChanges();
        const QString id = map()->getCurrentMapId();
        m_page->storeWithoutAsking();
        QCOMPARE(frame()->calls, QStringList{"sendMapProps()"});
        map()->onjs_toJson(QString::fromUtf8(pgr::test::mapDocument(QStringLiteral("Senza domande"))));
        QCOMPARE(pgr::Map().findByPgrId(id).value(0).getTitle(), QStringLiteral("Senza domande"));
        QCOMPARE(map()->getCurrentMapId(), id);
        QVERIFY(!frame()->calls.contains("closeMap()"));
    }

    // A page that was never asked for a map (the one the main window builds ahead)
    // holds nothing of the user's: it answers at once and stores nothing.
    void closeWindowsWithoutAMapAnswersAtOnce()
    {
        appReady();
        frame()->calls.clear();
        QSignalSpy closed(m_page.get(), &PagoraPage::windowsClosed);
        m_page->closeWindows();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toBool(), true);
        QCOMPARE(frame()->calls, QStringList());
        QVERIFY(pgr::Map().findAll().isEmpty());
    }

    // Close waits for the store; boards go at once.
    void closeAndBoards()
    {
        m_page->openVolumeMap(m_volume.getId(), QString());
        appReady();
        userChanges();
        QSignalSpy closed(m_page.get(), &MapsStandaloneWidget::viewClosed);
        QSignalSpy boards(m_page.get(), &MapsStandaloneWidget::blackboardSelected);
        QTest::mouseClick(m_page->findChild<QPushButton*>(QStringLiteral("destroyButton")), Qt::LeftButton);
        QCOMPARE(closed.count(), 0);
        map()->onjs_toJson(QString::fromUtf8(pgr::test::mapDocument(QStringLiteral("Chiusa"))));
        QCOMPARE(closed.count(), 1);
        appReady();
        m_page->on_blackboardButton_clicked();
        QCOMPARE(boards.count(), 1);
        QCOMPARE(boards.first().at(0).toInt(), m_volume.getId());
    }

    // From the user menu: the bookshelf's map keeps its book; with a book open the
    // open book's.
    void fromTheUserMenu()
    {
        const QString id = storeMap(QStringLiteral("Menu"));
        m_page->openFlipbarMap(m_volume.getIsbn(), id, true);
        map()->onjs_appLoaded();
        QCOMPARE(frame()->calls.last(), QStringLiteral("loadImportedMap('%1')").arg(id));
        QCOMPARE(map()->getVolumeIsbn(), m_volume.getIsbn());
        pgr::ContentReference::getInstance().setSelectedBook(QStringLiteral("nessuno"));
        const int volume = m_page->volumeId();
        m_page->openFlipbarMap(m_volume.getIsbn(), id, false);
        QCOMPARE(m_page->volumeId(), volume);
        pgr::ContentReference::getInstance().setSelectedBook(m_volume.getIsbn());
    }
};

QTEST_MAIN(TestMapsPage)
#include "tst_mapspage.moc"
