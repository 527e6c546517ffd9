// Clips: cutting a piece of the page into the clips folder, media clips, clips dropped
// from the clips panels onto a page, and the image items that show dropped clips.

#include "annotation/cliptool.h"
#include "annotation/imageitem.h"
#include "foundation/dbconfig.h"
#include "foundation/resourcemanager.h"
#include "layerfixture.h"
#include "annotation/clipdragdata.h"
#include "userdata/intentresource.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStyleOptionGraphicsItem>
#include <QTest>

using namespace pgr;

namespace {

// Looked up on each call, so no path is carried over from one test to the next.
QDir clipDir()
{
    return ResourceManager().getClipDir();
}

// A stored clip record with a picture of that size in the clips folder.
Annotation storeClip(const QString& pgrid, const QString& type, const QString& kind, QSize size)
{
    // The record and the picture are tied only by the id: the picture is the file named pgrid plus
    // ".png". Tests that need a missing or misplaced picture rely on that rule.
    Annotation clip;
    clip.setPgrId(pgrid);
    clip.setAnnotationType(type);
    clip.setVolumeIsbn(test::LayerFixture::kIsbn);
    clip.setRef(kind);
    // Only media clips carry a link. No media file is created for it here, so the path serves only
    // as a value to compare.
    clip.setLink(type == QLatin1String("clipping") ? QString()
                                                   : QStringLiteral("/media/") + pgrid + QStringLiteral(".mp4"));
    // A clip's second point is its size, not its far corner. With the first point at the origin
    // the two look the same here; clipCutsTheDraggedRectangle shows the difference.
    clip.setPoints({{0, 0}, QPointF(size.width(), size.height())});
    clip.save();
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    picture.save(clipDir().absoluteFilePath(pgrid + QStringLiteral(".png")));
    return clip;
}

// Bare file names, without the folder, so a result can be compared directly with an id plus
// ".png". A folder that does not exist gives an empty list.
QStringList clipPictures()
{
    return clipDir().entryList({QStringLiteral("*.png")}, QDir::Files);
}

// QImage equality takes the pixel format into account, so a picture read from a PNG and one
// grabbed from a widget could differ with the same colours. Bringing both to RGB32 leaves only the
// colours to compare.
QImage plain(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with init() and cleanup() around each row. No row
// sees records, pictures or signals through the members of the row before it.
class TestClips : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void clipCutsTheDraggedRectangle_data();
    void clipCutsTheDraggedRectangle();
    void clipNotStoredLeavesNothing_data();
    void clipNotStoredLeavesNothing();
    void clipLeavesTheFrameOut_data();
    void clipLeavesTheFrameOut();
    void clipHoldsTheEditorsOnShow();
    void mediaClipStoredOnce();
    void mediaClipWithoutALayer();
    void mediaClippingIgnoresTheMouse();

    void dragOverThePage_data();
    void dragOverThePage();
    void clipDropped_data();
    void clipDropped();
    void dropRefused_data();
    void dropRefused();

    void imageResizedThroughTheLayer();
    void imageCorner_data();
    void imageCorner();
    void imageMovesStopAtTheEdge();
    void imageWithoutPicture();
    void imageResizedPastItsLeftEdge();

private:
    // Drops `mime` at the view position; true when the view took it.
    bool drop(QMimeData* mime, QPointF pos);
    // Declared first so that it is destroyed last, should the members go without cleanup(): the
    // view and the analytics are made while the fixture exists.
    std::unique_ptr<test::LayerFixture> fixture;
    std::unique_ptr<test::RecordingAnalytics> analytics;
    std::unique_ptr<test::LayerView> view;
    // Names of the view's clip signals in the order they arrived, so that a test can check both
    // the count and the order.
    QStringList signalsSeen;
};

// The fixture comes first because the view is opened on what it sets up. The signals are connected
// after openSpread(), so whatever opening the pages emits is not recorded. The list is cleared
// because the same TestClips object serves every test.
void TestClips::init()
{
    fixture = std::make_unique<test::LayerFixture>();
    fixture->offerShapes();
    analytics = std::make_unique<test::RecordingAnalytics>();
    view = std::make_unique<test::LayerView>();
    view->openSpread();
    signalsSeen.clear();
    connect(view.get(), &ToolsView::clipsUpdated, this, [this] { signalsSeen << QStringLiteral("clipsUpdated"); });
    connect(view.get(), &ToolsView::performClipAnimation, this,
            [this] { signalsSeen << QStringLiteral("performClipAnimation"); });
}

// The reverse of the order in init(): the view goes while the fixture it was opened on is still
// there.
void TestClips::cleanup()
{
    view.reset();
    analytics.reset();
    fixture.reset();
}

// Plays the two events of a drop by calling the view's handlers directly, without a real drag. It
// takes ownership of mime; the events only point to it, so it has to outlive both calls and is
// deleted on return.
bool TestClips::drop(QMimeData* mime, QPointF pos)
{
    std::unique_ptr<QMimeData> owned(mime);
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    view->dragEnterEvent(&enter);
    QDropEvent dropped(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // The drop event starts with the opposite of the drag's answer. After an accepted drag it
    // starts refused, so a true result needs the view to accept it; after a refused drag it starts
    // accepted, so a false result needs the view to turn it down.
    dropped.setAccepted(!enter.isAccepted()); // the answer must come from the view
    view->dropEvent(&dropped);
    return dropped.isAccepted();
}

// ---- The clip tool ----

void TestClips::clipCutsTheDraggedRectangle_data()
{
    // Both rows span the same rectangle, 200 by 100 at (100, 50), so the test can expect one
    // result whichever way the drag ran.
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::newRow("top-left to bottom-right") << QPointF(100, 50) << QPointF(300, 150);
    QTest::newRow("bottom-right to top-left") << QPointF(300, 150) << QPointF(100, 50);
}

// Follows one cut from the mouse to everything it leaves behind: the record, the picture, the
// intent, the signals and the analytics entry, all tied together by the clip's id.
void TestClips::clipCutsTheDraggedRectangle()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    // Something to see in the clip: a stroke across it.
    test::LayerFixture::storeStroke(QStringLiteral("s"), QStringLiteral("L1"), {{240, 160}, {560, 240}});
    // The stroke was put in the store behind the view's back, so the view must reload before it
    // can draw it. Its document points are halved on the view: (240, 160) and (560, 240) become
    // (120, 80) and (280, 120), inside the dragged rectangle.
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    Globals::getInstance()->setCurrentTool(QStringLiteral("clipping"));
    QCOMPARE(view->getToolName(), QStringLiteral("clipping"));
    view->press(from);
    // The selection is the tool's current item only between press and release. After the release
    // it must be gone from the tool and from the page, which then holds just the stroke.
    QVERIFY(view->getCurrentTool()->getCurrItem());
    view->move((from + to) / 2);
    view->move(to);
    view->release(to);
    QVERIFY(!view->getCurrentTool()->getCurrItem());
    QCOMPARE(view->getItems().size(), 1); // the stroke

    const QList<Annotation> clips = Annotation().findAllClips(QStringLiteral("clipping"));
    QCOMPARE(clips.size(), 1);
    const Annotation clip = clips.first();
    QCOMPARE(clip.getAnnotationType(), QStringLiteral("clipping"));
    // Top-left corner and size, in view pixels: the drag from (100, 50) to (300, 150) gives (200,
    // 100) as the second point. The upward drag must give the same, so the corners are put in
    // order before they are stored.
    QCOMPARE(clip.getPoints(), (QList<QPointF>{{100, 50}, {200, 100}}));
    QCOMPARE(clip.getUnitPgrId(), QStringLiteral("unit-1"));
    QCOMPARE(clip.getFill(), test::LayerFixture::kIsbn);
    QCOMPARE(clip.getIsbn(), test::LayerFixture::kIsbn);
    QCOMPARE(clip.getRef(), QString());
    QCOMPARE(clipPictures(), QStringList{clip.getPgrId() + QStringLiteral(".png")});
    const QString file = clipDir().absoluteFilePath(clip.getPgrId() + QStringLiteral(".png"));
    const QImage picture(file);
    QCOMPARE(picture.size(), QSize(200, 100));
    // What the page shows there, without the selection's frame.
    QCOMPARE(plain(picture), plain(view->grabRect(QRect(100, 50, 200, 100)).toImage()));
    // Only pixels of the exact ink colour count, so blended edge pixels are left out. The stroke
    // runs 160 pixels across the clip, from x 20 to x 180, so a count above 100 means it is really
    // there and the comparison above was not between two blank pictures.
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            inked += picture.pixelColor(x, y) == QColor(0xcc, 0, 0) ? 1 : 0;
    }
    QVERIFY2(inked > 100, qPrintable(QString::number(inked)));
    // The intent is found by the clip's own id, and its size is the byte count of the picture
    // file, not its dimensions.
    const QList<IntentResource> intents = IntentResource().findById(clip.getPgrId());
    QCOMPARE(intents.size(), 1);
    QCOMPARE(intents.first().getSize(), int(QFileInfo(file).size()));
    QCOMPARE(signalsSeen, (QStringList{QStringLiteral("clipsUpdated"), QStringLiteral("performClipAnimation")}));
    QCOMPARE(analytics->created.size(), 1);
    QCOMPARE(analytics->created.first().getPgrId(), clip.getPgrId());
}

