// The web video player: what the player page is told, what it reports, and the
// copy of the video it plays, through the program's loopback server; and what a
// hostile script in the player page reaches (nothing but its own video and book).
#include "foundation/safepath.h"
#include "players/videoplayerwidget.h"
#include "tests/support/foreignvisit.h"
#include "tests/support/localserver.h"
#include "tests/support/otherlistener.h"
#include "tests/support/testsupport.h"
#include "tests/support/webpagecalls.h"

#include "catalog/unit.h"
#include "catalog/volume.h"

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
    std::unique_ptr<pgr::test::LocalServer> server;
    QString book;
    QString bookVideo;
    QString otherBookFile;

    static constexpr char kIsbn[] = "9788800000001";

    // The address at which the program's server sends the local file `path`.
    static QString served(const QString& path)
    {
        return QString::fromLatin1(Globals::resolveInternalUrl(path).toEncoded());
    }

    static bool write(const QString& path, const QByteArray& bytes = QByteArrayLiteral("video"))
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // A book of the database with its folder in the user's.
    static QString addBook(const QString& isbn)
    {
        pgr::Volume volume;
        volume.setIsbn(isbn);
        if (!volume.save())
            return {};
        const QString folder = pgr::ResourceManager().getBookFolderFromIsbn(isbn);
        return write(folder + QStringLiteral("/volume.xml"), "<volume/>") ? folder : QString();
    }
    // What the page read of the video and the subtitles it was told, once it has.
    static QStringList played(VideoPlayerWidget& player)
    {
        QStringList texts;
        (void)QTest::qWaitFor(
            [&] {
                texts = pgr::test::runScript(player.webView()->page(), QStringLiteral("window.played")).toStringList();
                return !texts.isEmpty();
            },
            30000);
        return texts;
    }

    VideoMetadata record(const QString& subtitles = QString()) const
    {
        VideoMetadata video;
        video.setVideoUrl(QUrl::fromLocalFile(bookVideo));
        video.setPgrid(QStringLiteral("V1"));
        video.setIsbn(QString::fromLatin1(kIsbn));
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
        server = std::make_unique<pgr::test::LocalServer>();
        QVERIFY(server->listening());
        book = addBook(QString::fromLatin1(kIsbn));
        QVERIFY(!book.isEmpty());
        bookVideo = book + QStringLiteral("/U1/clip.mov");
        QVERIFY(write(bookVideo));
        const QString other = addBook(QStringLiteral("9788800000093"));
        QVERIFY(!other.isEmpty());
        otherBookFile = other + QStringLiteral("/volume.xml");
    }
    void cleanupTestCase() { server.reset(); }

    void loadVideoArguments_data()
    {
        QTest::addColumn<QString>("subtitles");
        QTest::addColumn<bool>("passed");
        QTest::newRow("srt") << "U1/it's \\ here #1?.srt" << true;
        QTest::newRow("vtt") << "U1/sub.vtt" << true;
        QTest::newRow("SRT in capitals") << "U1/sub.SRT" << false;
        QTest::newRow("xml") << "U1/sub.xml" << false;
        QTest::newRow("none") << "" << false;
    }

    // The page is told the server's addresses of the player's copy and of the
    // subtitles, and reads both there.
    void loadVideoArguments()
    {
        QFETCH(QString, subtitles);
        QFETCH(bool, passed);
        const QString path = subtitles.isEmpty() ? QString() : book + QLatin1Char('/') + subtitles;
        if (!path.isEmpty())
            QVERIFY(write(path, "1\n00:00:01,000 --> 00:00:02,000\nAcqua\n"));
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
        const QUrl video(call.value(1));
        QCOMPARE(video.scheme(), QStringLiteral("http"));
        QCOMPARE(video.path(QUrl::FullyDecoded), player.playedPath());
        QCOMPARE(call.value(2), passed ? served(path) : QString());
        if (passed)
            QCOMPARE(QUrl(call.value(2)).path(QUrl::FullyDecoded), path);
        QCOMPARE(played(player),
                 (QStringList{QStringLiteral("video"),
                              passed ? QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nAcqua\n") : QString()}));
        QCOMPARE(player.webView()->url().scheme(), QStringLiteral("http"));
    }

    // A script in the player page (a book's subtitles or title shown as markup) reads
    // the video's book and its own copy through the server, and nothing else: not the
    // user's database nor another book, by "file:" or through the server, nor the
    // book's own video file by "file:"; nothing it sends reaches a listener of another
    // process on 127.0.0.1 or [::1]. The player still plays, pauses and reports.
    void aHostilePlayerPageReachesNothing()
    {
        const QString subtitles = book + QStringLiteral("/U1/hostile.srt");
        QVERIFY(write(subtitles, "1\n00:00:01,000 --> 00:00:02,000\n<img src=x onerror=alert(1)>\n"));
        VideoPlayerWidget player;
        player.resize(640, 480);
        player.show();
        QVERIFY(!loadAndRecord(player, record(subtitles)).isEmpty());
        QCOMPARE(played(player).value(0), QStringLiteral("video"));
        QWebEnginePage* page = player.webView()->page();
        const QUrl address = page->url();

        const pgr::test::OtherListeners listeners;
        pgr::test::HostileBook hostile = pgr::test::hostileBook(subtitles, otherBookFile, listeners);
        hostile.moreReads.append(
            {QStringLiteral("the book's video, by file:"), QUrl::fromLocalFile(bookVideo).toString()});
        hostile.moreReads.append(
            {QStringLiteral("the book's video copy, by file:"), QUrl::fromLocalFile(player.playedPath()).toString()});
        pgr::test::checkHostileBook(page, hostile, listeners);
        if (QTest::currentTestFailed())
            return;
        // Still the player, and still playing its video.
        QCOMPARE(page->url(), address);
        QSignalSpy triggered(&player, &VideoPlayerWidget::playTriggered);
        pgr::test::runScript(page, QStringLiteral("start()"));
        QTRY_COMPARE_WITH_TIMEOUT(triggered.size(), 1, 20000);
        player.pauseVideo();
        QTRY_COMPARE_WITH_TIMEOUT(pgr::test::recordedCalls(player.webView()).value(1), QStringLiteral("pauseVideo"),
                                  20000);
        pgr::test::keepPicture(player.grab().toImage(), QStringLiteral("webvideoplayer-hostile"));
    }

    // The server sends a player's copy while the player plays it, and not once it went,
    // also when a file is there again (one that could not be removed); a copy of another
    // player is no part of a player's reach.
    void theCopyIsServedWhileItPlays()
    {
        QString copy;
        {
            VideoPlayerWidget player;
            QVERIFY(!loadAndRecord(player, record()).isEmpty());
            QCOMPARE(played(player).value(0), QStringLiteral("video"));
            copy = player.playedPath();
            QCOMPARE(server->statusOf(copy), 200);
            VideoPlayerWidget other;
            QVERIFY(!loadAndRecord(other, record()).isEmpty());
            QCOMPARE(played(other).value(0), QStringLiteral("video"));
            const QString read =
                QStringLiteral("window.copy = null; fetch(%1).then(function (r) { window.copy = r.ok ? 'read' : "
                               "'refused'; }, function () { window.copy = 'refused'; }); 0")
                    .arg(JSInjector::literal(served(copy)));
            pgr::test::runScript(other.webView()->page(), read);
            QTRY_COMPARE_WITH_TIMEOUT(
                pgr::test::runScript(other.webView()->page(), QStringLiteral("window.copy")).toString(),
                QStringLiteral("refused"), 20000);
        }
        QVERIFY(write(copy));
        auto removed = qScopeGuard([copy] { QFile::remove(copy); });
        QCOMPARE(server->statusOf(copy), 500);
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
            QCOMPARE(calls.first().toStringList().value(1), served(handed));
            QCOMPARE(played(player).value(0), QStringLiteral("video"));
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
        QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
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
