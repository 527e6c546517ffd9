// The Kitaboo sample book read in the real program: runPagora() runs in a child
// process of this test on a private data root, with both sample books placed in
// "Local" and the stand-in page app in the child's web apps, offline. The other sample
// book's first unit is left at its fourth page first; the Kitaboo page turned later
// becomes the reader's position together with its own unit. A click on
// "Geografia in pratica" and on its first unit opens the Kitaboo page at its first
// spread, served by the program's loopback server into the page app; its user menu
// and table of contents open under the window's menu bar; the next button turns the
// page; the pen, picked from the right bar, draws a stroke that is stored on that page
// and drawn again when the unit is opened once more. A click on the worksheet link of
// the exercises page opens its PDF beside that page, which is shown alone at half the
// width; closing the content stack brings the spread back.
#include "annotation/penitem.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/version.h"
#include "kitaboo/kitabooleftbarwidget.h"
#include "kitaboo/kitaboopagewidget.h"
#include "kitaboo/kitabootoolslayer.h"
#include "kitaboo/pagenavigationbar.h"
#include "kitaboo/pagoragraphicsview.h"
#include "kitaboo/pagorahttpserver.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "panels/chaptersviewqml.h"
#include "panels/flipbarqml.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "rightbar/toolswidget.h"
#include "shell/mainwindow.h"
#include "shell/qmlbookshelf.h"
#include "shell/startup.h"
#include "tests/shell/kitabooroad.h"
#include "tests/shell/programchild.h"
#include "tests/shell/readingroad.h"
#include "tests/support/otherlistener.h"
#include "tests/support/qmlitems.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/webpagecalls.h"
#include "userdata/annotation.h"

#include "ui_leftbarwidget.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

// The children start the web engine, as the program does once its bookshelf is drawn.
#include "tests/support/testsupport.h"
#include "tests/support/webenginesanitizer.h"

using pgr::test::ChildRoot;
using pgr::test::ChildRun;
using pgr::test::KitabooSampleFacts;
using pgr::test::qmlItemNamed;

namespace {

class KitabooRoadSteps : public QObject
{
    Q_OBJECT

public:
    KitabooRoadSteps(MainWindow& window, pgr::test::ScriptedResponder& answers) : m_window(window), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;

    pgr::test::KitabooOnScreen m_kitaboo{m_window};

