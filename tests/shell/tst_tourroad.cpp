// The offline tour of the real program, as a student takes it through a school year:
// runPagora() runs in child processes of this test on one private data root with
// both sample books in "Local" (an exercise sheet of the sheet fixture, an exercise
// of the QTI fixture and a callout linked from the first unit's first page), the map
// editor's and the Kitaboo page app's stand-in pages, no network.
//
// The first start is anonymous: the shelf shows both books; the chapters screen opens
// the first unit at its first page; the next page, the page field, the table of
// contents and the thumbnails move through it; a search marks its hits. The pen, the
// highlighter, the rectangle and the arrow draw on the first page, a note is written
// and a link placed there, a clip cut from it is dropped on the next page and the
// first page is bookmarked. A lesson's audio plays, and so does the audio strip of a
// page item's callout (the sample books hold no callout: one is linked from the
// first page, with the lesson's reading). The sheet is answered (typed, ticked, a
// word carried), "Verifica" marks right and wrong, and the answers are back when it
// opens again; so are the marks of a QTI exercise (the sample books hold none: the
// QTI fixture's hot-text exercise is linked from the same page). A concept map made
// from the maps page and a board with a stroke; the Kitaboo book turned a page and
// drawn on.
//
// The program started again finds everything in place: the strokes within 3 pixels
// of the mouse's path, the note's text, the link, the dropped clip, the bookmark, the
// answers in their fields, the QTI marks, the map's nodes, the board's and the
// Kitaboo page's strokes; "Appunti" > "Esporta" writes the user's data to a ".pgd"
// file. A second user, started on the same machine, imports it and holds the same
// records.
//
// Every step fails on a message box it did not expect and on a QML warning.

#include "account/apiv5manager.h"
#include "annotation/imageitem.h"
#include "annotation/lineitem.h"
#include "annotation/linkeditorwidget.h"
#include "annotation/penitem.h"
#include "annotation/rectangleitem.h"
#include "catalog/unit.h"
#include "catalog/user.h"
#include "content/searchresults.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "kitaboo/pagenavigationbar.h"
#include "library/chapter.h"
#include "library/library.h"
#include "players/audioplayerviewer.h"
#include "pageview/calloutwidget.h"
#include "pageview/pgraudioplayerwidget.h"
#include "annotation/clipdragdata.h"
#include "rightbar/searchwidget.h"
#include "sheetitems/sheetsvgcheckbox.h"
#include "sheets/sheetcontroller.h"
#include "shell/startup.h"
#include "tests/shell/boardsroad.h"
#include "tests/shell/kitabooroad.h"
#include "tests/shell/mapsroad.h"
#include "tests/shell/menuroad.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/shell/sheetroad.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/userdataseed.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/map.h"
#include "userdata/sheetanswer.h"

#include <QApplication>
#include <QDropEvent>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QMimeData>
#include <QRegularExpression>
#include <QTimer>

// The children start the web engine, as the program does once its bookshelf is drawn.
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::KitabooSampleFacts;
using pgr::test::SampleBookFacts;
using Fields = pgr::test::MainSheetFields;

namespace {

// Where the tour writes on the first page, as fractions of the page's place on
// screen: clear of each other, of the page's glossary icon and of the sheet's icon.
const QList<QPointF> kPenPath = {{0.30, 0.62}, {0.38, 0.66}, {0.46, 0.62}, {0.54, 0.66}, {0.62, 0.62}};
const QList<QPointF> kHiliterPath = {{0.20, 0.50}, {0.35, 0.50}, {0.50, 0.51}, {0.62, 0.50}};
const QList<QPointF> kBoxPath = {{0.25, 0.22}, {0.40, 0.30}, {0.55, 0.36}};
const QList<QPointF> kArrowPath = {{0.08, 0.80}, {0.16, 0.86}, {0.24, 0.92}};
const QPointF kNoteAt(0.66, 0.42);
const QPointF kLinkAt(0.84, 0.24);
const QList<QPointF> kClipPath = {{0.60, 0.90}, {0.45, 0.85}, {0.30, 0.76}};
// Where the clip falls on the second page.
const QPointF kClipDropAt(0.20, 0.30);

const QString kNoteText = QStringLiteral("ripassare");
const QString kLinkAddress = QStringLiteral("www.example.org");
const QString kMapTitle = QStringLiteral("La fotosintesi");
const QString kMapNode = QStringLiteral("Clorofilla");

// The records of the user's work as text, the same for the same records.
QByteArray snapshotText()
{
    return QJsonDocument::fromVariant(pgr::test::userDataSnapshot()).toJson(QJsonDocument::Indented);
}

class TourSteps : public QObject
{
    Q_OBJECT

public:
    TourSteps(MainWindow& window, pgr::test::ScriptedResponder& answers, const QString& files)
        : m_window(window), m_answers(answers), m_files(files)
    {
    }

protected:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    const QString m_files;
    pgr::Unit m_unit;
    pgr::test::SheetOnPage m_sheet{m_window};
    pgr::test::MapsOnScreen m_maps{m_window};
    pgr::test::BoardsOnScreen m_boards{m_window};
    pgr::test::KitabooOnScreen m_kitaboo{m_window};

