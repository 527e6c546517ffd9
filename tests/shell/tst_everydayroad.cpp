// Everyday moves of a student's hand in the real program: runPagora() runs in a child
// process on a private data root, as a new account has it (no documents, download or
// desktop folder in the home folder), with a copy of the sample book in "Local" whose
// first page also links a GeoGebra file. Two links placed one after the other, the
// tool changed while the second one's editor is open, keep their own addresses; the
// worksheet picked in the "Risorse" tab of the table of contents opens its document;
// the save dialog of the GeoGebra file and the maps list's "IMPORTA .SME" open in a
// folder that is there and that the user can write, never in the program's folder.

#include "annotation/iconitem.h"
#include "annotation/linkeditorwidget.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/leftbarwidget.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "reader/contentstack.h"
#include "reader/contentstackview.h"
#include "reader/masterwidget.h"
#include "reader/toolsviewwidget.h"
#include "rightbar/rightbarwidget.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/filedialogshown.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "userdata/annotation.h"

#include <QApplication>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>

// The children start the web engine, as the program does once its bookshelf is drawn.
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::qmlItemNamed;
using pgr::test::SampleBookFacts;

namespace {

// Where the links are placed, as fractions of the first page's place on screen.
const QPointF kFirstLink(0.30, 0.30);
const QPointF kSecondLink(0.60, 0.45);
const QPointF kThirdLink(0.30, 0.60);
const QPointF kFourthLink(0.60, 0.75);

// What a file dialog showed when it opened; it is cancelled.
struct DialogShown
{
    bool shown = false;
    QString folder;
    QString name;
    QString caption;
};

class EverydaySteps : public QObject
{
    Q_OBJECT

public:
    EverydaySteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers) {}

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    pgr::Unit m_unit;
    pgr::PageInfo m_firstPage;

    MasterWidget* reading() const { return pgr::test::readingScreen(m_window); }
    PageView* pageView() const { return reading() ? reading()->pageView()->pageView() : nullptr; }
    QList<QPoint> onPage(const QList<QPointF>& fractions) const
    {
        return pgr::test::onPage(pageView(), m_firstPage.pgrId(), fractions);
    }
    void shot(const QString& name) { pgr::test::keepPicture(m_window.grab().toImage(), name); }

    // The live links, "pgrid=address" each, sorted.
    static QStringList storedLinks()
    {
        QStringList links;
        for (const pgr::Annotation& record : pgr::Annotation().findAll(
                 QStringLiteral("ZANNOTATIONTYPE=:T"), {{QStringLiteral(":T"), QStringLiteral("linker")}})) {
            if (record.getRecStatus() != QLatin1String("D"))
                links << record.getPgrId() + QLatin1Char('=') + record.internalGetLink();
        }
        links.sort();
        return links;
    }
    // The link icon of that annotation on the page.
    bool iconOnThePage(const QString& pgrid) const
    {
        for (QGraphicsItem* item : pageView()->scene()->items()) {
            if (auto* icon = dynamic_cast<IconItem*>(item); icon && icon->getPgrId() == pgrid && icon->isVisible())
                return true;
        }
        return false;
    }

