// An exercise sheet in the real program: runPagora() runs in a child process on a
// private data root with the sample book in "Local", whose first unit links the main
// sheet of the exercise-sheet fixture (tests/data/sheets) from its first page. The
// steps open the unit from the bookshelf, click the sheet's icon on the reading
// screen, find the sheet in the content stack over its page as Qt Pdf renders it with
// its fields in place, type an answer, close the sheet and open it again: the answer
// is back, and "Verifica" colours it as its solution says; then they pick an entry of
// a drop-down's choice list and carry a word onto its target, and both are there at
// the next opening; then a trigger shows its hidden picture and a picture is carried
// onto its target, and both are so at the next opening. No message box is asked.

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/chaptersviewqml.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "sheetitems/sheetimage.h"
#include "sheetitems/sheetimgdraggable.h"
#include "sheetitems/sheetlineinput.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "tests/shell/programchild.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/sheetfixture.h"
#include "userdata/sheetanswer.h"

#include <QApplication>
#include <QComboBox>
#include <QDomDocument>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::qmlItemNamed;
using pgr::test::SampleBookFacts;
using pgr::test::SheetFixture;

namespace {

// The single-line input of the fixture's main sheet ("casa|abitazione").
const QString kLinePgrid = QStringLiteral("e1000000-0000-4000-8000-000000000001");
// Its first drop-down ("uno", "due", "tre", "quattro") and its word "acqua", whose
// target is the first, at (300, 620), 80 x 20.
const QString kSelectPgrid = QStringLiteral("d1000000-0000-4000-8000-000000000001");
const QString kWordPgrid = QStringLiteral("a2000000-0000-4000-8000-000000000001");
// The picture of the first hidden group, shown by its trigger at (40, 140), 80 x 30,
// and the picture "carta.png" of the drag exercise, whose target is at (300, 650).
const QString kHiddenPicturePgrid = QStringLiteral("c1000000-0000-4000-8000-000000000002");
const QString kCardPgrid = QStringLiteral("a2000000-0000-4000-8000-000000000002");

bool sheetRoadShown(const QQuickItem* item)
{
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

// Links the fixture's main sheet from the first page of the sample book's first unit
// in "Local", with the files it names.
bool linkFixtureSheet(const QString& book)
{
    const QString unitFolder = book + QLatin1Char('/') + SampleBookFacts::units().first();
    QDomDocument fixture;
    QDomDocument unit;
    QFile fixtureFile(pgr::test::dataPath(QStringLiteral("sheets/config.xml")));
    QFile unitFile(unitFolder + QStringLiteral("/config.xml"));
    if (!fixtureFile.open(QIODevice::ReadOnly) || !fixture.setContent(&fixtureFile) ||
        !unitFile.open(QIODevice::ReadOnly) || !unit.setContent(&unitFile))
        return false;
    unitFile.close();
    QDomElement sheet;
    const QDomNodeList sheets = fixture.elementsByTagName(QStringLiteral("sheet"));
    for (int i = 0; i < sheets.size(); ++i) {
        if (sheets.at(i).toElement().attribute(QStringLiteral("pgrid")) == SheetFixture::mainSheet())
            sheet = sheets.at(i).toElement();
    }
    const QDomElement filesMap = unit.documentElement().firstChildElement(QStringLiteral("filesMap"));
    const QDomElement firstPage =
        unit.documentElement().firstChildElement(QStringLiteral("links")).firstChildElement(QStringLiteral("page"));
    if (sheet.isNull() || filesMap.isNull() || firstPage.isNull())
        return false;
    const QDomNodeList entries = fixture.elementsByTagName(QStringLiteral("entry"));
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).toElement().attribute(QStringLiteral("key")) != QLatin1String("lezione.pdf"))
            filesMap.toElement().appendChild(unit.importNode(entries.at(i), true));
    }
    QDomElement link = unit.createElement(QStringLiteral("link"));
    link.setAttribute(QStringLiteral("pgrid"), QStringLiteral("1a2b3c4d-00ff-4e5f-8a9b-0c1d2e3f4a01"));
    link.setAttribute(QStringLiteral("icon"), QStringLiteral("[scheda]"));
    link.setAttribute(QStringLiteral("x"), QStringLiteral("420"));
    link.setAttribute(QStringLiteral("y"), QStringLiteral("560"));
    link.appendChild(unit.importNode(sheet, true));
    firstPage.toElement().appendChild(link);
    if (!unitFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    unitFile.write(unit.toByteArray(2));
    unitFile.close();
    return SheetFixture::writeAssets(unitFolder);
}

class SheetRoadSteps : public QObject
{
    Q_OBJECT

public:
    SheetRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    pgr::Unit m_unit;

