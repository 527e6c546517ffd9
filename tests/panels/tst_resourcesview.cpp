#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "guards/shownfolders.h"
#include "library/chaptersviewmodel.h"
#include "panels/leftbarwidget.h"
#include "panels/panelfiledialog.h"
#include "panels/resourceviewqml.h"
#include "panelsfixture.h"
#include "sync/dbsync.h"
#include "tests/support/deephtml.h"
#include "tests/support/hangbound.h"
#include "tests/support/hostiletext.h"
#include "tests/support/residentmemory.h"
#include "tests/support/shownfolder.h"
#include "tests/sync/syncfixtures.h"
#include "tests/sync/syncnetfixture.h"
#include "userdata/map.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUuid>

#include <unistd.h>

using namespace pgr::test;

namespace {

const QString kResourcesIsbn = QStringLiteral("9788800000001");

QString resourcesNewMap(const QString& isbn, const QString& sheet, const QString& title)
{
    pgr::Map map;
    map.setPgrId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    map.setVolumeIsbn(isbn);
    map.setSheetPgrId(sheet);
    map.setTitle(title);
    map.save();
    return map.getPgrId();
}

// A JPEG of `side` x `side` pixels that is small to make and to store: one colour,
// made from a picture of one bit a pixel.
QByteArray largeJpeg(int side)
{
    QImage picture(side, side, QImage::Format_Mono);
    picture.setColorTable({qRgb(255, 255, 255), qRgb(40, 90, 160)});
    picture.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 10);
    return bytes;
}

QStringList resourcesListedMaps(ResourceViewQml* panel)
{
    QStringList ids;
    for (const QVariant& map : panel->model()->getUserMaps())
        ids << map.toMap().value(QStringLiteral("id")).toString();
    return ids;
}

} // namespace

class TestResourcesView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SyncNet> m_net;
    std::unique_ptr<ScriptedResponder> m_answers;
    std::unique_ptr<QWidget> m_window;
    ResourceViewQml* m_panel = nullptr;

    QStringList requestedFiles() const
    {
        QStringList names;
        const QString prefix = QStringLiteral("/api/v5/books/") + kResourcesIsbn + QStringLiteral("/resource/");
        for (const RecordedRequest& request : m_net->servers.main.requests("/api/v5/books/**")) {
            if (request.path.startsWith(prefix))
                names << request.path.mid(prefix.size());
        }
        return names;
    }

