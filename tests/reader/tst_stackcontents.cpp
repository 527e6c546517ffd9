/*
 * Runs a ContentStack against fake video, map, board and index windows and checks which windows it
 * opens, brings to front, pauses or closes. The fakes are registered as factories before the first
 * test, so the stack builds them itself; each one only records what it was told. A test builds its
 * own stack over the shared fixture, drives it by method calls or by emitting a window's signal,
 * then casts the stack's widgets back to the fakes and reads their records. Image media are the
 * exception: they open in the real ToolsViewWidget.
 */
#include "contentwindows/automaticindexinterface.h"
#include "contentwindows/boardviewinterface.h"
#include "reader/contentstack.h"
#include "contentwindows/mapviewinterface.h"
#include "contentwindows/videoplayerinterface.h"
#include "reader/toolsviewwidget.h"
#include "rightbar/rightbarwidget.h"
#include "tests/reader/readerfixture.h"
#include "tests/support/scriptedresponder.h"
#include "userdata/map.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

namespace {

// Keeps the last metadata handed over and counts the pauses. Q_OBJECT is needed here and in the
// other fakes: the tests find them again with qobject_cast, which tells classes apart by their
// meta-object.
class FakeVideo : public VideoPlayerInterface
{
    Q_OBJECT

public:
    using VideoPlayerInterface::VideoPlayerInterface;
    void setupAndLoadVideoView(const VideoMetadata& video) override { loaded = video; }
    QString getVideoName() const override { return loaded.getVideoUrl().fileName(); }
    void pauseVideo() override { ++pauses; }
    // Plays nothing: the signal is all that the stack gets to see of a player starting.
    void play() { Q_EMIT playTriggered(); }

    VideoMetadata loaded;
    int pauses = 0;
};

// Nodes are appended in the order of the calls and never replaced, so a test can tell one window
// filled twice from two windows filled once.
class FakeMap : public MapViewInterface
{
    Q_OBJECT

public:
    using MapViewInterface::MapViewInterface;
    void openMap(const QString& id, const QString& isbn) override
    {
        mapId = id;
        bookIsbn = isbn;
    }
    void insertNode(const QString& text) override { nodes << text; }
    void on_startClipDrag() override {}
    // As the map window does once the map is stored: the map closes and the window
    // no longer answers for it.
    void saveContentAndCloseWidget() override
    {
        ++closeRequests;
        mapId.clear();
        nodes.clear();
        // toMap() returns a copy, so the shortened map has to be written back with setProperty;
        // removing the key from the copy alone would leave the window still claiming its map. The
        // other keys stay.
        QVariantMap content = property("contentMap").toMap();
        content.remove(QStringLiteral("pgrid"));
        setProperty("contentMap", content);
        // Emitted last: a slot connected directly runs inside this call and must already find the
        // id, the nodes and the pgrid gone.
        Q_EMIT contentSaved();
    }

    QString mapId;
    QString bookIsbn;
    QStringList nodes;
    int closeRequests = 0;
};

// The save finishes at once, since contentSaved is emitted from within the close request. That
// lets a test look at the stack right after toggleBlackboard returns.
class FakeBoard : public BoardViewInterface
{
    Q_OBJECT

public:
    using BoardViewInterface::BoardViewInterface;
    void openBlackboard(const pgr::Unit& unit) override { boardUnit = unit; }
    void saveContentAndCloseWidget() override
    {
        ++closeRequests;
        Q_EMIT contentSaved();
    }

    pgr::Unit boardUnit;
    int closeRequests = 0;
};

// Records the arguments of init and counts refreshes, which shows both what an index was opened
// with and whether a refresh of the stack reached it.
class FakeIndex : public AutomaticIndexInterface
{
    Q_OBJECT

public:
    using AutomaticIndexInterface::AutomaticIndexInterface;
    void init(const QString& v, const QString& f) override
    {
        value = v;
        filter = f;
    }
    void doRefreshAction() override { ++refreshes; }

