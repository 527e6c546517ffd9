// Exercise sheets in the real program: runPagora() runs in child processes on private
// data roots with the sample book in "Local".
//
// The fixture's road: the sample book's first unit links the main sheet of the
// exercise-sheet fixture (tests/data/sheets) from its first page. The steps open the
// unit from the bookshelf, click the sheet's icon on the reading screen, find the
// sheet in the content stack over its page as Qt Pdf renders it with its fields in
// place, type an answer, close the sheet and open it again: the answer is back, and
// "Verifica" colours it as its solution says; then they pick an entry of a drop-down's
// choice list and carry a word onto its target, and both are there at the next
// opening; then a trigger shows its hidden picture and a picture is carried onto its
// target, and both are so at the next opening. A second link of the page lists a sheet
// without fields and the main sheet, whose window pages between them. On a database
// that refuses writes (a full disk), a close and a page turn leave the sheet on show
// with its answer, and say why.
//
// The sample's own road: the review page of the sample book's first unit, reached
// from the table of contents, opens the book's interactive sheet and its QTI exercise.
// Every kind of field is answered, some right and some wrong, the text fields after a
// press into them, one word carried while the sheet scrolls under the pointer, and
// "Verifica" marks each; the wheel over a marked drop-down scrolls the sheet and leaves
// the answer. A second child, as at a restart, finds the answers and their marks again.
// No message box is asked, and no window opens beside the program.

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/localsync.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/chaptersviewqml.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "sheetitems/sheetimage.h"
#include "sheetitems/sheetimgdraggable.h"
#include "sheetitems/sheetlineinput.h"
#include "sheetitems/sheetselect.h"
#include "sheets/qtidocument.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetkinds.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/shell/sheetroad.h"
#include "tests/support/fulldisk.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/sheetfixture.h"
#include "userdata/sheetanswer.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDomDocument>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::qmlItemNamed;
using pgr::test::SampleBookFacts;
using pgr::test::SheetFixture;

namespace {

using Fields = pgr::test::MainSheetFields;
using Kind = pgr::SheetItem::Kind;

class SheetRoadSteps : public QObject
{
    Q_OBJECT

public:
    SheetRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    pgr::Unit m_unit;

    pgr::test::SheetOnPage m_sheet{m_window, SheetFixture::mainSheet()};
    // The link of the same page that lists a sheet without fields, then the main sheet.
    pgr::test::SheetOnPage m_list{m_window, SheetFixture::emptySheet()};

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

    // On a database that refuses writes (a full disk), the sheet asked to close stays
    // open with the answer typed and says why; the stored answer is the one before.
    // Once the database takes writes again the sheet is as it was.
    void closedWithoutRoomStaysOpen()
    {
        SheetLineInput* field = lineInput();
        QVERIFY(field);
        const QStringList rows = pgr::test::databaseRows();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("tetto"));
        pgr::test::WritesRefused refused;
        QVERIFY(refused.isValid());
        QPointer<SheetViewWidget> shown = sheetWindow();
        auto* button = m_sheet.stack()->findChild<QPushButton*>(QStringLiteral("closeButton"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(m_answers.operations(), QStringList{QStringLiteral("sheetNotSaved")});
        refused.lift();
        QVERIFY2(m_answers.boxes.first().text.contains(QStringLiteral("resta aperta")),
                 qPrintable(m_answers.boxes.first().text));
        m_answers.boxes.clear();
        QVERIFY(shown && shown == sheetWindow() && shown->isVisible());
        QCOMPARE(lineInput()->text(), QStringLiteral("tetto"));
        QCOMPARE(pgr::test::databaseRows(), rows);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_notsaved"));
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
        closeSheet();
    }

    // The window of a list of sheets pages from the main sheet back to the first one on
    // a database that refuses writes (a full disk): the main sheet stays on show with
    // the answer typed and says why. Once the database takes writes again, the same
    // press stores it and pages back, and paging on shows it again.
    void pagedWithoutRoomStaysOn()
    {
        m_list.open();
        if (QTest::currentTestFailed())
            return;
        const QPointer<SheetViewWidget> shown = m_list.window();
        const Ui_SheetViewWidget& bar = shown->form();
        QVERIFY(bar.pagesFrame->isVisible());
        QCOMPARE(m_list.view()->getSheetPgrId(), SheetFixture::emptySheet());
        QTest::mouseClick(bar.nextPageButton, Qt::LeftButton);
        QCOMPARE(m_list.view()->getSheetPgrId(), SheetFixture::mainSheet());
        QTRY_VERIFY_WITH_TIMEOUT(m_list.lineInput(), 10000);
        SheetLineInput* field = m_list.lineInput();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("soffitta"));
        const QStringList rows = pgr::test::databaseRows();
        auto refused = std::make_unique<pgr::test::WritesRefused>();
        QVERIFY(refused->isValid());
        QTest::mouseClick(bar.prevPageButton, Qt::LeftButton);
        QTRY_COMPARE(m_answers.operations(), QStringList{QStringLiteral("sheetNotSaved")});
        refused.reset();
        QVERIFY2(m_answers.boxes.first().text.contains(QStringLiteral("resta aperta")),
                 qPrintable(m_answers.boxes.first().text));
        m_answers.boxes.clear();
        QVERIFY(shown && shown == m_list.window() && shown->isVisible());
        QCOMPARE(m_list.view()->getSheetPgrId(), SheetFixture::mainSheet());
        QCOMPARE(bar.pageLineEdit->text(), QStringLiteral("2"));
        // A page update may have drawn the fields anew: with the answer as typed.
        QTRY_VERIFY_WITH_TIMEOUT(m_list.lineInput() && m_list.lineInput()->isVisible(), 10000);
        QCOMPARE(m_list.lineInput()->text(), QStringLiteral("soffitta"));
        QCOMPARE(pgr::test::databaseRows(), rows);
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("sheetroad_paged_notsaved"));

