// The file queue: uploads after a save and downloads after a load, one file at a
// time, where each file lands, and transfers cut halfway that lose nothing.
#include "cloud/cloudsync.h"
#include "cloud/fsyncsingleton.h"
#include "foundation/userstrings.h"
#include "tests/cloud/cloudfixture.h"
#include "userdata/annotation.h"
#include "userdata/intentresource.h"

#include <QTest>

using namespace pgr;
using pgr::test::CloudSignals;

namespace {

// Runs the file queue against a fixture cloud and checks the signals, message boxes, rows and
// files it leaves behind. A test seeds rows with queueRow, adds annotations where the destination
// depends on them, sets up the server's resources or failures, then starts a run. Uploads start
// through the service's newState or saveState, downloads through runDownloads. The outcome is read
// from the recorded signals, from the rows still waiting and from the files on disk. The queue and
// the service are singletons that outlive a test while the fixture is rebuilt for each one, so a
// test has to leave the queue idle.
IntentResource queueRow(const QString& pgrid, bool upload, const QString& type = QString(),
                        const QString& mime = QString())
{
    IntentResource row;
    row.setPgrid(pgrid);
    row.setType(type);
    row.setMimeType(mime);
    row.setIntentToUpload(upload);
    row.setIntentToDownload(!upload);
    row.save();
    return row;
}

// Stores the annotation a downloaded row is matched with by its id. A media clipping carries its
// destination path in the link; a plain clipping leaves the link unset. QVERIFY returns from this
// helper alone, so a failed save is recorded but the calling test goes on.
void queueAnnotation(const QString& pgrid, const QString& type, const QString& link = QString())
{
    Annotation annotation;
    annotation.setAnnotationType(type);
    annotation.setPgrId(pgrid);
    if (!link.isEmpty())
        annotation.setLink(link);
    QVERIFY(annotation.save());
}

// Keeps the order of the query, so a comparison with more than one id would also depend on that
// order.
QStringList queuePgrids(const QList<IntentResource>& rows)
{
    QStringList ids;
    for (const IntentResource& row : rows)
        ids << row.getPgrid();
    return ids;
}

} // namespace

