// The online tour of the real program, as a student uses it on two computers:
// runPagora() runs in two child processes of this test, each on a private data root,
// against the stand-ins of this process (the publisher's REST API with the sample
// book, whose first unit links an exercise sheet from its first page; the cloud
// states; the analytics service; the problem reports).
//
// The service lists the user's books to the signed-in user only. The first computer
// signs in by e-mail, finds the book in the user's list, brings the first unit down
// (the transfer is cut halfway once: the message, then the same click brings it
// whole), opens and reads it, draws a pen stroke and answers the sheet, saves a new
// cloud state from the user menu and signs out: the shelf then shows none of the
// signed-out student's books. The second computer signs in, brings the unit down, loads the state from the user menu
// and finds the stroke in its place and the answer in its field, then sends a problem report. The parent checks what
// reached the servers: the state, the analytics batches (no event twice) and a report that holds neither the token nor
// the password. Each child fails on a message box it did not expect and on a QML warning.

#include "account/apiv5manager.h"
#include "analytics/analyticsmanager.h"
#include "analytics/errorreporting.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/docstructure.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "panels/newstatewidget.h"
#include "shell/startup.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/shell/sheetroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/standinanalytics.h"
#include "tests/support/standinapi.h"
#include "tests/support/standinbooks.h"
#include "tests/support/standincloud.h"
#include "tests/support/standinsamplebook.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"
#include "userdata/annotation.h"
#include "userdata/sheetanswer.h"
#include "userdata/statemeta.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include "cloud/cloudsync.h"

#include <algorithm>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::MainSheetFields;
using pgr::test::qmlItemNamed;
using pgr::test::roadItemShown;
using pgr::test::SampleBookFacts;
using pgr::test::ServedSampleBook;
namespace standinapi = pgr::test::standinapi;

namespace {

// How long a step may take on a loaded machine (a wait ends as soon as it holds).
constexpr int tourWait = 30000;
// The password typed into the sign-in form.
const QString kTourPassword = QStringLiteral("segreta-7f3e");
const QString kTourStateTitle = QStringLiteral("Ripasso di scienze");
// The stroke, as fractions of the first page's place on screen.
const QList<QPointF> kTourStroke = {{0.30, 0.30}, {0.38, 0.35}, {0.46, 0.30}, {0.54, 0.35}, {0.62, 0.30}};
// The analytics service's thresholds: a batch leaves once three events wait, and
// holds five at most.
constexpr int kTourBatchMin = 3;
constexpr int kTourBatchMax = 5;

// ---- The child side -------------------------------------------------------------

class TourSteps : public QObject
{
    Q_OBJECT

public:
    TourSteps(MainWindow& window, pgr::test::ScriptedResponder& answers, bool second)
        : m_window(window), m_answers(answers), m_second(second)
    {
    }

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    const bool m_second;