    QString value;
    QString filter;
    int refreshes = 0;
};

} // namespace

// What the content stack opens for the later folders (videos, popups, maps, boards,
// indexes), through their registered windows.
class TestStackContents : public QObject
{
    Q_OBJECT

private:
    // Built once in initTestCase and shared by all tests; init resets its volume between them.
    std::unique_ptr<pgr::test::ReaderFixture> m_fixture;

    // Adds one plain window per name, in order. The result holds QPointers, which turn null when a
    // window is deleted, so a test can ask later whether the stack dropped it. In a stack that
    // already has a window, adding more leaves the current one in front.
    QList<QPointer<pgr::test::FakeWindow>> fill(ContentStack& stack, const QStringList& names)
    {
        QList<QPointer<pgr::test::FakeWindow>> windows;
        for (const QString& name : names) {
            auto* window = new pgr::test::FakeWindow(name, &stack);
            stack.stackedWidget()->addWidget(window);
            windows.append(window);
        }
        return windows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before the fixture so that standard paths asked for from here on point to Qt's
        // test locations and not to the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<pgr::test::ReaderFixture>();
        QVERIFY(m_fixture->ok());
        // The factories are set on the classes, not on a stack, so they hold for every stack built
        // later and must be in place before the first one opens anything.
        VideoPlayerInterface::setFactory([](QWidget* parent) { return new FakeVideo(parent); });
        MapViewInterface::setFactory([](QWidget* parent) { return new FakeMap(parent); });
        BoardViewInterface::setFactory([](QWidget* parent) { return new FakeBoard(parent); });
        AutomaticIndexInterface::setFactory([](QWidget* parent) { return new FakeIndex(parent); });
    }
    void cleanupTestCase()
    {
        VideoPlayerInterface::setFactory({});
        MapViewInterface::setFactory({});
        BoardViewInterface::setFactory({});
        AutomaticIndexInterface::setFactory({});
        m_fixture.reset();
    }
    // QtTest calls this before each test function and again before each data row, so
    // onlyACopyIsHandedOver gets three resets.
    void init() { m_fixture->resetVolume(); }

    void oneVideoPlaysAtATime()
    {
        // Two files of the same name in two folders: still only one plays.
        const QString first = m_fixture->copySamplePdf(0, QStringLiteral("a/clip.mp4"));
        const QString second = m_fixture->copySamplePdf(0, QStringLiteral("b/clip.mp4"));
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy loaded(&stack, &ContentStack::contentLoaded);
        // The first map names a chapter, so its video must report unit 1; the second names none
        // and must fall back to unit 0, the one given to setup. In the same way only the second
        // carries the kitaboovideo key.
        stack.openContent({}, {{"type", "video"}, {"pgrid", "v1"}, {"asset", "a/clip.mp4"}, {"assetAbsolutePath", first},
                               {"subtitles", "a/clip.srt"}, {"chapter_uuid", m_fixture->unit(1).getPgrid()}});
        stack.openContent({}, {{"type", "video"}, {"pgrid", "v2"}, {"asset", "b/clip.mp4"}, {"assetAbsolutePath", second},
                               {"kitaboovideo", true}});
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(stack.stackedWidget()->count(), 2);
        auto* one = qobject_cast<FakeVideo*>(stack.stackedWidget()->widget(0));
        auto* two = qobject_cast<FakeVideo*>(stack.stackedWidget()->widget(1));
        QVERIFY(one && two);
        // What the players get to know.
        QCOMPARE(one->loaded.getPgrid(), QStringLiteral("v1"));
        QCOMPARE(one->loaded.getVideoUrl(), QUrl::fromLocalFile(first));
        QCOMPARE(one->loaded.getSubtitlesPath(), QStringLiteral("a/clip.srt"));
        QCOMPARE(one->loaded.getUnit().getId(), m_fixture->unit(1).getId());
        QVERIFY(!one->loaded.isKitabooVideo());
        QVERIFY(two->loaded.isKitabooVideo());
        QCOMPARE(two->loaded.getUnit().getId(), m_fixture->unit(0).getId());
        QCOMPARE(two->loaded.getIsbn(), m_fixture->volume().getIsbn());
        // Starting the second pauses only the first (1 and 0). Starting the first then pauses the
        // second, while the first stays at 1: the player that starts is not paused itself.
        two->play();
        QCOMPARE(one->pauses, 1);
        QCOMPARE(two->pauses, 0);
        one->play();
        QCOMPARE(two->pauses, 1);
        QCOMPARE(one->pauses, 1);
    }

