/*
 * Drives a ContentStack whose map and video windows are replaced by stubs, and checks which events
 * reach the listener held by Globals. The stub factories are installed once, before the stack
 * creates a window, while the listener and the disc flag are set again for every row. A row opens
 * a map, then a video, plays it, lets the event loop deliver what is pending and compares the
 * recorded strings.
 */
#include "events/ieventlistener.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "reader/contentstack.h"
#include "contentwindows/mapviewinterface.h"
#include "contentwindows/videoplayerinterface.h"
#include "tests/reader/readerfixture.h"

#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

namespace {

// Records the events the reading screen's contents report.
class RecordingListener : public analytics::IEventListener
{
    Q_OBJECT

public:
    QStringList events;

    void mapView(const QString& isbn, const ChapterEventInfo& chapter, QString map) override
    {
        // The three-argument form of arg() substitutes in one pass, so a percent sign inside an id
        // is not taken for a placeholder.
        events << QStringLiteral("mapView %1 %2 %3").arg(isbn, chapter.getChapterPgrId(), map);
    }
    void videoPlay(QVariantMap payload) override
    {
        events << QStringLiteral("videoPlay %1").arg(payload.value(QStringLiteral("pgrid")).toString());
    }
};

// Keeps the pgrid it was loaded with, so that play() can send it as the payload: opening "v9" and
// playing it should record "videoPlay v9".
class PlayingVideo : public VideoPlayerInterface
{
    Q_OBJECT

public:
    using VideoPlayerInterface::VideoPlayerInterface;
    void setupAndLoadVideoView(const VideoMetadata& video) override { pgrid = video.getPgrid(); }
    QString getVideoName() const override { return pgrid; }
    void pauseVideo() override {}
    void play() { Q_EMIT playEvent({{QStringLiteral("pgrid"), pgrid}}); }
    QString pgrid;
};

// Its overrides do nothing, so an expected mapView event cannot come from them.
class SilentMap : public MapViewInterface
{
    Q_OBJECT

public:
    using MapViewInterface::MapViewInterface;
    void openMap(const QString&, const QString&) override {}
    void insertNode(const QString&) override {}
    void on_startClipDrag() override {}
};

} // namespace

// The analytics events of the stack's contents reach the configured listener by
// queued calls; the disc edition reports none.
class TestReaderAnalytics : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::ReaderFixture> m_fixture;
    RecordingListener m_listener;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<pgr::test::ReaderFixture>();
        QVERIFY(m_fixture->ok());
        VideoPlayerInterface::setFactory([](QWidget* parent) { return new PlayingVideo(parent); });
        MapViewInterface::setFactory([](QWidget* parent) { return new SilentMap(parent); });
    }
    void cleanupTestCase()
    {
        // Globals holds the address of a member of this object, so it is taken back before the
        // object goes.
        Globals::setupEventListener(nullptr);
        Globals::dvdMode = false;
        VideoPlayerInterface::setFactory({});
        MapViewInterface::setFactory({});
        m_fixture.reset();
    }
    void init()
    {
        m_listener.events.clear();
        Globals::setupEventListener(&m_listener);
        Globals::dvdMode = false;
    }

    void mapsAndVideosAreReported_data()
    {
        QTest::addColumn<bool>("disc");
        QTest::newRow("online edition") << false;
        QTest::newRow("disc edition") << true;
    }
    void mapsAndVideosAreReported()
    {
        QFETCH(bool, disc);
        Globals::dvdMode = disc;
        // The file's content does not matter here: PlayingVideo takes only the pgrid from the
        // metadata.
        const QString clip = m_fixture->copySamplePdf(0, QStringLiteral("v/clip.mp4"));
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        stack.openMap(QStringLiteral("m7"), {}, QString());
        stack.openContent({}, {{"type", "video"}, {"pgrid", "v9"}, {"asset", "v/clip.mp4"}, {"assetAbsolutePath", clip}});
        auto* video = qobject_cast<PlayingVideo*>(stack.stackedWidget()->currentWidget());
        QVERIFY(video);
        video->play();
        QCoreApplication::processEvents(); // the queued calls
        if (disc) {
            // Checked after the event loop has run, so an empty list does not just mean that the
            // calls are still waiting.
            QVERIFY(m_listener.events.isEmpty());
            return;
        }
        const QString unit = Globals::library->currentUnit().getPgrid();
        QStringList events = m_listener.events;
        // Sorting makes the comparison independent of arrival order; "mapView" sorts before
        // "videoPlay".
        events.sort();
        QCOMPARE(events, (QStringList{QStringLiteral("mapView %1 %2 m7").arg(m_fixture->volume().getIsbn(), unit),
                                      QStringLiteral("videoPlay v9")}));
    }
};

// The Q_OBJECT classes are defined in this source file, so their moc output has to be included at
// its end.
QTEST_MAIN(TestReaderAnalytics)
#include "tst_readeranalytics.moc"