    MasterWidget* reading() const { return pgr::test::readingScreen(m_window); }
    PageView* pageView() const { return reading() ? reading()->pageView()->pageView() : nullptr; }
    QmlBookshelf* shelf() const { return qobject_cast<QmlBookshelf*>(m_window.page(PageKind::Bookshelf)); }
    ChaptersViewQml* chaptersPage() const { return qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters)); }
    QQuickItem* chaptersItem(const QString& name) const
    {
        return chaptersPage() ? qmlItemNamed(chaptersPage()->view()->rootObject(), name) : nullptr;
    }
    Book* book() const
    {
        const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(SampleBookFacts::isbn());
        return volumes.isEmpty() || !Globals::library ? nullptr : Globals::library->getBook(volumes.first().getId());
    }
    Chapter* unit() const
    {
        Book* b = book();
        return b ? b->chapter(SampleBookFacts::units().first()) : nullptr;
    }
    pgr::PageInfo firstPage() const
    {
        Chapter* chapter = Globals::library->findChapter(unit()->unitID());
        return chapter ? chapter->docStructure().first() : pgr::PageInfo();
    }
    bool showsFirstPage() const
    {
        const QString first = firstPage().pgrId();
        return pageView() &&
               (pageView()->getPagePair().first.pgrId() == first || pageView()->getPagePair().second.pgrId() == first);
    }
    // The unit's "SCARICA" on its card.
    bool unitOffered() const
    {
        QQuickItem* overlay = chaptersItem(QStringLiteral("downloadOverlay_%1").arg(unit()->unitID()));
        return roadItemShown(overlay) && roadItemShown(qmlItemNamed(overlay, QStringLiteral("downloadUnitText")));
    }
    bool clickChapters(const QString& name) const
    {
        QQuickItem* item = chaptersItem(name);
        if (!roadItemShown(item))
            return false;
        QTest::mouseClick(chaptersPage()->view(), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }
    // The boxes asked since the last look, by text; forgets them.
    QStringList takeBoxes()
    {
        QStringList texts;
        for (const MessageBoxRequest& box : std::as_const(m_answers.boxes))
            texts << box.text;
        m_answers.boxes.clear();
        return texts;
    }
    void shot(const QString& name) { pgr::test::keepPicture(m_window.grab().toImage(), name); }

    // The user menu's cloud tab, from the left bar of the page on show.
    FlipbarQml* openCloudTab()
    {
        FlipbarQml* menu = pgr::test::openUserMenu(m_window, m_window.pageStack()->currentWidget());
        if (!menu)
            return nullptr;
        if (!pgr::test::roadClickNamed(menu->view(), QStringLiteral("cloudTabButton")))
            return nullptr;
        if (!QTest::qWaitFor(
                [menu] {
                    return roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("cloudStates")));
                },
                tourWait))
            return nullptr;
        return menu;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(1280, 800);
        // The service's configuration has switched every category on.
        analytics::AnalyticsManager* manager = analytics::AnalyticsManager::getInstance();
        QTRY_VERIFY_WITH_TIMEOUT(manager->getEnabled() && manager->getCategories().size() == 7, tourWait);
        // Signed out, the bookshelf opens the sign-in form.
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::signInForm() && pgr::test::signInForm()->isVisible(), tourWait);
    }

    // A QML view that warns fails the step; so does a box the step did not expect.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void signInByEmail()
    {
        pgr::test::signInThroughForm(QStringLiteral("mario@example.org"), kTourPassword);
        QTRY_VERIFY_WITH_TIMEOUT(Globals::apiManager->lastUser() == standinapi::userName, tourWait);
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::signInForm() || !pgr::test::signInForm()->isVisible(), tourWait);
    }

    // The shelf shows the book of the user's list; a click brings its description
    // down and opens its chapters, the unit offered.
    void bookOfTheUsersList()
    {
        QVERIFY(shelf());
        const QString card = QStringLiteral("book_") + SampleBookFacts::isbn();
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(shelf()->view()->rootObject(), card)), tourWait);
        QTRY_VERIFY_WITH_TIMEOUT(book() && !book()->awaitingForSync(), tourWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.waitOverlay(), tourWait);
        shot(m_second ? QStringLiteral("onlinetour_second_shelf") : QStringLiteral("onlinetour_shelf"));
        pgr::test::openChaptersFromShelf(m_window, SampleBookFacts::isbn());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(chaptersItem(QStringLiteral("bookTitle"))), tourWait);
        QTRY_VERIFY_WITH_TIMEOUT(unit() && unitOffered(), tourWait);
        QVERIFY(!unit()->ready());
    }

    // The unit comes down from its card, its progress shown as it goes. On the first
    // computer the server cuts the archive halfway once: the download message, the
    // unit offered again, and the same click then brings it whole.
    void unitDownloads()
    {
        if (!m_second) {
            QVERIFY(clickChapters(QStringLiteral("downloadOverlay_%1Area").arg(unit()->unitID())));
            QTRY_COMPARE_WITH_TIMEOUT(m_answers.boxes.size(), 1, tourWait);
            QTRY_VERIFY_WITH_TIMEOUT(!unit()->downloading(), tourWait);
            QCOMPARE(takeBoxes(), QStringList{UserStrings::DOWNLOAD_ERROR_MESSAGE});
            QTRY_VERIFY_WITH_TIMEOUT(unitOffered(), tourWait);
            QVERIFY(!unit()->ready());
        }
        QList<int> progress;
        Chapter* chapter = unit();
        const QMetaObject::Connection watch =
            connect(chapter, &Chapter::downloadProgressChanged, this, [&progress, chapter] {
                if (chapter->downloading())
                    progress << chapter->downloadProgress();
            });
        QVERIFY(clickChapters(QStringLiteral("downloadOverlay_%1Area").arg(unit()->unitID())));
        QTRY_VERIFY_WITH_TIMEOUT(unit()->ready() && !unit()->downloading(), tourWait);
        disconnect(watch);
        QTRY_VERIFY_WITH_TIMEOUT(
            !roadItemShown(chaptersItem(QStringLiteral("downloadOverlay_%1").arg(unit()->unitID()))), tourWait);
        QVERIFY(!progress.isEmpty());
        QVERIFY2(std::is_sorted(progress.cbegin(), progress.cend()), qPrintable([&progress] {
                     QStringList texts;
                     for (int value : progress)
                         texts << QString::number(value);
                     return texts.join(QLatin1Char(' '));
                 }()));
        // Where the book's files are, for the parent to compare them with the server's.
        std::printf("BOOK %s\n", qPrintable(pgr::ResourceManager().getBookFolderFromIsbn(SampleBookFacts::isbn())));
        std::fflush(stdout);
        shot(m_second ? QStringLiteral("onlinetour_second_downloaded") : QStringLiteral("onlinetour_downloaded"));
    }

    // The second computer loads the state saved on the first from the user menu: the
    // stroke and the answer arrive.
    void stateLoaded()
    {
        if (!m_second)
            QSKIP("the state is loaded on the second computer");
        QVERIFY(pgr::Annotation().findAll().isEmpty());
        FlipbarQml* menu = openCloudTab();
        QVERIFY(menu);
        QTRY_COMPARE_WITH_TIMEOUT(
            qmlItemNamed(menu->view()->rootObject(), QStringLiteral("stateTitle"))->property("text").toString(),
            kTourStateTitle, tourWait);
        pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
        QSignalSpy loaded(cloud, &pgr::CloudSync::syncDownloadState);
        QSignalSpy errors(cloud, &pgr::CloudSync::syncError);
        m_answers.answerNext(QMessageBox::Yes);
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("selectButtonArea")) ||
                pgr::test::roadClickNamed(menu->view(), QStringLiteral("downloadButtonArea")));
        QCOMPARE(m_answers.operations().size(), 1);
        m_answers.boxes.clear();
        QVERIFY(loaded.wait(tourWait));
        QCOMPARE(errors.size(), 0);
        QCOMPARE(pgr::Annotation().findAll().size(), 1);
        QCOMPARE(pgr::SheetAnswer().findByPgrId(MainSheetFields::line()).value(0).getUserAnswer(),
                 QStringLiteral("casa"));
        if (menu->isVisible())
            menu->doClose();
    }

    // The unit opens at its first page, drawn, and its pages turn.
    void unitOpensAndReads()
    {
        // From the chapters screen the download left on show, or from the shelf.
        if (m_window.pageStack()->currentWidget() == chaptersPage())
            pgr::test::openUnitFromChapters(m_window, unit()->unitID(), true);
        else
            pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), unit()->unitID());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(showsFirstPage(), tourWait);
        const auto pair = pageView()->getPagePair();
        auto* next = reading()->pageView()->findChild<QPushButton*>(QStringLiteral("nextPageButton"));
        auto* previous = reading()->pageView()->findChild<QPushButton*>(QStringLiteral("prevPageButton"));
        QVERIFY(next && next->isEnabled() && previous);
        QTest::mouseClick(next, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pageView()->getPagePair().first.pgrId() != pair.first.pgrId(), tourWait);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(pageView()), tourWait);
        QTRY_VERIFY_WITH_TIMEOUT(previous->isEnabled(), tourWait);
        QTest::mouseClick(previous, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(showsFirstPage(), tourWait);
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::pageArea(pageView(), firstPage().pgrId()).isEmpty(), tourWait);
    }

    // The first computer draws a pen stroke on the first page; the second finds it
    // there, in the same place of the page.
    void strokeOnTheFirstPage()
    {
        const QRect page = pgr::test::pageArea(pageView(), firstPage().pgrId());
        QVERIFY(!page.isEmpty());
        if (!m_second) {
            pgr::test::pickToolFromBar(reading()->rightBar(), QStringLiteral("MATITA"), QStringLiteral("pen"));
            if (QTest::currentTestFailed())
                return;
            pgr::test::dragThrough(pageView()->viewport(),
                                   pgr::test::onPage(pageView(), firstPage().pgrId(), kTourStroke));
            QTRY_COMPARE_WITH_TIMEOUT(pgr::Annotation().findAll().size(), 1, tourWait);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::onePenStroke(pageView()).isEmpty(), tourWait);
        pgr::test::reportStroke(pgr::test::onePenStroke(pageView()), page);
        shot(m_second ? QStringLiteral("onlinetour_second_stroke") : QStringLiteral("onlinetour_stroke"));
    }

    // The first computer answers the page's exercise sheet; the second finds the
    // answer in its field, and "Verifica" marks it right.
    void sheetAnswer()
    {
        pgr::test::SheetOnPage sheet(m_window);
        sheet.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(sheet.lineInput(), tourWait);
        SheetLineInput* field = sheet.lineInput();
        if (!m_second) {
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("casa"));
        } else {
            QCOMPARE(field->text(), QStringLiteral("casa"));
            QTest::mouseClick(sheet.window()->form().correctButton, Qt::LeftButton);
            QCOMPARE(field->palette().color(QPalette::Text), QColor(QStringLiteral("green")));
            QTRY_VERIFY_WITH_TIMEOUT(sheet.printed(), tourWait);
            shot(QStringLiteral("onlinetour_second_sheet"));
        }
        sheet.close();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(pgr::SheetAnswer().findByPgrId(MainSheetFields::line()).value(0).getUserAnswer(),
                 QStringLiteral("casa"));
    }

    // A new cloud state, named in the user menu's dialog.
    void cloudStateSaved()
    {
        if (m_second)
            QSKIP("the state is saved on the first computer");
        FlipbarQml* menu = openCloudTab();
        QVERIFY(menu);
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("createArea")));
        QPointer<NewStateWidget> dialog = m_window.newStateDialog();
        QVERIFY(dialog && dialog->isVisible());
        QTest::keyClicks(dialog->stateNameEdit(), kTourStateTitle);
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, tourWait);
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::CloudSync::getInstance()->isBusy(), tourWait);
        const QList<pgr::StateMeta> states = pgr::StateMeta().findAll();
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.first().getTitle(), kTourStateTitle);
        QVERIFY(states.first().getSyncedAt().isValid());
        // The state's identity, for the parent.
        std::printf("STATE %s\n", qPrintable(states.first().getPgrId()));
        std::fflush(stdout);
        menu->doClose();
    }

    // The user menu's "LOGOUT", keeping the books: back to the shelf, signed out, and
    // the shelf shows none of the signed-out student's books (the next student of a
    // shared computer sees nothing of what the last one reads).
    void signOut()
    {
        if (m_second)
            QSKIP("the first computer signs out");
        FlipbarQml* menu = pgr::test::openUserMenu(m_window, m_window.pageStack()->currentWidget());
        QVERIFY(menu);
        m_answers.answerNext(QMessageBox::Yes);
        m_answers.answerNext(QMessageBox::No);
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("accountTabButton")));
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(menu->view()->rootObject(), QStringLiteral("logoutArea"))),
                                 tourWait);
        QVERIFY(pgr::test::roadClickNamed(menu->view(), QStringLiteral("logoutArea")));
        QCOMPARE(takeBoxes(),
                 (QStringList{UserStrings::ASK_LOGOUT_CONFIRMATION, UserStrings::CONFIRM_CONTENT_DELETION_ON_LOGOUT}));
        QVERIFY(!Globals::apiManager->userIsLoggedIn());
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == shelf(), tourWait);
        // The anonymous user's database holds no book; neither does the shelf, in its
        // rows or in the header row of the book last read.
        QVERIFY(pgr::Volume().findAllVisibles().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(Globals::library->books().isEmpty(), tourWait);
        const auto shownTexts = [this] {
            QList<QQuickItem*> items;
            pgr::test::qmlTextItems(shelf()->view()->rootObject(), &items);
            QStringList texts;
            for (QQuickItem* item : std::as_const(items)) {
                if (roadItemShown(item))
                    texts << item->property("text").toString();
            }
            return texts;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!shownTexts().contains(SampleBookFacts::title()), tourWait);
        QVERIFY(!roadItemShown(
            qmlItemNamed(shelf()->view()->rootObject(), QStringLiteral("book_") + SampleBookFacts::isbn())));
        // The picture of a frame drawn after the change.
        QSignalSpy frames(shelf()->view()->quickWindow(), &QQuickWindow::afterRendering);
        shelf()->view()->quickWindow()->update();
        QVERIFY(frames.wait(tourWait));
        shot(QStringLiteral("onlinetour_signed_out_shelf"));
    }

    // The left bar's report button on the reading screen: the form over the window,
    // a description with the page's picture and the log, sent.
    void problemReport()
    {
        if (!m_second)
            QSKIP("the report is sent from the second computer");
        QPushButton* button = reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("reportButton"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        auto form = [this] { return qobject_cast<ErrorReporting*>(m_window.reportForm()); };
        QTRY_VERIFY_WITH_TIMEOUT(form() && form()->isVisible(), tourWait);
        form()->form()->screenShotCheck->setChecked(true);
        form()->form()->debuglogCheck->setChecked(true);
        QTest::keyClicks(form()->form()->messageText, QStringLiteral("La pagina 3 non si vede bene."));
        QTest::mouseClick(form()->form()->sendButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_answers.boxes.isEmpty(), tourWait);
        QCOMPARE(takeBoxes(), QStringList{QStringLiteral("La tua segnalazione è stata inviata con successo!")});
        QTRY_VERIFY_WITH_TIMEOUT(!form(), tourWait);
    }
};

