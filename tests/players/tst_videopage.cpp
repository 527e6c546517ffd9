// The full-window video page on a unit of the sample book with a video of its own.
#include "media/mediafilestorage.h"
#include "players/pgrvideoview.h"
#include "players/videoplayerwidget.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"
#include "tests/support/webpagecalls.h"

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "panels/leftbarwidget.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <QtTest/qtestspontaneevent.h>

#include "tests/support/webenginesanitizer.h"

// Receives what the page hands to the desktop's own player.
class DesktopPlayer : public QObject
{
    Q_OBJECT

public:
    // The URLs in the order they arrived. One object serves the whole run, so a test that counts
    // them clears the list first.
    QList<QUrl> opened;

public Q_SLOTS:
    // Registered by its name, "open", with QDesktopServices, so the name and the QUrl parameter
    // must stay as they are for the call to reach it.
    void open(const QUrl& url) { opened.append(url); }
};

// The tests share one installed book and one media storage, and some change the files on disk. V1
// has its file from the start; V2 is only declared in the configuration until
// failedCopyIsRetriedAtTheClick() writes its file, so no earlier test may create it.
class TestVideoPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> user;
    pgr::Volume volume;
    pgr::Unit unit;
    QString unitFolder;
    DesktopPlayer desktop;

    // Creates the missing parent folders and replaces an existing file. The result is true only
    // when the file opened and write() took the full number of bytes.
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Adds a video element, and its file map entry, to the unit's configuration.
    static bool addVideo(const QString& config, const QString& pgrid, const QString& file)
    {
        QFile in(config);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QString text = QString::fromUtf8(in.readAll());
        in.close();
        // For V1 the entry has the key V1.mp4 and the value video/V1.mp4. Both values go into one
        // arg() call, so a percent sign in the first is not taken for a place marker of the
        // second.
        text.replace(QStringLiteral("<filesMap>"),
                     QStringLiteral("<filesMap>\n    <entry key=\"%1.mp4\">%2</entry>").arg(pgrid, file));
        // The new element goes in just before the unit's closing tag. It names the map's key,
        // V1.mp4, and not the path, so both insertions are needed to get from the id to the file.
        text.replace(
            QStringLiteral("</unit>"),
            QStringLiteral("  <video pgrid=\"%1\" subtitles=\"video/%1.srt\">%1.mp4</video>\n</unit>").arg(pgrid));
        return write(config, text.toUtf8());
    }

    // What the caller of the page passes along with a video. It has no page_number on purpose of
    // the play event test, which expects that key to be present with an invalid value.
    static QVariantMap resource()
    {
        return {{QStringLiteral("page"), QStringLiteral("P-12")},
                {QStringLiteral("chapter_caption"), QStringLiteral("Unità 1")},
                {QStringLiteral("chapter_displayTitle"), QStringLiteral("L'acqua")}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(user->opened());
        QVERIFY(pgr::test::installSampleBook(&volume));
        QVERIFY(pgr::test::installVideoPlayerPage());
        unit = volume.getUnits().first();
        unitFolder = unit.getAssetsBaseDir().absolutePath();
        // The bytes are plain text, not a playable video: these tests look at paths, copies and
        // signals, never at decoded pictures.
        QVERIFY(write(unitFolder + QStringLiteral("/video/V1.mp4"), "first video"));
        QVERIFY(
            addVideo(unit.getConfigAbsolutePath().filePath(), QStringLiteral("V1"), QStringLiteral("video/V1.mp4")));
        QVERIFY(
            addVideo(unit.getConfigAbsolutePath().filePath(), QStringLiteral("V2"), QStringLiteral("video/V2.mp4")));
        Globals::mediaFiles = new MediaFileStorage;
        // From here a file URL opened through QDesktopServices goes to the recorder and starts no
        // program. The handler is global to the process, so cleanupTestCase() takes it off while
        // the recorder is still alive.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        delete Globals::mediaFiles;
        Globals::mediaFiles = nullptr;
    }

    void playEventTakesTheResourceValues()
    {
        PGRVideoView page;
        page.on_resourceSelected(unit.getId(), QStringLiteral("V1"), resource());
        QVERIFY(page.player());
        QCOMPARE(QFileInfo(page.player()->playedPath()).suffix(), QStringLiteral("mp4"));
        QSignalSpy events(&page, &PGRVideoView::playEvent);
        page.player()->sendPlayEvent();
        page.player()->sendPlayEvent();
        // The second sendPlayEvent() adds nothing: a player reports one play for the video it has
        // loaded.
        QCOMPARE(events.size(), 1);
        const QVariantMap event = events.first().first().toMap();
        QCOMPARE(event.value("page").toString(), QStringLiteral("P-12"));
        QVERIFY(event.contains("page_number"));
        QVERIFY(!event.value("page_number").isValid());
        QCOMPARE(event.value("chapter_pgrid").toString(), unit.getPgrid());
        QCOMPARE(event.value("chapter_caption").toString(), QStringLiteral("Unità 1"));
        QCOMPARE(event.value("chapter_displayTitle").toString(), QStringLiteral("L'acqua"));
        QCOMPARE(event.value("pgrid").toString(), QStringLiteral("V1"));
        QCOMPARE(event.value("isbn").toString(), pgr::test::SampleBookFacts::isbn());
        // The title is the path of the book's own file in the unit folder, not the path of the
        // copy being played.
        QCOMPARE(event.value("title").toString(), unitFolder + QStringLiteral("/video/V1.mp4"));
        QCOMPARE(page.leftBar()->volume().getId(), volume.getId());
    }

    void externalButtonOpensTheStorageCopy()
    {
        desktop.opened.clear();
        QString copy;
        {
            // The inner scope destroys the first page before the second is made, so the last check
            // proves that the storage's copy outlives the page that asked for it.
            PGRVideoView page;
            page.on_resourceSelected(unit.getId(), QStringLiteral("V1"), resource());
            copy = page.externalButton()->property("open").toString();
            QVERIFY(QFile::exists(copy));
            QTest::mouseClick(page.externalButton(), Qt::LeftButton);
            QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(copy)});
        }
        // One copy per video for the whole run: another page of it gets the same.
        PGRVideoView again;
        again.on_resourceSelected(unit.getId(), QStringLiteral("V1"), resource());
        QCOMPARE(again.externalButton()->property("open").toString(), copy);
        QVERIFY(QFile::exists(copy));
    }

    // The configuration names V2 but its file is absent, so the copy fails while the page loads.
    // The button still gets the destination path; once the source exists, the click makes the copy
    // at that same path and then opens it.
    void failedCopyIsRetriedAtTheClick()
    {
        desktop.opened.clear();
        PGRVideoView page;
        page.on_resourceSelected(unit.getId(), QStringLiteral("V2"), resource());
        const QString copy = page.externalButton()->property("open").toString();
        QVERIFY(!copy.isEmpty());
        QVERIFY(!QFile::exists(copy));
        QVERIFY(write(unitFolder + QStringLiteral("/video/V2.mp4"), "second video"));
        QTest::mouseClick(page.externalButton(), Qt::LeftButton);
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(copy)});
        QVERIFY(QFile::exists(copy));
    }

    void nothingLoadedOpensNothing()
    {
        desktop.opened.clear();
        PGRVideoView page;
        // An id that matches no unit leaves the page empty: the button has no path, the click
        // hands nothing to the desktop, and the player has no file.
        page.on_resourceSelected(-5, QStringLiteral("V1"), resource());
        QCOMPARE(page.externalButton()->property("open").toString(), QString());
        QTest::mouseClick(page.externalButton(), Qt::LeftButton);
        QVERIFY(desktop.opened.isEmpty());
        QCOMPARE(page.player()->playedPath(), QString());
    }

    void karaokeVideoPlaysTheSpinesFile()
    {
        const QString spine =
            pgr::ResourceManager().getBookFolderFromIsbn(volume.getIsbn()) + QStringLiteral("/spine.xml");
        QFile in(spine);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(in.readAll());
        in.close();
        // The last closing tag in the file is the root's, so text inserted at this position
        // becomes the root's last child.
        const int close = text.lastIndexOf(QStringLiteral("</"));
        text.insert(close, QStringLiteral("<video href=\"video/karaoke.mp4\"/>\n"));
        QVERIFY(write(spine, text.toUtf8()));
        QVERIFY(write(unitFolder + QStringLiteral("/video/karaoke.mp4"), "karaoke"));
        PGRVideoView page;
        // With an empty id there is no video element to look up, and the page falls back on the
        // spine's href, resolved in the unit's folder. The bytes are compared because the played
        // path is that of a copy.
        page.on_resourceSelected(unit.getId(), QString(), resource());
        QVERIFY(!page.player()->playedPath().isEmpty());
        QFile played(page.player()->playedPath());
        QVERIFY(played.open(QIODevice::ReadOnly));
        QCOMPARE(played.readAll(), QByteArray("karaoke"));
        QVERIFY(QFile::exists(page.externalButton()->property("open").toString()));
    }

    void pageSignalsAndHiding()
    {
        QWidget window;
        auto* page = new PGRVideoView(&window);
        page->on_resourceSelected(unit.getId(), QStringLiteral("V1"), resource());
        window.show();
        QSignalSpy closed(page, &PGRVideoView::videoViewclosed);
        QSignalSpy book(page, &PGRVideoView::bookSelected);
        QSignalSpy shelf(page, &PGRVideoView::bookshelfRequested);
        QTest::mouseClick(page->destroyButton(), Qt::LeftButton);
        QCOMPARE(closed.size(), 1);
        Q_EMIT page->leftBar()->backActionRequested();
        QCOMPARE(book.size(), 1);
        QCOMPARE(book.first().first().toInt(), volume.getId());
        Q_EMIT page->leftBar()->homeActionRequested();
        QCOMPARE(shelf.size(), 1);
        // A hidden page drops its player, and the player's copy with it.
        QPointer<VideoPlayerWidget> player = page->player();
        const QString copy = player->playedPath();
        QVERIFY(QFile::exists(copy));
        page->hide();
        QVERIFY(player);
        // hide() only schedules the deletion, so the player is still there on the line before.
        // Nothing runs the event loop here, so the deferred deletions are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!player);
        QVERIFY(!page->player());
        QVERIFY(!QFile::exists(copy));
    }

    // Minimising the window hides the page with a spontaneous hide: the player and its
    // copy stay for the restore.
    void minimisedPageKeepsItsPlayer()
    {
        QWidget window;
        auto* page = new PGRVideoView(&window);
        page->on_resourceSelected(unit.getId(), QStringLiteral("V1"), resource());
        window.show();
        QPointer<VideoPlayerWidget> player = page->player();
        QVERIFY(player);
        // A hide event built in code does not count as spontaneous; the mark set next makes it
        // look like one sent by the window system.
        QHideEvent minimised;
        QSpontaneKeyEvent::setSpontaneous(&minimised);
        // notify(), not sendEvent(), which would clear the spontaneous mark.
        qApp->notify(page, &minimised);
        // The same flush that deletes the player of a page hidden by hide(). Without it the player
        // would survive this test even if its deletion had been scheduled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(player);
        QCOMPARE(page->player(), player.data());
        QVERIFY(QFile::exists(player->playedPath()));
    }
};

int main(int argc, char** argv)
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute must be set before the
    // application object is built. That is why main() is written out here in place of QTEST_MAIN.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestVideoPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_videopage.moc"