    KitabooPageWidget* kitaboo() const { return m_kitaboo.page(); }
    Chapter* firstUnit() const { return m_kitaboo.firstUnit(); }
    void shot(const QString& name) { pgr::test::keepPicture(m_window.grab().toImage(), name); }
    void openFirstUnit() { m_kitaboo.openFirstUnit(); }
    QString pageFile(int number) const { return m_kitaboo.pageFile(number); }
    bool pageInked() const { return m_kitaboo.inked(); }
    int penItems() const { return int(m_kitaboo.strokes().size()); }
    // The reader's position in the settings: "last_viewed_unit" and "last_viewed_page".
    static QPair<int, int> lastViewed()
    {
        pgr::PgConfig* settings = pgr::PgConfig::getInstance();
        return {settings->findOne(QStringLiteral("last_viewed_unit"), -1),
                settings->findOne(QStringLiteral("last_viewed_page"), -1)};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }
    // A QML view that warns fails the step; so does any message box.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    // The other sample book's first unit left at its fourth page: the reader's position
    // is that unit's page.
    void aUnitOfTheOtherBookLeftAtItsFourthPage()
    {
        const pgr::Unit unit = pgr::test::sampleFirstUnit();
        QVERIFY(unit.getId() > 0);
        pgr::test::openUnitFromShelf(m_window, pgr::test::SampleBookFacts::isbn(), unit.getId(), false);
        if (QTest::currentTestFailed())
            return;
        MasterWidget* reading = pgr::test::readingScreen(m_window);
        reading->pageView()->pageView()->goToPhys(4);
        QTRY_VERIFY(!pgr::PgConfig::getInstance()->hasPendingWrites());
        QCOMPARE(lastViewed(), (QPair<int, int>(unit.getId(), 4)));
        QTest::mouseClick(reading->leftBar()->findChild<QPushButton*>(QStringLiteral("homeButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_window.page(PageKind::Bookshelf), 10000);
    }

    void opensTheFirstSpread()
    {
        openFirstUnit();
        Chapter* unit = firstUnit();
        QCOMPARE(m_window.windowTitle(),
                 QStringLiteral("PagoraX %1 | %2 - %3")
                     .arg(getPackageVersion(), KitabooSampleFacts::title(), unit->displayTitle()));
        CachedPage* page = kitaboo()->currentPage();
        QCOMPARE(page->info.modeLayout, DoublePage);
        QVariantList calls;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(calls = pgr::test::runScript(page->webPage, QStringLiteral("window.calls")).toList()).isEmpty(), 20000);
        const QString first = Globals::resolveInternalUrl(pageFile(1)).toString();
        const QString second = Globals::resolveInternalUrl(pageFile(2)).toString();
        QVERIFY2(first.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(first));
        QCOMPARE(calls.first().toList(), (QVariantList{"loadWebPages", first, second, "fit_page", "1-2"}));
        // Served by the program: the first page's heading reads back from the page app.
        m_kitaboo.waitForPage(1);
        QTRY_VERIFY_WITH_TIMEOUT(pageInked(), 10000);
        shot(QStringLiteral("kitabooroad_spread"));
    }

    // The user menu, the table of contents and the maps open beside the page's left bar,
    // under the window's menu bar, whose menus stay whole, and above the navigation bar,
    // whose buttons stay in view and take the clicks, also after the window changes size.
    void panelsBetweenTheMenuAndTheNavigationBars()
    {
        Ui::LeftBarWidget* form = kitaboo()->leftBarWidget()->form();
        QVERIFY(m_window.menuBar() && m_window.menuBar()->isVisible());
        PageNavigationBar* navigation = kitaboo()->navigation();
        const QList<std::pair<QPushButton*, QWidget*>> panels{
            {form->flipbarButton, FlipbarQml::getInstance(&m_window)},
            {form->tocButton, QmlToc::getInstance(&m_window)},
            {form->mapsButton, ResourceViewQml::getInstance(&m_window)}};
        for (const auto& [button, panel] : panels) {
            QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
            QTest::mousePress(button, Qt::LeftButton);
            QTest::mouseRelease(button, Qt::LeftButton);
            QTRY_VERIFY(panel->isVisible());
            const QString fault = pgr::test::panelFaultUnderTheMenuBar(m_window, panel);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            QTRY_COMPARE(pgr::test::panelFaultOverTheBottomBar(m_window, panel, navigation), QString());
            shot(QStringLiteral("kitabooroad_") + button->objectName());
            kitaboo()->closeLeftPanels();
            QVERIFY(!panel->isVisible());
        }
        // The table of contents follows the navigation bar as the window grows and shrinks.
        QTest::mousePress(form->tocButton, Qt::LeftButton);
        QTest::mouseRelease(form->tocButton, Qt::LeftButton);
        QWidget* toc = QmlToc::getInstance(&m_window);
        QTRY_VERIFY(toc->isVisible());
        for (const QSize size : {QSize(1280, 900), QSize(1280, 800)}) {
            m_window.resize(size);
            QTRY_COMPARE(m_window.size(), size);
            QTRY_COMPARE(pgr::test::panelFaultOverTheBottomBar(m_window, toc, navigation), QString());
        }
        kitaboo()->closeLeftPanels();
        QVERIFY(!toc->isVisible());
    }

    void turnsAPageAndDrawsOnIt()
    {
        QTest::mouseClick(kitaboo()->navigation()->nextPageButton(), Qt::LeftButton);
        CachedPage* page = kitaboo()->currentPage();
        QCOMPARE(page->info.pages.first.sourcePageNumber(), 3);
        m_kitaboo.waitForPage(3);

        // The pen, from the right bar's palette, across the left page.
        m_kitaboo.drawStroke();
        if (QTest::currentTestFailed())
            return;
        const QList<pgr::Annotation> stored =
            pgr::Annotation().findByRefAndIsbn(page->info.pages.first.pgrId(), KitabooSampleFacts::isbn());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().getAnnotationType(), QStringLiteral("pen"));
        QCOMPARE(penItems(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(pageInked(), 10000);
        shot(QStringLiteral("kitabooroad_pen"));
    }

    // The turned page is the reader's position with the Kitaboo unit it belongs to: the
    // other book's unit does not open at this page number.
    void thePositionIsThePageWithItsUnit()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::PgConfig::getInstance()->hasPendingWrites(), 10000);
        QCOMPARE(lastViewed(), (QPair<int, int>(firstUnit()->unitID(), 3)));
    }

    void theStrokeComesBack()
    {
        // Back to the chapters, and the unit again.
        QTest::mousePress(kitaboo()->leftBarWidget()->form()->backButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_window.page(PageKind::Chapters), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!kitaboo(), 10000);
        openFirstUnit();
        QCOMPARE(kitaboo()->currentPage()->info.pages.first.sourcePageNumber(), 1);
        QCOMPARE(penItems(), 0);
        m_kitaboo.waitForPage(1);
        // Painted, not only loaded.
        QTRY_VERIFY_WITH_TIMEOUT(pageInked(), 10000);
        shot(QStringLiteral("kitabooroad_reopened"));
        QTest::mouseClick(kitaboo()->navigation()->nextPageButton(), Qt::LeftButton);
        QCOMPARE(penItems(), 1);
        m_kitaboo.waitForPage(3);
        QTRY_VERIFY_WITH_TIMEOUT(pageInked(), 10000);
        shot(QStringLiteral("kitabooroad_again"));
    }

    void opensTheWorksheetBesideThePage()
    {
        KitabooPageWidget* page = kitaboo();
        CachedPage* shownPage = page->currentPage();
        QCOMPARE(shownPage->info.pages.first.sourcePageNumber(), 3);
        QSignalSpy pdf(page, &KitabooPageWidget::pdfViewing);
        // The student's click on the link of the left page, carried out by the page app.
        // The link, once its page is in and listens (a query: the wait repeats it).
        const QString link = QStringLiteral("(function(){var f=document.querySelectorAll('iframe')[0];"
                                            "return f&&f.contentDocument&&f.contentDocument.pluginClicks?"
                                            "f.contentDocument.querySelector('[data-plugin]'):null})()");
        QTRY_VERIFY_WITH_TIMEOUT(pgr::test::runScript(shownPage->webPage, QStringLiteral("!!") + link).toBool(), 20000);
        QVERIFY(pgr::test::runScript(shownPage->webPage,
                                     QStringLiteral("(function(){var a=%1;a.click();return true})()").arg(link))
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(page->splitterWidget()->sizes().value(0) > 0, 10000);
        QCOMPARE(pdf.size(), 1);
        // Halves of the screen, which the splitter keeps as equal shares.
        const QList<int> sizes = page->splitterWidget()->sizes();
        QVERIFY2(qAbs(sizes.value(0) - sizes.value(1)) <= 1, qPrintable(QString::number(sizes.value(1))));
        QCOMPARE(page->currentPage()->info.modeLayout, SinglePage);
        QCOMPARE(page->currentPage()->info.pages.first.sourcePageNumber(), 3);
        ContentStack* stack = page->contentStackWidget();
        QCOMPARE(stack->cachedContentMap().value(QStringLiteral("type")).toString(), QStringLiteral("pdf"));
        QVERIFY(stack->cachedContentMap()
                    .value(QStringLiteral("asset"))
                    .toString()
                    .endsWith(QStringLiteral("documents/scheda_fiumi.pdf")));
        QTRY_VERIFY_WITH_TIMEOUT(stack->stackedWidget()->count() > 0, 10000);
        m_kitaboo.waitForPage(3);
        QTRY_VERIFY_WITH_TIMEOUT(pageInked(), 10000);
        shot(QStringLiteral("kitabooroad_worksheet"));
        auto* close = stack->findChild<QPushButton*>(QStringLiteral("closeButton"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page->splitterWidget()->sizes().value(0), 0, 10000);
        QCOMPARE(page->currentPage()->info.modeLayout, DoublePage);
        QCOMPARE(page->currentPage()->info.pages.first.sourcePageNumber(), 3);
        m_kitaboo.waitForPage(3);
        QTRY_VERIFY_WITH_TIMEOUT(pageInked(), 10000);
    }
};

// The same book as a newcomer sees it with no "webapps" folder anywhere: each page
// shows the program's message about the missing page app, in the place the page app
// gives the page, while the navigation, the left bar and the pen keep working.
class KitabooWithoutPageAppSteps : public QObject
{
    Q_OBJECT

public:
    KitabooWithoutPageAppSteps(MainWindow& window, pgr::test::ScriptedResponder& answers)
        : m_window(window), m_answers(answers)
    {
    }

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;

    pgr::test::KitabooOnScreen m_kitaboo{m_window};

    KitabooPageWidget* kitaboo() const { return m_kitaboo.page(); }

    // The page on show holds the message, whole, in the page view.
    void messageOnShow(int pageNumber)
    {
        CachedPage* page = kitaboo()->currentPage();
        QCOMPARE(page->info.pages.first.sourcePageNumber(), pageNumber);
        QString message;
        QTRY_VERIFY_WITH_TIMEOUT(!(message = pgr::test::missingWebappMessage(page->webPage)).isEmpty(), 20000);
        QVERIFY2(pgr::test::namesMissingWebapp(message, QStringLiteral("kitaboo/index.html")), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("Pagine dei libri Kitaboo")));
        QVERIFY(pgr::test::missingWebappMessageFits(page->webPage));
        QVERIFY(!pgr::test::runScript(page->webPage, QStringLiteral("document.documentElement.innerText"))
                     .toString()
                     .contains(QStringLiteral("internal server error")));
        // The page's own web view lies in the page view.
        QWidget* viewport = kitaboo()->graphicsView()->viewport();
        const QRect shown = kitaboo()
                                ->graphicsView()
                                ->mapFromScene(page->proxy->sceneBoundingRect())
                                .boundingRect()
                                .intersected(viewport->rect());
        QVERIFY2(shown.width() > viewport->width() / 2 && shown.height() > viewport->height() / 2,
                 qPrintable(QStringLiteral("%1 %2").arg(shown.width()).arg(shown.height())));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void theUnitOpensWithTheMessage()
    {
        m_kitaboo.openFirstUnit();
        if (QTest::currentTestFailed())
            return;
        messageOnShow(1);
        QTest::qWait(300); // the picture only: the page's last frame reaches the view
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("kitabooroad_missing_app"));
    }

    void pagesTurnAndThePenDraws()
    {
        QTest::mouseClick(kitaboo()->navigation()->nextPageButton(), Qt::LeftButton);
        messageOnShow(3);
        m_kitaboo.drawStroke();
        if (QTest::currentTestFailed())
            return;
        const pgr::PageInfo page = kitaboo()->currentPage()->info.pages.first;
        QCOMPARE(pgr::Annotation().findByRefAndIsbn(page.pgrId(), KitabooSampleFacts::isbn()).size(), 1);
        QCOMPARE(m_kitaboo.strokes().size(), 1);
    }

    // Page 3 is alone in its spread: the message stands where the page app shows the
    // page, on the spread's left half, and a stroke drawn across the message stays on
    // the page.
    void aPageAloneKeepsItsPlace()
    {
        CachedPage* page = kitaboo()->currentPage();
        QCOMPARE(page->info.pages.first.sourcePageNumber(), 3);
        QVERIFY(page->info.pages.second.isEmpty());
        const QVariantList box =
            pgr::test::runScript(page->webPage, QStringLiteral("(function () { var r = document.getElementById("
                                                               "'missing-webapp').getBoundingClientRect();"
                                                               " return [r.left, r.top, r.width, r.height]; })()"))
                .toList();
        QCOMPARE(box.size(), 4);
        // The page's web view stands at the scene's origin, one pixel for one.
        const QRectF message(box.at(0).toDouble(), box.at(1).toDouble(), box.at(2).toDouble(), box.at(3).toDouble());
        KitabooToolsLayer* layer = kitaboo()->layer();
        const QSizeF size = page->info.pageSize;
        const QRectF onScene(layer->Doc2Widget(QPointF(0, 0)), layer->Doc2Widget(QPointF(size.width(), size.height())));
        QVERIFY2(onScene.adjusted(-1, -1, 1, 1).contains(message),
                 qPrintable(pgr::test::placesText("message", message.toRect(), onScene.toRect())));
        // On screen: the page's half grey around the message, the empty half blank.
        QGraphicsView* view = kitaboo()->graphicsView();
        const auto colourAt = [view](QPointF scene) {
            return view->viewport()->grab().toImage().pixelColor(view->mapFromScene(scene));
        };
        const QColor grey(0xf2, 0xf2, 0xf2);
        QTRY_COMPARE_WITH_TIMEOUT(colourAt(QPointF(onScene.left() + 6, onScene.center().y())), grey, 10000);
        QCOMPARE(colourAt(QPointF(onScene.right() - 6, onScene.top() + 6)), grey);
        QCOMPARE(colourAt(QPointF(onScene.right() + 30, onScene.top() + 30)), QColor(Qt::white));
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("kitabooroad_missing_app_page_alone"));

        // The pen across the message, from its left edge to its right.
        QList<QPoint> stroke;
        for (int step = 0; step <= 4; ++step) {
            const QPointF at(message.left() + 8 + (message.width() - 16) * step / 4.0,
                             message.center().y() + (step % 2 ? 20 : -20));
            stroke << view->mapFromScene(at);
        }
        const pgr::PageInfo alone = page->info.pages.first;
        const int before = int(pgr::Annotation().findByRefAndIsbn(alone.pgrId(), KitabooSampleFacts::isbn()).size());
        m_kitaboo.strokeThrough(stroke);
        const QList<pgr::Annotation> stored =
            pgr::Annotation().findByRefAndIsbn(alone.pgrId(), KitabooSampleFacts::isbn());
        QCOMPARE(stored.size(), before + 1);
        for (const QPointF& point : stored.last().getPoints()) {
            QVERIFY2(point.x() >= 0 && point.x() <= size.width() && point.y() >= 0 && point.y() <= size.height(),
                     qPrintable(QStringLiteral("%1,%2").arg(point.x()).arg(point.y())));
        }
        pgr::test::keepPicture(m_window.grab().toImage(), QStringLiteral("kitabooroad_missing_app_stroke"));
        QTest::mousePress(kitaboo()->leftBarWidget()->form()->backButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == m_window.page(PageKind::Chapters), 10000);
    }
};

// The same book while other listeners wait at the loopback server's port on the
// other addresses of this computer (another local account may open them; the port is
// readable in /proc/net/tcp): the pages come from the program's server, and nothing
// the page app or its pages ask, by any other name or address of the computer, reaches
// them; a page attacking as a hostile book would reads its own book alone, and nothing
// it knows of itself makes the server answer another process.
class KitabooOtherListenersSteps : public QObject
{
    Q_OBJECT

public:
    KitabooOtherListenersSteps(MainWindow& window, pgr::test::ScriptedResponder& answers, bool ipv6)
        : m_window(window), m_answers(answers), m_ipv6(ipv6)
    {
    }

private:
    MainWindow& m_window;
    pgr::test::ScriptedResponder& m_answers;
    const bool m_ipv6;
    pgr::test::KitabooOnScreen m_kitaboo{m_window};
    std::vector<std::unique_ptr<pgr::test::OtherListener>> m_others;