    MasterWidget* reading() const { return pgr::test::readingScreen(m_window); }
    PageView* pageView() const { return reading() ? reading()->pageView()->pageView() : nullptr; }
    Chapter* unitOne() const { return Globals::library->findChapter(m_unit.getId()); }
    pgr::PageInfo page(int physical) const { return unitOne()->docStructure().getPageWithPhysIndex(physical); }
    QString firstPage() const { return unitOne()->docStructure().first().pgrId(); }
    QList<QPoint> onFirstPage(const QList<QPointF>& fractions) const
    {
        return pgr::test::onPage(pageView(), firstPage(), fractions);
    }
    QList<QPoint> onSecondPage(const QList<QPointF>& fractions) const
    {
        return pgr::test::onPage(pageView(), page(2).pgrId(), fractions);
    }
    QString snapshotFile() const { return m_files + QStringLiteral("/records.json"); }
    void shot(const QString& name) { pgr::test::keepPicture(m_window.grab().toImage(), name); }

    static QList<pgr::Annotation> stored(const QString& type)
    {
        return pgr::Annotation().findAll(QStringLiteral("ZANNOTATIONTYPE=:TYPE"), {{QStringLiteral(":TYPE"), type}});
    }

    // The one record of that type; an empty record when there is none or more than one.
    static pgr::Annotation only(const QString& type)
    {
        const QList<pgr::Annotation> records = stored(type);
        return records.size() == 1 ? records.first() : pgr::Annotation();
    }

    // The one record of that type on the first page of the unit.
    pgr::Annotation ofFirstPage(const QString& type) const
    {
        QList<pgr::Annotation> records = stored(type);
        records.removeIf([this](const pgr::Annotation& record) { return record.getRef() != firstPage(); });
        return records.size() == 1 ? records.first() : pgr::Annotation();
    }

    // Picks the tool from the reading screen's palette, which closes.
    void pickTool(const QString& label, const QString& name)
    {
        pgr::test::pickToolFromBar(reading()->rightBar(), label, name);
    }

    // From the chapters screen or the bookshelf, the first unit of the sample book on its
    // first page.
    void openUnitOne()
    {
        if (m_window.pageStack()->currentWidget() == m_window.page(PageKind::Chapters))
            pgr::test::openUnitFromChapters(m_window, m_unit.getId());
        else
            pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pageOnShow(pageView(), firstPage()), 10000);
    }

    // The reading screen's left bar's button of that name.
    void leftBarButton(const char* name)
    {
        auto* button = reading()->leftBar()->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(button && button->isVisible(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void backToTheChapters()
    {
        if (m_window.pageStack()->currentWidget() == reading())
            leftBarButton("backButton");
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_window.page(PageKind::Chapters), 10000);
    }

    // The thumbnails screen on show is kept as `picture`; its first spread opens, drawn.
    void firstSpreadFromThumbnails(const QString& picture)
    {
        pgr::test::keepWindowPicture(m_window, picture, pgr::test::thumbnailsScreen(m_window)->view());
        pgr::test::openSpreadFromThumbnails(m_window, m_unit.getId(), 0);
        if (!QTest::currentTestFailed())
            QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(pageView()), 10000);
    }

    // The page view's button of that name ("nextPageButton", "prevPageButton"), until
    // `to` is on show, drawn.
    void turnTo(const char* button, const QString& to)
    {
        auto* turn = reading()->pageView()->findChild<QPushButton*>(QLatin1String(button));
        QVERIFY2(turn && turn->isEnabled(), button);
        QTest::mouseClick(turn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pageOnShow(pageView(), to), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(pageView()), 10000);
    }

    // From the first page, the sheet opened again with its answers in their fields
    // (kept as `picture`), and closed.
    void sheetAnswersBack(const QString& picture)
    {
        m_sheet.open();
        if (QTest::currentTestFailed())
            return;
        answersInTheirFields();
        if (QTest::currentTestFailed())
            return;
        shot(picture);
        m_sheet.close();
    }

    // The QTI exercise's icon on the first page opens it in the content stack.
    void openQti()
    {
        QGraphicsItem* icon = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(icon = pgr::test::pageItemOfType(pageView(), QStringLiteral("qti")), 10000);
        pgr::test::clickPageItem(reading(), icon);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.qtiText(), 10000);
        QCOMPARE(m_sheet.qtiText()->getPgrId(), pgr::test::LinkedQti::pgrid());
    }

