// The legends of the sample book in the real program: runPagora() runs in a child
// process on a private data root with the sample book in "Local"; the steps open the
// book's first unit from the bookshelf, open the passages index from the right bar,
// open the legend window of the second page and write, change and delete what a
// colour means, and close the main window with the legend window open.

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/automaticindexes.h"
#include "foundation/globals.h"
#include "legends/automaticindexmodel.h"
#include "legends/automaticindexview.h"
#include "legends/legendbuttonitem.h"
#include "legends/legendcoloritem.h"
#include "legends/legendindexmenu.h"
#include "legends/legendindexopener.h"
#include "legends/legendwidget.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/chaptersviewqml.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"

#include "tests/shell/programchild.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "userdata/legend.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBox>
#include <QVBoxLayout>

#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::qmlItemNamed;
using pgr::test::SampleBookFacts;

namespace {

// Null is accepted because the callers pass the result of a fresh name lookup, which finds nothing
// until the QML item exists. The size test matters as well: the callers derive the click point
// from width and height, and an item not yet laid out has none.
bool legendRoadShown(const QQuickItem* item)
{
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

// The steps that run inside the child process. Qt Test calls the slots in the order they are
// declared, and they share one main window and one database, so the order is part of the test:
// firstUnitOpens() creates the reading page the others use, and closingTheMainWindowClosesIt() has
// to stay last because it closes that window.
class LegendRoadSteps : public QObject
{
    Q_OBJECT

public:
    LegendRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    // Filled by initTestCase(). Its id names the thumbnail to click and confirms later that the
    // reader opened the right unit.
    pgr::Unit m_unit;

    // Asked of the window at each use, not cached: the reading page does not exist before the
    // first unit is opened, and the cast then yields null. pageView() and panel() pass that null
    // on, so a QTRY condition can poll them early.
    MasterWidget* reading() const { return qobject_cast<MasterWidget*>(m_window.page(PageKind::Reading)); }
    PageView* pageView() const { return reading() ? reading()->pageView()->pageView() : nullptr; }
    LegendIndexMenu* panel() const { return reading() ? reading()->rightBar()->legendIndexMenu() : nullptr; }

    // The panel's buttons form one flat list in which an entry's own button is directly followed
    // by the button for the user's meaning. With "Definizioni" at index 0, `legend` returns index
    // 1. The first matching text wins; value() gives null when nothing follows, and an unknown
    // text gives null too. panel() must already exist.
    LegendButtonItem* panelButton(const QString& text, bool legend = false) const
    {
        const QList<LegendButtonItem*> buttons = panel()->buttons();
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons.at(i)->textItem() == text)
                return legend ? buttons.value(i + 1) : buttons.at(i);
        }
        return nullptr;
    }

    // Counts the container's direct children, so it also includes replaced rows that still wait
    // for deletion. It suits a window that has just been built; use row() after a change.
    QList<LegendColorItem*> rows(LegendWidget* window) const
    {
        return window ? window->form()->container->findChildren<LegendColorItem*>(QString(), Qt::FindDirectChildrenOnly)
                      : QList<LegendColorItem*>{};
    }

    // Rows still in the layout (a rebuilt row's old widgets wait for deletion).
    LegendColorItem* row(LegendWidget* window, int n) const
    {
        // An index past the end gives null, as does a layout item that holds another kind of
        // widget. Callers use the result unchecked, so they must ask for a row that exists.
        QVBoxLayout* layout = window->form()->verticalLayout;
        return n < layout->count() ? qobject_cast<LegendColorItem*>(layout->itemAt(n)->widget()) : nullptr;
    }

