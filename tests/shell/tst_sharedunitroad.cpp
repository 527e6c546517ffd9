// Two books that share a unit (an edition and a copy of it under another ISBN, with
// the same unit pgrids), in the real program: runPagora() runs in a child process on a
// private data root with both books in "Local", talking to the REST stand-in of this
// process as one signed-in user. The first page of the shared unit links a SCORM
// activity and the exercise-sheet fixture's main sheet; the sheet's single-line input
// holds an answer stored before rows carried their book.
//
// The steps open the activity from each book's page, do it (its page gets a state)
// and close it: each book opens with the state it stored, never the other's. They
// open the sheet from each book: both show the older answer; each book answers, and
// each then shows its own answer. A cloud state saved and loaded again brings each
// book's own activity state and answer back.

#include "account/apiv5manager.h"
#include "account/session.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "cloud/cloudsync.h"
#include "cloud/fsyncsingleton.h"
#include "foundation/filehelpers.h"
#include "foundation/globals.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "reader/webactivities.h"
#include "sheetitems/sheetlineinput.h"
#include "shell/browseralert.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/shell/sheetroad.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/standinapi.h"
#include "tests/support/standincloud.h"
#include "tests/support/webpagecalls.h"
#include "userdata/sheetanswer.h"
#include "userdata/statemeta.h"

#include <QApplication>
#include <QCheckBox>
#include <QDomDocument>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::SampleBookFacts;
using pgr::test::SheetFixture;

namespace {

const QString kRoadToken = QStringLiteral("T-sharedunit-3b9e-secret");
// The copy of the sample book under another ISBN.
const QString kOtherIsbn = QStringLiteral("9788800000086");
// The SCORM activity linked from the shared unit's first page.
const QString kActivity = QStringLiteral("1a2b3c4d-00fa-4e5f-8a9b-0c1d2e3f4a01");

// Links a SCORM activity (a page of its own in the unit's folder) from the first page
// of the sample book's first unit in `book`, at (420, 640).
bool linkScormActivity(const QString& book)
{
    const QString unitFolder = book + QLatin1Char('/') + SampleBookFacts::units().first();
    QDir().mkpath(unitFolder + QStringLiteral("/attivita"));
    QFile page(unitFolder + QStringLiteral("/attivita/index.html"));
    if (!page.open(QIODevice::WriteOnly) || page.write("<html><body>Attività</body></html>") < 0)
        return false;
    page.close();
    QDomDocument items;
    items.setContent(QStringLiteral("<unit><entry key=\"attivita.html\">attivita/index.html</entry>"
                                    "<scorm pgrid=\"%1\">attivita.html</scorm></unit>")
                         .arg(kActivity));
    return pgr::test::linkFromFirstPage(unitFolder, items.documentElement().firstChildElement(QStringLiteral("scorm")),
                                        items.elementsByTagName(QStringLiteral("entry")),
                                        QStringLiteral("1a2b3c4d-00f9-4e5f-8a9b-0c1d2e3f4a01"), 420, 640);
}

// ---- The child side ---------------------------------------------------------

class SharedUnitSteps : public QObject
{
    Q_OBJECT

public:
    SharedUnitSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    using Fields = pgr::test::MainSheetFields;

    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    pgr::test::SheetOnPage m_sheet{m_window};
    QMap<QString, pgr::Unit> m_units;

    MasterWidget* reading() const { return pgr::test::readingScreen(m_window); }
    ContentStack* stack() const { return reading() ? reading()->contentStack() : nullptr; }
    ScormActityWidget* activityWindow() const
    {
        return stack() ? qobject_cast<ScormActityWidget*>(stack()->stackedWidget()->currentWidget()) : nullptr;
    }

    static pgr::Unit firstUnitOf(const QString& isbn)
    {
        for (const pgr::Unit& unit : pgr::Volume().findByIsbn(isbn).value(0).getUnits()) {
            if (unit.getPgrid() == SampleBookFacts::units().first())
                return unit;
        }
        return pgr::Unit();
    }

    // From wherever the program is, back to the bookshelf with the left bar's button.
    void toShelf()
    {
        if (m_window.pageStack()->currentWidget() == m_window.page(PageKind::Bookshelf))
            return;
        QWidget* page = m_window.pageStack()->currentWidget();
        auto* home = page ? page->findChild<QPushButton*>(QStringLiteral("homeButton")) : nullptr;
        QVERIFY(home && home->isVisible());
        QTest::mouseClick(home, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_window.pageStack()->currentWidget(), m_window.page(PageKind::Bookshelf), 10000);
    }

