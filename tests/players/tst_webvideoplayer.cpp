// The web video player: what the player page is told, what it reports, and the
// copy of the video it plays.
#include "foundation/safepath.h"
#include "players/videoplayerwidget.h"
#include "tests/support/foreignvisit.h"
#include "tests/support/otherlistener.h"
#include "tests/support/testsupport.h"
#include "tests/support/webpagecalls.h"

#include "catalog/unit.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "tests/support/webenginesanitizer.h"

class TestWebVideoPlayer : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> user;
    QString bookVideo;

    static bool write(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("video") == 5;
    }

    VideoMetadata record(const QString& subtitles = QString()) const
    {
        VideoMetadata video;
        video.setVideoUrl(QUrl::fromLocalFile(bookVideo));
        video.setPgrid(QStringLiteral("V1"));
        video.setIsbn(QStringLiteral("9788800000001"));
        video.setSubtitlesPath(subtitles);
        pgr::Unit unit;
        unit.setPgrid(QStringLiteral("U1"));
        unit.setCaption(QStringLiteral("Unità 1"));
        unit.setDisplayTitle(QStringLiteral("L'acqua"));
        video.setUnit(unit);
        return video;
    }

    // Loads the widget's page and returns what it recorded so far.
    static QVariantList loadAndRecord(VideoPlayerWidget& player, const VideoMetadata& video)
    {
        QSignalSpy loaded(player.webView(), &QWebEngineView::loadFinished);
        player.setupAndLoadVideoView(video);
        if (loaded.isEmpty() && !loaded.wait(30000))
            return {};
        return pgr::test::runScript(player.webView()->page(), QStringLiteral("window.calls")).toList();
    }