private Q_SLOTS:
    void init()
    {
        m_net = std::make_unique<SyncNet>();
        QVERIFY(m_net->user.opened());
        m_answers = std::make_unique<ScriptedResponder>();
        Globals::apiManager = m_net->api.get();
        m_net->api->setOnline(true);
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 700);
        m_panel = ResourceViewQml::getInstance(m_window.get());
        m_panel->resize(430, 700);
    }
    void cleanup()
    {
        pgr::DbSync::getInstance()->cleanSyncRegistry();
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Globals::apiManager = nullptr;
        m_answers.reset();
        m_net.reset();
    }

    // "base,videos,videos" for a unit without its base: the base comes down
    // first, then the videos once, the bar starting again at 0; the run ends
    // with one request to update the chapters screen.
    void packagesComeDownOneAfterTheOther()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip")});
        makeResource(unit, {QStringLiteral("videos"), QStringLiteral("u1/v.zip")});
        m_net->books.addFile(kResourcesIsbn, QStringLiteral("u1/base.zip"),
                             zipBytes({{"u1/config.xml", "<unit/>"}, {"u1/doc/u1.pdf", QByteArray(4000, 'p')}}));
        m_net->books.addFile(kResourcesIsbn, QStringLiteral("u1/v.zip"),
                             zipBytes({{"u1/videos/v.mp4", QByteArray(4000, 'v')}}));

        m_panel->showResources(QString::number(unit.getId()), QStringLiteral("videos"));
        QCOMPARE(m_panel->volumeIsbn(), kResourcesIsbn);
        QList<int> progress;
        connect(m_panel->model(), &pgr::resourceViewModel::resourceDownloadProgressChanged, this,
                [&] { progress << m_panel->model()->getResourceDownloadProgress(); });
        QSignalSpy updates(m_panel, &ResourceViewQml::requestChaptersViewUpdate);
        m_panel->downloadUnitResource(QStringLiteral("base,videos,videos"));
        QCOMPARE(m_panel->currentPackage(), QStringLiteral("base"));
        QCOMPARE(m_panel->neededPackages(), QStringList{QStringLiteral("videos")});
        QVERIFY(updates.wait(15000));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.first().first().toInt(), unit.getId());
        QCOMPARE(requestedFiles(), QStringList({"u1/base.zip", "u1/v.zip"}));
        // Two runs of the bar: up, back to 0, up again; 0 at the end.
        const qsizetype restart = progress.indexOf(0, progress.indexOf(100) + 1);
        QVERIFY2(progress.indexOf(100) >= 0 && restart > 0, qPrintable(QString::number(progress.size())));
        QVERIFY(std::any_of(progress.begin() + restart, progress.end(), [](int p) { return p > 0; }));
        QCOMPARE(progress.last(), 0);
        QVERIFY(m_panel->model()->getResourcePackageStatus());
        QVERIFY(m_answers->boxes.isEmpty());
        // With everything on disk a click ends the run at once.
        m_panel->downloadUnitResource(QStringLiteral("videos"));
        QCOMPARE(updates.size(), 2);
        QCOMPARE(requestedFiles().size(), 2);
    }

    // A package that fails ends the run with the download message; nothing more
    // comes down and the chapters screen is not asked to update.
    void aFailingPackageEndsTheRun()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip")});
        makeResource(unit, {QStringLiteral("videos"), QStringLiteral("u1/v.zip")});
        m_net->books.fail(kResourcesIsbn, QStringLiteral("u1/base.zip"), 500);
        m_panel->showResources(QString::number(unit.getId()), QStringLiteral("videos"));
        QSignalSpy updates(m_panel, &ResourceViewQml::requestChaptersViewUpdate);
        m_panel->downloadUnitResource(QStringLiteral("videos"));
        QTRY_COMPARE_WITH_TIMEOUT(m_answers->boxes.size(), 1, 15000);
        QCOMPARE(m_answers->boxes.first().text, UserStrings::DOWNLOAD_ERROR_MESSAGE);
        QCOMPARE(m_panel->model()->getResourceDownloadProgress(), 0);
        QVERIFY(m_panel->neededPackages().isEmpty());
        QCOMPARE(requestedFiles(), QStringList{"u1/base.zip"});
        QCOMPARE(updates.size(), 0);

        // Offline the button only tells so.
        m_net->api->setOnline(false);
        m_panel->downloadUnitResource(QStringLiteral("videos"));
        QCOMPARE(m_answers->boxes.last().text, UserStrings::OPERATION_OFFLINE_MESSAGE);
    }

    // A needed package that cannot come down (its record or its download is
    // missing) ends the run without marking anything downloaded: the button stays
    // and the user is told which package is missing.
    void aPackageThatCannotComeDownIsNotDownloaded()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        // The unit's base is not on disk and the unit records no "base"; its
        // videos are there.
        makeResource(unit, {QStringLiteral("videos"), QStringLiteral("u1/v.zip"), 100, true});
        m_panel->showResources(QString::number(unit.getId()), QStringLiteral("videos"));
        m_panel->model()->setResourcePackageStatus(false);
        QSignalSpy updates(m_panel, &ResourceViewQml::requestChaptersViewUpdate);
        m_panel->downloadUnitResource(QStringLiteral("videos"));
        QCOMPARE(m_answers->operations(), QStringList{"showCustomError"});
        QCOMPARE(m_answers->boxes.first().text,
                 QStringLiteral("Il pacchetto \"base\" di questa unità non è disponibile per lo scaricamento.\n"
                                "Ci scusiamo per il disagio."));
        QVERIFY(!m_panel->model()->getResourcePackageStatus());
        QCOMPARE(m_panel->model()->getResourceDownloadProgress(), 0);
        QVERIFY(m_panel->neededPackages().isEmpty());
        QVERIFY(m_panel->currentPackage().isEmpty());
        QCOMPARE(updates.size(), 0);
        QVERIFY(requestedFiles().isEmpty());
    }

    // The download button shows from spine version 2.0 on, with the package's
    // size in capitals; the view prints no warning.
    void downloadButtonFollowsTheSpine_data()
    {
        QTest::addColumn<double>("spine");
        QTest::addColumn<bool>("shown");
        QTest::newRow("1.0") << 1.0 << false;
        QTest::newRow("1.5") << 1.5 << false;
        QTest::newRow("2.0") << 2.0 << true;
    }
    void downloadButtonFollowsTheSpine()
    {
        QFETCH(double, spine);
        QFETCH(bool, shown);
        QmlWarnings warnings;
        pgr::resourceViewModel* model = m_panel->model();
        m_panel->showResources(QStringLiteral("-1"), QStringLiteral("videos"));
        const QVariantMap entry{{QStringLiteral("packageName"), QStringLiteral("videos")},
                                {QStringLiteral("size"), 1500000},
                                {QStringLiteral("isDownloaded"), false},
                                {QStringLiteral("resourceType"), QStringLiteral("videos")},
                                {QStringLiteral("pagenumber"), QStringLiteral("3")},
                                {QStringLiteral("pagetitle"), QString()},
                                {QStringLiteral("title"), QStringLiteral("Il ciclo dell'acqua")},
                                {QStringLiteral("pgrid"), QStringLiteral("v1")}};
        model->setResources({QVariant(QList<QVariant>{entry})});
        model->setSpineVersion(spine);
        QQuickWidget* view = m_panel->view();
        QTRY_VERIFY(qmlItem(view, QStringLiteral("tile_0")));
        QCOMPARE(qmlItem(view, QStringLiteral("downloadButton"))->isVisible(), shown);
        QCOMPARE(qmlItem(view, QStringLiteral("downloadSize"))->property("text").toString(), QStringLiteral("1 MB"));
        QCOMPARE(qmlItem(view, QStringLiteral("listHeading"))->property("text").toString(), QStringLiteral("VIDEO"));
        QCOMPARE(qmlItem(view, QStringLiteral("tileTitle"))->property("text").toString(), QStringLiteral("Pagina 3"));
        QVERIFY(warnings.lines().isEmpty());
    }

    // A unit's maps whose previews are pictures of 8000 x 8000 pixels (a few hundred
    // kilobytes each in the book): each is decoded at the size of its tile, so that 64 of
    // them leave the panel under 300 MB more than the panel without them.
    void largePreviewsShowAtTheSizeOfTheirTiles()
    {
        QmlWarnings warnings;
        warnings.clear();
        QTemporaryDir book;
        const pgr::test::ShownFolder shownFolder(book.path());
        const QString first = book.filePath(QStringLiteral("anteprima-0.jpg"));
        {
            QFile file(first);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(largeJpeg(8000)) > 0);
        }
        // Files of their own, as a book's previews are, without writing the bytes again.
        constexpr int kPreviews = 64;
        QList<QVariant> entries;
        for (int i = 0; i < kPreviews; ++i) {
            const QString preview = book.filePath(QStringLiteral("anteprima-%1.jpg").arg(i));
            if (i > 0)
                QVERIFY(::link(QFile::encodeName(first).constData(), QFile::encodeName(preview).constData()) == 0);
            entries.append(QVariantMap{{QStringLiteral("packageName"), QStringLiteral("maps")},
                                       {QStringLiteral("isDownloaded"), true},
                                       {QStringLiteral("resourceType"), QStringLiteral("map")},
                                       {QStringLiteral("pagenumber"), QString::number(i + 1)},
                                       {QStringLiteral("preview"), QUrl::fromLocalFile(preview).toString()},
                                       {QStringLiteral("pgrid"), QStringLiteral("m%1").arg(i)}});
        }
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_panel->showResources(QStringLiteral("-1"), QStringLiteral("maps"));
        QQuickWidget* view = m_panel->view();
        settleQmlView(view);
        const qint64 before = residentKb();
        m_panel->model()->setResources({QVariant(entries)});
        // The previews are decoded one large picture at a time, off the view's thread: on a
        // machine busy with other work that takes a while, which the wait does not judge.
        constexpr int kDecodedWithinMs = 60000;
        QTRY_COMPARE_WITH_TIMEOUT(qmlItems(view, QStringLiteral("preview")).size(), kPreviews, kDecodedWithinMs);
        const QList<QQuickItem*> previews = qmlItems(view, QStringLiteral("preview"));
        for (QQuickItem* preview : previews)
            QTRY_VERIFY2_WITH_TIMEOUT(preview->property("status").toInt() != 2, // Image.Loading
                                      qPrintable(preview->property("source").toString()), kDecodedWithinMs);
        settleQmlView(view);
        const qint64 grown = residentKb() - before;
        for (QQuickItem* preview : previews) {
            QCOMPARE(preview->property("status").toInt(), 1); // Image.Ready
            // Decoded no larger than the tile (the longer side covers it).
            const QSize decoded(preview->property("implicitWidth").toInt(),
                                preview->property("implicitHeight").toInt());
            QVERIFY2(decoded.width() <= 174 && decoded.height() <= 174 && !decoded.isEmpty(),
                     qPrintable(QStringLiteral("%1 x %2").arg(decoded.width()).arg(decoded.height())));
        }
        // The sanitizer's quarantine of freed memory counts too: its bound is wider there.
        QVERIFY2(grown < pgr::test::memoryBoundMb() * 1024, qPrintable(QStringLiteral("%1 MB").arg(grown / 1024)));
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    // The book's and the unit's titles, a page's title and number, a package's
    // heading and a map's title show without reading what their markup names: no
    // picture of the user's, no endless device.
    void titlesReadNothing_data() { addRefusedRows("markup", true); }
    void titlesReadNothing()
    {
        QFETCH(QString, markup);
        QmlWarnings warnings;
        warnings.clear();
        HostilePictures pictures;
        OutsideWatch watch(pictures);
        const QString named = pictures.named(markup);
        pgr::resourceViewModel* model = m_panel->model();
        QQuickWidget* view = m_panel->view();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const auto shows = [&](const QStringList& names) {
            for (const QString& name : names) {
                QQuickItem* text = qmlItem(view, name);
                QVERIFY2(text && text->isVisible(), qPrintable(name));
                QVERIFY2(text->property("text").toString().contains(QLatin1String("testo")), qPrintable(name));
            }
            settleQmlView(view);
            QVERIFY(!showsPictureOutside(view->grabFramebuffer()));
        };

        m_panel->showResources(QStringLiteral("-1"), QStringLiteral("videos"));
        model->setVolume({{QStringLiteral("resourceMode"), true},
                          {QStringLiteral("resourceType"), QStringLiteral("videos")},
                          {QStringLiteral("unitId"), QStringLiteral("-1")},
                          {QStringLiteral("volumeTitle"), QStringLiteral("Scienze") + named},
                          {QStringLiteral("unitTitle"), QStringLiteral("<i>L'acqua</i>") + named}});
        model->setResources(
            {QVariant(QList<QVariant>{QVariantMap{{QStringLiteral("packageName"), QStringLiteral("videos")},
                                                  {QStringLiteral("size"), 1500000},
                                                  {QStringLiteral("isDownloaded"), true},
                                                  {QStringLiteral("resourceType"), QStringLiteral("videos")},
                                                  {QStringLiteral("mapResourceLabel"), QStringLiteral("Video") + named},
                                                  {QStringLiteral("pagenumber"), QStringLiteral("3") + named},
                                                  {QStringLiteral("pagetitle"), QStringLiteral("Il ciclo") + named},
                                                  {QStringLiteral("title"), QStringLiteral("Il ciclo dell'acqua")},
                                                  {QStringLiteral("pgrid"), QStringLiteral("v1")}}})});
        QTRY_VERIFY(qmlItem(view, QStringLiteral("tile_0")));
        shows({QStringLiteral("volumeTitle"), QStringLiteral("unitTitle"), QStringLiteral("listHeading"),
               QStringLiteral("tileTitle"), QStringLiteral("tilePage")});
        if (QTest::currentTestFailed())
            return;

        const QString map = resourcesNewMap(kResourcesIsbn, QString(), QStringLiteral("La mia mappa") + named);
        m_panel->showMaps(kResourcesIsbn, {}, QString());
        model->setVolume({{QStringLiteral("resourceMode"), false},
                          {QStringLiteral("resourceType"), QStringLiteral("maps")},
                          {QStringLiteral("unitId"), QString()},
                          {QStringLiteral("volumeTitle"), QStringLiteral("Scienze") + named}});
        QTRY_VERIFY(qmlItem(view, QStringLiteral("userMap_") + map));
        shows({QStringLiteral("volumeTitle"), QStringLiteral("tileTitle")});
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
        const QStringList read = watch.reads();
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char(','))));
    }

    // The book's and the unit's titles, a page's title and number and a package's heading
    // whose layout costs more than their length (a book may write any), each 64 KB long:
    // the panel shows its tiles in a moment, within a bound of memory.
    void costlyTitlesShowAtOnce_data()
    {
        QTest::addColumn<QString>("markup");
        for (const auto& [name, markup] : costlyTextRows(64 * 1024))
            QTest::newRow(qPrintable(name)) << markup;
    }
    void costlyTitlesShowAtOnce()
    {
        QFETCH(QString, markup);
        QmlWarnings warnings;
        warnings.clear();
        pgr::resourceViewModel* model = m_panel->model();
        QQuickWidget* view = m_panel->view();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const HangGuard hang(QString::fromLatin1(QTest::currentDataTag()));
        StepMemory memory;
        WorkClock time;
        m_panel->showResources(QStringLiteral("-1"), QStringLiteral("videos"));
        model->setVolume({{QStringLiteral("resourceMode"), true},
                          {QStringLiteral("resourceType"), QStringLiteral("videos")},
                          {QStringLiteral("unitId"), QStringLiteral("-1")},
                          {QStringLiteral("volumeTitle"), markup},
                          {QStringLiteral("unitTitle"), markup}});
        model->setResources(
            {QVariant(QList<QVariant>{QVariantMap{{QStringLiteral("packageName"), QStringLiteral("videos")},
                                                  {QStringLiteral("size"), 1500000},
                                                  {QStringLiteral("isDownloaded"), true},
                                                  {QStringLiteral("resourceType"), QStringLiteral("videos")},
                                                  {QStringLiteral("mapResourceLabel"), markup},
                                                  {QStringLiteral("pagenumber"), markup},
                                                  {QStringLiteral("pagetitle"), markup},
                                                  {QStringLiteral("title"), markup},
                                                  {QStringLiteral("pgrid"), QStringLiteral("v1")}}})});
        QTRY_VERIFY(qmlItem(view, QStringLiteral("tile_0")));
        settleQmlView(view);
        view->grabFramebuffer();
        QVERIFY2(time.elapsed() < hostileTextBoundMs(), qPrintable(QString::number(time.elapsed())));
        QVERIFY2(memory.peakMb() < memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join(QLatin1Char('\n'))));
    }

    // Maps made from a template and not saved yet stay out of the list; the
    // maps of every volume show when the panel has none.
    void userMaps()
    {
        QmlWarnings warnings;
        const QString kept = resourcesNewMap(kResourcesIsbn, QString(), QStringLiteral("Le piante"));
        const QString temporary = resourcesNewMap(kResourcesIsbn, QStringLiteral("TEMPORARY"), QStringLiteral("Bozza"));
        const QString imported = resourcesNewMap(QString(), QString(), QStringLiteral("Importata"));
        m_panel->showMaps(kResourcesIsbn, {}, QString());
        QCOMPARE(resourcesListedMaps(m_panel), QStringList{kept});
        QTRY_VERIFY(qmlItem(m_panel->view(), QStringLiteral("userMap_") + kept));
        QVERIFY(qmlItem(m_panel->view(), QStringLiteral("mapsHeading"))->isVisible());
        m_panel->showMaps(QString(), {}, QString());
        QCOMPARE(resourcesListedMaps(m_panel), QStringList({kept, imported}));
        Q_UNUSED(temporary);

        // Texts sent to a map: the question instead of the heading; a click on a
        // map sends them along.
        m_panel->showMaps(kResourcesIsbn, {QStringLiteral("fotosintesi")}, QString());
        QTRY_VERIFY(qmlItem(m_panel->view(), QStringLiteral("newNodeQuestion"))->isVisible());
        QVERIFY(!qmlItem(m_panel->view(), QStringLiteral("mapsHeading"))->isVisible());
        QSignalSpy withTexts(m_panel, qOverload<QString, QList<QString>>(&ResourceViewQml::mapRequested));
        QSignalSpy fresh(m_panel, qOverload<QList<QString>>(&ResourceViewQml::newMapRequested));
        m_panel->manageMapRequest(kept);
        QCOMPARE(withTexts.size(), 1);
        QCOMPARE(withTexts.first().at(1).value<QList<QString>>(), QList<QString>{QStringLiteral("fotosintesi")});
        m_panel->showMaps(kResourcesIsbn, {QStringLiteral("fotosintesi")}, QString());
        m_panel->manageMapRequest(QString());
        QCOMPARE(fresh.size(), 1);
        QVERIFY(!m_panel->model()->getIsNewNodeMode());
        QVERIFY(warnings.lines().isEmpty());
    }

    // A removal deletes the map's folder and marks its record deleted; an id
    // that names no map, or names a path, deletes nothing.
    void removeMap_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a listed map") << "<map>" << true;
        QTest::newRow("a path out of the maps folder") << "../x" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("unknown") << "0c9d7c57-0000-4000-8000-000000000000" << false;
    }
    void removeMap()
    {
        QFETCH(QString, id);
        QFETCH(bool, removed);
        const QString mapId = resourcesNewMap(kResourcesIsbn, QString(), QStringLiteral("Le piante"));
        const QDir maps = pgr::ResourceManager().getMapsDir();
        QVERIFY(maps.mkpath(mapId));
        QVERIFY(writeBytes(maps.filePath(mapId + QStringLiteral("/preview.jpg")), "jpg"));
        // A folder beside the maps folder that "../x" would name.
        QDir beside(maps.absolutePath());
        QVERIFY(beside.cdUp());
        QVERIFY(beside.mkpath(QStringLiteral("x")));
        QVERIFY(writeBytes(beside.filePath(QStringLiteral("x/keep.txt")), "keep"));

        m_panel->showMaps(kResourcesIsbn, {}, QString());
        QCOMPARE(
            m_panel->getMapThumb(mapId).toString(),
            QUrl::fromLocalFile(maps.filePath(mapId + QStringLiteral("/preview.jpg"))).toString(QUrl::FullyEncoded));
        m_panel->removeMap(id == QLatin1String("<map>") ? mapId : id);
        QCOMPARE(QFileInfo::exists(maps.filePath(mapId)), !removed);
        QVERIFY(QFileInfo::exists(beside.filePath(QStringLiteral("x/keep.txt"))));
        const QList<pgr::Map> records = pgr::Map().findByPgrId(mapId);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().getRecStatus() == QLatin1String("D"), removed);
        QCOMPARE(resourcesListedMaps(m_panel).isEmpty(), removed);
        QCOMPARE(m_panel->getMapThumb(QStringLiteral("../x")).toString(), QString());
    }

    // "Provalo subito!" opens the signed address of the service when the REST API
    // gives a valid https one, and the plain address otherwise.
    void conceptMapService_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("signedAddress");
        QTest::newRow("signed https address") << 200 << "https://signed.example/open" << true;
        QTest::newRow("failed request") << 500 << "https://signed.example/open" << false;
        QTest::newRow("javascript") << 200 << "javascript:alert(1)" << false;
        QTest::newRow("plain http") << 200 << "http://signed.example/open" << false;
    }
    void conceptMapService()
    {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(bool, signedAddress);
        BrowserCatcher browser;
        m_net->servers.main.answer("GET", QStringLiteral("/api/v5/tokenizedUrl"),
                                   CannedAnswer::json(QJsonObject{{QStringLiteral("url"), reply}}, status));
        m_panel->goToLaoMappe();
        QTRY_COMPARE_WITH_TIMEOUT(browser.urls.size(), 1, 10000);
        QCOMPARE(browser.urls.first(), signedAddress ? QUrl(reply) : QUrl(ResourceViewQml::mapsServiceUrl()));
        const QList<RecordedRequest> asked = m_net->servers.main.requests("/api/v5/tokenizedUrl");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().queryItem("url"), ResourceViewQml::mapsServiceUrl());
    }

    // A cancelled import dialog changes nothing; an archive that cannot be
    // imported opens no map.
    void importMap()
    {
        QSignalSpy maps(m_panel, qOverload<QString>(&ResourceViewQml::mapRequested));
        PanelFileDialog::setOpener([](QWidget*, const QString&, const QString&, const QString&) { return QString(); });
        m_panel->importMapRequested();
        PanelFileDialog::setOpener([](QWidget*, const QString& title, const QString&, const QString& filter) {
            return title == QLatin1String("Open SME Map") && filter == QLatin1String("Sme Files (*.sme)")
                       ? QStringLiteral("/no/such/map.sme")
                       : QString();
        });
        m_panel->importMapRequested();
        PanelFileDialog::setOpener({});
        QCOMPARE(maps.size(), 0);
    }
};

QTEST_MAIN(TestResourcesView)
#include "tst_resourcesview.moc"