    // The pages on show are drawn for the view's present size (white before).
    bool pagesRendered() const
    {
        // The first pixmap item at z value 0 is taken as the page picture and decides the answer
        // alone; pixmaps at other z values are passed over.
        for (QGraphicsItem* item : pageView()->scene()->items()) {
            auto* picture = dynamic_cast<QGraphicsPixmapItem*>(item);
            if (!picture || picture->zValue() != 0)
                continue;
            // Greyscale at 8 bits leaves one byte per pixel, so line[x] below is directly the
            // brightness. Reading every fourth pixel of every fourth line looks at one pixel in
            // sixteen.
            const QImage image = picture->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
            qint64 ink = 0;
            for (int y = 0; y < image.height(); y += 4) {
                const uchar* line = image.constScanLine(y);
                for (int x = 0; x < image.width(); x += 4)
                    ink += line[x] < 200 ? 1 : 0;
            }
            // The size must match the present zoom, or a picture left from an earlier size would
            // pass. The factor 16 makes up for the sampling: an 800 x 1000 picture gives 50000
            // samples and a limit of 800000 / 100 = 8000, so more than 500 dark samples, about 1
            // %, are needed. An empty picture fails, as 0 is not greater than 0.
            return picture->pixmap().size() == pageView()->zoomedSize() * pageView()->renderScale() &&
                   ink * 16 > qint64(image.width()) * image.height() / 100;
        }
        return false;
    }

    // The wait macro returns from this helper only: after a timeout the step is recorded as failed
    // and no picture is kept, but the calling step goes on with its next line.
    void shot(const QString& name)
    {
        QTRY_VERIFY_WITH_TIMEOUT(pagesRendered(), 10000);
        pgr::test::keepPicture(m_window.grab().toImage(), name);
    }

    // The condition holds for every record, so the steps see the whole table and can check that a
    // save added one record and no more.
    QList<pgr::Legend> stored() const { return pgr::Legend().findAll(QStringLiteral("1=1")); }

    // A pixmap's cache key changes when its contents are replaced, which lets showSecondPage()
    // tell a newly drawn page from the one shown before. 0 means there is no page picture.
    qint64 pictureKey() const
    {
        for (QGraphicsItem* item : pageView()->scene()->items()) {
            auto* picture = dynamic_cast<QGraphicsPixmapItem*>(item);
            if (picture && picture->zValue() == 0)
                return picture->pixmap().cacheKey();
        }
        return 0;
    }

