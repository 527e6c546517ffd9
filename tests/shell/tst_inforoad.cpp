// The right bar's study aids of the sample book in the real program: runPagora()
// runs in a child process on a private data root with the sample book in "Local";
// the steps open the book's first unit from the bookshelf, list its help and extra
// contents from the right bar, open the audio index beside the page, open the
// glossary from the first page's glossary icon and play a lesson page's reading from
// its audio icon in the floating audio bar.

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "foundation/resourcemanager.h"
#include "legends/automaticindexmodel.h"
#include "legends/automaticindexview.h"
#include "players/audioplayerviewer.h"
#include "reader/contentstack.h"
#include "rightbar/glossaryviewwidget.h"
#include "rightbar/infopopupwidget.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"
#include "shell/startup.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/screencheck.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QTimer>

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::SampleBookFacts;

namespace {

// Gives the rows' texts from top to bottom, so a comparison with a string list checks their number
// and order as well as their words. The panel must hold a QListWidget named "popupsList", since
// the pointer found is used at once.
QStringList listedLines(InfoPopupWidget* panel)
{
    QStringList texts;
    auto* list = panel->findChild<QListWidget*>(QStringLiteral("popupsList"));
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// Qt Test runs these slots in the order they are declared, all on the same window, so the order is
// part of the test: firstUnitOpens() brings up the reading screen that the later steps work in,
// and the help and extra contents steps close the lists they open.
class InfoRoadSteps : public QObject
{
    Q_OBJECT

public:
    // Keeps references only: the window and the responder must outlive the steps.
    InfoRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    // Filled by initTestCase(); firstUnitOpens() needs its id to find the unit on the shelf.
    pgr::Unit m_unit;

    // Looked up at every call instead of being stored, because the steps object exists before the
    // unit is opened. bar() and barButton() go through it, so they are for the steps after
    // firstUnitOpens().
    MasterWidget* reading() const { return pgr::test::readingScreen(m_window); }
    RightBarWidget* bar() const { return reading()->rightBar(); }
    QPushButton* barButton(const char* name) const { return bar()->findChild<QPushButton*>(QLatin1String(name)); }
    // Clicks the first row whose whole text equals the given one. A failed check here leaves only
    // this helper, not the step that called it, so a step that must not go on has to ask
    // QTest::currentTestFailed().
    void clickLine(InfoPopupWidget* panel, const QString& text)
    {
        auto* list = panel->findChild<QListWidget*>(QStringLiteral("popupsList"));
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(text));
        // visualItemRect() is in the viewport's coordinates, and an item view takes its mouse
        // events there, so the click goes to the viewport and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(SampleBookFacts::isbn());
        // Exactly one volume: with none there is nothing to open, and with two first() would be an
        // arbitrary choice.
        QCOMPARE(volumes.size(), 1);
        for (const pgr::Unit& unit : volumes.first().getUnits()) {
            if (unit.getPgrid() == SampleBookFacts::units().first())
                m_unit = unit;
        }
        // When no unit matches, the loop leaves m_unit as it was constructed; this check turns
        // that into a failure here instead of in the next step.
        QVERIFY(m_unit.getId() > 0);
        // A fixed size gives the geometry checks and the pictures of the later steps the same room
        // on every run.
        m_window.resize(1280, 800);
    }
    // Qt Test forgets these patterns at the end of each test function, so they are set again
    // before every step.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    // Runs after each step, so a message box is reported against the step that raised it, with the
    // recorded operations as the failure text.
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void firstUnitOpens() { pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId()); }