    // Back to the bookshelf, then into the shared unit of the book `isbn`.
    void openSharedUnit(const QString& isbn)
    {
        toShelf();
        if (!QTest::currentTestFailed())
            pgr::test::openUnitFromShelf(m_window, isbn, m_units.value(isbn).getId(), false);
    }

    // A click on the activity's icon, until its wrapper was given the activity;
    // `state` is what the wrapper was given as the activity's state.
    void openActivity(QString* state)
    {
        PageView* view = reading()->pageView()->pageView();
        QTRY_VERIFY2_WITH_TIMEOUT(pgr::test::pageItemOfType(view, QStringLiteral("scorm")), "no activity icon", 10000);
        pgr::test::clickPageItem(reading(), pgr::test::pageItemOfType(view, QStringLiteral("scorm")));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(activityWindow() && activityWindow()->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::recordedCalls(activityWindow()->view()).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            pgr::test::runScript(activityWindow()->view()->page(), QStringLiteral("typeof pg !== 'undefined' && !!pg"))
                .toBool(),
            20000);
        *state = pgr::test::recordedCalls(activityWindow()->view()).first().section(QLatin1Char('|'), 2);
        // The notice of HTML contents, the first time: the user reads it, asks not
        // to see it again and closes it.
        if (QPointer<BrowserAlert> alert = m_window.browserAlert()) {
            alert->showingBox()->setChecked(true);
            QTest::mouseClick(alert->closeButton(), Qt::LeftButton);
            QTRY_VERIFY(!m_window.browserAlert());
        }
    }
    QString activityState()
    {
        QString state;
        openActivity(&state);
        return state;
    }

    // The user does the activity (its page holds `state`) and closes it.
    void doActivityAndClose(const QString& state)
    {
        QPointer<ScormActityWidget> shown = activityWindow();
        QVERIFY(shown);
        pgr::test::runScript(shown->view()->page(), QStringLiteral("window.answer = '%1'").arg(state));
        auto* close = stack()->findChild<QPushButton*>(QStringLiteral("closeButton"));
        QVERIFY(close && close->isVisible());
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown.isNull(), 10000);
    }

    // The sheet opened from the page: `text` is what its single-line input shows.
    void openSheet(QString* text)
    {
        m_sheet.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet.lineInput(), 10000);
        *text = m_sheet.lineInput()->text();
    }
    QString openSheetLine()
    {
        QString text;
        openSheet(&text);
        return text;
    }

    void answerLine(const QString& text)
    {
        SheetLineInput* field = m_sheet.lineInput();
        QVERIFY(field);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QCOMPARE(field->text(), text);
    }

    void shot(const QString& name) { pgr::test::keepPicture(m_window.grab().toImage(), name); }