int runChild(char** argv)
{
    // argv: program --child <first|second> <api address>; the analytics service's
    // address in PGR_TEST_ANALYTICS_ROOT.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    const bool second = qstrcmp(argv[2], "second") == 0;
    const QUrl api(QString::fromLatin1(argv[3]));
    pgr::test::ScriptedResponder answers;
    StartupSeams seams = pgr::test::standInSeams(api);
    seams.analyticsUrl = [] { return QString::fromLocal8Bit(qgetenv("PGR_TEST_ANALYTICS_ROOT")); };
    seams.windowShown = [&answers, second, argv](MainWindow& window) {
        TourSteps steps(window, answers, second);
        char* testArgs[] = {argv[0], nullptr};
        const int failures = QTest::qExec(&steps, 1, testArgs);
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return pgr::test::runProgramChild(programArgc, argv, seams);
}

} // namespace

// ---- The parent side ------------------------------------------------------------

class TestOnlineTour : public QObject
{
    Q_OBJECT

    // The value of the child's line "<key> <value>".
    static QString reported(const ChildRun& run, const QString& key)
    {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^%1 (.+)$").arg(key), QRegularExpression::MultilineOption)
                .match(run.out);
        return match.hasMatch() ? match.captured(1).trimmed() : QString();
    }

    // The unit's pages as the server serves them are on disk, whole and equal.
    static void unitEqualsTheServers(const ServedSampleBook& served, const QString& bookFolder)
    {
        QVERIFY(!bookFolder.isEmpty());
        const QList<QPair<QString, QByteArray>> entries =
            ServedSampleBook::unzip(served.archive(ServedSampleBook::archiveName(0, QStringLiteral("base"))));
        QVERIFY(entries.size() > 1);
        for (const auto& [name, bytes] : entries) {
            QFile file(bookFolder + QLatin1Char('/') + name);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            QVERIFY2(file.readAll() == bytes, qPrintable(name));
        }
    }