    // From the first page, the QTI exercise opened again with its marks and their
    // correction (kept as `picture`), and closed.
    void qtiMarksBack(const QString& picture)
    {
        openQti();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::test::qtiValues(m_sheet.qtiText()), (QStringList{"3,8", "9,14"}));
        QCOMPARE(pgr::test::qtiFlags(m_sheet.qtiText()), (QStringList{"OK", "KO"}));
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(pageView()), 10000);
        shot(picture);
        m_sheet.close();
    }

    // From the chapters screen, home to the shelf; the Kitaboo book's first unit, and
    // its next spread (pages 3 and 4) by the next button.
    void kitabooSecondSpread()
    {
        auto* home = m_boards.chapters()->leftBar()->findChild<QPushButton*>(QStringLiteral("homeButton"));
        QVERIFY(home && home->isVisible());
        QTest::mouseClick(home, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_window.page(PageKind::Bookshelf), 10000);
        m_kitaboo.openFirstUnit();
        if (QTest::currentTestFailed())
            return;
        m_kitaboo.waitForPage(1);
        QTest::mouseClick(m_kitaboo.page()->navigation()->nextPageButton(), Qt::LeftButton);
        m_kitaboo.waitForPage(3);
    }

    // The bookmark button of the right bar shows the page on show as bookmarked.
    bool bookmarkShown() const
    {
        auto* button = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("bookmarkButton"));
        const QImage shown = button->icon().pixmap(24).toImage();
        return shown == QIcon(QStringLiteral(":/icons/Bookmark_remove.png")).pixmap(24).toImage();
    }

    SheetSvgCheckbox* tickBox(const QString& pgrid) const
    {
        auto* controller = m_sheet.view() ? m_sheet.view()->getController() : nullptr;
        return controller ? dynamic_cast<SheetSvgCheckbox*>(controller->getCheckBox().value(pgrid)) : nullptr;
    }

    // The answers of the sheet on show: "casa" typed, "B" ticked, the word on its target.
    void answersInTheirFields()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.lineInput() && m_sheet.drawn(Fields::word()) && tickBox(Fields::tickB()),
                                 10000);
        QCOMPARE(m_sheet.lineInput()->text(), QStringLiteral("casa"));
        QVERIFY(tickBox(Fields::tickB())->isTicked());
        QVERIFY(!tickBox(Fields::tickA())->isTicked());
        SheetView* view = m_sheet.view();
        const QRectF target = view->Doc2Widget(QRectF(300, 620, 80, 20));
        QVERIFY(target.intersects(m_sheet.drawn(Fields::word())->sceneBoundingRect()));
        QVERIFY(qAbs(m_sheet.drawn(Fields::word())->sceneBoundingRect().center().x() - target.center().x()) <= 1);
    }

protected Q_SLOTS:
    void initTestCase()
    {
        m_unit = pgr::test::sampleFirstUnit();
        QVERIFY(m_unit.getId() > 0);
        m_window.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }
    // A QML view that warns fails the step; so does any message box. The steps of the
    // tour go on from where the one before left the program: after a failed one they
    // are not taken.
    void init()
    {
        if (m_failed)
            QSKIP("an earlier step of the tour failed");
        QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/")));
    }
    void cleanup()
    {
        m_failed = m_failed || QTest::currentTestFailed();
        QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' '))));
        m_failed = m_failed || QTest::currentTestFailed();
    }

private:
    bool m_failed = false;
};

// ---- The first start --------------------------------------------------------

class FirstStartSteps : public TourSteps
{
    Q_OBJECT

public:
    using TourSteps::TourSteps;

private:
    pgr::Annotation m_clip;
    QString m_mapId;

private Q_SLOTS:
    void anonymousWithBothBooks()
    {
        QCOMPARE(Globals::apiManager->lastUser(), QStringLiteral("anonymous"));
        QVERIFY(!Globals::apiManager->userIsLoggedIn());
        QCOMPARE(QFileInfo(pgr::DbConfig::getInstance()->getDb().databaseName()).dir().absolutePath(),
                 pgr::ResourceManager().getPagoraUserHome(QStringLiteral("anonymous")).absolutePath());
        QVERIFY(pgr::Annotation().findAll().isEmpty());
        pgr::test::bothSamplesOnTheShelf(m_window);
        shot(QStringLiteral("tourroad_bookshelf"));
    }