    MasterWidget* reading() const { return qobject_cast<MasterWidget*>(m_window.page(PageKind::Reading)); }
    PageView* pageView() const { return reading() ? reading()->pageView()->pageView() : nullptr; }
    ContentStack* stack() const { return reading() ? reading()->contentStack() : nullptr; }
    SheetViewWidget* sheetWindow() const
    {
        return stack() ? qobject_cast<SheetViewWidget*>(stack()->stackedWidget()->currentWidget()) : nullptr;
    }

    QGraphicsItem* sheetIcon() const
    {
        PageView* view = pageView();
        const QMap<QString, QMap<QString, QVariant>> data = view->drawnItemData();
        for (QGraphicsItem* item : view->drawnItems()) {
            if (data.value(item->data(0).toString()).value(QStringLiteral("type")).toString() == QLatin1String("sheet"))
                return item;
        }
        return nullptr;
    }

    void clickSheetIcon()
    {
        QTRY_VERIFY_WITH_TIMEOUT(sheetIcon(), 10000);
        if (Globals::getInstance()->getCurrentTool().getName() != QLatin1String("select")) {
            auto* arrow = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("toolButton"));
            QVERIFY(arrow && arrow->isVisible());
            QTest::mouseClick(arrow, Qt::LeftButton);
        }
        PageView* view = pageView();
        const QPoint at = view->mapFromScene(sheetIcon()->sceneBoundingRect().center());
        QVERIFY(view->viewport()->rect().contains(at));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY_WITH_TIMEOUT(stack()->isVisible() && sheetWindow() && sheetWindow()->isVisible(), 10000);
    }

    // The sheet's page, as Qt Pdf renders it, shows its printed title.
    static bool pagePrinted(SheetView* view)
    {
        const QImage shot = view->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height() / 4; y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                dark += qGray(shot.pixel(x, y)) < 100;
        return dark > 20;
    }

    QGraphicsItem* drawnOnSheet(const QString& pgrid) const
    {
        SheetView* view = sheetWindow() ? sheetWindow()->getSheetView() : nullptr;
        if (!view)
            return nullptr;
        for (QGraphicsItem* item : view->getSheetItems()) {
            if (item->data(0).toString() == pgrid)
                return item;
        }
        return nullptr;
    }

    QComboBox* choiceField() const
    {
        auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(drawnOnSheet(kSelectPgrid));
        return proxy ? qobject_cast<QComboBox*>(proxy->widget()) : nullptr;
    }

    void closeSheet()
    {
        QPointer<SheetViewWidget> window = sheetWindow();
        auto* close = stack()->findChild<QPushButton*>(QStringLiteral("closeButton"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
    }

    template <class Item> Item* drawnAs(const QString& pgrid) const
    {
        SheetView* view = sheetWindow() ? sheetWindow()->getSheetView() : nullptr;
        if (!view)
            return nullptr;
        for (QGraphicsItem* item : view->getSheetItems()) {
            if (item->data(0).toString() != pgrid)
                continue;
            if (auto* found = dynamic_cast<Item*>(item))
                return found;
        }
        return nullptr;
    }

    SheetLineInput* lineInput() const
    {
        SheetView* view = sheetWindow() ? sheetWindow()->getSheetView() : nullptr;
        if (!view)
            return nullptr;
        for (QGraphicsItem* item : view->getSheetItems()) {
            auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(item);
            if (proxy && item->data(0).toString() == kLinePgrid)
                return qobject_cast<SheetLineInput*>(proxy->widget());
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(SampleBookFacts::isbn());
        QCOMPARE(volumes.size(), 1);
        for (const pgr::Unit& unit : volumes.first().getUnits()) {
            if (unit.getPgrid() == SampleBookFacts::units().first())
                m_unit = unit;
        }
        QVERIFY(m_unit.getId() > 0);
        m_window.resize(1280, 800);
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void firstUnitOpens()
    {
        auto* shelf = qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf));
        QVERIFY(shelf);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        const QString bookName = QStringLiteral("book_") + SampleBookFacts::isbn();
        QTRY_VERIFY_WITH_TIMEOUT(sheetRoadShown(qmlItemNamed(shelf->view()->rootObject(), bookName)), 10000);
        QQuickItem* card = qmlItemNamed(shelf->view()->rootObject(), bookName);
        QTest::mouseClick(shelf->view(), Qt::LeftButton, Qt::NoModifier,
                          card->mapToScene(QPointF(card->width() / 4, card->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(m_window.page(PageKind::Chapters) &&
                                     m_window.pageStack()->currentWidget() == m_window.page(PageKind::Chapters),
                                 10000);
        auto* chapters = qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters));
        const QString name = QStringLiteral("thumbnail_%1Area").arg(m_unit.getId());
        QTRY_VERIFY_WITH_TIMEOUT(sheetRoadShown(qmlItemNamed(chapters->view()->rootObject(), name)), 10000);
        QQuickItem* thumbnail = qmlItemNamed(chapters->view()->rootObject(), name);
        QTest::mouseClick(chapters->view(), Qt::LeftButton, Qt::NoModifier,
                          thumbnail->mapToScene(QPointF(thumbnail->width() / 2, thumbnail->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(reading() && m_window.pageStack()->currentWidget() == reading(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pageView() && pageView()->getUnit().getId() == m_unit.getId(), 10000);
    }

    void sheetOpensInTheStack()
    {
        clickSheetIcon();
        if (QTest::currentTestFailed())
            return;
        SheetView* view = sheetWindow()->getSheetView();
        QCOMPARE(view->getSheetPgrId(), SheetFixture::mainSheet());
        // The bar offers what the sheet's flags allow: all three commands here.
        const Ui_SheetViewWidget& bar = sheetWindow()->form();
        QVERIFY(bar.exercisesFrame->isVisible());
        QVERIFY(bar.correctButton->isVisible() && bar.resolveButton->isVisible() && bar.resetButton->isVisible());
        QVERIFY(bar.printButton->isVisible());
        QVERIFY(!bar.pagesFrame->isVisible());
        QCOMPARE(view->getPluginType(), QStringLiteral("pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(pagePrinted(view), 15000);
        // The single-line input stands where the sheet places it on the page.
        QTRY_VERIFY_WITH_TIMEOUT(lineInput(), 10000);
        QGraphicsProxyWidget* proxy = lineInput()->graphicsProxyWidget();
        QVERIFY(proxy);
        QCOMPARE(proxy->pos(), view->Doc2Widget(QPointF(40, 380)));
        QVERIFY(view->mapFromScene(proxy->sceneBoundingRect()).boundingRect().intersects(view->viewport()->rect()));
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_sheet"));
    }

    void typedAnswerComesBack()
    {
        SheetLineInput* field = lineInput();
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("casa"));
        QCOMPARE(field->text(), QStringLiteral("casa"));
        closeSheet();
        if (QTest::currentTestFailed())
            return;
        const QList<pgr::SheetAnswer> stored = pgr::SheetAnswer().findByPgrId(kLinePgrid);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().getUserAnswer(), QStringLiteral("casa"));

        clickSheetIcon();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(lineInput(), 10000);
        QCOMPARE(lineInput()->text(), QStringLiteral("casa"));
        QTRY_VERIFY_WITH_TIMEOUT(pagePrinted(sheetWindow()->getSheetView()), 15000);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_reopened"));

        // "Verifica": "casa" is one of the field's solutions, so it turns green; a word
        // that is none turns it red.
        QPushButton* correct = sheetWindow()->form().correctButton;
        QTest::mouseClick(correct, Qt::LeftButton);
        QVERIFY(lineInput()->styleSheet().contains(QStringLiteral("color: green")));
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_corrected"));
        lineInput()->setFocus();
        lineInput()->selectAll();
        QTest::keyClicks(lineInput(), QStringLiteral("tetto"));
        QTest::mouseClick(correct, Qt::LeftButton);
        QVERIFY(lineInput()->styleSheet().contains(QStringLiteral("color: red")));
        // The answer the next steps start from.
        lineInput()->selectAll();
        QTest::keyClicks(lineInput(), QStringLiteral("casa"));
    }

    void choiceAndWordComeBack()
    {
        QTRY_VERIFY_WITH_TIMEOUT(choiceField() && drawnOnSheet(kWordPgrid), 10000);
        SheetView* view = sheetWindow()->getSheetView();
        QComboBox* field = choiceField();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->mapFromScene(field->graphicsProxyWidget()->sceneBoundingRect().center()));
        QListWidget* list = view->getComboList();
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->count(), 4);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_choicelist"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(1)).center());
        QVERIFY(!list->isVisible());
        QCOMPARE(field->currentText(), QStringLiteral("due"));

        // The word, carried by its corner to the target's corner, settles into it.
        QGraphicsItem* word = drawnOnSheet(kWordPgrid);
        const QPointF grip(4, 4);
        const QPoint from = view->mapFromScene(word->pos() + grip);
        const QPoint to = view->mapFromScene(view->Doc2Widget(QPointF(302, 621)) + grip);
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view->viewport(), (from + to) / 2);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        const QRectF target = view->Doc2Widget(QRectF(300, 620, 80, 20));
        QVERIFY(target.intersects(word->sceneBoundingRect()));
        QVERIFY(qAbs(word->sceneBoundingRect().center().x() - target.center().x()) <= 1);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_word"));

        closeSheet();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::SheetAnswer().findByPgrId(kSelectPgrid).value(0).getUserAnswer(), QStringLiteral("2"));
        const QStringList place =
            pgr::SheetAnswer().findByPgrId(kWordPgrid).value(0).getUserAnswer().split(QLatin1Char(','));
        QCOMPARE(place.size(), 3);
        QCOMPARE(place.first(), QStringLiteral("0"));

        clickSheetIcon();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(choiceField() && drawnOnSheet(kWordPgrid), 10000);
        QCOMPARE(choiceField()->currentText(), QStringLiteral("due"));
        const QPointF back = sheetWindow()->getSheetView()->Widget2Doc(drawnOnSheet(kWordPgrid)->pos());
        QVERIFY(qAbs(back.x() - place.at(1).toDouble()) < 0.01);
        QVERIFY(qAbs(back.y() - place.at(2).toDouble()) < 0.01);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_choice_word_reopened"));
    }

    void hiddenPictureAndCardComeBack()
    {
        QTRY_VERIFY_WITH_TIMEOUT(drawnAs<SheetImage>(kHiddenPicturePgrid) && drawnAs<SheetImgDraggable>(kCardPgrid),
                                 10000);
        SheetView* view = sheetWindow()->getSheetView();
        QVERIFY(!drawnAs<SheetImage>(kHiddenPicturePgrid)->isVisible());
        // The card, carried by its corner to the target's corner, is centred in it.
        SheetImgDraggable* card = drawnAs<SheetImgDraggable>(kCardPgrid);
        const QPointF grip(4, 4);
        const QPoint from = view->mapFromScene(card->pos() + grip);
        const QPoint to = view->mapFromScene(view->Doc2Widget(QPointF(300, 650)) + grip);
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view->viewport(), (from + to) / 2);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        const QRectF target = view->Doc2Widget(QRectF(300, 650, 50, 10));
        QVERIFY(qAbs(card->sceneBoundingRect().center().y() - target.center().y()) <= 1);
        QCOMPARE(card->getCurrentTarget(), 1);
        // The trigger shows the group's hidden picture (and scrolls the sheet).
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->mapFromScene(view->Doc2Widget(QPointF(80, 155))));
        QVERIFY(drawnAs<SheetImage>(kHiddenPicturePgrid)->isVisible());
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_pictures"));

        closeSheet();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::SheetAnswer().findByPgrId(kHiddenPicturePgrid).value(0).getFlags(), QStringLiteral("S"));
        const QString place = pgr::SheetAnswer().findByPgrId(kCardPgrid).value(0).getUserAnswer();
        QCOMPARE(place.section(QLatin1Char(','), 0, 0), QStringLiteral("1"));

        clickSheetIcon();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(drawnAs<SheetImage>(kHiddenPicturePgrid) && drawnAs<SheetImgDraggable>(kCardPgrid),
                                 10000);
        QVERIFY(drawnAs<SheetImage>(kHiddenPicturePgrid)->isVisible());
        view = sheetWindow()->getSheetView();
        const QPointF back = view->Widget2Doc(drawnAs<SheetImgDraggable>(kCardPgrid)->pos());
        QVERIFY(qAbs(back.x() - place.section(QLatin1Char(','), 1, 1).toDouble()) < 0.01);
        QVERIFY(qAbs(back.y() - place.section(QLatin1Char(','), 2, 2).toDouble()) < 0.01);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_pictures_reopened"));
    }
};

int runChild(char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    pgr::test::ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.windowShown = [&answers, argv](MainWindow& window) {
        SheetRoadSteps steps(window, answers);
        char* testArgs[] = {argv[0], nullptr};
        const int failures = QTest::qExec(&steps, 1, testArgs);
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return runPagora(programArgc, argv, seams);
}

} // namespace

class TestSheetRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChildRoot> m_root;

private Q_SLOTS:
    void initTestCase()
    {
        m_root = std::make_unique<ChildRoot>();
        m_root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        const QString book = pgr::test::placeSampleBookInLocal(m_root->workingDir());
        QVERIFY(!book.isEmpty());
        QVERIFY(linkFixtureSheet(book));
    }

    void sheetOfTheSampleBook()
    {
        const ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")},
                                                   m_root->environment());
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the run failed");
    }
};

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    // The parent draws the sheet's pictures before the child starts.
    QGuiApplication app(argc, argv);
    TestSheetRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sheetroad.moc"
