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
#include "tests/shell/readingroad.h"
#include "tests/shell/sheetroad.h"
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

using Fields = pgr::test::MainSheetFields;

class SheetRoadSteps : public QObject
{
    Q_OBJECT

public:
    SheetRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    pgr::Unit m_unit;

    pgr::test::SheetOnPage m_sheet{m_window};

    SheetViewWidget* sheetWindow() const { return m_sheet.window(); }
    bool videoPlayerShown() const
    {
        const auto* player = sheetWindow()->getSheetView()->findChild<QWidget*>(QStringLiteral("VideoPlayer"));
        return player && player->isVisible();
    }
    void clickSheetIcon() { m_sheet.open(); }
    void closeSheet() { m_sheet.close(); }
    QGraphicsItem* drawnOnSheet(const QString& pgrid) const { return m_sheet.drawn(pgrid); }
    template <class Item> Item* drawnAs(const QString& pgrid) const { return m_sheet.drawnAs<Item>(pgrid); }
    SheetLineInput* lineInput() const { return m_sheet.lineInput(); }
    QComboBox* choiceField() const { return m_sheet.choiceField(); }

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

    void firstUnitOpens() { pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId(), false); }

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
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.printed(), 15000);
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
        const QList<pgr::SheetAnswer> stored = pgr::SheetAnswer().findByPgrId(Fields::line());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().getUserAnswer(), QStringLiteral("casa"));

        clickSheetIcon();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(lineInput(), 10000);
        QCOMPARE(lineInput()->text(), QStringLiteral("casa"));
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.printed(), 15000);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_reopened"));

        // "Verifica": "casa" is one of the field's solutions, so it turns green; a word
        // that is none turns it red.
        QPushButton* correct = sheetWindow()->form().correctButton;
        QTest::mouseClick(correct, Qt::LeftButton);
        QCOMPARE(lineInput()->palette().color(QPalette::Text), QColor(QStringLiteral("green")));
        // The picture shows the unit's page beside the sheet, drawn for its place.
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(m_sheet.pageView()), 15000);
        // So does the sheet's video player, which loads once the sheet with its page is
        // painted.
        QTRY_VERIFY_WITH_TIMEOUT(videoPlayerShown(), 15000);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_corrected"));
        lineInput()->setFocus();
        lineInput()->selectAll();
        QTest::keyClicks(lineInput(), QStringLiteral("tetto"));
        QTest::mouseClick(correct, Qt::LeftButton);
        QCOMPARE(lineInput()->palette().color(QPalette::Text), QColor(QStringLiteral("red")));
        // The answer the next steps start from.
        lineInput()->selectAll();
        QTest::keyClicks(lineInput(), QStringLiteral("casa"));
    }

    void choiceAndWordComeBack()
    {
        QTRY_VERIFY_WITH_TIMEOUT(choiceField() && drawnOnSheet(Fields::word()), 10000);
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
        QGraphicsItem* word = drawnOnSheet(Fields::word());
        m_sheet.carry(word, QPointF(302, 621));
        const QRectF target = view->Doc2Widget(QRectF(300, 620, 80, 20));
        QVERIFY(target.intersects(word->sceneBoundingRect()));
        QVERIFY(qAbs(word->sceneBoundingRect().center().x() - target.center().x()) <= 1);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_word"));

        closeSheet();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::SheetAnswer().findByPgrId(Fields::select()).value(0).getUserAnswer(), QStringLiteral("2"));
        const QStringList place =
            pgr::SheetAnswer().findByPgrId(Fields::word()).value(0).getUserAnswer().split(QLatin1Char(','));
        QCOMPARE(place.size(), 3);
        QCOMPARE(place.first(), QStringLiteral("0"));

        clickSheetIcon();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(choiceField() && drawnOnSheet(Fields::word()), 10000);
        QCOMPARE(choiceField()->currentText(), QStringLiteral("due"));
        const QPointF back = sheetWindow()->getSheetView()->Widget2Doc(drawnOnSheet(Fields::word())->pos());
        QVERIFY(qAbs(back.x() - place.at(1).toDouble()) < 0.01);
        QVERIFY(qAbs(back.y() - place.at(2).toDouble()) < 0.01);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_choice_word_reopened"));
    }

    void hiddenPictureAndCardComeBack()
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            drawnAs<SheetImage>(Fields::hiddenPicture()) && drawnAs<SheetImgDraggable>(Fields::card()), 10000);
        SheetView* view = sheetWindow()->getSheetView();
        QVERIFY(!drawnAs<SheetImage>(Fields::hiddenPicture())->isVisible());
        // The card, carried by its corner to the target's corner, is centred in it.
        SheetImgDraggable* card = drawnAs<SheetImgDraggable>(Fields::card());
        m_sheet.carry(card, QPointF(300, 650));
        const QRectF target = view->Doc2Widget(QRectF(300, 650, 50, 10));
        QVERIFY(qAbs(card->sceneBoundingRect().center().y() - target.center().y()) <= 1);
        QCOMPARE(card->getCurrentTarget(), 1);
        // The trigger shows the group's hidden picture (and scrolls the sheet).
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->mapFromScene(view->Doc2Widget(QPointF(80, 155))));
        QVERIFY(drawnAs<SheetImage>(Fields::hiddenPicture())->isVisible());
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_pictures"));

        closeSheet();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::SheetAnswer().findByPgrId(Fields::hiddenPicture()).value(0).getFlags(), QStringLiteral("S"));
        const QString place = pgr::SheetAnswer().findByPgrId(Fields::card()).value(0).getUserAnswer();
        QCOMPARE(place.section(QLatin1Char(','), 0, 0), QStringLiteral("1"));

        clickSheetIcon();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(
            drawnAs<SheetImage>(Fields::hiddenPicture()) && drawnAs<SheetImgDraggable>(Fields::card()), 10000);
        QVERIFY(drawnAs<SheetImage>(Fields::hiddenPicture())->isVisible());
        view = sheetWindow()->getSheetView();
        const QPointF back = view->Widget2Doc(drawnAs<SheetImgDraggable>(Fields::card())->pos());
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
        QVERIFY(pgr::test::linkFixtureSheet(book));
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