private Q_SLOTS:
    void initTestCase()
    {
        user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(user->opened());
        QVERIFY(pgr::test::installVideoPlayerPage());
        QDir(user->path()).mkpath(QStringLiteral("book"));
        bookVideo = user->path() + QStringLiteral("/book/clip.mov");
        QVERIFY(write(bookVideo));
    }

    void loadVideoArguments_data()
    {
        QTest::addColumn<QString>("subtitles");
        QTest::addColumn<bool>("passed");
        QTest::newRow("srt") << "book/it's \\ here.srt" << true;
        QTest::newRow("vtt") << "book/sub.vtt" << true;
        QTest::newRow("SRT in capitals") << "book/sub.SRT" << false;
        QTest::newRow("xml") << "book/sub.xml" << false;
        QTest::newRow("none") << "" << false;
    }

    void loadVideoArguments()
    {
        QFETCH(QString, subtitles);
        QFETCH(bool, passed);
        const QString path = subtitles.isEmpty() ? QString() : user->path() + QLatin1Char('/') + subtitles;
        VideoPlayerWidget player;
        player.resize(640, 480);
        const QVariantList calls = loadAndRecord(player, record(path));
        QCOMPARE(calls.size(), 1);
        const QStringList call = calls.first().toStringList();
        QCOMPARE(call.value(0), QStringLiteral("loadVideo"));
        // The page plays the widget's own copy, named by a new pgrid.
        QVERIFY(player.playedPath() != bookVideo);
        // A copy in the user's private folder of media copies.
        QVERIFY(player.playedPath().startsWith(pgr::privateTempRootPath(QStringLiteral("PagoraX-media")) +
                                               QLatin1Char('/')));
        QVERIFY(player.playedPath().endsWith(QLatin1String(".mp4")));
        QCOMPARE(call.value(1), QUrl::fromLocalFile(player.playedPath()).toString());
        QCOMPARE(call.value(2), passed ? QUrl::fromLocalFile(path).toString() : QString());
    }

    // The player page's "pg" stays with it: a script that sends the top frame to
    // another site is refused, and nothing there reaches the player.
    void thePageStaysInItsFolder()
    {
        pgr::test::ForeignSite site;
        VideoPlayerWidget player;
        QVERIFY(!loadAndRecord(player, record()).isEmpty());
        QVERIFY(site.isRefusedBy(player.webView()->page()));
    }

    // The player's page tries WebRTC (TURN and STUN servers on another process's
    // listeners, over TCP and UDP, a secret in the TURN user name): nothing arrives.
    void webRtcReachesNothing()
    {
        const pgr::test::OtherListeners listeners;
        VideoPlayerWidget player;
        QVERIFY(!loadAndRecord(player, record()).isEmpty());
        pgr::test::checkWebRtcReachesNothing(player.webView()->page(), listeners, QStringLiteral("pgr-turn-video"));
    }

    void startsAndPayload()
    {
        VideoPlayerWidget player;
        QVERIFY(!loadAndRecord(player, record()).isEmpty());
        QSignalSpy triggered(&player, &VideoPlayerWidget::playTriggered);
        QSignalSpy events(&player, &VideoPlayerWidget::playEvent);
        for (int i = 0; i < 3; ++i)
            pgr::test::runScript(player.webView()->page(), QStringLiteral("start()"));
        while (triggered.size() < 3)
            QVERIFY(triggered.wait(20000));
        QCOMPARE(events.size(), 1);
        const QVariantMap payload = events.first().first().toMap();
        QCOMPARE(payload.keys(), (QStringList{"chapter_caption", "chapter_displayTitle", "chapter_pgrid", "isbn",
                                              "page", "page_number", "pgrid", "title"}));
        QCOMPARE(payload.value("title").toString(), bookVideo);
        QCOMPARE(payload.value("chapter_pgrid").toString(), QStringLiteral("U1"));
        QCOMPARE(payload.value("chapter_displayTitle").toString(), QStringLiteral("L'acqua"));
        QCOMPARE(payload.value("pgrid").toString(), QStringLiteral("V1"));
    }

    void pauseAndReload()
    {
        VideoPlayerWidget player;
        const QVariantList first = loadAndRecord(player, record());
        QCOMPARE(first.size(), 1);
        player.pauseVideo();
        QVariantList calls = pgr::test::runScript(player.webView()->page(), QStringLiteral("window.calls")).toList();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(1).toStringList(), QStringList{QStringLiteral("pauseVideo")});
        // A reload of the page is told the video again.
        QSignalSpy loaded(player.webView(), &QWebEngineView::loadFinished);
        player.webView()->reload();
        QVERIFY(loaded.wait(30000));
        calls = pgr::test::runScript(player.webView()->page(), QStringLiteral("window.calls")).toList();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first(), first.first());
    }

    void copiesGoWithTheWidget()
    {
        QString copy;
        QString otherName;
        {
            VideoPlayerWidget player;
            VideoPlayerWidget other;
            QVERIFY(!loadAndRecord(player, record()).isEmpty());
            other.setupAndLoadVideoView(record());
            copy = player.playedPath();
            QVERIFY(QFile::exists(copy));
            // Two players of the same video have their own copies: starting one pauses the other.
            QVERIFY(player.getVideoName() != other.getVideoName());
            QCOMPARE(player.getVideoName(), QFileInfo(copy).fileName());
        }
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(bookVideo));
    }

    void aCopyMadeForThePlayerIsHandedOver()
    {
        const QString handed = user->path() + QStringLiteral("/handed.mp4");
        QVERIFY(write(handed));
        {
            VideoPlayerWidget player;
            VideoMetadata video = record();
            video.setVideoUrl(QUrl::fromLocalFile(handed));
            video.setPlayerOwnsFile(true);
            const QVariantList calls = loadAndRecord(player, video);
            QCOMPARE(player.playedPath(), handed);
            QCOMPARE(calls.first().toStringList().value(1), QUrl::fromLocalFile(handed).toString());
        }
        QVERIFY(!QFile::exists(handed));
    }

    // Without the player page the player shows the program's message in its place and
    // asks nothing of a page that is not there.
    void missingPlayerPage()
    {
        QVERIFY(pgr::test::removeWebApp(QStringLiteral("video-player")));
        auto reinstall = qScopeGuard([] { pgr::test::installVideoPlayerPage(); });
        VideoPlayerWidget player;
        player.resize(640, 360);
        player.show();
        QSignalSpy loaded(player.webView(), &QWebEngineView::loadFinished);
        player.setupAndLoadVideoView(record());
        QVERIFY(loaded.wait(30000));
        QWebEnginePage* page = player.webView()->page();
        const QString message = pgr::test::missingWebappMessage(page);
        QVERIFY2(pgr::test::namesMissingWebapp(message, QStringLiteral("video-player/index.html")),
                 qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("Lettore video")));
        player.pauseVideo();
        QVERIFY(pgr::test::runScript(page, QStringLiteral("window.calls === undefined")).toBool());
        QTest::qWait(300); // the picture only: the page's last frame reaches the view
        pgr::test::keepPicture(player.grab().toImage(), QStringLiteral("webvideoplayer-missing-page"));
    }

    void pageSettings()
    {
        VideoPlayerWidget player;
        QWebEngineSettings* settings = player.webView()->settings();
        QVERIFY(settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
        QVERIFY(settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        QVERIFY(settings->testAttribute(QWebEngineSettings::LocalStorageEnabled));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
        QVERIFY(!settings->testAttribute(QWebEngineSettings::PluginsEnabled));
        QCOMPARE(player.objectName(), QStringLiteral("VideoPlayerWidget"));
        QCOMPARE(player.getVideoName(), QString());
    }
};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestWebVideoPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webvideoplayer.moc"