void TestClips::clipNotStoredLeavesNothing_data()
{
    // An empty fault means nothing is blocked and the drag itself is at fault, having no width, no
    // height or neither. The last two rows drag a good rectangle and break the storing instead.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QPointF>("to");
    QTest::newRow("a click") << "" << QPointF(100, 50);
    QTest::newRow("no height") << "" << QPointF(300, 50);
    QTest::newRow("no width") << "" << QPointF(100, 150);
    QTest::newRow("the clips folder cannot be written") << "folder" << QPointF(300, 150);
    QTest::newRow("the record cannot be stored") << "record" << QPointF(300, 150);
}

// Whichever step fails, nothing may remain: no record, picture, intent, signal, analytics entry or
// selection item.
void TestClips::clipNotStoredLeavesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QPointF, to);
    // Taken before the folder is removed, because the path is needed both to put a file in its
    // place and to check it at the end.
    const QString folder = clipDir().absolutePath();
    if (fault == QLatin1String("folder")) {
        // A file where the folder should be: root writes anywhere, but not there.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (fault == QLatin1String("record")) {
        // The trigger makes each insert of an annotation fail while the clips folder stays
        // writable. This covers a failure on the database side, after which no picture may be left
        // in the folder.
        QSqlQuery refuse(DbConfig::getInstance()->getDb());
        QVERIFY(refuse.exec(QStringLiteral(
            "CREATE TRIGGER noclip BEFORE INSERT ON ZANNOTATION BEGIN SELECT RAISE(ABORT, 'full'); END")));
    }
    // An expected message that never comes fails the test, so the warning is required for the
    // empty drags and the blocked folder, and left unannounced for the refused record.
    if (fault != QLatin1String("record"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ERROR SAVING CLIP [0-9a-fA-F-]+$")));
    Globals::getInstance()->setCurrentTool(QStringLiteral("clipping"));
    view->stroke({{100, 50}, to});
    QVERIFY(Annotation().findAll().isEmpty());
    // With the blocking file in place there is no folder to list, so it is enough that the file
    // still stands there. In the other rows the folder must hold no picture.
    QVERIFY(QFileInfo(folder).isFile() || clipPictures().isEmpty());
    // Counts the whole table, since no clip was stored whose id could be looked up.
    QSqlQuery intents(DbConfig::getInstance()->getDb());
    QVERIFY(intents.exec(QStringLiteral("SELECT COUNT(*) FROM ZINTENT")) && intents.next());
    QCOMPARE(intents.value(0).toInt(), 0);
    QVERIFY(signalsSeen.isEmpty());
    QVERIFY(analytics->created.isEmpty());
    QVERIFY(view->getItems().isEmpty());
}

// A clip is what the viewport shows in the rectangle dragged over it, not shifted by
// the frame around it, on a layer of its own or inside a window.
void TestClips::clipLeavesTheFrameOut_data()
{
    QTest::addColumn<bool>("inWindow");
    QTest::newRow("a layer alone") << false;
    QTest::newRow("a layer in a window") << true;
}

// Compares the stored clip with a grab of the viewport, which has no frame. A picture taken in the
// coordinates of the whole widget would be shifted by the frame's 3 pixels.
void TestClips::clipLeavesTheFrameOut()
{
    QFETCH(bool, inWindow);
    QWidget window;
    window.resize(900, 600);
    test::LayerView* layer = view.get();
    if (inWindow) {
        // The window owns this layer and deletes it when it goes out of scope. The one from init()
        // stays alive but unused in this row.
        layer = new test::LayerView(&window);
        layer->setGeometry(20, 10, 800, 500);
        window.show();
        // Waits until the window is really on screen, so that the layer has its final geometry
        // before the spread is opened.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        layer->openSpread();
    }
    layer->setFrameStyle(QFrame::Box | QFrame::Plain);
    layer->setLineWidth(3);
    QCOMPARE(layer->frameWidth(), 3);
    // Something at the page's top-left corner: a stroke along its edges.
    test::LayerFixture::storeStroke(QStringLiteral("s"), QStringLiteral("L1"), {{4, 40}, {4, 4}, {80, 4}});
    // On the view the stroke's points are halved to (2, 20), (2, 2) and (40, 2): one arm down the
    // left edge and one along the top.
    layer->forceReloadAnnotations();
    layer->refreshCurrentPage(true);
    Globals::getInstance()->setCurrentTool(QStringLiteral("clipping"));
    // Dragged up to the corner: a press on the stroke would take the stroke up instead.
    layer->stroke({{60, 40}, {0, 0}});
    const QList<Annotation> clips = Annotation().findAllClips(QStringLiteral("clipping"));
    QCOMPARE(clips.size(), 1);
    const QImage picture(clipDir().absoluteFilePath(clips.first().getPgrId() + QStringLiteral(".png")));
    QCOMPARE(picture.size(), QSize(60, 40));
    QCOMPARE(plain(picture), plain(layer->viewport()->grab(QRect(0, 0, 60, 40)).toImage()));
    // The stroke two pixels in from the corner is two pixels in from the clip's edges.
    const auto red = [](QColor c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };
    // One sample on each arm and one in the bare space between them. A shift by the frame would
    // move the left arm from x 2 to x 5.
    QVERIFY(red(plain(picture).pixelColor(2, 20)));
    QVERIFY(red(plain(picture).pixelColor(30, 2)));
    QVERIFY(!red(plain(picture).pixelColor(10, 20)));
}

// The editors and players laid over the page are in the clip, as the user sees them.
void TestClips::clipHoldsTheEditorsOnShow()
{
    // An editor is visible only when its window is, so this test needs a shown window with the
    // layer inside it.
    QWidget window;
    window.resize(800, 500);
    auto* layer = new test::LayerView(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    layer->openSpread();
    Annotation note;
    note.setPgrId(QStringLiteral("n1"));
    note.setAnnotationType(QStringLiteral("note"));
    note.setVolumeIsbn(test::LayerFixture::kIsbn);
    note.setUnitPgrId(QStringLiteral("unit-1"));
    note.setRef(QStringLiteral("L1"));
    // A note's second point is its size in document units: (200, 120) and (200, 200) become an
    // editor of 100 by 100 at (100, 60) on the view, as checked below.
    note.setPoints({{200, 120}, {200, 200}});
    note.setFlag(QStringLiteral("false"));
    QVERIFY(note.save());
    layer->forceReloadAnnotations();
    layer->refreshCurrentPage(true);
    QWidget* editor = layer->overlayFor(QStringLiteral("n1"));
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->geometry(), QRect(100, 60, 100, 100));

    Globals::getInstance()->setCurrentTool(QStringLiteral("clipping"));
    // The drag leaves 20 pixels above and to the left of the editor and 40 below and to the right,
    // so in the clip the note covers 20 to 120 in both directions.
    layer->stroke({{80, 40}, {240, 200}});
    const QList<Annotation> clips = Annotation().findAllClips(QStringLiteral("clipping"));
    QCOMPARE(clips.size(), 1);
    const QImage picture = plain(QImage(clipDir().absoluteFilePath(clips.first().getPgrId() + QStringLiteral(".png"))));
    QCOMPARE(picture.size(), QSize(160, 160));
    // The note's yellow fills its place in the clip, the page around it stays white.
    int yellow = 0;
    // Covers just the note's 100 by 100 place. A tenth of it in the exact colour is enough, which
    // leaves room for whatever else the editor draws on itself.
    for (int y = 20; y < 120; ++y) {
        for (int x = 20; x < 120; ++x)
            yellow += picture.pixelColor(x, y) == QColor(0xf9, 0xe9, 0x1b) ? 1 : 0;
    }
    QVERIFY2(yellow > 1000, qPrintable(QString::number(yellow)));
    QCOMPARE(picture.pixelColor(5, 5), QColor(Qt::white));
    QCOMPARE(picture.pixelColor(150, 150), QColor(Qt::white));
}

// Saves the same media twice from the same place: the second call must find the first clip and
// store nothing, yet still play the animation.
void TestClips::mediaClipStoredOnce()
{
    ContentReference::getInstance().setPage(QStringLiteral("12"));
    ToolConfig config;
    config.setName(QStringLiteral("mediaclipping"));
    ClipTool tool(view.get(), config);
    QPixmap thumbnail(80, 60);
    thumbnail.fill(Qt::darkGreen);
    const QString media = QStringLiteral("/media/lesson.mp4");
    tool.saveVideoWithAnimation(QPoint(30, 40), thumbnail, QStringLiteral("video"), media, QStringLiteral("p. 12"), {});
    tool.saveVideoWithAnimation(QPoint(30, 40), thumbnail, QStringLiteral("video"), media, QStringLiteral("p. 12"), {});
    const QList<Annotation> all = Annotation().findAll();
    QCOMPARE(all.size(), 1);
    const Annotation clip = all.first();
    QCOMPARE(clip.getAnnotationType(), QStringLiteral("mediaclipping"));
    QCOMPARE(clip.getRef(), QStringLiteral("video"));
    QCOMPARE(clip.getLink(), media);
    QCOMPARE(clip.getFlag(), media);
    // The text is the page set in ContentReference, "12", not the "p. 12" passed to the call.
    QCOMPARE(clip.getText(), ContentReference::getInstance().getPage());
    QCOMPARE(clip.getPoints(), (QList<QPointF>{{30, 40}, {80, 60}}));
    // With a layer the unit comes from the open page; the fifth argument, "p. 12" here, does not
    // replace it. Without a layer that argument is the unit, as mediaClipWithoutALayer shows.
    QCOMPARE(clip.getUnitPgrId(), QStringLiteral("unit-1"));
    QCOMPARE(clipPictures(), QStringList{clip.getPgrId() + QStringLiteral(".png")});
    // The second time only the confirmation plays.
    QCOMPARE(signalsSeen.count(QStringLiteral("performClipAnimation")), 2);
    QCOMPARE(analytics->created.size(), 1);
}

// Without a view the clip and its intent are still stored, but there is no layer to report the
// annotation or send signals. The default tool, given no configuration, still stores the type
// "mediaclipping".
void TestClips::mediaClipWithoutALayer()
{
    ClipTool tool;
    QPixmap thumbnail(80, 60);
    thumbnail.fill(Qt::darkGreen);
    tool.saveVideoWithAnimation(QPoint(5, 6), thumbnail, QStringLiteral("audio"), QStringLiteral("/media/a.mp3"),
                                QStringLiteral("unit-x"), QStringLiteral("not used"));
    const QList<Annotation> all = Annotation().findAll();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().getAnnotationType(), QStringLiteral("mediaclipping"));
    // Without a layer the second point is a fixed 350 by 300; the thumbnail's 80 by 60 is not
    // used.
    QCOMPARE(all.first().getPoints(), (QList<QPointF>{{5, 6}, {350, 300}}));
    QCOMPARE(all.first().getUnitPgrId(), QStringLiteral("unit-x"));
    QCOMPARE(all.first().getRef(), QStringLiteral("audio"));
    QVERIFY(analytics->created.isEmpty());
    QVERIFY(signalsSeen.isEmpty());
    QCOMPARE(IntentResource().findById(all.first().getPgrId()).size(), 1);
}