class TestQueue : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::CloudFixture> m_fx;
    FSyncSingleton* queue() const { return FSyncSingleton::getInstance(); }

    // A download run over the rows asking for one, as a load starts it.
    void runDownloads(CloudSignals& spy)
    {
        // The rows must be collected before nextDownload starts the run. The length check stops
        // the helper early when nothing was queued, rather than waiting for signals of a run that
        // had no work.
        queue()->listDownloads();
        QVERIFY(queue()->queueLength() > 0);
        queue()->nextDownload();
        QTRY_VERIFY(!queue()->isRunning());
        // The wait looks at the last signal, so a syncFinished left from an earlier run would
        // satisfy it at once. A test that calls this twice clears spy.seen in between.
        QTRY_VERIFY(!spy.seen.isEmpty() && spy.seen.last() == QLatin1String("syncFinished"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The service joins the queue: each run ends in its message and reset.
        CloudSync::getInstance();
    }
    void init() { m_fx = std::make_unique<pgr::test::CloudFixture>(); }
    void cleanup()
    {
        // A transfer still running would go on while the fixture it talks to is being destroyed,
        // so the queue has to be idle first.
        QTRY_VERIFY(!queue()->isRunning());
        m_fx.reset();
    }

    // Three uploads, the second cut by the server: every file is counted, one
    // box, the save ends with the run, and only the second row waits.
    void cutUploadLosesNothing()
    {
        for (const char* id : {"c1", "c2", "c3"}) {
            QVERIFY(pgr::test::cloudWrite(m_fx->clips() + QLatin1Char('/') + QLatin1String(id) + QStringLiteral(".png"),
                                          pgr::test::cloudPng(Qt::green)));
            // With no type given, the upload is taken from the clips folder as <id>.png, which is
            // why the pictures are written under those names first.
            queueRow(QLatin1String(id), true);
        }
        m_fx->cloud->closeUpload(QStringLiteral("c2"));
        // The spy exists before the call so that cloudSyncProgress, the first signal of the save,
        // is recorded too.
        CloudSignals spy(CloudSync::getInstance());
        CloudSync::getInstance()->newState(QStringLiteral("Con file"), QStringLiteral("s1"));
        QTRY_VERIFY(!spy.seen.isEmpty() && spy.seen.last() == QLatin1String("syncFinished"));
        QTRY_VERIFY(!queue()->isRunning());
        // The counter reaches 3/3 although c2 failed, so one cut does not stop the run. The box
        // comes once, after the last file and before syncFinished.
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("cloudSyncProgress"), QStringLiteral("upload:1/3"),
                                        QStringLiteral("upload:2/3"), QStringLiteral("upload:3/3"),
                                        QStringLiteral("box"), QStringLiteral("syncFinished")}));
        QCOMPARE(m_fx->boxes(), QStringList{UserStrings::ERROR_WHILE_UPLOADING_CLOUD_RESOURCES});
        QCOMPARE(queuePgrids(IntentResource().getFilesToUpload()), QStringList{QStringLiteral("c2")});
        QVERIFY(m_fx->cloud->hasResource(QStringLiteral("c1")));
        QVERIFY(!m_fx->cloud->hasResource(QStringLiteral("c2")));
        QVERIFY(m_fx->cloud->hasResource(QStringLiteral("c3")));
        // This holds while c2 still waits, so it cannot be read as "no upload row is left";
        // getFilesToUpload answers that.
        QVERIFY(queue()->areResourcesUploaded());

        // The next save brings it up.
        m_fx->cloud->clearUploadSwitches();
        // Without this the old syncFinished would still be last and the wait below would pass
        // before the second save had done its work.
        spy.seen.clear();
        CloudSync::getInstance()->saveState(QStringLiteral("s1"));
        QTRY_VERIFY(!spy.seen.isEmpty() && spy.seen.last() == QLatin1String("syncFinished"));
        QTRY_VERIFY(!queue()->isRunning());
        // The total is 1 and not 3: c1 and c3 lost their rows when they went up, so they are not
        // sent again.
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("cloudSyncProgress"), QStringLiteral("upload:1/1"),
                                        QStringLiteral("syncFinished")}));
        QCOMPARE(m_fx->cloud->resource(QStringLiteral("c2")), pgr::test::cloudPng(Qt::green));
        QVERIFY(IntentResource().getFilesToUpload().isEmpty());
    }

    // A row naming a file outside the user's folder sends nothing and waits.
    void uploadOutsideTheUserFolder()
    {
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("private.png"));
        // The file really exists and is a valid picture, so the refusal cannot come from a missing
        // or unreadable file.
        QVERIFY(pgr::test::cloudWrite(outside, pgr::test::cloudPng(Qt::black)));
        // Here the type column holds a path, which names the file to send in place of the default
        // one in the clips folder.
        queueRow(QStringLiteral("n1"), true, outside);
        CloudSignals spy(CloudSync::getInstance());
        CloudSync::getInstance()->newState(QStringLiteral("Fuori"), QStringLiteral("s2"));
        QTRY_VERIFY(!spy.seen.isEmpty() && spy.seen.last() == QLatin1String("syncFinished"));
        QTRY_VERIFY(!queue()->isRunning());
        // A refused row is still counted as 1/1 and ends in the same box as a failed transfer.
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("cloudSyncProgress"), QStringLiteral("upload:1/1"),
                                        QStringLiteral("box"), QStringLiteral("syncFinished")}));
        QCOMPARE(queuePgrids(IntentResource().getFilesToUpload()), QStringList{QStringLiteral("n1")});
        QCOMPARE(m_fx->api->count(QStringLiteral("/api/v5/resources/**")), 0);
    }

    // Where each downloaded file lands.
    void downloadsLandInPlace()
    {
        // The unusual 8 by 5 size lets the checks below recognise this picture after decoding.
        const QByteArray picture = pgr::test::cloudPng(Qt::red, QSize(8, 5));
        // The explicit length 12 (4 bytes, then the 8 of "ftypmp42") is needed because the data
        // starts with zero bytes, where a plain C string would end. The literal is split because
        // "f" is a hex digit and would be read as part of the \x18 escape. With the 100 bytes
        // added the body is 112 long.
        const QByteArray video = QByteArray("\x00\x00\x00\x18"
                                            "ftypmp42",
                                            12) +
                                 QByteArray(100, 'v');
        queueAnnotation(QStringLiteral("clip"), QStringLiteral("clipping"));
        queueAnnotation(QStringLiteral("media"), QStringLiteral("mediaclipping"),
                        m_fx->tmp() + QStringLiteral("/media.mp4"));
        // This annotation has a link to cased.mp4, yet the picture must not land there, because
        // the row's type is spelled with a capital letter.
        queueAnnotation(QStringLiteral("cased"), QStringLiteral("mediaclipping"),
                        m_fx->tmp() + QStringLiteral("/cased.mp4"));
        m_fx->cloud->addResource(QStringLiteral("clip"), picture, "image/png");
        m_fx->cloud->addResource(QStringLiteral("media"), video, "video/mp4");
        m_fx->cloud->addResource(QStringLiteral("cased"), picture, "image/png");
        m_fx->cloud->addResource(QStringLiteral("node1"), "node picture", "image/png");
        m_fx->cloud->addResource(QStringLiteral("link1"), "%PDF-1.4 linked", "application/pdf");
        m_fx->cloud->addResource(QStringLiteral("orphan"), "nobody's", "image/png");
        queueRow(QStringLiteral("clip"), false);
        queueRow(QStringLiteral("media"), false, QStringLiteral("resources"));
        queueRow(QStringLiteral("cased"), false, QStringLiteral("Resources"));
        // A path in the type column is the destination itself, here inside the folder of map m1.
        queueRow(QStringLiteral("node1"), false, m_fx->maps() + QStringLiteral("/m1/pic.png"));
        // No annotation exists for link1, so the name is built from the id and the mime column:
        // tmp/link1.pdf.
        queueRow(QStringLiteral("link1"), false, QStringLiteral("resources"), QStringLiteral("pdf"));
        // No annotation and no type: the row is counted and cleared without a box, but the clips
        // folder gains no file for it.
        queueRow(QStringLiteral("orphan"), false);

        CloudSignals spy(CloudSync::getInstance());
        runDownloads(spy);
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("download:1/6"), QStringLiteral("download:2/6"),
                                        QStringLiteral("download:3/6"), QStringLiteral("download:4/6"),
                                        QStringLiteral("download:5/6"), QStringLiteral("download:6/6"),
                                        QStringLiteral("syncFinished")}));
        QVERIFY(m_fx->boxes().isEmpty());
        QVERIFY(IntentResource().getFilesToDownload().isEmpty());
        const QImage clip(m_fx->clips() + QStringLiteral("/clip.png"));
        QCOMPARE(clip.size(), QSize(8, 5));
        QCOMPARE(pgr::test::cloudRead(m_fx->tmp() + QStringLiteral("/media.mp4")), video);
        // "Resources" is not "resources": a clip picture.
        QCOMPARE(QImage(m_fx->clips() + QStringLiteral("/cased.png")).size(), QSize(8, 5));
        // These bytes are not a picture although served as image/png, and they are stored as they
        // came. The decoding check seen in brokenPicturesKeepTheirRow applies to clips, not to
        // files of a map.
        QCOMPARE(pgr::test::cloudRead(m_fx->maps() + QStringLiteral("/m1/pic.png")), QByteArray("node picture"));
        QCOMPARE(pgr::test::cloudRead(m_fx->tmp() + QStringLiteral("/link1.pdf")), QByteArray("%PDF-1.4 linked"));
        QCOMPARE(pgr::test::cloudFiles(m_fx->clips()),
                 (QStringList{QStringLiteral("cased.png"), QStringLiteral("clip.png")}));
    }

    // A picture cut short or that is no picture keeps its row and leaves no file;
    // the next run brings it whole.
    void brokenPicturesKeepTheirRow_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("cut short") << true;
        QTest::newRow("not an image") << false;
    }
    void brokenPicturesKeepTheirRow()
    {
        QFETCH(bool, cut);
        const QByteArray picture = pgr::test::cloudPng(Qt::blue, QSize(40, 30));
        queueAnnotation(QStringLiteral("clip"), QStringLiteral("clipping"));
        queueRow(QStringLiteral("clip"), false);
        // The second case delivers its body whole, so it can be rejected solely because the bytes
        // do not decode as an image. The first case has good bytes and fails by being cut at half
        // their length.
        m_fx->cloud->addResource(QStringLiteral("clip"), cut ? picture : QByteArray("<html>not found</html>"));
        if (cut)
            m_fx->cloud->cutDownloadOnce(QStringLiteral("clip"), picture.size() / 2);
        CloudSignals spy(CloudSync::getInstance());
        runDownloads(spy);
        QCOMPARE(spy.seen,
                 (QStringList{QStringLiteral("download:1/1"), QStringLiteral("box"), QStringLiteral("syncFinished")}));
        QCOMPARE(m_fx->boxes(), QStringList{UserStrings::ERROR_WHILE_DOWNLOADING_CLOUD_RESOURCES});
        QCOMPARE(queuePgrids(IntentResource().getFilesToDownload()), QStringList{QStringLiteral("clip")});
        // An empty folder means that neither the final picture nor a partial file under another
        // name was left.
        QCOMPARE(pgr::test::cloudFiles(m_fx->clips()), QStringList());

        // Replaces the HTML body with the real picture for the second case. The row was kept, so
        // the new run finds it without being queued again.
        m_fx->cloud->addResource(QStringLiteral("clip"), picture);
        spy.seen.clear();
        runDownloads(spy);
        QCOMPARE(spy.seen, (QStringList{QStringLiteral("download:1/1"), QStringLiteral("syncFinished")}));
        QCOMPARE(QImage(m_fx->clips() + QStringLiteral("/clip.png")).size(), QSize(40, 30));
        QVERIFY(IntentResource().getFilesToDownload().isEmpty());
    }

    // A media file cut halfway leaves no half file and keeps its row.
    void cutMediaLeavesNoHalfFile()
    {
        // The bytes are no real video: media is not decoded, so the short transfer itself, 1000 of
        // 5000 bytes, has to be what gives the failure away.
        const QByteArray video = QByteArray(5000, 'x');
        queueAnnotation(QStringLiteral("media"), QStringLiteral("mediaclipping"),
                        m_fx->tmp() + QStringLiteral("/media.mp4"));
        queueRow(QStringLiteral("media"), false, QStringLiteral("resources"));
        m_fx->cloud->addResource(QStringLiteral("media"), video, "video/mp4");
        m_fx->cloud->cutDownloadOnce(QStringLiteral("media"), 1000);
        CloudSignals spy(CloudSync::getInstance());
        runDownloads(spy);
        QCOMPARE(m_fx->boxes(), QStringList{UserStrings::ERROR_WHILE_DOWNLOADING_CLOUD_RESOURCES});
        QCOMPARE(pgr::test::cloudFiles(m_fx->tmp()), QStringList());
        QCOMPARE(IntentResource().getFilesToDownload().size(), 1);
        spy.seen.clear();
        // The cut applied to one download, so the same row now brings the 5000 bytes to the path
        // in its annotation's link.
        runDownloads(spy);
        QCOMPARE(pgr::test::cloudRead(m_fx->tmp() + QStringLiteral("/media.mp4")), video);
    }

    // A download that stalls halfway times out: nothing half written, the row waits.
    void stalledDownloadEnds()
    {
        const QByteArray video(4000, 'x');
        queueAnnotation(QStringLiteral("media"), QStringLiteral("mediaclipping"),
                        m_fx->tmp() + QStringLiteral("/media.mp4"));
        queueRow(QStringLiteral("media"), false, QStringLiteral("resources"));
        // The answer sends 1000 bytes but announces 4000, then goes quiet without closing. The
        // waits in runDownloads use QTRY_VERIFY's default of five seconds, so the queue has to
        // give up within that time.
        m_fx->api->answer("GET", QStringLiteral("/api/v5/resources/media"),
                          pgr::test::CannedAnswer::stalled(video.left(1000), video.size()));
        CloudSignals spy(CloudSync::getInstance());
        runDownloads(spy);
        QCOMPARE(m_fx->boxes(), QStringList{UserStrings::ERROR_WHILE_DOWNLOADING_CLOUD_RESOURCES});
        QCOMPARE(pgr::test::cloudFiles(m_fx->tmp()), QStringList());
        QCOMPARE(IntentResource().getFilesToDownload().size(), 1);
    }

    // Rows whose file would land outside the user's clips, tmp or maps/<id>
    // folders fail without a request and keep their row.
    void unsafeDestinations()
    {
        QTemporaryDir elsewhere;
        queueRow(QStringLiteral("n1"), false, elsewhere.filePath(QStringLiteral("evil.png")));
        // Begins with the maps folder as text but resolves to escape.png in the home folder, so
        // comparing prefixes of the raw path would not be enough.
        queueRow(QStringLiteral("n2"), false, m_fx->maps() + QStringLiteral("/../escape.png"));
        // Inside maps but directly in it; a file has to be in the folder of a map.
        queueRow(QStringLiteral("n3"), false, m_fx->maps() + QStringLiteral("/loose.png"));
        queueRow(QStringLiteral("n4"), false, QStringLiteral("relative/evil.png"));
        // The path is acceptable here and the id is what gets the row refused.
        queueRow(QStringLiteral("../x"), false, m_fx->maps() + QStringLiteral("/m1/a.png"));
        // The mime column would become the file's extension, and its slash would turn l1.p into a
        // folder.
        queueRow(QStringLiteral("l1"), false, QStringLiteral("resources"), QStringLiteral("p/df"));
        // The server does hold these five, so their failure cannot be put down to a missing
        // resource.
        for (const char* id : {"n1", "n2", "n3", "n4", "l1"})
            m_fx->cloud->addResource(QLatin1String(id), "bytes");
        CloudSignals spy(CloudSync::getInstance());
        runDownloads(spy);
        QCOMPARE(m_fx->boxes(), QStringList{UserStrings::ERROR_WHILE_DOWNLOADING_CLOUD_RESOURCES});
        // Six refused rows give a single box, and the six still wait.
        QCOMPARE(IntentResource().getFilesToDownload().size(), 6);
        QCOMPARE(m_fx->api->count(QStringLiteral("/api/v5/resources/**")), 0);
        QCOMPARE(pgr::test::cloudFiles(elsewhere.path()), QStringList());
        QVERIFY(!QFileInfo::exists(m_fx->home() + QStringLiteral("/escape.png")));
        QVERIFY(!QFileInfo::exists(m_fx->maps() + QStringLiteral("/loose.png")));
    }
};

// A QCoreApplication is enough: the waits need an event loop, and QImage decodes without a GUI
// application.
QTEST_GUILESS_MAIN(TestQueue)
#include "tst_queue.moc"