        QTest::mouseClick(bar.prevPageButton, Qt::LeftButton);
        QVERIFY(m_answers.boxes.isEmpty());
        QCOMPARE(m_list.view()->getSheetPgrId(), SheetFixture::emptySheet());
        QCOMPARE(bar.pageLineEdit->text(), QStringLiteral("1"));
        QCOMPARE(pgr::SheetAnswer().findByPgrId(Fields::line()).value(0).getUserAnswer(), QStringLiteral("soffitta"));
        QTest::mouseClick(bar.nextPageButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_list.lineInput(), 10000);
        QCOMPARE(m_list.lineInput()->text(), QStringLiteral("soffitta"));
        m_list.close();
    }
};

// The sample book's own sheet and QTI exercise, on the review page of its first unit.
// The first run answers and corrects them; the second, after a restart, finds them so.
class SampleSheetSteps : public QObject
{
    Q_OBJECT

public:
    SampleSheetSteps(MainWindow& window, bool restarted, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_restarted(restarted), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    const bool m_restarted;
    pgr::test::ScriptedResponder& m_answers;
    pgr::Unit m_unit;
    pgr::test::SheetOnPage m_sheet{m_window};

    void shot(const QString& name) { pgr::test::keepPicture(m_window.grab().toImage(), name); }
    pgr::SheetConfig* sheet() const
    {
        SheetView* view = m_sheet.view();
        return view && view->getController() ? view->getController()->config() : nullptr;
    }
    // The sheet's items of one kind, in the order of its description.
    QList<pgr::SheetItem> items(Kind kind) const
    {
        QList<pgr::SheetItem> found;
        for (const pgr::SheetItem& item : sheet()->getItems()) {
            if (item.kind == kind)
                found << item;
        }
        return found;
    }
    pgr::SheetItem item(Kind kind, int n) const { return items(kind).value(n); }
    QString flag(Kind kind, int n) const { return sheet()->getAnswerFlag(item(kind, n)); }
    QRectF placeOf(const pgr::SheetItem& field) const { return QRectF(field.pos, QSizeF(field.size)); }
    pgr::SheetTickBox* tickBox(int n) const
    {
        return m_sheet.view()->getController()->getCheckBox().value(item(Kind::Checkbox, n).pgrid);
    }
    QString tickIcon(int n) const { return tickBox(n) ? tickBox(n)->getCurrentIcon() : QString(); }
    // The word or picture sits in the target `target`.
    bool inTarget(Kind kind, int n, int target) const
    {
        QGraphicsItem* drawn = m_sheet.drawn(item(kind, n).pgrid);
        const QRectF place = m_sheet.view()->Doc2Widget(QRectF(sheet()->getTargetAt(target)));
        return drawn && place.intersects(drawn->sceneBoundingRect());
    }
    bool atStart(Kind kind, int n) const
    {
        QGraphicsItem* drawn = m_sheet.drawn(item(kind, n).pgrid);
        return drawn && (drawn->pos() - m_sheet.view()->Doc2Widget(QPointF(item(kind, n).pos))).manhattanLength() < 1;
    }
    // Neither of two pictures covers the other (their margins of a unit aside).
    bool bothShow(int one, int other) const
    {
        QGraphicsItem* a = m_sheet.drawn(item(Kind::ImageDraggable, one).pgrid);
        QGraphicsItem* b = m_sheet.drawn(item(Kind::ImageDraggable, other).pgrid);
        return a && b && !a->sceneBoundingRect().adjusted(2, 2, -2, -2).intersects(b->sceneBoundingRect());
    }
    // A picture lies where its stored answer says.
    bool atStoredPlace(int n) const
    {
        QGraphicsItem* drawn = m_sheet.drawn(item(Kind::ImageDraggable, n).pgrid);
        const QStringList fields = sheet()->getAnswerText(item(Kind::ImageDraggable, n)).split(QLatin1Char(','));
        if (!drawn || fields.size() != 3)
            return false;
        const QPointF stored = m_sheet.view()->Doc2Widget(QPointF(fields.at(1).toDouble(), fields.at(2).toDouble()));
        return (drawn->pos() - stored).manhattanLength() < 1;
    }
    // Where a word or a picture lies and where it starts, for the report of a failure.
    QString whereIs(Kind kind, int n) const
    {
        QGraphicsItem* drawn = m_sheet.drawn(item(kind, n).pgrid);
        const QPointF start = m_sheet.view()->Doc2Widget(QPointF(item(kind, n).pos));
        return QStringLiteral(" [%1 at %2,%3, starts at %4,%5, answer %6]")
            .arg(item(kind, n).pgrid)
            .arg(drawn ? drawn->pos().x() : -1)
            .arg(drawn ? drawn->pos().y() : -1)
            .arg(start.x())
            .arg(start.y())
            .arg(sheet()->getAnswerText(item(kind, n)));
    }
    void choose(int n, int row)
    {
        SheetView* view = m_sheet.view();
        QComboBox* field = m_sheet.field<QComboBox>(item(Kind::Select, n).pgrid);
        QVERIFY(field);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->mapFromScene(field->graphicsProxyWidget()->sceneBoundingRect().center()));
        QListWidget* list = view->getComboList();
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->count(), 3);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
        QVERIFY(!list->isVisible());
    }
    // A press into the field, as the student's, then the keys to whatever has the focus:
    // nothing the press shows takes it from the field.
    void type(Kind kind, int n, const QStringList& lines)
    {
        QWidget* field = m_sheet.field<QWidget>(item(kind, n).pgrid);
        QVERIFY(field && field->graphicsProxyWidget());
        SheetView* view = m_sheet.view();
        // The student works in the program's window.
        m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->mapFromScene(field->graphicsProxyWidget()->sceneBoundingRect().center()));
        // What the press set off reaches the windows (a window shown takes the focus).
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &m_window);
        QVERIFY(field->hasFocus());
        // The sheet's view, which hands the keys to the field it holds.
        QWidget* typing = QApplication::focusWidget();
        QVERIFY(typing);
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(typing, Qt::Key_Return);
            QTest::keyClicks(typing, lines.at(i));
        }
        const auto* line = qobject_cast<QLineEdit*>(field);
        const auto* text = qobject_cast<QTextEdit*>(field);
        QCOMPARE(line ? line->text() : text ? text->toPlainText() : QString(), lines.join(QLatin1Char('\n')));
        QVERIFY(noCoordinatesNote());
    }
    // No note of the authors' over the program, nor beside it.
    bool noCoordinatesNote() const
    {
        const QDialog* dialog = pgr::localSync::getInstance()->coordinatesDialog();
        return (!dialog || !dialog->isVisible()) &&
               (!m_sheet.view() || !m_sheet.view()->findChild<QLabel*>(QStringLiteral("coordinatesNote")));
    }
    // The word `n` carried onto the target `target` as the hand does it, the pointer
    // still on the screen while the sheet scrolls under it: from the top of the sheet
    // the pointer goes to the lower edge of what shows and stays there while the sheet
    // scrolls, a step at each move, then onto the target where it then shows.
    void carryPastTheLowerEdge(int n, int target)
    {
        SheetView* view = m_sheet.view();
        const Ui_SheetViewWidget& form = m_sheet.window()->form();
        QWidget* port = form.scrollArea_2->viewport();
        QScrollBar* bar = form.scrollArea_2->verticalScrollBar();
        QGraphicsItem* word = m_sheet.drawn(item(Kind::TextDraggable, n).pgrid);
        QVERIFY(word);
        const auto onPort = [view, port](const QRectF& scene) {
            const QRect shown = view->mapFromScene(scene).boundingRect();
            return QRect(view->viewport()->mapTo(port, shown.topLeft()), shown.size());
        };
        const auto targetShown = [&] { return onPort(view->Doc2Widget(QRectF(sheet()->getTargetAt(target)))); };
        bar->setValue(0);
        QVERIFY(port->rect().contains(onPort(word->sceneBoundingRect())));
        const QPointF grip(4, 4);
        QPoint pointer = view->viewport()->mapToGlobal(view->mapFromScene(word->pos() + grip));
        const auto at = [view, &pointer] { return view->viewport()->mapFromGlobal(pointer); };
        const auto underThePointer = [&] {
            return (word->pos() + grip - view->mapToScene(at())).manhattanLength() <= 1;
        };
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at());
        pointer.setY(port->mapToGlobal(QPoint(0, port->height() - 3)).y());
        for (int move = 1; move <= 8 && bar->value() < bar->maximum(); ++move) {
            const int before = bar->value();
            QTest::mouseMove(view->viewport(), at());
            QVERIFY2(underThePointer() && bar->value() - before <= 24,
                     qPrintable(QStringLiteral("move %1: the sheet went from %2 to %3, the word %4 from the pointer")
                                    .arg(move)
                                    .arg(before)
                                    .arg(bar->value())
                                    .arg((word->pos() + grip - view->mapToScene(at())).manhattanLength())));
        }
        QVERIFY(bar->value() > 0);
        shot(QStringLiteral("sheetroad_sample_dragging"));
        // Onto the target, where it shows at each move.
        for (int move = 1; move <= 3; ++move) {
            const QPoint aim = port->mapToGlobal(targetShown().topLeft() + QPoint(4, 3) + grip.toPoint());
            pointer += (aim - pointer) / (4 - move);
            QTest::mouseMove(view->viewport(), at());
            QVERIFY(underThePointer());
        }
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at());
    }
    // The wheel turned over the drop-down marked wrong ("liquido") while the student
    // scrolls the sheet: the sheet scrolls, the answer and its mark stay.
    void wheelOverTheWrongChoice()
    {
        SheetView* view = m_sheet.view();
        auto* field = m_sheet.field<SheetSelect>(item(Kind::Select, 1).pgrid);
        QVERIFY(field && field->graphicsProxyWidget());
        QScrollBar* bar = m_sheet.window()->form().scrollArea_2->verticalScrollBar();
        QWidget* port = m_sheet.window()->form().scrollArea_2->viewport();
        // The field in the middle of what shows, with room to scroll further down.
        const QPoint onView = view->mapFromScene(field->graphicsProxyWidget()->sceneBoundingRect().center());
        bar->setValue(bar->value() + view->viewport()->mapTo(port, onView).y() - port->height() / 2);
        QVERIFY(bar->value() < bar->maximum());
        const int before = bar->value();
        const QPoint at = view->mapFromScene(field->graphicsProxyWidget()->sceneBoundingRect().center());
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As the window system delivers it (notify(), not sendEvent(), which would clear
        // the mark): what the items under the pointer leave goes on to the sheet's window.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(view->viewport(), &wheel);
        QCOMPARE(field->currentText(), QStringLiteral("liquido"));
        QCOMPARE(flag(Kind::Select, 1), QStringLiteral("KO"));
        QCOMPARE(field->getChoiceColor(), QColor(QStringLiteral("red")));
        QVERIFY2(bar->value() > before, qPrintable(QString::number(bar->value())));
    }

    // A key to whatever has the keys, as the keyboard gives it.
    void pressKey(Qt::Key key)
    {
        QWidget* keys = QApplication::focusWidget();
        QVERIFY(keys);
        QTest::keyClick(keys, key);
    }
    // The drop-down marked wrong ("liquido") opened by a click: its list has the keys.
    QListWidget* openTheWrongChoice()
    {
        SheetView* view = m_sheet.view();
        auto* field = m_sheet.field<SheetSelect>(item(Kind::Select, 1).pgrid);
        if (!field)
            return nullptr;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->mapFromScene(field->graphicsProxyWidget()->sceneBoundingRect().center()));
        QListWidget* list = view->getComboList();
        return list && list->isVisible() ? list : nullptr;
    }
    void keysGoToTheOpenList()
    {
        SheetView* view = m_sheet.view();
        auto* field = m_sheet.field<SheetSelect>(item(Kind::Select, 1).pgrid);
        QVERIFY(field);
        QCOMPARE(field->currentText(), QStringLiteral("liquido"));
        QListWidget* list = openTheWrongChoice();
        QVERIFY(list);
        QCOMPARE(list->currentRow(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        // Down moves the list's highlight; the answer behind it stays.
        pressKey(Qt::Key_Down);
        QCOMPARE(list->currentRow(), 2);
        QCOMPARE(field->currentText(), QStringLiteral("liquido"));
        QCOMPARE(flag(Kind::Select, 1), QStringLiteral("KO"));
        shot(QStringLiteral("sheetroad_choice_list_keys"));
        // Escape closes it, and the answer is as it was.
        pressKey(Qt::Key_Escape);
        QVERIFY(!list->isVisible());
        QCOMPARE(field->currentText(), QStringLiteral("liquido"));
        QCOMPARE(flag(Kind::Select, 1), QStringLiteral("KO"));
        QCOMPARE(field->getChoiceColor(), QColor(QStringLiteral("red")));
        // Down and Return choose the next entry, as a click on it.
        list = openTheWrongChoice();
        QVERIFY(list);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        pressKey(Qt::Key_Down);
        pressKey(Qt::Key_Return);
        QVERIFY(!list->isVisible());
        QCOMPARE(field->currentText(), QStringLiteral("aeriforme"));
        QCOMPARE(flag(Kind::Select, 1), QStringLiteral("U"));
        QCOMPARE(field->getChoiceColor(), QColor(QStringLiteral("black")));
        // The keys are the field's again (through the sheet's view, which holds it).
        QVERIFY(field->hasFocus());
        QCOMPARE(QApplication::focusWidget(), view);
    }
    // The wheel turned over the multi-line answer (low on the sheet, as far as it
    // scrolls): the sheet scrolls back up, the text stays.
    void wheelOverTheTextAnswer()
    {
        SheetView* view = m_sheet.view();
        auto* field = m_sheet.field<QTextEdit>(item(Kind::TextInput, 0).pgrid);
        QVERIFY(field && field->graphicsProxyWidget());
        const QString text = field->toPlainText();
        QScrollBar* bar = m_sheet.window()->form().scrollArea_2->verticalScrollBar();
        QWidget* port = m_sheet.window()->form().scrollArea_2->viewport();
        // The field on show, low in the sheet: the wheel turned up scrolls it up.
        const QPoint onView = view->mapFromScene(field->graphicsProxyWidget()->sceneBoundingRect().center());
        bar->setValue(bar->value() + view->viewport()->mapTo(port, onView).y() - port->height() / 2);
        QVERIFY(bar->value() > 0);
        const int before = bar->value();
        const QPoint at = view->mapFromScene(field->graphicsProxyWidget()->sceneBoundingRect().center());
        QVERIFY(port->rect().contains(view->viewport()->mapTo(port, at)));
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(view->viewport(), &wheel);
        QVERIFY2(bar->value() < before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(bar->value())));
        QCOMPARE(field->toPlainText(), text);
    }
    // A word pressed, brought to the lower edge of what shows and held still there:
    // the sheet scrolls on, a step at a time, the word under the pointer; then the same
    // at the upper edge, the other way.
    void wordHeldAtTheEdges()
    {
        SheetView* view = m_sheet.view();
        QWidget* port = m_sheet.window()->form().scrollArea_2->viewport();
        QScrollBar* bar = m_sheet.window()->form().scrollArea_2->verticalScrollBar();
        QGraphicsItem* word = m_sheet.drawn(item(Kind::TextDraggable, 1).pgrid);
        QVERIFY(word);
        bar->setValue(0);
        const QPointF grip(4, 4);
        QPoint pointer = view->viewport()->mapToGlobal(view->mapFromScene(word->pos() + grip));
        QVERIFY(port->rect().contains(port->mapFromGlobal(pointer)));
        const auto at = [view, &pointer] { return view->viewport()->mapFromGlobal(pointer); };
        const auto underThePointer = [&] {
            return (word->pos() + grip - view->mapToScene(at())).manhattanLength() <= 1;
        };
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at());
        pointer.setY(port->mapToGlobal(QPoint(0, port->height() - 3)).y());
        QTest::mouseMove(view->viewport(), at());
        const int moved = bar->value();
        QVERIFY(moved > 0);
        // Held still: no move comes, and the sheet goes on down.
        QTRY_VERIFY2_WITH_TIMEOUT(bar->value() >= std::min(bar->maximum(), moved + 60),
                                  qPrintable(QStringLiteral("%1 after the move, %2 now").arg(moved).arg(bar->value())),
                                  5000);
        QVERIFY(underThePointer());
        const int low = bar->value();
        QVERIFY(low > 0);
        shot(QStringLiteral("sheetroad_word_held_low"));
        // Then at the upper edge: back up.
        pointer.setY(port->mapToGlobal(QPoint(0, 3)).y());
        QTest::mouseMove(view->viewport(), at());
        const int up = bar->value();
        QVERIFY(up < low);
        QTRY_VERIFY2_WITH_TIMEOUT(bar->value() <= std::max(0, up - 60),
                                  qPrintable(QStringLiteral("%1 after the move, %2 now").arg(up).arg(bar->value())),
                                  5000);
        QVERIFY(underThePointer());
        // Let go: the sheet stays where it is.
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at());
        const int released = bar->value();
        QTest::qWait(300);
        QCOMPARE(bar->value(), released);
    }

    void openSheet()
    {
        m_sheet.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(sheet() && m_sheet.field<SheetLineInput>(item(Kind::LineInput, 0).pgrid), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.printed(), 15000);
        // The sheet is taller than its window, which scrolls it: once the scroll bar
        // takes its room the fields are drawn again for the narrower sheet, before the
        // user answers.
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.window()->form().scrollArea_2->verticalScrollBar()->isVisible() && laidOut() &&
                                     pgr::test::pagesDrawn(m_sheet.view()),
                                 10000);
    }
    // The fields are drawn for the sheet's present size.
    bool laidOut() const
    {
        QGraphicsItem* first = m_sheet.drawn(item(Kind::LineInput, 0).pgrid);
        return first && first->pos() == m_sheet.view()->Doc2Widget(QPointF(item(Kind::LineInput, 0).pos));
    }
    void openQti()
    {
        QGraphicsItem* icon = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(icon = pgr::test::pageItemOfType(m_sheet.pageView(), QStringLiteral("qti")), 10000);
        pgr::test::clickPageItem(m_sheet.reading(), icon);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.qtiText(), 10000);
    }
    // Where a word of the QTI exercise's text lies.
    QPair<int, int> qtiWord(const QString& word) const
    {
        const int at = int(m_sheet.qtiText()->document()->toPlainText().indexOf(word));
        return {at, at + int(word.size())};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_unit = pgr::test::sampleFirstUnit();
        QVERIFY(m_unit.getId() > 0);
        m_window.resize(1280, 800);
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    // The first unit, and its review page from the table of contents: the icons of the
    // interactive sheet and of the QTI exercise are on it.
    void reviewPageShowsTheExercises()
    {
        pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId(), false);
        if (QTest::currentTestFailed())
            return;
        Chapter* chapter = Globals::library->findChapter(m_unit.getId());
        QVERIFY(chapter);
        const QString review = chapter->docStructure().getPageWithPhysIndex(4).pgrId();
        pgr::test::openHeadingFromToc(m_window, m_unit, review);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.icon() && pgr::test::pageItemOfType(m_sheet.pageView(), QStringLiteral("qti")),
                                 10000);
    }

    // The sheet opens in the content stack over its own page, with the three commands;
    // every field lies where its page leaves room for it, and none covers another.
    void sheetOpensWithItsFields()
    {
        openSheet();
        if (QTest::currentTestFailed())
            return;
        const Ui_SheetViewWidget& bar = m_sheet.window()->form();
        QVERIFY(bar.correctButton->isVisible() && bar.resolveButton->isVisible() && bar.resetButton->isVisible());
        SheetView* view = m_sheet.view();
        QCOMPARE(view->getPluginType(), QStringLiteral("pdf"));
        QMap<int, int> kinds;
        QList<QPair<QString, QRectF>> shown;
        for (const pgr::SheetItem& field : sheet()->getItems()) {
            ++kinds[field.kind];
            QGraphicsItem* drawn = m_sheet.drawn(field.pgrid);
            if (field.kind == Kind::HiddenLabel)
                continue; // the help's text, a label of the view shown on demand
            QVERIFY2(drawn, qPrintable(field.pgrid));
            // The words and pictures lie at their start until they are carried.
            if (!m_restarted || (field.kind != Kind::TextDraggable && field.kind != Kind::ImageDraggable))
                QCOMPARE(drawn->pos(), view->Doc2Widget(QPointF(field.pos)));
            if (field.kind != Kind::Trigger) // the help button lies over its printed label
                shown.append({QStringLiteral("%1 %2").arg(field.kind).arg(field.pgrid), drawn->sceneBoundingRect()});
        }
        QCOMPARE(kinds, (QMap<int, int>{{Kind::LineInput, 3},
                                        {Kind::TextInput, 1},
                                        {Kind::Trigger, 1},
                                        {Kind::HiddenLabel, 1},
                                        {Kind::Checkbox, 6},
                                        {Kind::Select, 2},
                                        {Kind::TextDraggable, 4},
                                        {Kind::ImageDraggable, 4}}));
        for (int i = 0; i < shown.size(); ++i) {
            for (int j = i + 1; j < shown.size(); ++j) {
                QVERIFY2(
                    !shown.at(i).second.adjusted(1, 1, -1, -1).intersects(shown.at(j).second),
                    qPrintable(pgr::test::placesText(qPrintable(shown.at(i).first + " covers " + shown.at(j).first),
                                                     shown.at(i).second.toRect(), shown.at(j).second.toRect())));
            }
        }
        // The help button shows its text in the room left for it beside the task.
        m_sheet.click(placeOf(item(Kind::Trigger, 0)).center());
        QLabel* hint = nullptr;
        for (QLabel* label : view->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == item(Kind::HiddenLabel, 0).solution)
                hint = label;
        }
        QVERIFY(hint);
        const QRect room = view->mapFromScene(view->Doc2Widget(placeOf(item(Kind::HiddenLabel, 0)))).boundingRect();
        QVERIFY2(room.adjusted(-2, -2, 2, 2).contains(hint->geometry()),
                 qPrintable(pgr::test::placesText("hint", hint->geometry(), room)));
        shot(QStringLiteral("sheetroad_sample"));
    }

    // Answers right and wrong in every kind of field; "Verifica" marks each.
    void verificaMarksEachAnswer()
    {
        if (m_restarted)
            QSKIP("answered before the restart");
        QVERIFY(sheet());
        type(Kind::LineInput, 0, {QStringLiteral("fusione")});
        type(Kind::LineInput, 1, {QStringLiteral("50")});
        type(Kind::TextInput, 0, {QStringLiteral("solido"), QStringLiteral("liquido"), QStringLiteral("aeriforme")});
        choose(0, 0); // "solido": right
        choose(1, 1); // "liquido": wrong, the vapour is aeriform
        if (QTest::currentTestFailed())
            return;
        // "V" for the first statement (true) and for the second (false).
        m_sheet.click(placeOf(item(Kind::Checkbox, 0)).center());
        m_sheet.click(placeOf(item(Kind::Checkbox, 2)).center());
        QCOMPARE(tickIcon(0), QStringLiteral(":/icons/Checkbox_checked_black.svg"));
        QCOMPARE(tickIcon(2), QStringLiteral(":/icons/Checkbox_checked_black.svg"));
        // "fusione" beside its meaning, "evaporazione" beside another one; the ice cube
        // into "Solido", the drop into "Aeriforme".
        const auto carry = [this](Kind kind, int n, int target) {
            m_sheet.carry(m_sheet.drawn(item(kind, n).pgrid), sheet()->getTargetAt(target).topLeft() + QPointF(4, 3));
        };
        carry(Kind::TextDraggable, 0, 0);
        carry(Kind::TextDraggable, 1, 2);
        carry(Kind::ImageDraggable, 2, 6);
        // The ice cube and the snowflake into "Solido", each let go across the column's
        // lower edge at about the same place: both show, side by side.
        const auto acrossTheLowerEdge = [this](int n, qreal x) {
            const QRect column = sheet()->getTargetAt(4);
            m_sheet.carry(m_sheet.drawn(item(Kind::ImageDraggable, n).pgrid),
                          QPointF(column.left() + x, column.bottom() - 20));
        };
        acrossTheLowerEdge(1, 40);
        acrossTheLowerEdge(3, 44);
        // "solidificazione" beside its meaning, three rows down, the sheet scrolling on
        // the way: it lands where it is let go.
        carryPastTheLowerEdge(3, 3);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(inTarget(Kind::TextDraggable, 3, 3), qPrintable(whereIs(Kind::TextDraggable, 3)));
        QCOMPARE(sheet()->getAnswerText(item(Kind::TextDraggable, 3)).section(QLatin1Char(','), 0, 0),
                 QStringLiteral("3"));
        shot(QStringLiteral("sheetroad_sample_answered"));
        QVERIFY(inTarget(Kind::TextDraggable, 0, 0));
        QVERIFY(inTarget(Kind::TextDraggable, 1, 2));
        QVERIFY(inTarget(Kind::ImageDraggable, 1, 4));
        QVERIFY(inTarget(Kind::ImageDraggable, 2, 6));
        QVERIFY2(inTarget(Kind::ImageDraggable, 3, 4), qPrintable(whereIs(Kind::ImageDraggable, 3)));
        QVERIFY2(bothShow(1, 3), qPrintable(whereIs(Kind::ImageDraggable, 1) + whereIs(Kind::ImageDraggable, 3)));

        QTest::mouseClick(m_sheet.window()->form().correctButton, Qt::LeftButton);
        QCOMPARE(m_sheet.field<SheetLineInput>(item(Kind::LineInput, 0).pgrid)->palette().color(QPalette::Text),
                 QColor(QStringLiteral("green")));
        QCOMPARE(m_sheet.field<SheetLineInput>(item(Kind::LineInput, 1).pgrid)->palette().color(QPalette::Text),
                 QColor(QStringLiteral("red")));
        QCOMPARE(flag(Kind::LineInput, 0), QStringLiteral("OK"));
        QCOMPARE(flag(Kind::LineInput, 1), QStringLiteral("KO"));
        QCOMPARE(flag(Kind::TextInput, 0), QStringLiteral("OK"));
        QCOMPARE(flag(Kind::Select, 0), QStringLiteral("OK"));
        QCOMPARE(flag(Kind::Select, 1), QStringLiteral("KO"));
        QCOMPARE(tickIcon(0), QStringLiteral(":/icons/Checkbox_checked_green.svg"));
        QCOMPARE(tickIcon(2), QStringLiteral(":/icons/Checkbox_checked_red.svg"));
        wheelOverTheWrongChoice();
        if (QTest::currentTestFailed())
            return;
        // A word or a picture in its place stays; one out of place glides back.
        QTRY_VERIFY2_WITH_TIMEOUT(atStart(Kind::TextDraggable, 1) && atStart(Kind::ImageDraggable, 2),
                                  qPrintable(whereIs(Kind::TextDraggable, 1) + whereIs(Kind::ImageDraggable, 2)), 5000);
        QVERIFY(inTarget(Kind::TextDraggable, 0, 0) && inTarget(Kind::ImageDraggable, 1, 4));
        QVERIFY(inTarget(Kind::TextDraggable, 3, 3));
        QVERIFY(inTarget(Kind::ImageDraggable, 3, 4) && bothShow(1, 3));
        // Back at the top of the sheet, where most of its marks show.
        m_sheet.window()->form().scrollArea_2->verticalScrollBar()->setValue(0);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(m_sheet.view()), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(m_sheet.pageView()), 15000);
        shot(QStringLiteral("sheetroad_sample_corrected"));
        m_sheet.close();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(noCoordinatesNote());
    }

    // After the restart every answer is back in its field, with its mark.
    void answersBackAfterARestart()
    {
        if (!m_restarted)
            QSKIP("checked after the restart");
        QVERIFY(sheet());
        QCOMPARE(m_sheet.field<SheetLineInput>(item(Kind::LineInput, 0).pgrid)->text(), QStringLiteral("fusione"));
        QCOMPARE(m_sheet.field<SheetLineInput>(item(Kind::LineInput, 0).pgrid)->palette().color(QPalette::Text),
                 QColor(QStringLiteral("green")));
        QCOMPARE(m_sheet.field<SheetLineInput>(item(Kind::LineInput, 1).pgrid)->text(), QStringLiteral("50"));
        QCOMPARE(m_sheet.field<SheetLineInput>(item(Kind::LineInput, 1).pgrid)->palette().color(QPalette::Text),
                 QColor(QStringLiteral("red")));
        QCOMPARE(flag(Kind::TextInput, 0), QStringLiteral("OK"));
        QCOMPARE(m_sheet.field<QComboBox>(item(Kind::Select, 0).pgrid)->currentText(), QStringLiteral("solido"));
        QCOMPARE(m_sheet.field<QComboBox>(item(Kind::Select, 1).pgrid)->currentText(), QStringLiteral("liquido"));
        QCOMPARE(flag(Kind::Select, 0), QStringLiteral("OK"));
        QCOMPARE(flag(Kind::Select, 1), QStringLiteral("KO"));
        QCOMPARE(tickIcon(0), QStringLiteral(":/icons/Checkbox_checked_green.svg"));
        QCOMPARE(tickIcon(2), QStringLiteral(":/icons/Checkbox_checked_red.svg"));
        QVERIFY(inTarget(Kind::TextDraggable, 0, 0) && inTarget(Kind::ImageDraggable, 1, 4));
        QVERIFY(inTarget(Kind::TextDraggable, 3, 3));
        QVERIFY(atStart(Kind::TextDraggable, 1) && atStart(Kind::ImageDraggable, 2));
        // The two pictures of "Solido" where they were left, side by side.
        for (int n : {1, 3})
            QVERIFY2(atStoredPlace(n), qPrintable(whereIs(Kind::ImageDraggable, n)));
        QVERIFY(inTarget(Kind::ImageDraggable, 3, 4) && bothShow(1, 3));
        shot(QStringLiteral("sheetroad_sample_restarted"));
        m_sheet.close();
    }

    // The QTI exercise: "neve" coloured as solid (right) and "pioggia" as aeriform
    // (wrong); "Verifica" marks both, and after the restart both are back so.
    void qtiExerciseMarked()
    {
        openQti();
        if (QTest::currentTestFailed())
            return;
        QtiTextEdit* text = m_sheet.qtiText();
        QCOMPARE(text->getQtiDocument()->getType(), QtiDocument::ColourAssociation);
        const QPair<int, int> snow = qtiWord(QStringLiteral("neve"));
        const QPair<int, int> rain = qtiWord(QStringLiteral("pioggia"));
        const QStringList marks = {QStringLiteral("solido:%1,%2").arg(snow.first).arg(snow.second),
                                   QStringLiteral("aeriforme:%1,%2").arg(rain.first).arg(rain.second)};
        if (!m_restarted) {
            pgr::test::markQtiPassage(text, snow.first, snow.second, QStringLiteral("Solido"),
                                      QStringLiteral("sheetroad_qti_popup"));
            pgr::test::markQtiPassage(text, rain.first, rain.second, QStringLiteral("Aeriforme"));
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(pgr::test::qtiValues(text), marks);
            QTest::mouseClick(m_sheet.window()->form().correctButton, Qt::LeftButton);
        }
        QCOMPARE(pgr::test::qtiValues(text), marks);
        QCOMPARE(pgr::test::qtiFlags(text), (QStringList{QStringLiteral("OK"), QStringLiteral("KO")}));
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(m_sheet.pageView()), 15000);
        shot(m_restarted ? QStringLiteral("sheetroad_qti_restarted") : QStringLiteral("sheetroad_qti"));
        m_sheet.close();
    }

    // After the restart, the hand on the sheet: with a drop-down's list open the keys
    // go to the list (Down moves its highlight, Escape closes it and Return chooses),
    // not to the answer behind it; the wheel over the multi-line answer scrolls the
    // sheet; a word held still at the lower edge of what shows, then at the upper one,
    // scrolls the sheet on while it is held there.
    void theHandOnTheSheet()
    {
        if (!m_restarted)
            QSKIP("after the restart, once the answers are checked");
        openSheet();
        if (QTest::currentTestFailed())
            return;
        m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
        keysGoToTheOpenList();
        if (QTest::currentTestFailed())
            return;
        wheelOverTheTextAnswer();
        if (QTest::currentTestFailed())
            return;
        wordHeldAtTheEdges();
        if (QTest::currentTestFailed())
            return;
        m_sheet.close();
    }
};

