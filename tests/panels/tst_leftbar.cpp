#include "account/loginpagoraform.h"
#include "account/reminderwidget.h"
#include "catalog/user.h"
#include "cloud/fsyncsingleton.h"
#include "content/contentreference.h"
#include "foundation/statictables.h"
#include "foundation/userstrings.h"
#include "library/chaptersviewmodel.h"
#include "panels/flipbarqml.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "panels/sidepanels.h"
#include "panelsfixture.h"
#include "sync/dbsync.h"
#include "tests/support/standincloud.h"
#include "ui_leftbarwidget.h"
#include "userdata/annotation.h"
#include "userdata/intentresource.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

using pgr::test::BrowserCatcher;
using pgr::test::PanelsFixture;

namespace {

QStringList shownParts(LeftBarWidget* bar)
{
    QStringList names;
    const QList<QWidget*> parts = bar->form()->frame->findChildren<QWidget*>();
    for (const QWidget* part : parts) {
        if (!part->objectName().isEmpty() && part->isVisibleTo(bar))
            names.append(part->objectName());
    }
    names.sort();
    return names;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

void click(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestLeftBar : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PanelsFixture> m_f;
    Ui::LeftBarWidget* ui() const { return m_f->bar->form(); }

private Q_SLOTS:
    void init()
    {
        m_f = std::make_unique<PanelsFixture>();
        QVERIFY(m_f->user.opened());
    }
    void cleanup()
    {
        Globals::dvdMode = false;
        m_f.reset();
    }

    // The buttons of each situation of the bar's life.
    void buttons_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("shown");
        const QStringList shelf{"flipbarButton", "line_3", "syncButton", "supportButton"};
        QTest::newRow("built, nobody signed in") << "built" << shelf;
        QTest::newRow("built, signed in") << "signed in" << (shelf + QStringList{"reportButton"});
        QTest::newRow("disc edition") << "disc" << QStringList{"line_3"};
        QTest::newRow("a book with contents")
            << "volume"
            << QStringList{"flipbarButton", "line_3",           "homeButton", "backButton", "tocButton",
                           "line_1",        "blackboardButton", "mapsButton", "line_2",     "supportButton"};
        QTest::newRow("a book without contents")
            << "volume without toc"
            << QStringList{"flipbarButton",    "line_3",     "homeButton", "backButton",   "line_1",
                           "blackboardButton", "mapsButton", "line_2",     "supportButton"};
        QTest::newRow("a map from the user menu") << "map" << QStringList{"flipbarButton", "line_3", "supportButton"};
    }
    void buttons()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, shown);
        if (situation == QLatin1String("signed in")) {
            pgr::User user = pgr::User().findById(1);
            user.setUserName(QStringLiteral("mario"));
            QVERIFY(user.save());
        }
        Globals::dvdMode = situation == QLatin1String("disc");
        m_f->makeWindow();
        pgr::Volume volume = m_f->bookVolume();
        if (situation == QLatin1String("volume"))
            m_f->bar->setVolume(volume);
        if (situation == QLatin1String("volume without toc")) {
            volume.setHasTOC(false);
            m_f->bar->setVolume(volume);
        }
        if (situation == QLatin1String("map")) {
            m_f->bar->setVolume(volume);
            m_f->bar->hideBookshelfMapButtons();
        }
        QCOMPARE(shownParts(m_f->bar), sorted(shown));
    }

    // The report button follows the session: shown after a sign-in, hidden after
    // a sign-out.
    void reportButtonFollowsTheSession()
    {
        m_f->makeWindow();
        QVERIFY(!ui()->reportButton->isVisibleTo(m_f->bar));
        PanelsFixture::signIn(QStringLiteral("mario"));
        Q_EMIT m_f->api->userSessionChanged();
        QVERIFY(ui()->reportButton->isVisibleTo(m_f->bar));
        PanelsFixture::signIn(QStringLiteral("anonymous"));
        Q_EMIT m_f->api->userSessionChanged();
        QVERIFY(!ui()->reportButton->isVisibleTo(m_f->bar));
    }

    // The table of contents opens on a first click and closes on a second; the
    // maps button switches a panel that lists a unit's resources to the maps.
    void panelsOpenCloseAndSwitch()
    {
        m_f->makeWindow();
        m_f->bar->setVolume(m_f->bookVolume());
        QmlToc* toc = m_f->bar->tocPanel();
        ResourceViewQml* resources = m_f->bar->resourcesPanel();
        QVERIFY(toc && resources);

        click(ui()->tocButton);
        QVERIFY(toc->isVisible());
        QVERIFY(ui()->tocButton->isChecked());
        click(ui()->tocButton);
        QVERIFY(!toc->isVisible());
        QVERIFY(!ui()->tocButton->isChecked());

        const int unitId = pgr::Unit()
                               .findByPgrIdAndVolumeISBN(pgr::test::SampleBookFacts::units().first(),
                                                         pgr::test::SampleBookFacts::isbn())
                               .getId();
        m_f->bar->on_toggleUnitResources(unitId, QStringLiteral("audio"));
        QVERIFY(resources->isVisible());
        QCOMPARE(resources->getResourcesType().toString(), QStringLiteral("audio"));
        click(ui()->mapsButton);
        QVERIFY(resources->isVisible());
        QCOMPARE(resources->getResourcesType().toString(), QStringLiteral("maps"));
        QVERIFY(ui()->mapsButton->isChecked());
        click(ui()->mapsButton);
        QVERIFY(!resources->isVisible());
        QVERIFY(!ui()->mapsButton->isChecked());

        // Opening one panel closes the others.
        click(ui()->tocButton);
        click(ui()->mapsButton);
        QVERIFY(!toc->isVisible());
        QVERIFY(!ui()->tocButton->isChecked());
        QVERIFY(resources->isVisible());
        // The board button closes the side panels and asks for the board.
        QSignalSpy board(m_f->bar, &LeftBarWidget::toggleBlackboardActionRequested);
        click(ui()->blackboardButton);
        QVERIFY(!resources->isVisible());
        QCOMPARE(board.size(), 1);
    }

    // Every panel stands at (50, menu height) of the main window, 430 wide and as
    // high as the bar, also after the window is resized.
    void panelGeometry_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("barFirst");
        QTest::newRow("under the menu bar") << true << false;
        QTest::newRow("no menu bar") << false << false;
        // The bookshelf's bar: built before the window shows its menu bar.
        QTest::newRow("bar built before the window shows") << true << true;
    }
    void panelGeometry()
    {
        QFETCH(bool, menu);
        QFETCH(bool, barFirst);
        m_f->makeWindow(QStringLiteral("ChaptersViewQml"), menu, barFirst);
        const int top = menu ? m_f->window->menuBar()->height() : 0;
        QVERIFY(!menu || top > 0);
        QCOMPARE(m_f->bar->topOffset(), top);
        m_f->bar->setVolume(m_f->bookVolume());
        click(ui()->tocButton);
        // The window's side panels leave the panels where the visible bar put them.
        SidePanels::of(m_f->window.get())->closeToc();
        click(ui()->tocButton);
        QVERIFY(m_f->bar->tocPanel()->isVisible());
        const QList<QWidget*> panels{m_f->bar->tocPanel(), m_f->bar->resourcesPanel(), m_f->bar->userMenu()};
        for (QWidget* panel : panels) {
            QCOMPARE(panel->parentWidget(), m_f->window.get());
            QCOMPARE(panel->geometry(), QRect(50, top, 430, m_f->bar->height()));
        }
        const int before = m_f->bar->height();
        m_f->window->resize(1000, 500);
        QTRY_VERIFY(m_f->bar->height() < before);
        for (QWidget* panel : panels)
            QCOMPARE(panel->geometry(), QRect(50, top, 430, m_f->bar->height()));
    }

    // A hidden page closes every panel; the panels are shared by every bar.
    void panelsAreShared()
    {
        m_f->makeWindow();
        auto* other = new LeftBarWidget(m_f->page);
        QCOMPARE(other->tocPanel(), m_f->bar->tocPanel());
        QCOMPARE(other->resourcesPanel(), m_f->bar->resourcesPanel());
        QCOMPARE(other->userMenu(), m_f->bar->userMenu());
        m_f->bar->setVolume(m_f->bookVolume());
        click(ui()->tocButton);
        QVERIFY(m_f->bar->tocPanel()->isVisible());
        m_f->page->hide();
        QVERIFY(!m_f->bar->tocPanel()->isVisible());
    }

    // On the bookshelf of a new installation the sign-in form opens by itself 2 s
    // after the bar, centred on the screen; never on another page nor in the disc
    // edition.
    void signInFormOnTheBookshelfOnly()
    {
        // The bar's timer starts while the window is made: the clock starts before it,
        // so a slow start of the window does not shorten what the clock sees. A coarse
        // timer may come up to 5 % early.
        QElapsedTimer clock;
        clock.start();
        m_f->makeWindow(QStringLiteral("QmlBookshelf"));
        QVERIFY(!m_f->bar->loginForm());
        QTRY_VERIFY_WITH_TIMEOUT(m_f->bar->loginForm(), 5000);
        QVERIFY(clock.elapsed() >= LeftBarWidget::loginCheckDelay - 100);
        LoginPagoraForm* form = m_f->bar->loginForm();
        QVERIFY(form->isVisible());
        const QRect screen = QGuiApplication::screens().first()->geometry();
        QCOMPARE(form->pos(), QPoint(screen.width() / 2 - form->width() / 2, screen.height() / 2 - form->height() / 2));
        Q_EMIT form->closeWindowRequested();
        QVERIFY(!m_f->bar->loginForm());
    }
    // The form opened from the user button before the check comes: the check brings
    // the same form forward and opens no second one.
    void oneSignInFormAtATime()
    {
        m_f->makeWindow(QStringLiteral("QmlBookshelf"));
        m_f->bar->initLoginform();
        QPointer<LoginPagoraForm> form = m_f->bar->loginForm();
        QVERIFY(form && form->isVisible());
        form->hide();
        m_f->bar->checkLoginWindow();
        QCOMPARE(m_f->bar->loginForm(), form.data());
        QVERIFY(form->isVisible());
        int forms = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            forms += qobject_cast<LoginPagoraForm*>(widget) && widget->isVisible() ? 1 : 0;
        QCOMPARE(forms, 1);
        Q_EMIT form->closeWindowRequested();
    }
    // An anonymous session that settles while the form is open (the start-up's,
    // late on a slow machine) leaves the form to the user.
    void anonymousSessionKeepsTheForm()
    {
        m_f->makeWindow(QStringLiteral("QmlBookshelf"));
        m_f->bar->initLoginform();
        QPointer<LoginPagoraForm> form = m_f->bar->loginForm();
        QVERIFY(form && form->isVisible());
        PanelsFixture::signIn(QStringLiteral("anonymous"));
        Q_EMIT m_f->api->userSessionChanged();
        QCOMPARE(m_f->bar->loginForm(), form.data());
        QVERIFY(form->isVisible());
        Q_EMIT form->closeWindowRequested();
    }
    void noSignInFormElsewhere_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("disc");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("onShow");
        QTest::newRow("chapters screen") << "ChaptersViewQml" << false << "anonymous" << true;
        QTest::newRow("disc edition") << "QmlBookshelf" << true << "anonymous" << true;
        QTest::newRow("somebody signed in") << "QmlBookshelf" << false << "mario" << true;
        // The user left the bookshelf before the check came (a busy machine).
        QTest::newRow("bookshelf no longer on show") << "QmlBookshelf" << false << "anonymous" << false;
    }
    void noSignInFormElsewhere()
    {
        QFETCH(QString, page);
        QFETCH(bool, disc);
        QFETCH(QString, user);
        QFETCH(bool, onShow);
        Globals::dvdMode = disc;
        PanelsFixture::signIn(user);
        m_f->makeWindow(page);
        m_f->page->setVisible(onShow);
        // What the bar's timer calls 2 s after construction.
        m_f->bar->checkLoginWindow();
        QVERIFY(!m_f->bar->loginForm());
    }

    // The reminder shows on the bookshelf for an anonymous user, never once a
    // book is shown, and comes back with a sign-out.
    void reminder()
    {
        m_f->makeWindow(QStringLiteral("QmlBookshelf"));
        ReminderWidget* reminder = m_f->bar->reminder();
        QVERIFY(reminder && !reminder->isVisible());
        m_f->bar->showLoginReminder();
        QVERIFY(reminder->isVisible());
        QCOMPARE(reminder->pos(), QPoint(50, m_f->bar->topOffset() + 5));
        m_f->bar->setVolume(m_f->bookVolume());
        QVERIFY(!reminder->isVisible());
        m_f->bar->showLoginReminder();
        Globals::dvdMode = true;
        m_f->bar->closeAll();
        m_f->bar->positionLoginReminder();
        QVERIFY(!reminder->isVisible());
    }

    // After a sign-out the "LOGIN" bubble is back, and a click on it opens the
    // sign-in form, as the user button does.
    void reminderOpensTheFormAfterASignOut()
    {
        PanelsFixture::signIn(QStringLiteral("mario"));
        m_f->makeWindow(QStringLiteral("QmlBookshelf"));
        ReminderWidget* reminder = m_f->bar->reminder();
        m_f->bar->showLoginReminder();
        QVERIFY(!reminder->isVisible());
        PanelsFixture::signIn(QStringLiteral("anonymous"));
        Q_EMIT m_f->api->userSessionChanged();
        QVERIFY(reminder->isVisible());
        QVERIFY(!m_f->bar->loginForm());
        // On the word, and on the triangle pointing at the user button.
        QTest::mouseClick(reminder, Qt::LeftButton, Qt::NoModifier, QPoint(60, 25));
        QPointer<LoginPagoraForm> form = m_f->bar->loginForm();
        QVERIFY(form && form->isVisible());
        form->hide();
        QTest::mouseClick(reminder, Qt::LeftButton, Qt::NoModifier, QPoint(10, 25));
        QCOMPARE(m_f->bar->loginForm(), form.data());
        QVERIFY(form->isVisible());
        // Only the left button.
        Q_EMIT form->closeWindowRequested();
        QVERIFY(!m_f->bar->loginForm());
        QTest::mouseClick(reminder, Qt::RightButton, Qt::NoModifier, QPoint(60, 25));
        QVERIFY(!m_f->bar->loginForm());
    }

    // A sign-out on another page closes the panels, hides the report button and
    // sends the page home; on the bookshelf it sends nothing.
    void signOutSendsThePageHome_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("home");
        QTest::newRow("reading screen") << "MasterWidget" << 1;
        QTest::newRow("bookshelf") << "QmlBookshelf" << 0;
    }
    void signOutSendsThePageHome()
    {
        QFETCH(QString, current);
        QFETCH(int, home);
        PanelsFixture::signIn(QStringLiteral("mario"));
        m_f->makeWindow(QStringLiteral("QmlBookshelf"));
        m_f->currentPage = current;
        m_f->bar->setVolume(m_f->bookVolume());
        click(ui()->tocButton);
        m_f->bar->showLoginReminder();
        QSignalSpy homes(m_f->bar, &LeftBarWidget::homeActionRequested);
        PanelsFixture::signIn(QStringLiteral("anonymous"));
        Q_EMIT m_f->api->userSessionChanged();
        QCOMPARE(homes.size(), home);
        QVERIFY(!m_f->bar->tocPanel()->isVisible());
        QVERIFY(!ui()->reportButton->isVisibleTo(m_f->bar));
        QVERIFY(m_f->bar->reminder()->isVisible());
    }

    // The window's side panels, one object per window: they close, switch and go
    // back between the panels every bar shares.
    void sidePanelsOfTheWindow()
    {
        m_f->makeWindow();
        m_f->bar->setVolume(m_f->bookVolume());
        SidePanels* panels = SidePanels::of(m_f->page);
        QVERIFY(panels);
        QCOMPARE(panels->parent(), m_f->window.get());
        QCOMPARE(SidePanels::of(m_f->bar), panels);
        QmlToc* toc = m_f->bar->tocPanel();
        ResourceViewQml* resources = m_f->bar->resourcesPanel();
        const auto type = [resources] { return resources->getResourcesType().toString(); };

        click(ui()->tocButton);
        panels->closeToc();
        QVERIFY(!toc->isVisible());

        const int unitId = pgr::Unit()
                               .findByPgrIdAndVolumeISBN(pgr::test::SampleBookFacts::units().first(),
                                                         pgr::test::SampleBookFacts::isbn())
                               .getId();
        panels->toggleUnitResources(unitId, QStringLiteral("audio"));
        QVERIFY(resources->isVisible());
        QCOMPARE(type(), QStringLiteral("audio"));
        panels->backToToc();
        QVERIFY(toc->isVisible());
        QVERIFY(!resources->isVisible());
        panels->toggleUnitResources(unitId, QStringLiteral("audio"));
        QVERIFY(!toc->isVisible());
        QVERIFY(resources->isVisible());
        panels->toggleUnitResources(unitId, QStringLiteral("audio"));
        QVERIFY(!resources->isVisible());

        panels->backToAllMaps(pgr::test::SampleBookFacts::isbn());
        QVERIFY(resources->isVisible());
        QCOMPARE(type(), QStringLiteral("maps"));
        m_f->bar->userMenu()->show();
        panels->closeAll();
        QVERIFY(!resources->isVisible());
        QVERIFY(!toc->isVisible());
        QVERIFY(!m_f->bar->userMenu()->isVisible());
    }

    // A sign-out away from the bookshelf: the side panels ask for home (for the
    // pages whose bar is of another kind); on the bookshelf they ask nothing.
    void sidePanelsSendHomeOnSignOut_data() { signOutSendsThePageHome_data(); }
    void sidePanelsSendHomeOnSignOut()
    {
        QFETCH(QString, current);
        QFETCH(int, home);
        PanelsFixture::signIn(QStringLiteral("mario"));
        m_f->makeWindow(QStringLiteral("QmlBookshelf"));
        m_f->currentPage = current;
        QSignalSpy homes(SidePanels::of(m_f->window.get()), &SidePanels::homeRequested);
        Q_EMIT m_f->api->userSessionChanged();
        QCOMPARE(homes.size(), 0);
        PanelsFixture::signIn(QStringLiteral("anonymous"));
        Q_EMIT m_f->api->userSessionChanged();
        QCOMPARE(homes.size(), home);
    }

    // Home and back close the split view first, then ask their page.
    void homeAndBack()
    {
        m_f->makeWindow();
        m_f->bar->setVolume(m_f->bookVolume());
        QStringList order;
        connect(m_f->bar, &LeftBarWidget::closeSplitRequested, this, [&] { order << "split"; });
        connect(m_f->bar, &LeftBarWidget::homeActionRequested, this, [&] { order << "home"; });
        connect(m_f->bar, &LeftBarWidget::backActionRequested, this, [&] { order << "back"; });
        click(ui()->homeButton);
        click(ui()->backButton);
        QCOMPARE(order, QStringList({"split", "home", "split", "back"}));
    }

    // Offline, the sync and support buttons only tell that the operation needs the
    // Internet; online, support opens the support page and sync starts a library
    // sync unless one runs.
    void syncAndSupport()
    {
        m_f->makeWindow();
        BrowserCatcher browser;
        m_f->api->setOnline(false);
        QSignalSpy syncs(pgr::DbSync::getInstance(), &pgr::DbSync::refreshLibraryRequested);
        click(ui()->syncButton);
        click(ui()->supportButton);
        QCOMPARE(m_f->answers.boxes.size(), 2);
        for (const MessageBoxRequest& box : std::as_const(m_f->answers.boxes))
            QCOMPARE(box.text,
                     QStringLiteral("Per poter effettuare questa operazione devi essere connesso a Internet"));
        QVERIFY(browser.urls.isEmpty());
        QCOMPARE(syncs.size(), 0);

        m_f->api->setOnline(true);
        click(ui()->supportButton);
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(SUPPORT_URL)});
        QVERIFY(QUrl(SUPPORT_URL).path().endsWith(QStringLiteral("/support/solutions/4000008867")));
        click(ui()->syncButton);
        QCOMPARE(syncs.size(), 1);
        QVERIFY(QGuiApplication::overrideCursor());
        QGuiApplication::restoreOverrideCursor();

        // While a sync runs the button refuses.
        QVERIFY(QMetaObject::invokeMethod(pgr::DbSync::getInstance(), "operationStarted"));
        click(ui()->syncButton);
        pgr::DbSync::getInstance()->operationFinished();
        QCOMPARE(syncs.size(), 1);
        QCOMPARE(m_f->answers.boxes.last().text, UserStrings::OPERATION_DENIED_DURING_DOWNLOAD);
    }

    // The user button: the sign-in form for an anonymous user, the user menu for a
    // signed-in one, a message while a sync runs (or the menu closes).
    void userButton()
    {
        m_f->makeWindow();
        click(ui()->flipbarButton);
        QVERIFY(m_f->bar->loginForm() && m_f->bar->loginForm()->isVisible());
        QVERIFY(!m_f->bar->userMenu()->isVisible());
        m_f->bar->closeAll();
        QVERIFY(!m_f->bar->loginForm()->isVisible());

        PanelsFixture::signIn(QStringLiteral("mario"));
        click(ui()->flipbarButton);
        QVERIFY(m_f->bar->userMenu()->isVisible());
        QVERIFY(ui()->flipbarButton->isChecked());
        Q_EMIT m_f->bar->userMenu()->close();
        QVERIFY(!m_f->bar->userMenu()->isVisible());
        QVERIFY(!ui()->flipbarButton->isChecked());

        QVERIFY(QMetaObject::invokeMethod(pgr::DbSync::getInstance(), "operationStarted"));
        click(ui()->flipbarButton);
        QVERIFY(!m_f->bar->userMenu()->isVisible());
        QVERIFY(!ui()->flipbarButton->isChecked());
        QCOMPARE(m_f->answers.boxes.size(), 1);
        QCOMPARE(
            m_f->answers.boxes.last().text,
            QStringLiteral("Mentre scarichi un libro, o sincronizzi l'applicazione, non puoi accedere al menù utente"));
        pgr::DbSync::getInstance()->operationFinished();
        click(ui()->flipbarButton);
        QVERIFY(m_f->bar->userMenu()->isVisible());
        QVERIFY(QMetaObject::invokeMethod(pgr::DbSync::getInstance(), "operationStarted"));
        click(ui()->flipbarButton);
        pgr::DbSync::getInstance()->operationFinished();
        QVERIFY(!m_f->bar->userMenu()->isVisible());
        QCOMPARE(m_f->answers.boxes.size(), 1);
    }

    // A cloud state's file held on its way down keeps the user menu open to the user:
    // the file comes down meanwhile (or, after a sign-out, at the next sign-in).
    void userButtonWhileAStatesFileComesDown()
    {
        PanelsFixture::signIn(QStringLiteral("mario"));
        m_f->makeWindow();
        pgr::test::StandInCloud cloud(m_f->servers.main);
        pgr::Annotation clip;
        clip.setAnnotationType(QStringLiteral("clipping"));
        clip.setPgrId(QStringLiteral("c1"));
        clip.setVolumeIsbn(pgr::test::SampleBookFacts::isbn());
        QVERIFY(clip.save());
        pgr::IntentResource owed;
        owed.setPgrid(QStringLiteral("c1"));
        owed.setIntentToDownload(true);
        QVERIFY(owed.save());
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        cloud.addResource(QStringLiteral("c1"), png, "image/png");
        cloud.holdDownloads(true);
        FSyncSingleton* queue = FSyncSingleton::getInstance();
        queue->reset();
        queue->listDownloads();
        queue->nextDownload();
        QTRY_COMPARE(cloud.heldDownloads(), 1);
        QVERIFY(queue->isRunning());

        const qsizetype boxes = m_f->answers.boxes.size();
        click(ui()->flipbarButton);
        QVERIFY(m_f->bar->userMenu()->isVisible());
        QCOMPARE(m_f->answers.boxes.size(), boxes);
        Q_EMIT m_f->bar->userMenu()->close();

        cloud.holdDownloads(false);
        cloud.releaseDownloads();
        QTRY_VERIFY(!queue->isRunning());
        QVERIFY(QFileInfo::exists(pgr::ResourceManager().getClipDir().absoluteFilePath(QStringLiteral("c1.png"))));
        queue->reset();
    }

    // The report button opens the main window's problem report.
    void reportButton()
    {
        PanelsFixture::signIn(QStringLiteral("mario"));
        m_f->makeWindow();
        Q_EMIT m_f->api->userSessionChanged();
        click(ui()->reportButton);
        QCOMPARE(m_f->reports, 1);
    }

    // The maps list of the bar's book: of the open unit when one is open.
    void mapsOfTheUnitOrTheBook()
    {
        m_f->makeWindow();
        m_f->bar->setVolume(m_f->bookVolume());
        pgr::ContentReference::getInstance().setUnit(7);
        click(ui()->mapsButton);
        QCOMPARE(m_f->bar->resourcesPanel()->unitId(), QStringLiteral("7"));
        QCOMPARE(m_f->bar->resourcesPanel()->volumeIsbn(), pgr::test::SampleBookFacts::isbn());
        pgr::ContentReference::getInstance().setUnit(-1);
        m_f->bar->backToAllMaps(QStringLiteral("no such isbn"));
        QCOMPARE(m_f->bar->volume().getIsbn(), pgr::test::SampleBookFacts::isbn());
        QCOMPARE(m_f->bar->resourcesPanel()->unitId(), QString());
        m_f->bar->on_addNodeRequest({QStringLiteral("fotosintesi")});
        QVERIFY(m_f->bar->resourcesPanel()->model()->getIsNewNodeMode());
        m_f->bar->closeAll();
        QVERIFY(!m_f->bar->resourcesPanel()->model()->getIsNewNodeMode());
    }

    void grabs()
    {
        m_f->makeWindow(QStringLiteral("ChaptersViewQml"));
        m_f->bar->setVolume(m_f->bookVolume());
        const QString folder = qEnvironmentVariable("PGR_GRAB_DIR");
        if (folder.isEmpty())
            QSKIP("PGR_GRAB_DIR names no folder");
        QCoreApplication::processEvents();
        m_f->window->grab().save(QDir(folder).filePath(QStringLiteral("leftbar.png")));
        click(ui()->tocButton);
        QTest::qWait(100);
        m_f->window->grab().save(QDir(folder).filePath(QStringLiteral("leftbar-toc.png")));
    }
};

QTEST_MAIN(TestLeftBar)
#include "tst_leftbar.moc"