    void helpListsCreditsAndHelp()
    {
        QPushButton* help = barButton("helpButton");
        QVERIFY(help && help->isVisible());
        QTest::mouseClick(help, Qt::LeftButton);
        InfoPopupWidget* list = bar()->helpList();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(listedLines(list), QStringList({"Crediti", "Aiuto"}));
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("inforoad_help"));
        // The same button closes the list again. The next step depends on it: with the list still
        // open, its first click would hide the list instead of showing it.
        QTest::mouseClick(help, Qt::LeftButton);
        QVERIFY(!list->isVisible());
    }

    // "Aiuto" without the publisher's guides (the program's resources hold none): the
    // content stack beside the page says, in each page's place, which guide is missing
    // and where the program looks for it; the page arrows go through the others.
    void helpWithoutGuidesNamesWhatIsMissing()
    {
        QPushButton* help = barButton("helpButton");
        QTest::mouseClick(help, Qt::LeftButton);
        InfoPopupWidget* list = bar()->helpList();
        QTRY_VERIFY(list->isVisible());
        clickLine(list, QStringLiteral("Aiuto"));
        if (QTest::currentTestFailed())
            return;
        ContentStack* stack = reading()->contentStack();
        QTRY_VERIFY_WITH_TIMEOUT(stack->isVisible(), 10000);
        SheetViewWidget* window = nullptr;
        // The assignment is inside the condition because the macro evaluates it again on each try:
        // the cast gives null until the stack's current widget is a sheet view, and window keeps
        // the one finally found.
        QTRY_VERIFY_WITH_TIMEOUT((window = qobject_cast<SheetViewWidget*>(stack->stackedWidget()->currentWidget())) &&
                                     window->isVisible(),
                                 10000);
        // Built with native separators because it is compared with the path as the note spells it
        // out for the reader.
        const QString folder = QDir::toNativeSeparators(QDir::cleanPath(
            pgr::ResourceManager().getPagoraWorkingDir(false).absolutePath() + QStringLiteral("/common/guida")));
        // The step's precondition: with a guide in this place there would be no missing file to
        // report.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/help1.pdf")));
        // Returns an empty string when the note is right and otherwise the reason, so that
        // QTRY_COMPARE against QString() both waits for the note and prints what was wrong. The
        // note is looked up afresh on each call, which lets the same lambda serve after the page
        // is turned.
        const auto noteSays = [window, &folder](const QString& guide) -> QString {
            auto* note = window->getSheetView()->findChild<QFrame*>(QStringLiteral("missingGuide"));
            if (!note || !note->isVisible())
                return QStringLiteral("no note on show");
            auto* text = note->findChild<QLabel*>(QStringLiteral("missingGuideText"));
            // The label holds HTML, so its plain text is compared, without the zero-width spaces
            // that would split a long path and hide it from contains(). A missing label gives
            // empty words, which fail on the first part below, so text is not used while null.
            const QString words =
                text ? QTextDocumentFragment::fromHtml(text->text()).toPlainText().remove(QChar(0x200B)) : QString();
            // For "help1.pdf" the words must include «help1.pdf» in its quotation marks, the two
            // fixed phrases, "extra.rcc" and the whole folder; the first part not found is the one
            // reported.
            for (const QString& part :
                 {QStringLiteral("Guida non disponibile"), QStringLiteral("«") + guide + "»",
                  QStringLiteral("installazione dell'editore"), QStringLiteral("extra.rcc"), folder}) {
                if (!words.contains(part))
                    return QStringLiteral("\"%1\" not in \"%2\"").arg(part, words);
            }
            // Whole, inside the window's view, its words (the folder's too, however long the
            // folder's path) within its width.
            const QRect shown = pgr::test::rectIn(text, window);
            // Three ways to be cut off: the label reaches outside the window, its wrapped lines
            // need more height than it has, or its minimum width, set by what cannot be wrapped,
            // is more than its width.
            if (!window->rect().contains(shown) || text->heightForWidth(text->width()) > text->height() ||
                text->minimumSizeHint().width() > text->width())
                return QStringLiteral("the note is cut off");
            return {};
        };
        QTRY_COMPARE(noteSays(QStringLiteral("help1.pdf")), QString());
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("inforoad_help_missing_guide"));
        QTest::mouseClick(window->form().nextPageButton, Qt::LeftButton);
        QTRY_COMPARE(noteSays(QStringLiteral("help2.pdf")), QString());
        QCOMPARE(window->form().pageLineEdit->text(), QStringLiteral("2"));
        auto* close = stack->findChild<QPushButton*>(QStringLiteral("closeButton"));
        QVERIFY(close);
        // A QPointer turns null when its object is destroyed, so the wait below proves that
        // closing the stack deletes the view and does not merely hide it.
        QPointer<SheetViewWidget> shown = window;
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown.isNull(), 10000);
    }

    // The extra contents are the book's automatic indexes; "Audio" opens its index
    // in the content stack beside the page.
    void extraContentsOpenTheAudioIndex()
    {
        QPushButton* extra = barButton("extraContentButton");
        QVERIFY(extra && extra->isVisible());
        QTest::mouseClick(extra, Qt::LeftButton);
        InfoPopupWidget* list = bar()->extraContentsList();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(listedLines(list), QStringList({"Audio", "Schede di lavoro"}));
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("inforoad_extra_contents"));
        clickLine(list, QStringLiteral("Audio"));
        QVERIFY(!list->isVisible());

        ContentStack* stack = reading()->contentStack();
        QTRY_VERIFY_WITH_TIMEOUT(stack->isVisible(), 10000);
        auto* index = qobject_cast<AutomaticIndexView*>(stack->stackedWidget()->currentWidget());
        QVERIFY(index);
        QTRY_VERIFY_WITH_TIMEOUT(index->isVisible() && index->model()->rowCount() > 0, 10000);
        QWidget* page = reading()->pageView();
        QVERIFY(page->isVisible());
        // Both rectangles are put in the main window's coordinates, without which intersects()
        // would mean nothing. A page whose last column is 639 and a stack starting at column 640
        // pass; a stack starting at 639 would share a column and fail.
        const QRect pageRect = pgr::test::rectIn(page, &m_window);
        const QRect stackRect = pgr::test::rectIn(stack, &m_window);
        QVERIFY(!pageRect.intersects(stackRect));
        if (!pgr::test::picturesFolder().isEmpty()) {
            // Only the picture needs this pause, so runs that keep no pictures skip it.
            QTest::qWait(300);
            QImage picture = m_window.grab().toImage();
            QPainter painter(&picture);
            // The Quick view's framebuffer is grabbed separately and painted over the window's
            // picture at the view's own place.
            painter.drawImage(index->quickView()->mapTo(&m_window, QPoint(0, 0)),
                              index->quickView()->grabFramebuffer());
            painter.end();
            pgr::test::keepPicture(picture, QStringLiteral("inforoad_audio_index"));
        }
    }

    // The glossary icon of the unit's first page opens the book's glossary on its
    // introduction.
    void glossaryIconOpensTheGlossary()
    {
        PageView* view = reading()->pageView()->pageView();
        view->goToPhys(1);
        // The icon is there only once the page's items are, so it is awaited before the click.
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pageItemOfType(view, QStringLiteral("opendictionary")), 10000);
        pgr::test::clickPageItem(reading(), pgr::test::pageItemOfType(view, QStringLiteral("opendictionary")));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(reading()->glossaryWindow() && reading()->glossaryWindow()->isVisible(), 10000);
        auto* glossary = qobject_cast<GlossaryViewWidget*>(reading()->glossaryWindow());
        QVERIFY(glossary);
        // text() returns the label's source, so the bold tags belong to the expected value.
        QCOMPARE(glossary->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(),
                 QStringLiteral("<b>Glossario di scienze</b>"));
        QCOMPARE(glossary->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->currentIndex(), 0);
        auto* enter = glossary->findChild<QPushButton*>(QStringLiteral("enterButton"));
        QVERIFY(enter->isVisible());
        QCOMPARE(enter->text(), QStringLiteral("ENTRA"));
        // The window is as wide as its title needs and as tall as its introduction: both
        // show whole, inside the reading screen.
        auto* title = glossary->findChild<QLabel*>(QStringLiteral("titleLabel"));
        QTRY_VERIFY2(
            title->width() >= title->sizeHint().width(),
            qPrintable(QStringLiteral("title %1 wide, needs %2").arg(title->width()).arg(title->sizeHint().width())));
        auto* introduction = glossary->findChild<QLabel*>(QStringLiteral("subtitleLabel"));
        auto* area = glossary->findChild<QScrollArea*>(QStringLiteral("subtitleScroll"));
        QVERIFY(introduction && area);
        QVERIFY(introduction->text().contains(QStringLiteral("spiegazione")));
        // No scroll bar alone would not prove the text whole, so the label must also be as high as
        // its wrapped text needs and lie inside the viewport. If the text needs 180 at the label's
        // width, a height of 180 passes and 179 fails.
        QTRY_VERIFY2(!area->verticalScrollBar()->isVisible() &&
                         introduction->height() >= introduction->heightForWidth(introduction->width()) &&
                         area->viewport()->rect().contains(
                             QRect(introduction->mapTo(area->viewport(), QPoint(0, 0)), introduction->size())),
                     qPrintable(QStringLiteral("the introduction is %1 high in %2, needs %3")
                                    .arg(introduction->height())
                                    .arg(area->viewport()->height())
                                    .arg(introduction->heightForWidth(introduction->width()))));
        QVERIFY(glossary->height() > 200);
        QVERIFY(glossary->width() >= 250);
        // geometry() is in the coordinates of the glossary's parent, so this comparison relies on
        // the reading screen being that parent.
        QVERIFY(reading()->rect().contains(glossary->geometry()));
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("inforoad_glossary"));
        QTest::mouseClick(enter, Qt::LeftButton);
        QVERIFY(glossary->findChild<QListView*>(QStringLiteral("listView"))->model()->rowCount() > 0);
        QPointer<QWidget> window = glossary;
        QTest::mouseClick(glossary->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
    }

    // The audio icon of the first lesson page plays its reading in the floating bar;
    // the same icon again keeps that bar playing, and its close button takes the bar
    // and its temporary copy away.
    void audioIconPlaysInTheFloatingBar()
    {
        PageView* view = reading()->pageView()->pageView();
        view->goToPhys(2);
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pageItemOfType(view, QStringLiteral("audio")), 10000);
        pgr::test::clickPageItem(reading(), pgr::test::pageItemOfType(view, QStringLiteral("audio")));
        if (QTest::currentTestFailed())
            return;
        // Guarded, because the last part of the step closes the bar and waits for this pointer to
        // become null.
        QPointer<AudioPlayerViewer> bar;
        QTRY_VERIFY_WITH_TIMEOUT((bar = m_window.findChild<AudioPlayerViewer*>()) && bar->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(bar->mediaPlayer()->playbackState(), QMediaPlayer::PlayingState, 10000);
        // Taken while the bar exists; the path is needed after the bar is gone, to check that the
        // file went with it.
        const QString copy = bar->copyPath();
        QVERIFY(QFileInfo::exists(copy));
        const QRect barRect = pgr::test::rectIn(bar, &m_window);
        QVERIFY(m_window.rect().contains(barRect));
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("inforoad_audio_bar"));

        pgr::test::clickPageItem(reading(), pgr::test::pageItemOfType(view, QStringLiteral("audio")));
        // That no second bar appears cannot be waited for as a condition, so the step gives one
        // time to show up before counting.
        QTest::qWait(200);
        QCOMPARE(m_window.findChildren<AudioPlayerViewer*>().size(), 1);
        QVERIFY(bar && bar->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(bar->mediaPlayer()->playbackState(), QMediaPlayer::PlayingState, 10000);

        QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(bar.isNull(), 10000);
        QVERIFY(m_window.findChildren<AudioPlayerViewer*>().isEmpty());
        QVERIFY(!QFileInfo::exists(copy));
    }
};