// argv: program --child <fixture|sample|sample-restart>
int runChild(char** argv)
{
    const QByteArray road = argv[2];
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    pgr::test::ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.windowShown = [&answers, argv, road](MainWindow& window) {
        char* testArgs[] = {argv[0], nullptr};
        int failures = 0;
        if (road == "fixture") {
            SheetRoadSteps steps(window, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        } else {
            SampleSheetSteps steps(window, road == "sample-restart", answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        }
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return pgr::test::runProgramChild(programArgc, argv, seams);
}

} // namespace

class TestSheetRoad : public QObject
{
    Q_OBJECT

    // The fixture's road, and the sample's own (two runs on one root).
    std::unique_ptr<ChildRoot> m_fixtureRoot;
    std::unique_ptr<ChildRoot> m_sampleRoot;

    static std::unique_ptr<ChildRoot> rootWithTheSample(QString* book)
    {
        auto root = std::make_unique<ChildRoot>();
        root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        *book = pgr::test::placeSampleBookInLocal(root->workingDir());
        return root;
    }
    static bool ran(const ChildRoot& root, const char* road)
    {
        return pgr::test::childPassed(pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                                            {QStringLiteral("--child"), QLatin1String(road)},
                                                            root.environment()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString book;
        m_fixtureRoot = rootWithTheSample(&book);
        QVERIFY(!book.isEmpty());
        QVERIFY(pgr::test::linkFixtureSheet(book) && pgr::test::linkFixtureSheetList(book));
        m_sampleRoot = rootWithTheSample(&book);
        QVERIFY(!book.isEmpty());
    }

    void sheetOfTheSampleBook() { QVERIFY2(ran(*m_fixtureRoot, "fixture"), "the run failed"); }

    void samplesOwnSheetAnswered() { QVERIFY2(ran(*m_sampleRoot, "sample"), "the run failed"); }
    void samplesOwnSheetAfterARestart() { QVERIFY2(ran(*m_sampleRoot, "sample-restart"), "the run failed"); }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    // The parent draws the sheet's pictures before the child starts.
    QGuiApplication app(argc, argv);
    TestSheetRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sheetroad.moc"