    // With the link tool, a click at `at` of the first page places a link; its editor
    // shows. Answers the new link's pgrid and editor.
    void placeLink(QPointF at, QString* pgrid, LinkEditorWidget** editor)
    {
        if (Globals::getInstance()->getCurrentTool().getName() != QLatin1String("linker"))
            pgr::test::pickToolFromBar(reading()->rightBar(), QStringLiteral("LINK"), QStringLiteral("linker"));
        if (QTest::currentTestFailed())
            return;
        const QStringList before = storedLinks();
        QTest::mouseClick(pageView()->viewport(), Qt::LeftButton, Qt::NoModifier, onPage({at}).first());
        QTRY_COMPARE(storedLinks().size(), before.size() + 1);
        for (const QString& link : storedLinks()) {
            if (!before.contains(link))
                *pgrid = link.section(QLatin1Char('='), 0, 0);
        }
        *editor = nullptr;
        for (LinkEditorWidget* shown : m_window.findChildren<LinkEditorWidget*>()) {
            if (shown->isVisible() && shown->pgrid() == *pgrid)
                *editor = shown;
        }
        QVERIFY2(*editor, qPrintable(*pgrid));
    }
    // The address typed into the editor as the student does, then its OK button.
    void answer(LinkEditorWidget* editor, const QString& address)
    {
        editor->urlEdit()->setFocus();
        QTest::keyClicks(editor->urlEdit(), address);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!editor->isVisible());
    }
    // The arrow of the right bar.
    void pickTheArrow()
    {
        auto* arrow = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("toolButton"));
        QVERIFY(arrow && arrow->isVisible());
        QTest::mouseClick(arrow, Qt::LeftButton);
        QCOMPARE(Globals::getInstance()->getCurrentTool().getName(), QStringLiteral("select"));
    }

    // Cancels the next file dialog shown and tells where it opened.
    static std::unique_ptr<pgr::test::OnFileDialogShown> watchDialog(DialogShown* seen)
    {
        return std::make_unique<pgr::test::OnFileDialogShown>([seen](QFileDialog* dialog) {
            if (!dialog)
                return;
            seen->shown = true;
            seen->folder = dialog->directory().absolutePath();
            seen->caption = dialog->windowTitle();
            const QString selected = dialog->selectedFiles().value(0);
            seen->name = QFileInfo(selected).isDir() ? QString() : QFileInfo(selected).fileName();
            dialog->reject();
        });
    }
    // The dialog opened in the home folder (the account has no documents folder): a
    // folder that is there and that the user writes, not the program's working folder.
    static void openedAtHome(const DialogShown& seen)
    {
        QVERIFY(seen.shown);
        QVERIFY2(QFileInfo(seen.folder).isDir() && QFileInfo(seen.folder).isWritable(), qPrintable(seen.folder));
        QCOMPARE(seen.folder, QDir::homePath());
        QVERIFY(seen.folder != QDir::currentPath());
    }

    // A click in the middle of the QML item, where it shows.
    static void clickQuick(QQuickWidget* view, QQuickItem* item)
    {
        QVERIFY(item);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_unit = pgr::test::sampleFirstUnit();
        QVERIFY(m_unit.getId() > 0);
        m_window.resize(1280, 800);
        // A new account: the folders the dialogs propose are not there.
        for (const auto location :
             {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation, QStandardPaths::DesktopLocation})
            QVERIFY(!QFileInfo::exists(QStandardPaths::writableLocation(location)));
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void unitOpens()
    {
        pgr::test::openUnitFromShelf(m_window, SampleBookFacts::isbn(), m_unit.getId());
        if (QTest::currentTestFailed())
            return;
        m_firstPage = Globals::library->findChapter(m_unit.getId())->docStructure().first();
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::pageArea(pageView(), m_firstPage.pgrId()).isEmpty(), 10000);
    }

    // A link given an address, a second one placed with the same tool and the arrow
    // picked while its editor is open: the second stays with its editor, and what is
    // typed there is its own address; the first keeps its own.
    void twoLinksInARowKeepTheirAddresses()
    {
        QString first;
        LinkEditorWidget* editor = nullptr;
        placeLink(kFirstLink, &first, &editor);
        if (QTest::currentTestFailed())
            return;
        answer(editor, QStringLiteral("www.example.org"));
        QString second;
        placeLink(kSecondLink, &second, &editor);
        if (QTest::currentTestFailed())
            return;
        pickTheArrow();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(editor->isVisible());
        QVERIFY(iconOnThePage(second));
        // The first kept its address; the second has none yet.
        QStringList meanwhile{first + QStringLiteral("=http://www.example.org"), second + QLatin1Char('=')};
        meanwhile.sort();
        QCOMPARE(storedLinks(), meanwhile);
        shot(QStringLiteral("everydayroad_second_link_open"));
        answer(editor, QStringLiteral("www.example.com"));
        QStringList expected{first + QStringLiteral("=http://www.example.org"),
                             second + QStringLiteral("=http://www.example.com")};
        expected.sort();
        QCOMPARE(storedLinks(), expected);
        QVERIFY(iconOnThePage(first) && iconOnThePage(second));
    }

    // A link left without an address goes; the next one placed with the same tool,
    // the arrow picked while its editor is open, stays with its editor and keeps what
    // is typed there.
    void aLinkAfterOneWithoutAnAddressStays()
    {
        const QStringList before = storedLinks();
        QString gone;
        LinkEditorWidget* editor = nullptr;
        placeLink(kThirdLink, &gone, &editor);
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!editor->isVisible());
        QCOMPARE(storedLinks(), before);
        QString kept;
        placeLink(kFourthLink, &kept, &editor);
        if (QTest::currentTestFailed())
            return;
        pickTheArrow();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(editor->isVisible());
        QVERIFY(iconOnThePage(kept));
        answer(editor, QStringLiteral("www.example.net"));
        QStringList expected = before;
        expected << kept + QStringLiteral("=http://www.example.net");
        expected.sort();
        QCOMPARE(storedLinks(), expected);
        QVERIFY(iconOnThePage(kept));
        QVERIFY(!iconOnThePage(gone));
    }

    // The GeoGebra file linked from the first page: its save dialog proposes its name
    // in the home folder (the desktop it proposes is not there).
    void theFileSaverStartsInAFolderThatIsThere()
    {
        QGraphicsItem* item = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(item = pgr::test::pageItemOfType(pageView(), QStringLiteral("external")), 10000);
        DialogShown seen;
        const auto watch = watchDialog(&seen);
        pgr::test::clickPageItem(reading(), item);
        QTRY_VERIFY_WITH_TIMEOUT(seen.shown, 10000);
        openedAtHome(seen);
        QCOMPARE(seen.name, QStringLiteral("figura.ggb"));
        QCOMPARE(seen.caption, QStringLiteral("Salva File:"));
    }

    // "IMPORTA .SME" of the maps list opens its dialog in the home folder.
    void theMapImportStartsInAFolderThatIsThere()
    {
        auto* button = reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("mapsButton"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        ResourceViewQml* panel = qobject_cast<LeftBarWidget*>(reading()->leftBar())->resourcesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel && panel->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            pgr::test::roadItemShown(qmlItemNamed(panel->view()->rootObject(), QStringLiteral("importMap"))), 10000);
        DialogShown seen;
        const auto watch = watchDialog(&seen);
        clickQuick(panel->view(), qmlItemNamed(panel->view()->rootObject(), QStringLiteral("importMap")));
        QTRY_VERIFY_WITH_TIMEOUT(seen.shown, 10000);
        openedAtHome(seen);
        QCOMPARE(seen.name, QString());
    }

    // The unit's worksheet picked in the "Risorse" tab of the table of contents, then
    // its tile in the resources list: its document opens full window.
    void theWorksheetOpensFromTheResources()
    {
        auto* tocButton = reading()->leftBar()->findChild<QPushButton*>(QStringLiteral("tocButton"));
        QVERIFY(tocButton && tocButton->isVisible());
        QTest::mouseClick(tocButton, Qt::LeftButton);
        QmlToc* toc = QmlToc::getInstance(&m_window);
        QTRY_VERIFY_WITH_TIMEOUT(toc->isVisible(), 5000);
        QQuickItem* root = toc->view()->rootObject();
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::roadItemShown(qmlItemNamed(root, QStringLiteral("tabRisorse"))), 10000);
        clickQuick(toc->view(), qmlItemNamed(root, QStringLiteral("tabRisorse")));
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::roadItemShown(qmlItemNamed(root, QStringLiteral("resourcesList"))), 10000);
        const QString row = QStringLiteral("resourceArea_Schede di lavoro");
        // The unit's resources show once it is unfolded.
        if (!QTest::qWaitFor([&] { return pgr::test::roadItemReachable(qmlItemNamed(root, row)); }, 1000)) {
            QQuickItem* unfold = nullptr;
            for (QQuickItem* item : pgr::test::roadItemsNamed(root, QStringLiteral("collapse_") + m_unit.getPgrid())) {
                if (pgr::test::roadItemReachable(item))
                    unfold = item;
            }
            clickQuick(toc->view(), unfold);
        }
        // The entry unfolds with an animation: the row is clicked where it comes to rest.
        QPointF at;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QQuickItem* area = qmlItemNamed(root, row);
                if (!area || !pgr::test::roadItemReachable(area))
                    return false;
                const QPointF now = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
                const bool resting = now == at;
                at = now;
                return resting;
            }(),
            10000);
        QTest::mouseClick(toc->view(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        ResourceViewQml* panel = qobject_cast<LeftBarWidget*>(reading()->leftBar())->resourcesPanel();
        QTRY_VERIFY_WITH_TIMEOUT(panel && panel->isVisible(), 5000);
        QQuickItem* tile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            pgr::test::roadItemShown(tile = qmlItemNamed(panel->view()->rootObject(), QStringLiteral("tile_0"))),
            10000);
        pgr::test::keepWindowPicture(m_window, QStringLiteral("everydayroad_resources"), panel->view());
        clickQuick(panel->view(), qmlItemNamed(tile, QStringLiteral("tileArea")));
        // The document, full window.
        auto* page = qobject_cast<ContentStackView*>(m_window.page(PageKind::ContentStack));
        QTRY_VERIFY_WITH_TIMEOUT(page && m_window.pageStack()->currentWidget() == page, 10000);
        ContentStack* stack = page->contentStack();
        ToolsViewWidget* window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(window = qobject_cast<ToolsViewWidget*>(stack->stackedWidget()->currentWidget()),
                                 10000);
        QCOMPARE(window->toolsView()->getPluginType(), QStringLiteral("pdf"));
        QVERIFY2(stack->externalOffer(window)
                     .value(QStringLiteral("url"))
                     .toString()
                     .endsWith(QLatin1String("/schede/scheda_evaporazione.pdf")),
                 qPrintable(stack->externalOffer(window).value(QStringLiteral("url")).toString()));
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::pagesDrawn(window->toolsView()), 10000);
        shot(QStringLiteral("everydayroad_worksheet"));
        // The left bar's table of contents leaves the document's bottom bar free.
        pgr::test::tocLeavesTheBottomBarFree(m_window, page->leftBar(), window->bottomBar(),
                                             QStringLiteral("everydayroad_worksheet_toc"));
    }
};