    void chaptersAndTheFirstPage()
    {
        pgr::test::openChaptersFromShelf(m_window, SampleBookFacts::isbn());
        if (QTest::currentTestFailed())
            return;
        shot(QStringLiteral("tourroad_chapters"));
        openUnitOne();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::test::pageArea(pageView(), firstPage()).isEmpty(), false);
        shot(QStringLiteral("tourroad_first_page"));
    }

    // The next page button, the page field, a heading of the table of contents and a
    // spread of the thumbnails each bring their page.
    void movingThroughTheUnit()
    {
        turnTo("nextPageButton", page(2).pgrId());
        if (QTest::currentTestFailed())
            return;

        auto* field = reading()->pageView()->findChild<QLineEdit*>(QStringLiteral("pageLineEdit"));
        QVERIFY(field && field->isVisible());
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, page(4).label());
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pageOnShow(pageView(), page(4).pgrId()), 10000);

        pgr::test::openHeadingFromToc(m_window, m_unit, page(3).pgrId(), QStringLiteral("tourroad_toc"));
        if (QTest::currentTestFailed())
            return;

        pgr::test::openThumbnails(m_window, m_unit.getId());
        if (QTest::currentTestFailed())
            return;
        firstSpreadFromThumbnails(QStringLiteral("tourroad_thumbnails"));
    }

    // A word searched from the right bar: the thumbnails mark the pages that hold it.
    void searchMarksTheHits()
    {
        auto* button = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("searchButton"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        SearchWidget* popup = reading()->rightBar()->searchPopup();
        QTRY_VERIFY(popup && popup->isVisible());
        auto* edit = popup->findChild<QLineEdit*>(QStringLiteral("searchEdit"));
        QVERIFY(edit);
        QTest::keyClicks(edit, QStringLiteral("ghiaccio"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::thumbnailsDrawn(m_window, m_unit.getId()), 20000);
        // The lesson of the states of water holds the word, the opener does not.
        const QList<int> hits = pgr::SearchResults::getInstance().getSearchResult();
        QVERIFY(hits.contains(page(2).sourcePageNumber()));
        QVERIFY(!hits.contains(page(1).sourcePageNumber()));
        // Its spreads: the left page of the lessons marked, the others not.
        const auto marks = [this] {
            QQuickItem* root = pgr::test::thumbnailsScreen(m_window)->view()->rootObject();
            QStringList found;
            for (QQuickItem* item : pgr::test::roadItemsNamed(root, QStringLiteral("spreadPicture")))
                found << item->parentItem()->property("found").toString();
            return found.join(QLatin1Char(' '));
        };
        QTRY_COMPARE_WITH_TIMEOUT(marks(), QStringLiteral("0 1 0"), 10000);
        firstSpreadFromThumbnails(QStringLiteral("tourroad_search"));
    }

    // The pen, the highlighter, the rectangle and the arrow, each from the palette,
    // draw on the first page; each is one record of that page.
    void drawingOnTheFirstPage()
    {
        const QList<std::tuple<QString, QString, QList<QPointF>>> tools{
            {QStringLiteral("MATITA"), QStringLiteral("pen"), kPenPath},
            {QStringLiteral("EVIDENZIATORE"), QStringLiteral("hiliter"), kHiliterPath},
            {QStringLiteral("RETTANGOLO"), QStringLiteral("box"), kBoxPath},
            {QStringLiteral("FRECCIA"), QStringLiteral("arrow"), kArrowPath}};
        for (const auto& [label, name, path] : tools) {
            pickTool(label, name);
            if (QTest::currentTestFailed())
                return;
            pgr::test::dragThrough(pageView()->viewport(), onFirstPage(path));
            QTRY_COMPARE(stored(name).size(), 1);
            QCOMPARE(stored(name).first().getRef(), firstPage());
            QCOMPARE(stored(name).first().getIsbn(), SampleBookFacts::isbn());
        }
        shot(QStringLiteral("tourroad_drawn"));
    }

    // A note written and a link placed on the first page.
    void noteAndLink()
    {
        pickTool(QStringLiteral("NOTE"), QStringLiteral("note"));
        if (QTest::currentTestFailed())
            return;
        pgr::test::writeNote(m_window, onFirstPage({kNoteAt}).first(), kNoteText, QStringLiteral("tourroad_note"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(only(QStringLiteral("note")).getText(), kNoteText);
        QCOMPARE(only(QStringLiteral("note")).getRef(), firstPage());

        pickTool(QStringLiteral("LINK"), QStringLiteral("linker"));
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(pageView()->viewport(), Qt::LeftButton, Qt::NoModifier, onFirstPage({kLinkAt}).first());
        LinkEditorWidget* editor = nullptr;
        QTRY_VERIFY([&] {
            for (LinkEditorWidget* shown : m_window.findChildren<LinkEditorWidget*>()) {
                if (shown->isVisible())
                    editor = shown;
            }
            return editor != nullptr;
        }());
        // Typed at once, without a click into it: the address field has the keyboard.
        QCOMPARE(QApplication::focusWidget(), editor->urlEdit());
        QTest::keyClicks(QApplication::focusWidget(), kLinkAddress);
        shot(QStringLiteral("tourroad_link"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!editor->isVisible());
        const pgr::Annotation link = only(QStringLiteral("linker"));
        QCOMPARE(link.getRef(), firstPage());
        QVERIFY2(link.getLink().contains(kLinkAddress), qPrintable(link.getLink()));
    }

    // A clip cut from the first page and the first page bookmarked.
    void clipAndBookmark()
    {
        pickTool(QStringLiteral("RITAGLIO"), QStringLiteral("clipping"));
        if (QTest::currentTestFailed())
            return;
        pgr::test::dragThrough(pageView()->viewport(), onFirstPage(kClipPath));
        QTRY_COMPARE(stored(QStringLiteral("clipping")).size(), 1);
        m_clip = stored(QStringLiteral("clipping")).first();
        QVERIFY(QFileInfo::exists(
            pgr::ResourceManager().getClipDir().absoluteFilePath(m_clip.getPgrId() + QStringLiteral(".png"))));
        // The confirmation fades out and leaves the window to the next steps.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.findChild<QWidget*>(QStringLiteral("clipConfirmation")), 5000);

        QVERIFY(!bookmarkShown());
        auto* bookmark = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("bookmarkButton"));
        QVERIFY(bookmark && bookmark->isVisible());
        QTest::mouseClick(bookmark, Qt::LeftButton);
        QTRY_COMPARE(pgr::Bookmark().findAll().size(), 1);
        QCOMPARE(pgr::Bookmark().findAll().first().getPgrId(), firstPage());
        QTRY_VERIFY(bookmarkShown());
    }

    // The clip, dragged from the clips onto the next page as the clips panel's drag
    // drops it: a picture of that page.
    void clipDroppedOnTheNextPage()
    {
        turnTo("nextPageButton", page(2).pgrId());
        if (QTest::currentTestFailed())
            return;
        const QPoint at = onSecondPage({kClipDropAt}).first();
        QVERIFY(pageView()->viewport()->rect().contains(at));
        std::unique_ptr<QMimeData> mime(clipdrag::makeMimeData(QStringLiteral("clipping"), QPixmap(), QPoint(),
                                                               m_clip.getPgrId(), m_clip.getLink(), m_clip.getRef()));
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pageView()->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pageView()->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        const pgr::Annotation image = only(QStringLiteral("image"));
        QCOMPARE(image.getText(), m_clip.getPgrId());
        QCOMPARE(image.getRef(), page(2).pgrId());
        shot(QStringLiteral("tourroad_clip_dropped"));
    }

    // The lesson page's audio item plays its reading in the floating bar.
    void audioOfTheLesson()
    {
        QGraphicsItem* audio = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(audio = pgr::test::pageItemOfType(pageView(), QStringLiteral("audio")), 10000);
        pgr::test::clickPageItem(reading(), audio);
        if (QTest::currentTestFailed())
            return;
        QPointer<AudioPlayerViewer> bar;
        QTRY_VERIFY_WITH_TIMEOUT((bar = m_window.findChild<AudioPlayerViewer*>()) && bar->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(bar->mediaPlayer()->playbackState(), QMediaPlayer::PlayingState, 10000);
        shot(QStringLiteral("tourroad_audio"));
        QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(bar.isNull(), 10000);
    }

    // The callout of a page item on the first page opens with its audio strip; the
    // strip plays its reading in the floating bar.
    void calloutPlaysItsAudio()
    {
        turnTo("prevPageButton", firstPage());
        if (QTest::currentTestFailed())
            return;
        QGraphicsItem* item = nullptr;
        for (QGraphicsItem* drawn : pageView()->drawnItems()) {
            if (drawn->data(0).toString() == pgr::test::LinkedCallout::pgrid())
                item = drawn;
        }
        QVERIFY(item);
        pgr::test::clickPageItem(reading(), item);
        if (QTest::currentTestFailed())
            return;
        CalloutWidget* callout = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((callout = pageView()->openCalloutWidget()) && callout->isVisible(), 10000);
        QCOMPARE(callout->getAudioPlayers().size(), 1);
        PGRAudioPlayerWidget* strip = callout->getAudioPlayers().first();
        QCOMPARE(strip->getPgrId(), pgr::test::LinkedCallout::pgrid());
        QTRY_VERIFY(strip->isVisible());
        QTest::mouseClick(strip, Qt::LeftButton);
        QPointer<AudioPlayerViewer> bar;
        QTRY_VERIFY_WITH_TIMEOUT((bar = m_window.findChild<AudioPlayerViewer*>()) && bar->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(bar->mediaPlayer()->playbackState(), QMediaPlayer::PlayingState, 10000);
        shot(QStringLiteral("tourroad_callout"));
        QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(bar.isNull(), 10000);
        // A click on the page where it holds nothing closes the callout.
        QTest::mouseClick(pageView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          onFirstPage({QPointF(0.45, 0.05)}).first());
        QTRY_VERIFY_WITH_TIMEOUT(!pageView()->openCalloutWidget() || !pageView()->openCalloutWidget()->isVisible(),
                                 10000);
    }

    // The sheet of the first page: a word typed, a box ticked, a word carried onto its
    // target; "Verifica" marks the typed word right and the ticked box wrong; closed
    // and opened again, the answers are there.
    void exerciseSheet()
    {
        m_sheet.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.printed(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.lineInput() && m_sheet.drawn(Fields::word()) && tickBox(Fields::tickB()),
                                 10000);
        m_sheet.lineInput()->setFocus();
        QTest::keyClicks(m_sheet.lineInput(), QStringLiteral("casa"));
        m_sheet.click(QPointF(90, 530));
        QTRY_VERIFY(tickBox(Fields::tickB())->isTicked());
        m_sheet.carry(m_sheet.drawn(Fields::word()), QPointF(302, 621));

        QTest::mouseClick(m_sheet.window()->form().correctButton, Qt::LeftButton);
        QCOMPARE(m_sheet.lineInput()->palette().color(QPalette::Text), QColor(QStringLiteral("green")));
        QVERIFY2(tickBox(Fields::tickB())->getCurrentIcon().contains(QStringLiteral("red")),
                 qPrintable(tickBox(Fields::tickB())->getCurrentIcon()));
        shot(QStringLiteral("tourroad_sheet_checked"));

        m_sheet.close();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::SheetAnswer().findByPgrId(Fields::line()).value(0).getUserAnswer(), QStringLiteral("casa"));
        sheetAnswersBack(QStringLiteral("tourroad_sheet_reopened"));
    }

    // The QTI exercise of the first page: "gatto" (right) and "dorme" (wrong) marked with
    // the mouse; "Verifica" marks them so; closed and opened again, the marks are back.
    void qtiExercise()
    {
        openQti();
        if (QTest::currentTestFailed())
            return;
        pgr::test::markQtiPassage(m_sheet.qtiText(), 3, 8, QStringLiteral("Evidenzia"));
        if (QTest::currentTestFailed())
            return;
        pgr::test::markQtiPassage(m_sheet.qtiText(), 9, 14, QStringLiteral("Evidenzia"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::test::qtiValues(m_sheet.qtiText()), (QStringList{"3,8", "9,14"}));
        QTest::mouseClick(m_sheet.window()->form().correctButton, Qt::LeftButton);
        QCOMPARE(pgr::test::qtiFlags(m_sheet.qtiText()), (QStringList{"OK", "KO"}));
        // The page beside it drawn again for its narrower place.
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(pageView()), 10000);
        shot(QStringLiteral("tourroad_qti_checked"));
        m_sheet.close();
        if (QTest::currentTestFailed())
            return;
        qtiMarksBack(QStringLiteral("tourroad_qti_reopened"));
    }

    // From the chapters screen, "CREA MAPPA": a map with a node, kept when the maps
    // page closes.
    void conceptMap()
    {
        backToTheChapters();
        if (QTest::currentTestFailed())
            return;
        m_mapId = m_maps.create(SampleBookFacts::isbn());
        if (QTest::currentTestFailed())
            return;
        m_maps.script(QStringLiteral("userEdits('%1', '%2')").arg(kMapTitle, kMapNode));
        QTRY_COMPARE_WITH_TIMEOUT(m_maps.script(QStringLiteral("document.querySelectorAll('.node').length")).toInt(), 1,
                                  5000);
        shot(QStringLiteral("tourroad_map"));
        m_maps.close(m_mapId);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::Map().findByPgrId(m_mapId).value(0).getTitle(), kMapTitle);
    }

    // From the chapters screen, the board with a stroke of the pen.
    void boardWithAStroke()
    {
        m_boards.open();
        if (QTest::currentTestFailed())
            return;
        const QString board = pgr::Blackboard().findByIsbn(SampleBookFacts::isbn()).value(0).getPgrId();
        QVERIFY(!board.isEmpty());
        m_boards.drawStroke();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(pgr::Annotation().findByRefAndIsbn(board, SampleBookFacts::isbn()).size(), 1);
        QCOMPARE(pgr::test::boardStrokes(m_boards.view()).size(), 1);
        shot(QStringLiteral("tourroad_board"));
        Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
        m_boards.back();
    }

    // Home to the shelf; the Kitaboo book's first unit, a page turned and a stroke drawn.
    void kitabooPageDrawnOn()
    {
        kitabooSecondSpread();
        if (QTest::currentTestFailed())
            return;
        m_kitaboo.drawStroke();
        if (QTest::currentTestFailed())
            return;
        const QString pgrid = m_kitaboo.page()->currentPage()->info.pages.first.pgrId();
        QCOMPARE(pgr::Annotation().findByRefAndIsbn(pgrid, KitabooSampleFacts::isbn()).size(), 1);
        QCOMPARE(m_kitaboo.strokes().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_kitaboo.inked(), 10000);
        shot(QStringLiteral("tourroad_kitaboo"));
    }

    // What the user made, kept for the next runs to compare.
    void recordsKept()
    {
        QFile file(snapshotFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(snapshotText());
    }
};

// ---- The start after the first one ------------------------------------------

class RestartSteps : public TourSteps
{
    Q_OBJECT

public:
    using TourSteps::TourSteps;

private:
    // The shown line of a pen or highlighter record on the page, against the mouse's path.
    void strokeOnItsPath(const QString& type, const QList<QPointF>& path)
    {
        const pgr::Annotation record = ofFirstPage(type);
        PenItem* item = pgr::test::strokeOnShow(pageView(), record.getPgrId());
        QVERIFY2(item, qPrintable(type));
        const QList<QPoint> shown = pgr::test::inViewport(pageView(), item->getPoints());
        const QString fault = pgr::test::farFromPath(shown, onFirstPage(path));
        QVERIFY2(fault.isEmpty(), qPrintable(type + QStringLiteral(": ") + fault));
    }

private Q_SLOTS:
    void firstPageAsItWasLeft()
    {
        pgr::test::bothSamplesOnTheShelf(m_window);
        if (QTest::currentTestFailed())
            return;
        openUnitOne();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(pageView()), 10000);
        strokeOnItsPath(QStringLiteral("pen"), kPenPath);
        strokeOnItsPath(QStringLiteral("hiliter"), kHiliterPath);

        const pgr::Annotation box = only(QStringLiteral("box"));
        RectangleItem* shape = nullptr;
        for (QGraphicsItem* item : pageView()->scene()->items()) {
            if (auto* found = dynamic_cast<RectangleItem*>(item); found && found->getPgrId() == box.getPgrId())
                shape = found;
        }
        QVERIFY(shape);
        const QList<QPoint> corners = onFirstPage(kBoxPath);
        const QRect expected = QRect(corners.first(), corners.last()).normalized();
        const QRect shown = pageView()->mapFromScene(shape->mapToScene(shape->rect())).boundingRect();
        QVERIFY2(pgr::test::samePlace(shown, expected), qPrintable(pgr::test::placesText("box", shown, expected)));

        const pgr::Annotation arrow = only(QStringLiteral("arrow"));
        LineItem* line = nullptr;
        for (QGraphicsItem* item : pageView()->scene()->items()) {
            if (auto* found = dynamic_cast<LineItem*>(item); found && found->getPgrId() == arrow.getPgrId())
                line = found;
        }
        QVERIFY(line);
        const QList<QPoint> ends = onFirstPage(kArrowPath);
        const QString fault =
            pgr::test::farFromPath(pgr::test::inViewport(pageView(), line->getPoints()), {ends.first(), ends.last()});
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("arrow: ") + fault));

        QVERIFY(bookmarkShown());
        shot(QStringLiteral("tourroad_restarted"));
    }

    void noteAndLinkKept()
    {
        QString text;
        pgr::test::readNote(m_window, onFirstPage({kNoteAt}).first() + QPoint(6, 6), &text,
                            QStringLiteral("tourroad_note_restarted"));
        QCOMPARE(text, kNoteText);
        const pgr::Annotation link = only(QStringLiteral("linker"));
        QVERIFY2(link.getLink().contains(kLinkAddress), qPrintable(link.getLink()));
        QVERIFY(pgr::test::strokeOnShow(pageView(), link.getPgrId()) == nullptr);
    }

    void clipOnTheNextPage()
    {
        turnTo("nextPageButton", page(2).pgrId());
        if (QTest::currentTestFailed())
            return;
        const pgr::Annotation image = only(QStringLiteral("image"));
        ImageItem* picture = nullptr;
        QTRY_VERIFY([&] {
            for (QGraphicsItem* item : pageView()->scene()->items()) {
                if (auto* found = dynamic_cast<ImageItem*>(item); found && found->getPgrId() == image.getPgrId())
                    picture = found;
            }
            return picture != nullptr;
        }());
        const QPoint shown = pageView()->mapFromScene(picture->sceneBoundingRect().topLeft());
        const QPoint dropped = onSecondPage({kClipDropAt}).first();
        QVERIFY2((shown - dropped).manhattanLength() <= 4, qPrintable(QStringLiteral("clip at %1,%2, dropped at %3,%4")
                                                                          .arg(shown.x())
                                                                          .arg(shown.y())
                                                                          .arg(dropped.x())
                                                                          .arg(dropped.y())));
        shot(QStringLiteral("tourroad_clip_restarted"));
    }

    void sheetAnswersKept()
    {
        turnTo("prevPageButton", firstPage());
        if (!QTest::currentTestFailed())
            sheetAnswersBack(QStringLiteral("tourroad_sheet_restarted"));
    }

    void qtiMarksKept() { qtiMarksBack(QStringLiteral("tourroad_qti_restarted")); }

    void mapAndBoardKept()
    {
        backToTheChapters();
        if (QTest::currentTestFailed())
            return;
        const QList<pgr::Map> maps = pgr::Map().findAll();
        QCOMPARE(maps.size(), 1);
        m_maps.pick(maps.first().getPgrId());
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(m_maps.script(QStringLiteral("window.map && window.map.mapProps.mapName")).toString(),
                                  kMapTitle, 10000);
        QCOMPARE(m_maps.script(QStringLiteral("window.map.nodes.length")).toInt(), 1);
        QCOMPARE(m_maps.script(QStringLiteral("window.map.nodes[0].titleText")).toString(), kMapNode);
        shot(QStringLiteral("tourroad_map_restarted"));
        m_maps.close(maps.first().getPgrId());
        if (QTest::currentTestFailed())
            return;

        m_boards.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(pgr::test::boardStrokes(m_boards.view()).size(), 1);
        PenItem* stroke = pgr::test::boardStrokes(m_boards.view()).first();
        const QList<QPointF> points = stroke->getPoints();
        const QString fault = pgr::test::farFromPath(pgr::test::inViewport(m_boards.view(), points),
                                                     pgr::test::boardStrokePath(m_boards.view()));
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("board: ") + fault));
        shot(QStringLiteral("tourroad_board_restarted"));
        m_boards.back();
    }

    void kitabooStrokeKept()
    {
        kitabooSecondSpread();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(m_kitaboo.strokes().size(), 1);
        const QList<QPointF> points = m_kitaboo.strokes().first()->getPoints();
        const QString fault = pgr::test::farFromPath(pgr::test::inViewport(m_kitaboo.page()->graphicsView(), points),
                                                     m_kitaboo.strokePath());
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("Kitaboo: ") + fault));
        QTRY_VERIFY_WITH_TIMEOUT(m_kitaboo.inked(), 10000);
        shot(QStringLiteral("tourroad_kitaboo_restarted"));
    }

    // Looking stored nothing new.
    void recordsAsTheyWere() { QCOMPARE(snapshotText(), pgr::test::readFile(snapshotFile())); }

    void exportedFromTheMenu() { pgr::test::exportUserData(m_window, m_files + QStringLiteral("/tour")); }
};