    // Shows the spread that holds the unit's second page, its picture drawn.
    void showSecondPage()
    {
        // Returning early is needed, not just quicker: with page 2 already on show the picture
        // might never change, and the wait below would run into its timeout. Page 2 may stand on
        // either side of the spread.
        const QPair<int, int> before = pageView()->getCurrentPages();
        if (before.first == 2 || before.second == 2)
            return;
        // Taken before the page turn; read afterwards it could already be the new picture's key,
        // and the comparison below would never become true.
        const qint64 shown = pictureKey();
        pageView()->goToPhys(2);
        QTRY_VERIFY_WITH_TIMEOUT(pictureKey() != shown && pagesRendered(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pageView()->getCurrentPages().first == 2 || pageView()->getCurrentPages().second == 2,
                                 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(SampleBookFacts::isbn());
        QCOMPARE(volumes.size(), 1);
        // The unit is picked by its identifier, not by its place in the list. If none matches,
        // m_unit keeps its default state and the id check after the loop stops the run before any
        // step.
        for (const pgr::Unit& unit : volumes.first().getUnits()) {
            if (unit.getPgrid() == SampleBookFacts::units().first())
                m_unit = unit;
        }
        QVERIFY(m_unit.getId() > 0);
        // The checks on positions and the kept pictures depend on the window's size, so it is
        // fixed once for all the steps.
        m_window.resize(1280, 800);
    }
    // Qt Test drops these patterns when a test function ends, so they are set again before each
    // step. Any warning that mentions a QML file of the program then fails the step in which it
    // appears.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    // A message box recorded during a step fails that step, and the recorded operations become the
    // failure text.
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void firstUnitOpens()
    {
        auto* shelf = qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf));
        QVERIFY(shelf);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        const QString bookName = QStringLiteral("book_") + SampleBookFacts::isbn();
        QTRY_VERIFY_WITH_TIMEOUT(legendRoadShown(qmlItemNamed(shelf->view()->rootObject(), bookName)), 10000);
        QQuickItem* card = qmlItemNamed(shelf->view()->rootObject(), bookName);
        // The click lands a quarter of the way across the card at half its height: for a card of
        // 200 x 300 that is (50, 150), then mapped to the scene, whose coordinates are those of
        // the Quick widget.
        QTest::mouseClick(shelf->view(), Qt::LeftButton, Qt::NoModifier,
                          card->mapToScene(QPointF(card->width() / 4, card->height() / 2)).toPoint());
        // The page's existence is tested first because it may be created only by the click; until
        // then page() has nothing to compare with the current widget.
        QTRY_VERIFY_WITH_TIMEOUT(m_window.page(PageKind::Chapters) &&
                                     m_window.pageStack()->currentWidget() == m_window.page(PageKind::Chapters),
                                 10000);
        auto* chapters = qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters));
        // The item's name carries the unit's database id: id 12 gives "thumbnail_12Area".
        const QString name = QStringLiteral("thumbnail_%1Area").arg(m_unit.getId());
        QTRY_VERIFY_WITH_TIMEOUT(legendRoadShown(qmlItemNamed(chapters->view()->rootObject(), name)), 10000);
        QQuickItem* thumbnail = qmlItemNamed(chapters->view()->rootObject(), name);
        QTest::mouseClick(chapters->view(), Qt::LeftButton, Qt::NoModifier,
                          thumbnail->mapToScene(QPointF(thumbnail->width() / 2, thumbnail->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(reading() && m_window.pageStack()->currentWidget() == reading(), 10000);
        // The reading page can come to the front before its unit is loaded, so the unit's id is
        // awaited separately. The later steps rely on this unit being open.
        QTRY_VERIFY_WITH_TIMEOUT(pageView() && pageView()->getUnit().getId() == m_unit.getId(), 10000);
    }

    void legendButtonOpensThePassagesIndex()
    {
        auto* button = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("legendIndexButton"));
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QVERIFY(panel());
        QVERIFY(!panel()->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(panel()->isVisible());
        QCOMPARE(panel()->form()->panelTitle->text(), QStringLiteral("Indice dei brani"));
        // Two sections, of which the tool box shows one at a time;
        // saveChangeAndDeleteFromThePanel() has to select the first before it can click there.
        QCOMPARE(panel()->form()->toolBox->count(), 2);
        for (const char* entry : {"Definizioni", "Esempi", "Esercizi"}) {
            LegendButtonItem* found = panelButton(QString::fromLatin1(entry));
            QVERIFY2(found, entry);
            QCOMPARE(panelButton(QString::fromLatin1(entry), true)->textItem(), QStringLiteral("Il mio significato"));
        }
        // The panel stands against the bar, over the page, as high as the screen.
        const QRect bar = reading()->rightBar()->geometry();
        // QRect::right() is the last column inside the rectangle, x + width - 1, so 1 is added: a
        // panel at x 900 with width 300 ends at 1199 and touches a bar that starts at 1200.
        QCOMPARE(panel()->geometry().right() + 1, bar.left());
        QCOMPARE(panel()->height(), reading()->height());
        shot(QStringLiteral("legendroad_passages"));
        // The same button closes the panel again. saveChangeAndDeleteFromThePanel() clicks it once
        // to open the panel, so this step must leave it closed.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!panel()->isVisible());
    }

    // The second page carries the legend of "Definizioni" (entry 0): its icon is drawn
    // and opens the window, with one row per colour of the book.
    void pageIconOpensTheColourRows()
    {
        showSecondPage();
        QTRY_VERIFY_WITH_TIMEOUT(pageView()->drawnItemData().contains(QStringLiteral("0")), 10000);
        QCOMPARE(pageView()->drawnItemData().value(QStringLiteral("0")).value(QStringLiteral("type")).toString(),
                 QStringLiteral("legend"));
        // A click on the icon, where the page shows it.
        QGraphicsItem* icon = nullptr;
        // Each drawn item keeps its entry's id under data key 0, the same id that keys
        // drawnItemData().
        for (QGraphicsItem* item : pageView()->drawnItems()) {
            if (item->data(0).toString() == QLatin1String("0"))
                icon = item;
        }
        QVERIFY(icon && icon->isVisible());
        // A graphics view takes its mouse events through the viewport, so the icon's centre is
        // converted from scene to viewport coordinates, and the next check makes sure the point is
        // not scrolled out of sight.
        const QPoint at = pageView()->mapFromScene(icon->sceneBoundingRect().center());
        QVERIFY(pageView()->viewport()->rect().contains(at));
        QTest::mousePress(pageView()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(pageView()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY(LegendIndexOpener::getInstance().window());
        LegendWidget* window = LegendIndexOpener::getInstance().window();
        QCOMPARE(window->parentWidget(), reading()->pageView());
        QVERIFY(window->isVisible());
        QVERIFY(window->isDraggable());
        QCOMPARE(window->form()->title->text(), QStringLiteral("Legenda"));
        // The order counts as well as the values: row(window, 0) is "#ff0000", which the saving
        // step relies on when it checks the stored colour.
        const QStringList colours = {"#ff0000", "#0000ff", "#008000", "#000000", "#ffff00", "#66ff66", "#66ccff"};
        QCOMPARE(rows(window).size(), colours.size());
        for (int i = 0; i < colours.size(); ++i)
            QCOMPARE(row(window, i)->colour(), colours.at(i));
        // Centred over the reading area.
        const QRect area = reading()->pageView()->rect();
        // Dividing by 10 allows for a few pixels of rounding: centres at 643 and 648 both give 64.
        QCOMPARE(window->geometry().center().x() / 10, area.center().x() / 10);
        shot(QStringLiteral("legendroad_window"));
        // A page turn closes it.
        QPointer<LegendWidget> guard = window;
        // The guard becomes null only when the widget is really destroyed, which may take a turn
        // of the event loop; the check after it shows that the opener has dropped its pointer too.
        pageView()->goToNext();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
        QVERIFY(!LegendIndexOpener::getInstance().window());
    }

    // From the passages index, with the page on show, the window opens beside the
    // panel; a text saved there is one ZLEGEND row and restyles the entry's buttons.
    void saveChangeAndDeleteFromThePanel()
    {
        // pageIconOpensTheColourRows() ended by turning the page, so the second page has to be
        // brought back before its legend can be opened from the panel.
        showSecondPage();
        auto* button = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("legendIndexButton"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(panel()->isVisible());
        LegendButtonItem* legend = panelButton(QStringLiteral("Definizioni"), true);
        // The button may be hidden only because the tool box stands at another section.
        QVERIFY(legend->isVisible() || panel()->form()->toolBox->currentIndex() != 0);
        panel()->form()->toolBox->setCurrentIndex(0);
        QTRY_VERIFY(legend->isVisible());
        QTest::mouseClick(legend, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        LegendWidget* window = reading()->rightBar()->legendWindow();
        QVERIFY(window);
        // The right bar and the opener must hold the same window, not one each. Opened from here
        // it cannot be dragged, unlike the one opened from the page's icon.
        QCOMPARE(LegendIndexOpener::getInstance().window(), window);
        QVERIFY(!window->isDraggable());
        QVERIFY(window->isVisible());
        // Beside the panel and inside the screen.
        const QRect inScreen(window->parentWidget()->mapTo(reading(), window->pos()), window->size());
        QVERIFY(inScreen.right() < panel()->geometry().left());
        // At least 20 pixels stay free below the window: in a reading page 760 high its bottom may
        // be at most 740.
        QVERIFY(inScreen.bottom() <= reading()->height() - 20);

        LegendColorItem* red = row(window, 0);
        // A text of spaces only counts as no text: the click on the action button must write no
        // record. The check also shows that the table was empty to begin with.
        red->textField()->setText(QStringLiteral("   "));
        QTest::mouseClick(red->actionButton(), Qt::LeftButton);
        QVERIFY(stored().isEmpty());

        red->textField()->setText(QStringLiteral("rosso"));
        QTest::mouseClick(red->actionButton(), Qt::LeftButton);
        QList<pgr::Legend> records = stored();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().getColor(), QStringLiteral("#ff0000"));
        QCOMPARE(records.first().getIsbn(), SampleBookFacts::isbn());
        QCOMPARE(records.first().getLegendId(), QStringLiteral("0"));
        QCOMPARE(records.first().getText(), QStringLiteral("rosso"));
        QVERIFY(red->deleteButton() && red->deleteButton()->isVisible());
        QCOMPARE(red->actionButton()->text(), QStringLiteral("CAMBIA COLORE"));
        QCOMPARE(legend->styleSheet(), QStringLiteral("background-color: #666666; color:#FFFFFF;"));
        // The save redrew the page and the window stayed.
        QCOMPARE(LegendIndexOpener::getInstance().window(), window);
        QCOMPARE(pageView()->drawnItemData().value(QStringLiteral("0")).value(QStringLiteral("type")).toString(),
                 QStringLiteral("legend"));
        shot(QStringLiteral("legendroad_saved"));

        // Deleting a meaning keeps its record and empties the text, so the table still holds one
        // record afterwards. Whether a colour has a meaning is told by the text, not by the
        // record's presence.
        QTest::mouseClick(red->deleteButton(), Qt::LeftButton);
        records = stored();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().getText(), QString());
        QCOMPARE(legend->styleSheet(), QStringLiteral("background-color: #4a4a4a; color:#FFFFFF;"));
        QVERIFY(LegendIndexOpener::getInstance().window());
    }

    void singlePageSaveThenOneClose()
    {
        QPushButton* single = reading()->pageView()->findChild<QPushButton*>(QStringLiteral("singlePageButton"));
        QVERIFY(single);
        QTest::mouseClick(single, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pageView()->isSinglePageMode(), 10000);
        pageView()->goToPhys(2);
        QTRY_COMPARE_WITH_TIMEOUT(pageView()->getPage().sourcePageNumber(), 2, 10000);
        // Opens the window of entry 0 directly through the opener, with no icon or panel button
        // involved.
        LegendIndexOpener::getInstance().create(0);
        QPointer<LegendWidget> window = LegendIndexOpener::getInstance().window();
        LegendColorItem* green = row(window, 1);
        green->textField()->setText(QStringLiteral("verde"));
        QTest::mouseClick(green->actionButton(), Qt::LeftButton);
        // Saving must keep the same window. Were it replaced by a second one, the single click on
        // the close button below would not be enough to clear the screen.
        QCOMPARE(LegendIndexOpener::getInstance().window(), window.data());
        QTest::mouseClick(window->form()->closeButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
    }

    // What a page item of type "openAutomaticIndex" asks for: the book's index of
    // worksheets in the content stack, whose entries open.
    void automaticIndexOpensInTheStack()
    {
        // The signal is emitted by hand in place of a click on such an item; everything after it
        // is the program's own handling.
        Q_EMIT reading()->pageView()->autoMaticIndexActionRequest(QStringLiteral("external"),
                                                                  QStringLiteral("SCHEDE DI LAVORO"));
        ContentStack* stack = reading()->contentStack();
        QTRY_VERIFY_WITH_TIMEOUT(stack->isVisible(), 10000);
        auto* index = qobject_cast<AutomaticIndexView*>(stack->stackedWidget()->currentWidget());
        QVERIFY(index);
        QVERIFY(index->isVisible());
        // More than two rows are needed because the entry clicked below is row 2; row 0 carries
        // the index's title.
        QVERIFY2(index->model()->rowCount() > 2,
                 qPrintable(QStringLiteral("%1 rows; store has indexes: %2")
                                .arg(index->model()->rowCount())
                                .arg(pgr::AutoMaticIndexes::getInstance()->hasAutoMaticIndex())));
        QQuickItem* root = index->quickView()->rootObject();
        QVERIFY(root);
        QTRY_VERIFY_WITH_TIMEOUT(legendRoadShown(qmlItemNamed(root, QStringLiteral("area_2"))), 10000);
        QCOMPARE(qmlItemNamed(root, QStringLiteral("title_0"))->property("text").toString(),
                 QStringLiteral("SCHEDE DI LAVORO"));
        if (!pgr::test::picturesFolder().isEmpty()) {
            QImage picture = m_window.grab().toImage();
            QPainter painter(&picture);
            // The Quick view's own framebuffer is painted over the window's grab at the view's
            // position, so that the kept picture shows the index's contents. The painter is ended
            // before the image is handed on.
            painter.drawImage(index->quickView()->mapTo(&m_window, QPoint(0, 0)),
                              index->quickView()->grabFramebuffer());
            painter.end();
            pgr::test::keepPicture(picture, QStringLiteral("legendroad_index"));
        }
        QQuickItem* entry = qmlItemNamed(root, QStringLiteral("area_2"));
        QTest::mouseClick(index->quickView(), Qt::LeftButton, Qt::NoModifier,
                          entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
        QCOMPARE(index->currentIndex(), 2);
        // Opening an entry puts another widget on top of the stack; the index merely has to stop
        // being the current one.
        QTRY_VERIFY_WITH_TIMEOUT(stack->stackedWidget()->currentWidget() != index, 10000);
    }

    void closingTheMainWindowClosesIt()
    {
        LegendIndexOpener::getInstance().create(0);
        QPointer<LegendWidget> window = LegendIndexOpener::getInstance().window();
        QVERIFY(window);
        // sendEvent() delivers at once and does not take ownership, so the event may live on the
        // stack. The opener must have let go of the window by the time the call returns, while the
        // widget itself may be destroyed a little later.
        QCloseEvent close;
        QCoreApplication::sendEvent(&m_window, &close);
        QVERIFY(!LegendIndexOpener::getInstance().window());
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
    }
};

// The value returned here becomes the child's exit code, by which legendsOfTheSampleBook() judges
// the run.
int runChild(char** argv)
{
    return pgr::test::runRoadChild<LegendRoadSteps>(1, argv);
}

} // namespace

// The parent's side of the test: it prepares the data root, starts this same executable again with
// "--child" and judges the result. The root is a member so that it outlives the child and its log
// can still be read.
class TestLegendRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChildRoot> m_root;

private Q_SLOTS:
    void initTestCase()
    {
        m_root = std::make_unique<ChildRoot>();
        m_root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // The book has to be in place before the child starts. A failure here makes Qt Test skip
        // the run altogether.
        QVERIFY(!pgr::test::placeSampleBookInLocal(m_root->workingDir()).isEmpty());
    }

    void legendsOfTheSampleBook()
    {
        const ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")},
                                                   m_root->environment());
        // Both parts are needed: after a crash the exit code says nothing reliable, so a normal
        // exit is required as well as code 0.
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the run failed");
        // init() watches for QML warnings only while a step runs; searching the log also covers
        // those written while the program starts and closes.
        QVERIFY2(!m_root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(m_root->log()));
    }
};

// The child branch comes before the QCoreApplication below, since a process can have only one
// application object and the child runs the real program. Without "--child" the arguments go to Qt
// Test as usual.
int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestLegendRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_legendroad.moc"