private Q_SLOTS:
    void initTestCase()
    {
        for (const QString& isbn : {SampleBookFacts::isbn(), kOtherIsbn}) {
            const pgr::Unit unit = firstUnitOf(isbn);
            QVERIFY2(unit.getId() > 0, qPrintable(isbn));
            m_units.insert(isbn, unit);
        }
        QVERIFY(m_units.first().getId() != m_units.last().getId());
        m_window.resize(1280, 800);
        Globals::apiManager->session()->setID(kRoadToken);
        // Older data: the sheet's header and the input's answer, stored before rows
        // carried their book.
        const auto older = [](const QString& type, const QString& pgrid, const QString& parent, const QString& text) {
            pgr::SheetAnswer row;
            row.setType(type);
            row.setPgrId(pgrid);
            row.setSheetPgrId(SheetFixture::mainSheet());
            row.setParentPgrId(parent);
            row.setUnitPgrId(SampleBookFacts::units().first());
            row.setFlags(type == QLatin1String("sheet") ? QString() : QStringLiteral("U"));
            row.setUserAnswer(text);
            return row.save();
        };
        QVERIFY(older(QStringLiteral("sheet"), SheetFixture::mainSheet(), SheetFixture::mainSheet(), QString()));
        QVERIFY(older(QStringLiteral("inputable"), Fields::line(),
                      QStringLiteral("e1000000-0000-4000-8000-000000000000"), QStringLiteral("vecchia")));
    }

    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void activityOfEachBook()
    {
        openSharedUnit(SampleBookFacts::isbn());
        QCOMPARE(activityState(), QStringLiteral("text:{}"));
        QTRY_VERIFY(pgr::test::runScript(activityWindow()->view()->page(),
                                         QStringLiteral("document.getElementById('info').textContent"))
                        .toString()
                        .startsWith(QLatin1String("Attivit")));
        shot(QStringLiteral("sharedunit_activity"));
        doActivityAndClose(QStringLiteral("{\"di\":\"A\"}"));
        openSharedUnit(kOtherIsbn);
        QCOMPARE(activityState(), QStringLiteral("text:{}"));
        doActivityAndClose(QStringLiteral("{\"di\":\"B\"}"));
        openSharedUnit(SampleBookFacts::isbn());
        QCOMPARE(activityState(), QStringLiteral("value:{\"di\":\"A\"}"));
        doActivityAndClose(QStringLiteral("{\"di\":\"A\"}"));
        openSharedUnit(kOtherIsbn);
        QCOMPARE(activityState(), QStringLiteral("value:{\"di\":\"B\"}"));
        doActivityAndClose(QStringLiteral("{\"di\":\"B\"}"));
        // Each state is stored with its book and the unit (under the page's cloud
        // name in the unit, as the page's other work is).
        QStringList rows;
        QSet<QString> references;
        for (const pgr::SheetAnswer& row : pgr::SheetAnswer().findBySheetPgrId(kActivity)) {
            rows << QStringList{row.getVolumeIsbn(), row.getUnitPgrId().section(QLatin1Char(':'), 0, 0),
                                row.getUserAnswer()}
                        .join(QLatin1Char(' '));
            references.insert(row.getUnitPgrId());
        }
        rows.sort();
        QCOMPARE(references.size(), 1);
        const QString unit = SampleBookFacts::units().first();
        QCOMPARE(rows, (QStringList{SampleBookFacts::isbn() + ' ' + unit + QStringLiteral(" {\"di\":\"A\"}"),
                                    kOtherIsbn + ' ' + unit + QStringLiteral(" {\"di\":\"B\"}")}));
    }

    void olderAnswerOfEachBook()
    {
        openSharedUnit(SampleBookFacts::isbn());
        QCOMPARE(openSheetLine(), QStringLiteral("vecchia"));
        answerLine(QStringLiteral("di A"));
        shot(QStringLiteral("sharedunit_sheet"));
        m_sheet.close();
        openSharedUnit(kOtherIsbn);
        QCOMPARE(openSheetLine(), QStringLiteral("vecchia"));
        answerLine(QStringLiteral("di B"));
        m_sheet.close();
        openSharedUnit(SampleBookFacts::isbn());
        QCOMPARE(openSheetLine(), QStringLiteral("di A"));
        m_sheet.close();
        openSharedUnit(kOtherIsbn);
        QCOMPARE(openSheetLine(), QStringLiteral("di B"));
        m_sheet.close();
    }

    void throughACloudSaveAndLoad()
    {
        toShelf();
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy finished(cloud, qOverload<>(&pgr::CloudSync::syncFinished));
        QSignalSpy errors(cloud, &pgr::CloudSync::syncError);
        cloud->newState(QStringLiteral("Compiti"));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && !cloud->isBusy(), 10000);
        QTRY_VERIFY(!FSyncSingleton::getInstance()->isRunning());
        QCOMPARE(errors.size(), 0);
        const QList<pgr::StateMeta> states = pgr::StateMeta().findAll();
        QCOMPARE(states.size(), 1);

        QSignalSpy loaded(cloud, &pgr::CloudSync::syncDownloadState);
        cloud->loadState(states.first().getPgrId());
        QVERIFY(loaded.wait(10000));
        QTRY_VERIFY(!cloud->isBusy() && !FSyncSingleton::getInstance()->isRunning());
        QCOMPARE(errors.size(), 0);
        // The older answer named no book: it comes back as the one naming none, beside
        // each book's own.
        QStringList older;
        for (const pgr::SheetAnswer& row : pgr::SheetAnswer().findAll(QString())) {
            if (row.getVolumeIsbn().isEmpty() && row.getType() != QLatin1String("sheet"))
                older << row.getUserAnswer();
        }
        QCOMPARE(older, QStringList{QStringLiteral("vecchia")});

        for (const auto& [isbn, book] : {std::pair{SampleBookFacts::isbn(), "A"}, std::pair{kOtherIsbn, "B"}}) {
            openSharedUnit(isbn);
            QCOMPARE(activityState(), QStringLiteral("value:{\"di\":\"%1\"}").arg(QLatin1String(book)));
            doActivityAndClose(QStringLiteral("{\"di\":\"%1\"}").arg(QLatin1String(book)));
            QCOMPARE(openSheetLine(), QStringLiteral("di ") + QLatin1String(book));
            m_sheet.close();
        }
    }
};