// ---- A second user ------------------------------------------------------------

class SecondUserSteps : public TourSteps
{
    Q_OBJECT

public:
    using TourSteps::TourSteps;

private Q_SLOTS:
    void importedFromTheMenu()
    {
        QCOMPARE(Globals::apiManager->lastUser(), QStringLiteral("secondo"));
        QCOMPARE(QFileInfo(pgr::DbConfig::getInstance()->getDb().databaseName()).dir().absolutePath(),
                 pgr::ResourceManager().getPagoraUserHome(QStringLiteral("secondo")).absolutePath());
        // The second user's database names its user, as the sign-in stored it: the
        // user's files lie in that user's own folder, where the import sets them aside
        // (never in the anonymous user's).
        pgr::User user = pgr::User().findById(1);
        user.setUserName(QStringLiteral("secondo"));
        QVERIFY(user.save());
        QCOMPARE(pgr::ResourceManager().getPagoraCurrentUserHome().absolutePath(),
                 pgr::ResourceManager().getPagoraUserHome(QStringLiteral("secondo")).absolutePath());
        QVERIFY(pgr::Annotation().findAll().isEmpty());
        QVERIFY(pgr::Map().findAll().isEmpty());
        QVERIFY(snapshotText() != pgr::test::readFile(snapshotFile()));
        pgr::test::importUserData(m_window, m_answers, m_files + QStringLiteral("/tour.pgd"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(snapshotText(), pgr::test::readFile(snapshotFile()));
    }

    // The imported stroke is drawn on the first page.
    void strokeOnTheFirstPage()
    {
        openUnitOne();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(pgr::test::strokeOnShow(pageView(), ofFirstPage(QStringLiteral("pen")).getPgrId()));
        QVERIFY(bookmarkShown());
        shot(QStringLiteral("tourroad_second_user"));
    }
};

int runChild(char** argv)
{
    // argv: program --child <first|restart|second> <folder of the tour's files>
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QByteArray program(argv[0]);
    char* programArgv[] = {program.data(), nullptr};
    int programArgc = 1;
    const QByteArray run(argv[2]);
    const QString files = QString::fromLocal8Bit(argv[3]);
    pgr::test::ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.windowShown = [&answers, run, files, argv](MainWindow& window) {
        // The Kitaboo page app's stand-in where the program looks for its web apps.
        if (!pgr::test::installWebAppPage(QStringLiteral("kitaboo"))) {
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(2); });
            return;
        }
        std::unique_ptr<TourSteps> steps;
        if (run == "first")
            steps = std::make_unique<FirstStartSteps>(window, answers, files);
        else if (run == "restart")
            steps = std::make_unique<RestartSteps>(window, answers, files);
        else
            steps = std::make_unique<SecondUserSteps>(window, answers, files);
        char* testArgs[] = {argv[0], nullptr};
        const int failures = QTest::qExec(steps.get(), 1, testArgs);
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return pgr::test::runProgramChild(programArgc, programArgv, seams);
}

} // namespace