// Media clips are saved through a call, not drawn, so a press must create no item. The move and
// release are sent all the same, to check that they cope with there being none.
void TestClips::mediaClippingIgnoresTheMouse()
{
    Globals::getInstance()->setCurrentTool(QStringLiteral("mediaclipping"));
    QCOMPARE(view->getToolName(), QStringLiteral("mediaclipping"));
    view->press({100, 50});
    QVERIFY(!view->getCurrentTool()->getCurrItem());
    view->move({300, 150});
    view->release({300, 150});
    QVERIFY(view->getItems().isEmpty());
    QVERIFY(Annotation().findAll().isEmpty());
    QVERIFY(clipPictures().isEmpty());
}

// ---- Clip drops ----

void TestClips::dragOverThePage_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("image clip") << clipdrag::kImageClipMimeType << true;
    QTest::newRow("media clip") << clipdrag::kMediaClipMimeType << true;
    QTest::newRow("plain text") << "text/plain" << false;
}

void TestClips::dragOverThePage()
{
    QFETCH(QString, format);
    QFETCH(bool, accepted);
    // The data is no valid clip. While the drag is over the page only the format counts; the
    // content is not judged until the drop.
    QMimeData mime;
    mime.setData(format, QByteArray("x"));
    QDragEnterEvent enter(QPoint(50, 60), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Each event starts with the opposite of the expected answer, so a handler that leaves it
    // untouched fails the test.
    enter.setAccepted(!accepted);
    view->dragEnterEvent(&enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QDragMoveEvent over(QPoint(60, 70), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    over.setAccepted(!accepted);
    view->dragMoveEvent(&over);
    QCOMPARE(over.isAccepted(), accepted);
}

void TestClips::clipDropped_data()
{
    QTest::addColumn<QString>("kind"); // "" for an image clip
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("scroll");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QString>("overflow");
    // Document points are twice the view's; the fold lies at view x 300.
    QTest::newRow("image") << "" << QPointF(50, 60) << 0 << "image" << QList<QPointF>{{100, 120}, {500, 320}} << "";
    // The right page is recorded as the overflow layer, while the main reference stays L1. Points
    // keep counting across the spread: x 350 becomes 700, not an offset from the fold.
    QTest::newRow("image on the right page")
        << "" << QPointF(350, 60) << 0 << "image" << QList<QPointF>{{700, 120}, {1100, 320}} << "R1";
    // The image covers x 250 to 450 and so crosses the fold at 300, but has no overflow layer: the
    // point where it was dropped decides, not how far it reaches.
    QTest::newRow("image across the fold")
        << "" << QPointF(250, 60) << 0 << "image" << QList<QPointF>{{500, 120}, {900, 320}} << "";
    // The scroll offset is added before doubling: (60 + 300) * 2 = 720.
    QTest::newRow("image, page scrolled by 300")
        << "" << QPointF(50, 60) << 300 << "image" << QList<QPointF>{{100, 720}, {500, 920}} << "";
    // A video's second point is a fixed size of 400 by 300, the same wherever it is dropped and
    // not derived from the 200 by 100 picture.
    QTest::newRow("video") << "video" << QPointF(50, 60) << 0 << "media" << QList<QPointF>{{100, 120}, {400, 300}}
                           << "";
    QTest::newRow("video on the right page")
        << "video" << QPointF(350, 60) << 0 << "media" << QList<QPointF>{{700, 120}, {400, 300}} << "R1";
    // Audio has no extent, so both points are the drop point, and it gets no overflow layer even
    // on the right page.
    QTest::newRow("audio on the right page")
        << "audio" << QPointF(350, 60) << 0 << "audio" << QList<QPointF>{{700, 120}, {700, 120}} << "";
}

void TestClips::clipDropped()
{
    QFETCH(QString, kind);
    QFETCH(QPointF, at);
    QFETCH(int, scroll);
    QFETCH(QString, type);
    QFETCH(QList<QPointF>, points);
    QFETCH(QString, overflow);
    // The bar can only move when the view is lower than the page, hence the height of 100.
    // Checking the value afterwards shows that 300 was within its range and was not cut down.
    if (scroll) {
        view->show();
        view->resize(800, 100);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->verticalScrollBar()->setValue(scroll);
        QCOMPARE(view->verticalScrollBar()->value(), scroll);
    }
    const bool image = kind.isEmpty();
    const Annotation clip =
        storeClip(QStringLiteral("clip-1"), image ? QStringLiteral("clipping") : QStringLiteral("mediaclipping"), kind,
                  QSize(200, 100));
    QPixmap thumbnail(40, 20);
    thumbnail.fill(Qt::red);
    // The thumbnail is 40 by 20 while the stored picture is 200 by 100, so a size taken from the
    // dragged data instead of the clip would show up below. drop() deletes the mime data.
    QVERIFY(drop(clipdrag::makeMimeData(image ? QStringLiteral("clipping") : QStringLiteral("mediaclipping"), thumbnail,
                                        QPoint(20, 10), clip.getPgrId(), clip.getLink(), kind),
                 at));

    // The search by type leaves out the source clip, which is stored as "clipping" or
    // "mediaclipping".
    const QList<Annotation> dropped =
        Annotation().findAll(QStringLiteral("ZANNOTATIONTYPE=:T"), {{QStringLiteral(":T"), type}});
    QCOMPARE(dropped.size(), 1);
    const Annotation record = dropped.first();
    // The drop makes a record of its own and names the source clip in its text; the clip itself
    // stays available for further drops.
    QVERIFY(record.getPgrId() != clip.getPgrId());
    QCOMPARE(record.getText(), clip.getPgrId());
    QCOMPARE(record.getRef(), QStringLiteral("L1"));
    QCOMPARE(record.getOverflowRef(), overflow);
    QCOMPARE(record.getPoints(), points);
    QCOMPARE(record.getFill(), test::LayerFixture::kIsbn);
    QCOMPARE(record.getIsbn(), test::LayerFixture::kIsbn);
    QCOMPARE(record.getUnitPgrId(), QStringLiteral("unit-1"));
    QCOMPARE(record.getLink(), clip.getLink());
    QCOMPARE(analytics->created.size(), 1);
    QCOMPARE(analytics->created.first().getPgrId(), record.getPgrId());
    if (image) {
        // On the page at once, at the clip's own size.
        auto* item = test::layerItem<ImageItem>(*view, record.getPgrId());
        QVERIFY(item);
        // Item points are in view units with the scroll added, half the record's: the scrolled row
        // gives (50, 360) and (250, 460).
        QCOMPARE(item->getPoints(), (QList<QPointF>{at + QPointF(0, scroll), at + QPointF(200, 100 + scroll)}));
        QCOMPARE(item->pixmap().size(), QSize(200, 100));
    }
}

void TestClips::dropRefused_data()
{
    QTest::addColumn<QString>("pgrid");
    QTest::addColumn<int>("chop"); // bytes cut off the end of the data
    QTest::addColumn<bool>("plainText");
    QTest::newRow("plain text") << "clip-1" << 0 << true;
    QTest::newRow("truncated data") << "clip-1" << 3 << false;
    QTest::newRow("a path for a pgrid") << "../clip-1" << 0 << false;
    QTest::newRow("no such clip") << "clip-2" << 0 << false;
    QTest::newRow("an erased clip") << "gone" << 0 << false;
    QTest::newRow("not a clip") << "stroke" << 0 << false;
}

void TestClips::dropRefused()
{
    QFETCH(QString, pgrid);
    QFETCH(int, chop);
    QFETCH(bool, plainText);
    storeClip(QStringLiteral("clip-1"), QStringLiteral("clipping"), QString(), QSize(200, 100));
    // Stored and then erased, so the id was once that of a real clip and must no longer be found.
    Annotation gone = storeClip(QStringLiteral("gone"), QStringLiteral("clipping"), QString(), QSize(200, 100));
    gone.remove();
    test::LayerFixture::storeStroke(QStringLiteral("stroke"), QStringLiteral("R2"), {{1, 1}, {2, 2}});
    // A picture beside the clips folder, where "../clip-1" would lead.
    QImage(10, 10, QImage::Format_RGB32).save(clipDir().absoluteFilePath(QStringLiteral("../clip-1.png")));
    // Counted after all the setup, so any record made by the drop raises the number.
    const qsizetype before = Annotation().findAll().size();

    auto* mime = new QMimeData;
    if (plainText) {
        mime->setText(pgrid);
    } else {
        // Encoded without the mime wrapper so that bytes can be cut off the end: with 3 missing,
        // the format is still the right one but the content cannot be read in full.
        QByteArray bytes = clipdrag::encode(QPixmap(), QPoint(1, 1), pgrid, QString(), QString());
        bytes.chop(chop);
        mime->setData(QLatin1String(clipdrag::kImageClipMimeType), bytes);
    }
    // Plain text is turned away for its format, without a message. The other rows have the right
    // format and are refused for their content, each with a warning.
    if (!plainText)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Clip drop refused")));
    QVERIFY(!drop(mime, QPointF(50, 60)));
    QCOMPARE(Annotation().findAll().size(), before);
    QVERIFY(analytics->created.isEmpty());
    // The stroke from the setup is the only item that may be on the page.
    QVERIFY(view->getItems().size() <= 1);
}

// ---- Image items ----

void TestClips::imageResizedThroughTheLayer()
{
    // Takes one image from the drop through a resize to its stored record and back. It lies at
    // (50, 60) with a size of 200 by 100, so it reaches to (250, 160).
    const Annotation clip = storeClip(QStringLiteral("clip-1"), QStringLiteral("clipping"), QString(), QSize(200, 100));
    QVERIFY(drop(
        clipdrag::makeMimeData(QStringLiteral("clipping"), QPixmap(), QPoint(), clip.getPgrId(), QString(), QString()),
        QPointF(50, 60)));
    const QString pgrid = Annotation().findAll(QStringLiteral("ZANNOTATIONTYPE='image'")).value(0).getPgrId();
    auto* item = test::layerItem<ImageItem>(*view, pgrid);
    QVERIFY(item);

    // The select tool takes the image up; its bottom-right corner resizes it.
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
    // Ten pixels left of and above the picture's last pixel, (249, 159), so inside the resizing
    // corner.
    view->press({239, 149});
    QCOMPARE(view->getToolName(), QStringLiteral("image"));
    QCOMPARE(item->editState(), int(ImageItem::Resizing));
    view->move({300, 160});
    view->move({350, 170}); // 300 right of its left edge
    view->release({350, 170});
    // The width alone sets the scale: 350 - 50 = 300, and 300 / 200 = 1.5. The height follows to
    // 60 + 150 = 210, although the pointer stopped at y 170.
    QCOMPARE(item->scale(), 1.5);
    QCOMPARE(item->getPoints(), (QList<QPointF>{{50, 60}, {350, 210}}));
    const Annotation stored = Annotation().findByPgrId(pgrid).value(0);
    QCOMPARE(stored.getPoints(), (QList<QPointF>{{100, 120}, {700, 420}}));
    QCOMPARE(stored.getFlag(), test::LayerFixture::kIsbn);
    // Drawn again from its record, the same.
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    // Looked up again, because the reload draws the page anew from the records and the old pointer
    // may no longer be valid.
    item = test::layerItem<ImageItem>(*view, pgrid);
    QVERIFY(item);
    QCOMPARE(item->scale(), 1.5);
    QCOMPARE(item->pos(), QPointF(50, 60));
}

void TestClips::imageCorner_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QPointF>("fromCorner"); // left of and above the picture's last pixel
    QTest::addColumn<int>("state");
    QTest::newRow("49, 49 resizes") << "image" << QPointF(49, 49) << int(ImageItem::Resizing);
    QTest::newRow("50 left moves") << "image" << QPointF(50, 49) << int(ImageItem::Moving);
    QTest::newRow("50 above moves") << "image" << QPointF(49, 50) << int(ImageItem::Moving);
    QTest::newRow("past the corner resizes") << "image" << QPointF(-5, -5) << int(ImageItem::Resizing);
    QTest::newRow("audio never resizes") << "audio" << QPointF(10, 10) << int(ImageItem::Moving);
}

// Finds the edge of the resizing corner to the pixel. The item is scaled by 2 so that the test can
// tell picture pixels from view pixels.
void TestClips::imageCorner()
{
    QFETCH(QString, tool);
    QFETCH(QPointF, fromCorner);
    QFETCH(int, state);
    storeClip(QStringLiteral("clip-1"), QStringLiteral("clipping"), QString(), QSize(200, 100));
    ToolConfig config;
    config.setName(tool);
    ImageItem item(QStringLiteral("i"), QStringLiteral("clip-1"), config, view.get());
    // Only the width gives the scale: (420 - 20) / 200 = 2. The height of 1 is there to show that
    // it has no say.
    item.setRectangle({20, 30}, {420, 31}); // scale 2
    QCOMPARE(item.scale(), 2.0);
    item.setEditMode(true);
    // The corner is measured in the picture's own pixels. For the first row, (199, 99) less (49,
    // 49) is (150, 50), which at scale 2 lies at (320, 130) on the view, about 100 view pixels
    // from the right edge and still resizing.
    const QPointF press = item.mapToScene(QPointF(199, 99) - fromCorner);
    QMouseEvent down(QEvent::MouseButtonPress, press, press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    item.mousePressEvent(&down);
    QCOMPARE(item.editState(), state);
}

void TestClips::imageMovesStopAtTheEdge()
{
    storeClip(QStringLiteral("clip-1"), QStringLiteral("clipping"), QString(), QSize(200, 100));
    ImageItem item(QStringLiteral("i"), QStringLiteral("clip-1"), fixture->tool(QStringLiteral("image")), view.get());
    item.setRectangle({30, 20}, {230, 120});
    item.setEditMode(true);
    const auto event = [](QEvent::Type type, QPointF pos) {
        return QMouseEvent(type, pos, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    };
    // The press is 70 right of and 40 below the item's corner, and the moves keep that distance.
    QMouseEvent down = event(QEvent::MouseButtonPress, {100, 60});
    item.mousePressEvent(&down);
    QMouseEvent right = event(QEvent::MouseMove, {150.4, 80.6});
    item.mouseMoveEvent(&right);
    // (150.4, 80.6) less (70, 40) is (80.4, 40.6), rounded to whole pixels as (80, 41).
    QCOMPARE(item.pos(), QPointF(80, 41));
    QMouseEvent beyond = event(QEvent::MouseMove, {40, 10});
    item.mouseMoveEvent(&beyond);
    // (40, 10) less (70, 40) would be (-30, -30), which is held at the page's corner.
    QCOMPARE(item.pos(), QPointF(0, 0));
}

void TestClips::imageWithoutPicture()
{
    // A stored image whose clip picture was deleted still gets an item, an empty one;
    // so does one whose picture name is not a plain name.
    for (const QString& name : {QStringLiteral("deleted"), QStringLiteral("../clip-1")}) {
        Annotation record = test::LayerFixture::storeStroke(name, QStringLiteral("L1"), {{100, 120}, {500, 320}},
                                                            QString(), QStringLiteral("image"));
        // The text names the clip whose picture the image shows. Here it equals the record's own
        // id, so each item can be found by the same name.
        record.setText(name);
        record.save();
    }
    // A picture does exist where "../clip-1" leads, so an empty pixmap below proves that the name
    // was turned down, not merely that no file was found.
    QImage(10, 10, QImage::Format_RGB32).save(clipDir().absoluteFilePath(QStringLiteral("../clip-1.png")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a plain name")));
    view->forceReloadAnnotations();
    view->refreshCurrentPage(true);
    for (const QString& name : {QStringLiteral("deleted"), QStringLiteral("../clip-1")}) {
        auto* item = test::layerItem<ImageItem>(*view, name);
        QVERIFY(item);
        QVERIFY(item->pixmap().isNull());
        // With no picture width to divide by, the scale stays at 1, while the position still comes
        // from the record: (100, 120) halved.
        QCOMPARE(item->scale(), 1.0);
        QCOMPARE(item->pos(), QPointF(50, 60));
        // Editing it divides by nothing.
        item->setEditMode(true);
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(50, 60), QPointF(50, 60), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        item->mousePressEvent(&down);
        // Moves 40 pixels to the left of the press, to check that an item of no size keeps a
        // usable scale.
        QMouseEvent moved(QEvent::MouseMove, QPointF(10, 60), QPointF(10, 60), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        item->mouseMoveEvent(&moved);
        QVERIFY(item->scale() > 0);
        // The drawing is not looked at; painting an empty item in edit mode just has to work.
        QImage canvas(100, 100, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        const QStyleOptionGraphicsItem option;
        item->paint(&painter, &option, nullptr);
    }
}

void TestClips::imageResizedPastItsLeftEdge()
{
    storeClip(QStringLiteral("clip-1"), QStringLiteral("clipping"), QString(), QSize(200, 100));
    ImageItem item(QStringLiteral("i"), QStringLiteral("clip-1"), fixture->tool(QStringLiteral("image")), view.get());
    item.setRectangle({50, 60}, {250, 160});
    item.setEditMode(true);
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(245, 155), QPointF(245, 155), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    item.mousePressEvent(&down);
    QCOMPARE(item.editState(), int(ImageItem::Resizing));
    // The item's left edge is at x 50, so these moves ask for a width of 0 and then of -30. Both
    // must stop at the minimum scale, or the image would vanish or turn inside out.
    for (const double x : {50.0, 20.0}) {
        QMouseEvent moved(QEvent::MouseMove, QPointF(x, 155), QPointF(x, 155), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        item.mouseMoveEvent(&moved);
        QCOMPARE(item.scale(), item.minimumScale());
        // At 0.1 the 200 by 100 picture is still 20 by 10 on the view.
        QCOMPARE(item.minimumScale(), 0.1);
    }
    // Its handle is drawn at that scale too.
    QImage canvas(300, 300, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    const QStyleOptionGraphicsItem option;
    item.paint(&painter, &option, nullptr);
}

// Provides main() with an application object, which widgets need. The class is declared in this
// source file, so its meta-object code has to be included after it.
QTEST_MAIN(TestClips)
#include "tst_clips.moc"