// Passes an argument count of 1, so that only the program's name counts and "--child" is not taken
// for one of the program's own arguments.
int runChild(char** argv)
{
    return pgr::test::runRoadChild<InfoRoadSteps>(1, argv);
}

} // namespace

class TestInfoRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChildRoot> m_root;

private Q_SLOTS:
    // The environment and the book must be ready before the child starts, as it reads both from
    // this root. An empty result from placing the book means it was not installed.
    void initTestCase()
    {
        m_root = std::make_unique<ChildRoot>();
        m_root->extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        m_root->extra.insert(QStringLiteral("QT_MEDIA_BACKEND"), QStringLiteral("gstreamer"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(m_root->workingDir()).isEmpty());
    }

    void studyAidsOfTheSampleBook()
    {
        const ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")},
                                                   m_root->environment());
        // Both conditions are needed: after a crash the exit code has no meaning.
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the run failed");
        // Searches the child's whole log, so a QML warning given outside the steps, where init()'s
        // pattern is not in force, fails the test too.
        QVERIFY2(!m_root->log().contains(QStringLiteral("qrc:/qml/")), qPrintable(m_root->log()));
    }
};

int main(int argc, char** argv)
{
    // Decided before any application object is made: a process may have only one, and the child's
    // program needs its own, while the parent shows no window and does with a QCoreApplication.
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestInfoRoad test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_inforoad.moc"