// ---- The parent side --------------------------------------------------------

class TestTourRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChildRoot> m_root;
    QTemporaryDir m_files;

    ChildRun start(const char* run)
    {
        return pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--child"), QLatin1String(run), m_files.path()},
                                     m_root->environment(), 240000);
    }
    void noQmlWarning() { QVERIFY2(!m_root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(m_root->log())); }

private Q_SLOTS:
    void initTestCase()
    {
        m_root = std::make_unique<ChildRoot>();
        m_root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        m_root->extra.insert(QStringLiteral("QT_MEDIA_BACKEND"), QStringLiteral("gstreamer"));
        const QString book = pgr::test::placeSampleBookInLocal(m_root->workingDir());
        QVERIFY(!book.isEmpty());
        QVERIFY(pgr::test::linkFixtureSheet(book));
        QVERIFY(pgr::test::linkFixtureQti(book));
        QVERIFY(pgr::test::linkAudioCallout(book));
        QVERIFY(!pgr::test::placeKitabooSampleInLocal(m_root->workingDir()).isEmpty());
        QVERIFY(pgr::test::installMapEditorPage(m_root->workingDir()));
    }

    void firstStart()
    {
        QVERIFY2(pgr::test::childPassed(start("first")), "the first start failed");
        noQmlWarning();
    }

    void everythingInPlaceAfterARestart()
    {
        QVERIFY2(pgr::test::childPassed(start("restart")), "the start after the restart failed");
        noQmlWarning();
        QVERIFY(QFileInfo(m_files.filePath(QStringLiteral("tour.pgd"))).size() > 0);
    }

    // A second user of the machine: the last user the program names is another one.
    void importedByASecondUser()
    {
        m_root->write(QStringLiteral("app_state"), "secondo");
        QVERIFY2(pgr::test::childPassed(start("second")), "the second user's start failed");
        noQmlWarning();
    }
};

int main(int argc, char** argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    // The parent draws the sheet's pictures before the children start.
    QGuiApplication app(argc, argv);
    TestTourRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tourroad.moc"