    int reached() const
    {
        int connections = 0;
        for (const auto& other : m_others)
            connections += other->connections;
        return connections;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/"))); }
    void cleanup() { QVERIFY2(m_answers.boxes.isEmpty(), qPrintable(m_answers.operations().join(QLatin1Char(' ')))); }

    void othersWaitAtTheServersPort()
    {
        const QUrl published = Globals::getInstance()->serverAddress();
        const quint16 port = quint16(published.port());
        QVERIFY(port > 0);
        const QList<QHostAddress> addresses{
            QHostAddress(m_ipv6 ? QHostAddress::LocalHost : QHostAddress::LocalHostIPv6),
            QHostAddress(QStringLiteral("127.0.0.2"))};
        for (const QHostAddress& address : addresses) {
            auto other = std::make_unique<pgr::test::OtherListener>();
            QVERIFY2(other->listen(address, port), qPrintable(address.toString()));
            m_others.push_back(std::move(other));
        }
        // The address the views are given is the one the server listens on.
        QCOMPARE(published.host(), m_ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"));
    }

    void thePagesComeFromTheServer()
    {
        m_kitaboo.openFirstUnit();
        if (QTest::currentTestFailed())
            return;
        const QString first = Globals::resolveInternalUrl(m_kitaboo.pageFile(1)).toString();
        QVERIFY2(first.startsWith(m_ipv6 ? QStringLiteral("http://[::1]:") : QStringLiteral("http://127.0.0.1:")),
                 qPrintable(first));
        m_kitaboo.waitForPage(1);
        QTRY_VERIFY_WITH_TIMEOUT(m_kitaboo.inked(), 10000);
        QTest::mouseClick(m_kitaboo.page()->navigation()->nextPageButton(), Qt::LeftButton);
        m_kitaboo.waitForPage(3);
        QCOMPARE(reached(), 0);
    }

    void noOtherAddressReachesThem()
    {
        auto service = std::make_unique<pgr::test::OtherListener>();
        QVERIFY(service->listen(QHostAddress::LocalHost, 0));
        const QUrl page = Globals::resolveInternalUrl(m_kitaboo.pageFile(3));
        const QString port = QString::number(page.port());
        const QString path = page.path(QUrl::FullyEncoded);
        QStringList variants;
        // Every other name and address of this computer at the server's port.
        QStringList hosts{QStringLiteral("localhost"),     QStringLiteral("LocalHost."),
                          QStringLiteral("app.localhost"), QStringLiteral("127.0.0.2"),
                          QStringLiteral("0x7f000002"),    QStringLiteral("[::ffff:127.0.0.2]"),
                          QStringLiteral("0.0.0.0")};
        hosts << (m_ipv6 ? QStringLiteral("127.0.0.1") : QStringLiteral("[::1]"));
        // With the key, and without it as any page may ask.
        for (const QString& host : std::as_const(hosts)) {
            variants << QStringLiteral("http://%1:%2%3").arg(host, port, path)
                     << QStringLiteral("http://%1:%2/libro/pagina.xhtml").arg(host, port);
        }
        variants << QStringLiteral("ws://localhost:%1%2").arg(port, path)
                 << QStringLiteral("http://127.0.0.1:%1%2").arg(service->port()).arg(path);
        QWebEnginePage* web = m_kitaboo.page()->currentPage()->webPage;
        // The control is the page's own book through the server.
        pgr::test::runScript(web, pgr::test::addressProbeScript(variants, page.toString()));
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::test::runScript(web, QStringLiteral("window.probe")).isNull(), 30000);
        QCOMPARE(pgr::test::runScript(web, QStringLiteral("window.probe")).toString(),
                 pgr::test::allRejected(variants.size()));
        QCOMPARE(reached(), 0);
        // Another service of the loopback address gets nothing from a book's page either.
        QCOMPARE(service->connections, 0);
        // The page app still shows the program's pages.
        m_kitaboo.waitForPage(3);
    }

    // The page's scripts, as a hostile book would write them: its own book is read, and
    // neither the other book nor the user's database; nothing goes out to another
    // process's listeners on either loopback address, and nothing the page knows of
    // itself makes the server answer another process.
    void aHostileBookPageReachesNothing()
    {
        const pgr::test::OtherListeners listeners;
        const QString other = pgr::ResourceManager().getBookFolderFromIsbn(pgr::test::SampleBookFacts::isbn()) +
                              QStringLiteral("/volume.xml");
        QVERIFY2(QFileInfo::exists(other), qPrintable(other));
        pgr::test::checkHostileBook(m_kitaboo.page()->currentPage()->webPage,
                                    pgr::test::hostileBook(m_kitaboo.pageFile(3), other, listeners), listeners);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(reached(), 0);
        m_kitaboo.waitForPage(3);
    }
};

int runChild(int argc, char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    int programArgc = 1;
    const QByteArray mode = argc >= 3 ? QByteArray(argv[2]) : QByteArray();
    const bool withPageApp = mode != "without-page-app";
    // The server on the IPv6 loopback address, as a start-up may put it.
    if (mode == "other-listeners-ipv6")
        PagoraHttpServer::setStartListening(
            [](QTcpServer& listener) { return listener.listen(QHostAddress::LocalHostIPv6, 0); });
    pgr::test::ScriptedResponder answers;
    StartupSeams seams;
    seams.lsmod = [] { return LsmodResult(); };
    seams.windowShown = [&answers, argv, withPageApp, mode](MainWindow& window) {
        char* testArgs[] = {argv[0], nullptr};
        int failures = 0;
        if (withPageApp) {
            // The stand-in page app where the program looks for its web apps.
            if (!pgr::test::installWebAppPage(QStringLiteral("kitaboo"))) {
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(2); });
                return;
            }
            if (mode.startsWith("other-listeners")) {
                KitabooOtherListenersSteps steps(window, answers, mode.endsWith("ipv6"));
                failures = QTest::qExec(&steps, 1, testArgs);
            } else {
                KitabooRoadSteps steps(window, answers);
                failures = QTest::qExec(&steps, 1, testArgs);
            }
        } else {
            KitabooWithoutPageAppSteps steps(window, answers);
            failures = QTest::qExec(&steps, 1, testArgs);
        }
        QTimer::singleShot(0, qApp, [failures] { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    };
    return pgr::test::runProgramChild(programArgc, argv, seams);
}

} // namespace

// ---- The parent side --------------------------------------------------------

class TestKitabooRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAndDrawsOnTheSample()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        QVERIFY(!pgr::test::placeKitabooSampleInLocal(root.workingDir()).isEmpty());
        const ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")},
                                                   root.environment());
        const bool passed = run.exitStatus == QProcess::NormalExit && run.exitCode == 0;
        if (!passed)
            qWarning().noquote() << "exit code" << run.exitCode << "\n" << run.out << run.err;
        QVERIFY2(passed, "the child's steps failed");
        QVERIFY2(!root.log().contains(QStringLiteral("qrc:/qml/")), qPrintable(root.log()));
    }

    // Other listeners at the server's port on the other addresses of the computer get
    // nothing from the views, whichever family the server listens on.
    void theViewsReachTheServerAlone_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("server on 127.0.0.1") << QStringLiteral("other-listeners");
        QTest::newRow("server on ::1") << QStringLiteral("other-listeners-ipv6");
    }
    void theViewsReachTheServerAlone()
    {
        QFETCH(QString, mode);
        if (mode.endsWith(QLatin1String("ipv6"))) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
                QSKIP("no IPv6 loopback address here");
        }
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        QVERIFY(!pgr::test::placeKitabooSampleInLocal(root.workingDir()).isEmpty());
        const ChildRun run = pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                                   {QStringLiteral("--child"), mode}, root.environment());
        QVERIFY2(pgr::test::childPassed(run), "the child's steps failed");
    }

    // No "webapps" folder anywhere: the program's message on every page, never the
    // local server's error, and the rest of the screen at work.
    void saysWhatIsMissingWithoutThePageApp()
    {
        ChildRoot root;
        root.extra.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QVERIFY(!pgr::test::placeSampleBookInLocal(root.workingDir()).isEmpty());
        QVERIFY(!pgr::test::placeKitabooSampleInLocal(root.workingDir()).isEmpty());
        const ChildRun run =
            pgr::test::runProcess(QCoreApplication::applicationFilePath(),
                                  {QStringLiteral("--child"), QStringLiteral("without-page-app")}, root.environment());
        QVERIFY2(pgr::test::childPassed(run), "the child's steps failed");
    }
};

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestKitabooRoad test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kitabooroad.moc"