int runChild(char** argv)
{
    // argv: program --child <api address>
    QByteArray program(argv[0]);
    QByteArray option("--set-api-url");
    QByteArray address(argv[2]);
    char* programArgv[] = {program.data(), option.data(), address.data(), nullptr};
    return pgr::test::runRoadChild<SharedUnitSteps>(3, programArgv);
}

} // namespace

// ---- The parent side --------------------------------------------------------

class TestSharedUnitRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachBookKeepsItsOwn()
    {
        pgr::test::StandInServer api;
        pgr::test::installApiRoutes(api);
        pgr::test::StandInCloud cloud(api);

        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        const QString book = pgr::test::placeSampleBookInLocal(root.workingDir());
        QVERIFY(!book.isEmpty());
        QVERIFY(pgr::test::linkFixtureSheet(book));
        QVERIFY(linkScormActivity(book));
        // The copy under another ISBN: the same units, pages and page items.
        const QString other = QFileInfo(book).absolutePath() + QLatin1Char('/') + kOtherIsbn;
        QVERIFY(QDir().mkpath(other));
        QVERIFY(copyRecursively(book, other, true));
        QFile description(other + QStringLiteral("/volume.xml"));
        QVERIFY(description.open(QIODevice::ReadOnly));
        QByteArray text = description.readAll();
        description.close();
        text.replace("<isbn>" + SampleBookFacts::isbn().toUtf8() + "</isbn>",
                     "<isbn>" + kOtherIsbn.toUtf8() + "</isbn>");
        QVERIFY(description.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(description.write(text) == text.size());
        description.close();
        const QString wrapper = root.workingDir() + QStringLiteral("/webapps/scorm-wrapper");
        QVERIFY(QDir().mkpath(wrapper));
        QVERIFY(QFile::copy(pgr::test::dataPath(QStringLiteral("webapps/scorm-wrapper/index.html")),
                            wrapper + QStringLiteral("/index.html")));

        // The stand-in answers in this process while the child runs.
        const ChildRun run = pgr::test::runProcessServing(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), api.url(QStringLiteral("/")).toString()}, root.environment());
        QVERIFY2(pgr::test::childPassed(run), "the run failed");

        // The state saved holds each book's unit with that book's own state and answer.
        QCOMPARE(cloud.stateIds().size(), 1);
        QMap<QString, QStringList> sent;
        for (const QJsonValue& value : cloud.save(cloud.stateIds().first()).value(QStringLiteral("units")).toArray()) {
            const QJsonObject unit = value.toObject();
            for (const QJsonValue& sheet : unit.value(QStringLiteral("exercises_state")).toArray()) {
                for (const QJsonValue& exercise : sheet.toObject().value(QStringLiteral("exercises")).toArray()) {
                    const QJsonValue items = exercise.toObject().value(QStringLiteral("exercise_items"));
                    if (items.isString())
                        sent[unit.value(QStringLiteral("book")).toString()] << items.toString();
                    for (const QJsonValue& item : items.toArray()) {
                        if (item.toObject().value(QStringLiteral("item")).toString() ==
                            pgr::test::MainSheetFields::line())
                            sent[unit.value(QStringLiteral("book")).toString()]
                                << item.toObject().value(QStringLiteral("text")).toString();
                    }
                }
            }
        }
        // (A row of a part of the unit, "<unit>:<part>", goes with the unit's entry
        // too: one text may come twice.)
        for (QStringList& texts : sent) {
            texts.removeDuplicates();
            texts.sort();
        }
        QCOMPARE(sent.value(SampleBookFacts::isbn()),
                 (QStringList{QStringLiteral("di A"), QStringLiteral("{\"di\":\"A\"}")}));
        QCOMPARE(sent.value(kOtherIsbn), (QStringList{QStringLiteral("di B"), QStringLiteral("{\"di\":\"B\"}")}));
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    // The parent draws the sheet's pictures before the child starts.
    QGuiApplication app(argc, argv);
    TestSharedUnitRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedunitroad.moc"