    // A Kitaboo video is handed over to its player (which deletes the file when it goes)
    // only as a copy its maker made for it, never as the book's own file.
    void onlyACopyIsHandedOver_data()
    {
        // Column names and types must match the QFETCH lines of the test, which look them up by
        // name at run time.
        QTest::addColumn<QString>("played");   // "book": the book's file; else a copy
        QTest::addColumn<QString>("bookPath"); // how the map names the book's file
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("a page's link: the book's file") << "book"
                                                        << "k/OPS/video/v1.mp4" << false;
        // The two paths differ as strings but name one file, since "./" adds nothing.
        QTest::newRow("the same file written otherwise") << "book"
                                                         << "k/OPS/./video/v1.mp4" << false;
        QTest::newRow("the resources' copy") << "copy"
                                             << "k/OPS/video/v1.mp4" << true;
    }
    void onlyACopyIsHandedOver()
    {
        QFETCH(QString, played);
        QFETCH(QString, bookPath);
        QFETCH(bool, handedOver);
        const QString book = m_fixture->copySamplePdf(0, QStringLiteral("k/OPS/video/v1.mp4"));
        const QString copy = m_fixture->copySamplePdf(0, QStringLiteral("tmp/v1.mp4"));
        // Cuts the book's path just before "k/OPS/" and appends the row's spelling, so
        // "<folder>/k/OPS/video/v1.mp4" becomes "<folder>/k/OPS/./video/v1.mp4" in the second row.
        const QString named = book.left(book.indexOf(QLatin1String("k/OPS/"))) + bookPath;
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        // Here kitaboovideo holds a path, where oneVideoPlaysAtATime passes plain true; either
        // form must mark the video as a Kitaboo one.
        QVariantMap map{{"type", "video"}, {"pgrid", "kv"}, {"assetAbsolutePath", book}, {"kitaboovideo", named}};
        if (played != QLatin1String("book")) {
            // As the resources' route hands its copy over.
            map.insert("assetAbsolutePath", copy);
            map.insert("playerOwnsFile", true);
        }
        stack.openContent({}, map);
        auto* video = qobject_cast<FakeVideo*>(stack.stackedWidget()->currentWidget());
        QVERIFY(video);
        QCOMPARE(video->loaded.playerOwnsFile(), handedOver);
        QVERIFY(video->loaded.isKitabooVideo());
        // Checked while the player still exists, so it covers the opening and not what happens
        // when the player is destroyed.
        QVERIFY(QFile::exists(book));
    }