int runChild(char** argv)
{
    return pgr::test::runRoadChild<EverydaySteps>(1, argv);
}

// Links a GeoGebra file of the unit from the first page of the book copy's first unit.
bool addGeoGebraItem(const QString& book)
{
    const QString unit = book + QLatin1Char('/') + SampleBookFacts::units().at(0);
    QFile config(unit + QStringLiteral("/config.xml"));
    if (!config.open(QIODevice::ReadOnly))
        return false;
    QByteArray xml = config.readAll();
    config.close();
    const qsizetype files = xml.indexOf("<filesMap>");
    if (files < 0)
        return false;
    xml.insert(files + qsizetype(qstrlen("<filesMap>")), "<entry key=\"figura.ggb\">schede/figura.ggb</entry>");
    const qsizetype links = xml.indexOf("<links>");
    const qsizetype page = links < 0 ? -1 : xml.indexOf("<page ", links);
    const qsizetype pageEnd = page < 0 ? -1 : xml.indexOf('>', page);
    if (pageEnd < 0)
        return false;
    xml.insert(pageEnd + 1, "<link pgrid=\"road-ggb-link\" icon=\"[scheda]\" x=\"60\" y=\"420\">"
                            "<external pgrid=\"road-ggb\">figura.ggb</external></link>");
    QFile figure(unit + QStringLiteral("/schede/figura.ggb"));
    return config.open(QIODevice::WriteOnly | QIODevice::Truncate) && config.write(xml) == xml.size() &&
           figure.open(QIODevice::WriteOnly) && figure.write("PK\x03\x04") == 4;
}

} // namespace

class TestEverydayRoad : public QObject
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
        QVERIFY(addGeoGebraItem(book));
    }

    void studentsHand()
    {
        const ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")},
                                                   m_root->environment());
        QVERIFY2(pgr::test::childPassed(run), "the run failed");
    }
};

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv);
    QCoreApplication app(argc, argv);
    TestEverydayRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_everydayroad.moc"