    // Every file of the data root (a zip's entries too) is free of the secrets.
    static void noSecretIn(const QString& root)
    {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(QLatin1String(".txt")) && !path.endsWith(QLatin1String(".log")))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            QVERIFY2(!text.contains(kTourPassword.toUtf8()), qPrintable(path));
            QVERIFY2(!text.contains(standinapi::token.toUtf8()), qPrintable(path));
        }
    }

private Q_SLOTS:
    void tourOnTwoComputers()
    {
        pgr::test::StandInServer api;
        pgr::test::installApiRoutes(api);
        pgr::test::refuseAnonymousBooks(api);
        pgr::test::StandInBooks books(api);
        ServedSampleBook served(api, books);
        pgr::test::StandInCloud cloud(api);
        // The first unit links the exercise sheet from its first page.
        const QString unitName = SampleBookFacts::units().first();
        QTemporaryDir linked;
        QVERIFY(QDir(linked.path()).mkpath(unitName));
        QVERIFY(QFile::copy(SampleBookFacts::source() + QLatin1Char('/') + unitName + QStringLiteral("/config.xml"),
                            linked.filePath(unitName + QStringLiteral("/config.xml"))));
        QVERIFY(pgr::test::linkFixtureSheet(linked.path()));
        QList<QPair<QString, QByteArray>> sheetFiles;
        QDirIterator files(linked.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            sheetFiles.append({QDir(linked.path()).relativeFilePath(path), file.readAll()});
        }
        const QString base = ServedSampleBook::archiveName(0, QStringLiteral("base"));
        served.addToArchive(base, sheetFiles);
        // The first transfer of the unit's pages breaks halfway.
        books.cutOnce(SampleBookFacts::isbn(), base, served.archive(base).size() / 2);

        pgr::test::StandInServer service;
        pgr::test::installAnalyticsRoutes(service);
        QJsonObject config = pgr::test::standinanalytics::config(pgr::test::standinanalytics::allCategories());
        config.insert(QStringLiteral("cache_min_events"), kTourBatchMin);
        config.insert(QStringLiteral("post_max_events"), kTourBatchMax);
        service.answer("GET", QStringLiteral("/api/config"), pgr::test::CannedAnswer::json(config));

        const QStringList runs = {QStringLiteral("first"), QStringLiteral("second")};
        QList<ChildRun> done;
        QList<std::shared_ptr<ChildRoot>> roots;
        for (const QString& run : runs) {
            auto root = std::make_shared<ChildRoot>();
            root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
            root->extra.insert(QStringLiteral("PGR_TEST_ANALYTICS_ROOT"), service.url(QStringLiteral("/")).toString());
            const ChildRun child = pgr::test::runProcessServing(
                QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), run, api.url(QStringLiteral("/")).toString()}, root->environment(), 140000);
            QVERIFY2(pgr::test::childPassed(child), qPrintable(QStringLiteral("the %1 computer failed").arg(run)));
            unitEqualsTheServers(served, reported(child, QStringLiteral("BOOK")));
            QVERIFY2(!root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root->log()));
            noSecretIn(root->path());
            roots << root;
            done << child;
            if (run == runs.first()) {
                // The book's description and manifest came down; the unit's pages
                // twice (cut, then whole).
                QVERIFY(api.count("GET", books.resourcePath(SampleBookFacts::isbn(), QStringLiteral("manifest.log"))) >=
                        1);
                QCOMPARE(books.requestCount(SampleBookFacts::isbn(), base), 2);
                // The server holds the state, with the stroke and the answer, sent
                // with the session's token.
                QCOMPARE(cloud.stateIds(), QStringList{reported(child, QStringLiteral("STATE"))});
                const QString id = cloud.stateIds().first();
                QCOMPARE(api.last(QStringLiteral("/api/v5/saves/") + id).header("Authorization"),
                         QByteArray("Bearer ") + standinapi::token.toUtf8());
                QVERIFY(QJsonDocument(cloud.save(id)).toJson().contains("\"casa\""));
            }
        }
        QCOMPARE(books.requestCount(SampleBookFacts::isbn(), base), 3);

        // The stroke shows where it was drawn, in the page's proportions.
        const QList<double> drawn = pgr::test::reportedStroke(done.at(0));
        const QList<double> shown = pgr::test::reportedStroke(done.at(1));
        QCOMPARE(drawn.size(), 4);
        QCOMPARE(shown.size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(drawn.at(i) - shown.at(i)) < 0.01,
                     qPrintable(QStringLiteral("drawn %1, shown %2").arg(drawn.at(i)).arg(shown.at(i))));

        // The analytics events came in batches of both computers, none twice.
        const QList<pgr::test::RecordedRequest> batches = service.requests("POST", QStringLiteral("/api/collect"));
        QVERIFY2(batches.size() >= 2, qPrintable(QString::number(batches.size())));
        QSet<QString> uuids;
        QSet<QString> sessions;
        QSet<QString> names;
        int largest = 0;
        for (const pgr::test::RecordedRequest& batch : batches) {
            const QJsonArray events = batch.jsonBody().value(QStringLiteral("events")).toArray();
            QVERIFY(!events.isEmpty());
            QVERIFY2(events.size() <= kTourBatchMax, qPrintable(QString::number(events.size())));
            largest = std::max(largest, int(events.size()));
            for (const QJsonValue& value : events) {
                const QJsonObject event = value.toObject();
                const QString uuid = event.value(QStringLiteral("uuid")).toString();
                QVERIFY(!uuid.isEmpty());
                QVERIFY2(!uuids.contains(uuid), qPrintable(QStringLiteral("sent twice: ") + uuid));
                uuids.insert(uuid);
                sessions.insert(event.value(QStringLiteral("sessionId")).toString());
                names.insert(event.value(QStringLiteral("event")).toString());
            }
        }
        QVERIFY(largest > 1);
        QCOMPARE(sessions.size(), 2);
        // The first computer's stroke left before its sign-out.
        QVERIFY2(names.contains(QStringLiteral("InkAnnotation")), qPrintable(QStringList(names.values()).join(' ')));

        // The problem report: its document and attachments hold neither the token
        // nor the password.
        const QList<pgr::test::RecordedRequest> reports = api.requests("POST", QStringLiteral("/api/v5/reports/*"));
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().jsonBody().value(QStringLiteral("message")).toString(),
                 QStringLiteral("La pagina 3 non si vede bene."));
        const QList<pgr::test::RecordedRequest> attachments =
            api.requests("POST", QStringLiteral("/api/v5/reports/*/attachments/*"));
        QCOMPARE(attachments.size(), 2);
        QList<QByteArray> sent{reports.first().body};
        for (const pgr::test::RecordedRequest& attachment : attachments) {
            sent << attachment.body;
            if (attachment.path.endsWith(QLatin1String(".zip"))) {
                const auto entries = ServedSampleBook::unzip(attachment.body);
                QVERIFY(!entries.isEmpty());
                for (const auto& entry : entries)
                    sent << entry.second;
            }
        }
        for (const QByteArray& bytes : std::as_const(sent)) {
            QVERIFY(!bytes.contains(standinapi::token.toUtf8()));
            QVERIFY(!bytes.contains(kTourPassword.toUtf8()));
        }
    }
};

int main(int argc, char** argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    // The parent draws the sheet's pictures before the children start.
    QGuiApplication app(argc, argv);
    TestOnlineTour test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onlinetour.moc"