    void aPopupWithoutItemOpensItsUnit()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy unit(&stack, &ContentStack::requestOpenUnit);
        // "u" is a position in the volume's unit list, while the signal carries the id of the unit
        // found there; "p" goes through unchanged as 3. No window may be added.
        stack.openContent({}, {{"type", "openpopup"}, {"u", 1}, {"p", 3}});
        QCOMPARE(unit.count(), 1);
        QCOMPARE(unit.first().at(0).toInt(), m_fixture->volume().getUnits().at(1).getId());
        QCOMPARE(unit.first().at(1).toInt(), 3);
        QCOMPARE(stack.stackedWidget()->count(), 0);
    }

    void theSameMapComesToFrontWithTheNewNodes()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        QSignalSpy expand(&stack, &ContentStack::requestExpandSplit);
        stack.openMap(QStringLiteral("m1"), {QStringLiteral("acqua")}, QString());
        fill(stack, {"other"});
        // Puts the map behind the other window. Without this it would still be in front, and the
        // check for index 0 below would prove nothing.
        stack.stackedWidget()->setCurrentIndex(1);
        stack.openMap(QStringLiteral("m1"), {QStringLiteral("ghiaccio"), QStringLiteral("vapore")}, QString());
        QCOMPARE(stack.stackedWidget()->count(), 2);
        QCOMPARE(stack.stackedWidget()->currentIndex(), 0);
        auto* map = qobject_cast<FakeMap*>(stack.stackedWidget()->widget(0));
        QVERIFY(map);
        QCOMPARE(map->mapId, QStringLiteral("m1"));
        QCOMPARE(map->bookIsbn, m_fixture->volume().getIsbn());
        QCOMPARE(map->nodes, (QStringList{"acqua", "ghiaccio", "vapore"}));
        // The spy has watched both openMap calls, so the two together may ask for the split only
        // once.
        QCOMPARE(expand.count(), 1);
        QVERIFY(stack.widgetIsAMap());
        // Nodes go to the map in front, and nowhere when something else is in front.
        QVERIFY(stack.addMapNode({QStringLiteral("neve")}));
        QCOMPARE(map->nodes.last(), QStringLiteral("neve"));
        stack.stackedWidget()->setCurrentIndex(1);
        QVERIFY(!stack.addMapNode({QStringLiteral("nuvola")}));
    }

    void theChooserOffersTheBooksMapAndTheUsersMaps()
    {
        const QString isbn = m_fixture->volume().getIsbn();
        // QVERIFY returns from the function it stands in, here the lambda: a failed save is
        // reported, but the test itself carries on.
        const auto makeMap = [](const QString& pgrid, const QString& title, const QString& book, const QString& sheet) {
            pgr::Map map;
            map.setPgrId(pgrid);
            map.setTitle(title);
            map.setVolumeIsbn(book);
            map.setSheetPgrId(sheet);
            map.setTemplateName(QStringLiteral("tpl-acqua"));
            QVERIFY(map.save());
        };
        // All four share the template, so only the other fields decide. "temporary" is left out
        // for its sheet and "elsewhere" for its ISBN, which leaves two user maps after the book's
        // own.
        makeMap("mine", "La mia mappa", isbn, "s1");
        makeMap("untitled", "", isbn, "s1");
        makeMap("temporary", "Bozza", isbn, "TEMPORARY");
        makeMap("elsewhere", "Altro libro", "9780000000000", "s1");
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        pgr::test::ScriptedResponder answers;
        // The answer must be queued before the dialog is asked for. Its 2 counts from zero: 0 is
        // the book's map, 1 is "La mia mappa", 2 is the map without a title.
        answers.answerNextDialog({2, false, QStringLiteral("Apri"), {}});
        stack.showMapsModal({{"pgrid", "book-map"}, {"templateId", "tpl-acqua"}, {"type", "map"},
                             {"mapId", ""}, {"absolutePath", ""}},
                            {});
        QTRY_COMPARE(answers.dialogs.size(), 1);
        // A reference into the responder's list, valid only while the list does not change, so it
        // is read before the next wait runs the event loop.
        const DialogRequest& asked = answers.dialogs.first();
        QCOMPARE(asked.title, QStringLiteral("Apertura mappa"));
        QCOMPARE(asked.message, QStringLiteral("Scegli la mappa che vuoi aprire:"));
        QCOMPARE(asked.options, (QStringList{"Mappa del libro", "La mia mappa", "Mappa senza titolo"}));
        // The untitled user map was chosen: it opens by its pgrid.
        QTRY_COMPARE(stack.stackedWidget()->count(), 1);
        auto* map = qobject_cast<FakeMap*>(stack.stackedWidget()->widget(0));
        QVERIFY(map);
        QCOMPARE(map->mapId, QStringLiteral("untitled"));
    }

    void theBoardSavesBeforeItGoes()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        // The board needs a neighbour here, because a board that is the only window is not closed
        // by the toggle, as the end of this test shows.
        fill(stack, {"page"});
        QVERIFY(stack.toggleBlackboard(m_fixture->unit(0)));
        QCOMPARE(stack.stackedWidget()->count(), 2);
        // Held by QPointer because the board is deleted during the test; a plain pointer would
        // dangle at the isNull check.
        QPointer<FakeBoard> board = qobject_cast<FakeBoard*>(stack.stackedWidget()->currentWidget());
        QVERIFY(board);
        QCOMPARE(board->boardUnit.getId(), m_fixture->unit(0).getId());
        // Back to the page, then the board comes to front again.
        stack.stackedWidget()->setCurrentIndex(0);
        QVERIFY(stack.toggleBlackboard(m_fixture->unit(0)));
        QCOMPARE(stack.stackedWidget()->currentWidget(), board.data());
        // In front with another window: it saves and goes.
        QVERIFY(!stack.toggleBlackboard(m_fixture->unit(0)));
        QCOMPARE(board->closeRequests, 1);
        QCOMPARE(stack.stackedWidget()->count(), 1);
        // Leaving the stack and being deleted are two steps: deleteLater only posts an event.
        // Sending the deferred deletes by hand carries them out now, with no need to return to the
        // event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(board.isNull());
        // Alone, the board stays.
        ContentStack alone;
        alone.setup(nullptr, m_fixture->unit(0));
        QVERIFY(alone.toggleBlackboard(m_fixture->unit(0)));
        QVERIFY(alone.toggleBlackboard(m_fixture->unit(0)));
        QCOMPARE(alone.stackedWidget()->count(), 1);
    }

    // A map asked for from an index: the window that already shows it comes to the
    // front as it is; the other windows are asked to save and close.
    void aMapFromAnIndexKeepsItsOpenWindow()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        stack.openMap(QStringLiteral("m1"), {QStringLiteral("acqua")}, QString());
        stack.openMap(QStringLiteral("m2"), {}, QString());
        auto* first = qobject_cast<FakeMap*>(stack.stackedWidget()->widget(0));
        auto* second = qobject_cast<FakeMap*>(stack.stackedWidget()->widget(1));
        QVERIFY(first && second);
        stack.automaticIndexAction(QStringLiteral("mappe"), QString());
        auto* index = qobject_cast<FakeIndex*>(stack.stackedWidget()->currentWidget());
        QVERIFY(index);
        // Emitted on the index's behalf, as if the user had picked the map there. The checks
        // follow without a wait, so the stack has to react within the emit.
        Q_EMIT index->mapRequested(pgr::PageInfo(), QStringLiteral("m1"));
        // Two maps and the index: the second map was asked to close, yet its emptied window still
        // counts.
        QCOMPARE(stack.stackedWidget()->count(), 3);
        QCOMPARE(stack.stackedWidget()->currentWidget(), first);
        QCOMPARE(first->closeRequests, 0);
        QCOMPARE(first->mapId, QStringLiteral("m1"));
        QCOMPARE(first->nodes, QStringList{QStringLiteral("acqua")});
        QCOMPARE(second->closeRequests, 1);
        // The map closed by the request opens in a window of its own, with its nodes.
        stack.openMap(QStringLiteral("m2"), {QStringLiteral("neve")}, QString());
        QCOMPARE(stack.stackedWidget()->count(), 4);
        auto* reopened = qobject_cast<FakeMap*>(stack.stackedWidget()->currentWidget());
        QVERIFY(reopened && reopened != second);
        QCOMPARE(reopened->mapId, QStringLiteral("m2"));
        QCOMPARE(reopened->nodes, QStringList{QStringLiteral("neve")});
        // The new node must not have gone to the old window, which gave up "m2" when it saved.
        QVERIFY(second->nodes.isEmpty());
    }

    // Two images of one unit: the navigator hands the unit's pgrid with each. Every pick
    // opens its own medium; a medium already in the stack comes to front.
    void eachMediumPickedOpens()
    {
        QStringList files;
        for (const char* name : {"media/prima.png", "media/seconda.png"}) {
            const QString file = QDir(m_fixture->unitFolder(0)).filePath(QLatin1String(name));
            // QImage::save does not create folders, so the folder comes first. mkpath also returns
            // true when it already exists, as it does for the second picture.
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            QVERIFY(picture.save(file));
            files << file;
        }
        // Both picks carry this same pgrid, so it cannot tell the two media apart; only title and
        // file differ.
        const QString unitPgrid = m_fixture->unit(0).getPgrid();
        // Declared before the stack so that it is destroyed after it: the stack is given a pointer
        // to the bar.
        RightBarWidget bar;
        ContentStack stack;
        stack.resize(640, 480);
        stack.setup(&bar, m_fixture->unit(0));
        QSignalSpy closeNavigator(&stack, &ContentStack::mediaNavigator_close);
        // The title of the medium on show.
        const auto shown = [&stack] {
            QWidget* window = stack.stackedWidget()->currentWidget();
            auto* title = window ? window->findChild<QLabel*>(QStringLiteral("titleLabel")) : nullptr;
            return title ? title->text() : QString();
        };
        Q_EMIT bar.mediaNavigator_mediaSelected(QStringLiteral("Prima"), files[0], unitPgrid);
        QTRY_COMPARE(stack.stackedWidget()->count(), 1);
        QCOMPARE(shown(), QStringLiteral("Prima"));
        Q_EMIT bar.mediaNavigator_mediaSelected(QStringLiteral("Seconda"), files[1], unitPgrid);
        QTRY_COMPARE(stack.stackedWidget()->count(), 2);
        QCOMPARE(shown(), QStringLiteral("Seconda"));
        QCOMPARE(closeNavigator.count(), 2);
        // The first again: its window comes to front, none is built.
        Q_EMIT bar.mediaNavigator_mediaSelected(QStringLiteral("Prima"), files[0], unitPgrid);
        QCOMPARE(stack.stackedWidget()->currentIndex(), 0);
        QCOMPARE(shown(), QStringLiteral("Prima"));
        // Three picks, two viewers. findChildren searches the whole tree below the stack, so it
        // would also find a viewer that was built but never added to the stacked widget.
        QCOMPARE(stack.findChildren<ToolsViewWidget*>().size(), 2);
    }

    void anIndexIsAppendedAndRefreshed()
    {
        ContentStack stack;
        stack.setup(nullptr, m_fixture->unit(0));
        const auto windows = fill(stack, {"A", "B", "C"});
        // With A in front, position 3 shows that the index goes to the end, after B and C, and not
        // right behind the current window at position 1.
        stack.stackedWidget()->setCurrentIndex(0);
        QSignalSpy loaded(&stack, &ContentStack::contentLoaded);
        stack.automaticIndexAction(QStringLiteral("glossario"), QStringLiteral("video"));
        QCOMPARE(stack.stackedWidget()->count(), 4);
        QCOMPARE(stack.stackedWidget()->currentIndex(), 3);
        auto* index = qobject_cast<FakeIndex*>(stack.stackedWidget()->currentWidget());
        QVERIFY(index);
        QCOMPARE(index->value, QStringLiteral("glossario"));
        QCOMPARE(index->filter, QStringLiteral("video"));
        QCOMPARE(loaded.count(), 1);
        // Called on the stack, not on the index: the request has to be passed on to the window in
        // front, and exactly once.
        stack.doRefreshAction();
        QTRY_COMPARE(index->refreshes, 1);
        QVERIFY(!windows[1].isNull() && !windows[2].isNull()); // the forward windows stay
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after
// the classes because they carry Q_OBJECT in a .cpp file, and the generated code needs their full
// definitions.
QTEST_MAIN(TestStackContents)
#include "tst_stackcontents.moc"
