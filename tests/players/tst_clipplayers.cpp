// The real clip players on a page: a media clip laid on a page opens the QML video
// player, carried by an overlay its drags move, and an audio clip opens the inline
// audio player the layer pans.

#include "players/audioplayerwidget.h"
#include "players/mediaoverlays.h"
#include "players/videoplayer.h"
#include "tests/annotation/layerfixture.h"
#include "tests/support/mediafixtures.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace pgr;

namespace {

// Saves the record straight to the store, past the layer, so a test calls redraw() before it looks
// for an overlay. Unit, volume and ref are the same for each record; the id, type, link and points
// tell them apart.
Annotation storeMedia(const QString& pgrid, const QString& type, const QString& link, const QList<QPointF>& points)
{
    Annotation record;
    record.setPgrId(pgrid);
    record.setAnnotationType(type);
    record.setVolumeIsbn(test::LayerFixture::kIsbn);
    record.setUnitPgrId(QStringLiteral("unit-1"));
    record.setRef(QStringLiteral("L1"));
    record.setPoints(points);
    record.setText(QStringLiteral("clip-") + pgrid);
    record.setLink(link);
    record.save();
    return record;
}

} // namespace

class TestClipPlayers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The real players are installed before the view exists, and the window is exposed before the
    // spread opens, so the isVisible() checks see overlays on a shown window. The window is the
    // view's parent and owns it.
    void init()
    {
        fixture = std::make_unique<test::LayerFixture>();
        analytics = std::make_unique<test::RecordingAnalytics>();
        OverlayPlayers::install(MediaOverlayPlayers::instance());
        window = std::make_unique<QWidget>();
        window->resize(800, 500);
        view = new test::LayerView(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        view->openSpread();
    }

    void cleanup()
    {
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        // Deletes the view as the window's child, while the installed players, the analytics and
        // the fixture still exist; the raw pointer is cleared next because it no longer points to
        // anything.
        window.reset();
        view = nullptr;
        OverlayPlayers::install(nullptr);
        analytics.reset();
        fixture.reset();
    }

    void videoClipOpensThePlayer()
    {
        const QString video = fixture->user.path() + QStringLiteral("/clip.mp4");
        QVERIFY(test::writeWav(video, 1500));
        storeMedia(QStringLiteral("clip-v1"), QStringLiteral("mediaclipping"), video, {{0, 0}});
        storeMedia(QStringLiteral("v1"), QStringLiteral("media"), video, {{100, 100}, {600, 400}});
        redraw();

        auto* overlay = qobject_cast<VideoOverlay*>(view->overlayFor(QStringLiteral("v1")));
        QVERIFY(overlay);
        QVERIFY(overlay->isVisible());
        // The view shows the page at half scale: the first point (100, 100) lands at (50, 50), and
        // the second, (600, 400), comes out as the size 300 by 200.
        QCOMPARE(overlay->geometry(), QRect(50, 50, 300, 200));
        VideoPlayer* player = overlay->player();
        QCOMPARE(player->metadata().getPgrid(), QStringLiteral("v1"));
        QVERIFY(player->metadata().isMediaClipping());
        QVERIFY(player->rootItem());
        QObject* media = player->rootItem()->findChild<QObject*>(QStringLiteral("mediaPlayer"));
        QVERIFY(media);
        QCOMPARE(media->property("source").toUrl(), QUrl::fromLocalFile(player->temporaryPath()));
        QTRY_COMPARE(player->size(), overlay->size());
        // The grip is a 30 pixel square in the bottom-right corner: 300 - 30 = 270 and 200 - 30 =
        // 170.
        QCOMPARE(player->resizeGrip()->geometry(), QRect(270, 170, 30, 30));

        // A drag on the player moves the overlay, and the layer stores the new place.
        QSignalSpy saves(overlay, &OverlayVideoPlayer::saveMediaRequested);
        QTest::mousePress(player, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(player, QPoint(50, 40));
        QCOMPARE(overlay->pos(), QPoint(80, 70));
        QTest::mouseRelease(player, Qt::LeftButton, {}, QPoint(50, 40));
        QCOMPARE(saves.size(), 1);
        // The drag of (30, 20) took the overlay from (50, 50) to (80, 70), which doubles to (160,
        // 140) in page coordinates. A fresh record is read, so the check covers the store and not
        // just the widget.
        QCOMPARE(Annotation().findByPgrId(QStringLiteral("v1")).first().getPoints().first(), QPointF(160, 140));
    }

    void audioClipOpensThePlayer()
    {
        // No file is written for this link; the test compares the path as text. The single point
        // gives a place without a size, and (100, 100) becomes the origin (50, 50).
        storeMedia(QStringLiteral("a1"), QStringLiteral("audio"), QStringLiteral("/media/a1.mp3"), {{100, 100}});
        redraw();
        auto* player = qobject_cast<audioPlayerWidget*>(view->overlayFor(QStringLiteral("a1")));
        QVERIFY(player);
        QVERIFY(player->isVisible());
        QCOMPARE(player->clipId(), QStringLiteral("a1"));
        QCOMPARE(player->media(), QStringLiteral("/media/a1.mp3"));
        QCOMPARE(player->origin(), QPoint(50, 50));
    }

private:
    // The records are saved after the spread was opened, so the annotations are reloaded first and
    // the page is then redrawn from them.
    void redraw()
    {
        view->forceReloadAnnotations();
        view->refreshCurrentPage(true);
    }

    std::unique_ptr<test::LayerFixture> fixture;
    std::unique_ptr<test::RecordingAnalytics> analytics;
    std::unique_ptr<QWidget> window;
    test::LayerView* view = nullptr;
};

QTEST_MAIN(TestClipPlayers)
#include "tst_clipplayers.moc"
