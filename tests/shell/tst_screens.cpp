// The screens of the shell as a person sees them: each is grabbed offscreen and
// checked for what must show (its texts fit, nothing is left blank). With
// PGR_SCREENSHOTS set to a folder the pictures are written there to be looked at.

#include "account/apiv5manager.h"
#include "account/session.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "library/booklistmodel.h"
#include "library/library.h"
#include "media/mediafilestorage.h"
#include "reader/waitloadscreenprogress.h"
#include "shell/mainwindow.h"
#include "dialogs/modalmanager.h"
#include "shell/qmlbookshelf.h"
#include "shell/sandboxmigrationwindow.h"
#include "shell/topicsmenuwidget.h"
#include "shell/userreset.h"
#include "tests/shell/shellfixture.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QTimer>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTest>

namespace {

// Writes the picture when asked to and tells whether it shows more than one colour.
bool screensShowSomething(const QImage& picture, const QString& name)
{
    // Kept before the check, so that a picture which fails it can still be looked at.
    pgr::test::keepPicture(picture, name);
    // The copy is squeezed to 64 by 64 without regard to proportions, so at most 4096 pixels are
    // compared whatever the window's size, and a detail of a few pixels may drop out. RGB32 takes
    // transparency out of the comparison. A null picture stays null, has no rows to walk and ends
    // in false.
    const QImage small = picture.scaled(64, 64).convertToFormat(QImage::Format_RGB32);
    const QRgb first = small.pixel(0, 0);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            // One pixel unlike the top left one is enough. A true result rules out a blank
            // picture, not a missing button or text, so the steps check such items separately.
            if (small.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

// The overlay's dimming frame is fully faded in.
bool screensFadedIn(const QWidget* overlay)
{
    // The search goes through all descendants and the first one carrying an opacity effect
    // decides; later ones are not looked at. The comparison is fuzzy because an animated opacity
    // is a floating point value.
    for (const QWidget* child : overlay->findChildren<QWidget*>()) {
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(child->graphicsEffect()))
            return qFuzzyCompare(effect->opacity(), 1.0);
    }
    // With no effect found the answer is false, so a caller that polls keeps waiting instead of
    // taking its picture too early.
    return false;
}

// A label's text fits its label.
bool screensLabelFits(const QLabel* label)
{
    // Only the width is compared: a hint 180 wide passes in a label of 200 and fails in one of
    // 150. A label that wraps its words passes unmeasured, since it can break its text into more
    // lines.
    const QSize needed = label->sizeHint();
    return label->width() >= needed.width() || label->wordWrap();
}

} // namespace

// The steps run in the order they are declared and share one data root, one library and the
// objects in Globals, all set up once. A step that changes Globals has to put it back for those
// that follow.
class TestScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    void initTestCase()
    {
        // Held by the class and not by this function, so the data root outlasts the set-up and
        // serves every step.
        m_user = std::make_unique<pgr::test::TempUser>();
        pgr::test::setupShellGlobals();
        Globals::apiManager->setOnline(false);
        QVERIFY(pgr::test::saveShelfBooks({
            {"978880000000", "Aritmetica e geometria", "Autrice Numero 1", "Matematica", "Medie"},
            {"978880000001", "Grammatica italiana", "Autrice Numero 2", "Italiano", "Medie"},
            {"978880000002", "Fisica per i licei", "Autrice Numero 3", "Matematica", "Superiori"},
            {"978880000003", "Storia", "Autrice Numero 4", "Italiano", "Superiori"},
        }));
        QVERIFY(pgr::test::installSampleBook());
        // Runs after the four shelf books and the sample book have been stored, so that both are
        // there when the library is built.
        Globals::library->generateBooks();
        PageBuilders::installDefaults();
    }

    void mainWindowWithTheBookshelf()
    {
        MainWindow window;
        auto* shelf = qobject_cast<QmlBookshelf*>(window.page(PageKind::Bookshelf));
        QVERIFY(shelf);
        // The spy is made before show(), because the first frame may be drawn while the exposure
        // is awaited. Testing the spy's count below also accepts a signal that has already come.
        QSignalSpy drawn(shelf, &QmlBookshelf::firstFrameRendered);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!drawn.isEmpty(), 10000);
        // The root object is null when the QML could not be loaded.
        QVERIFY(shelf->view()->rootObject());
        QVERIFY(screensShowSomething(window.grab().toImage(), QStringLiteral("mainwindow")));

        // The states are shown one after another on the same window, so each is ended before the
        // next picture: the sync is completed here and the download overlay is deleted at once.
        window.on_syncStarted(true);
        window.on_SyncProgress(3, 8);
        QVERIFY(window.waitOverlay()->isVisible());
        QVERIFY(screensShowSomething(window.grab().toImage(), QStringLiteral("mainwindow_sync")));
        window.on_syncComplete();

        window.openModalManager();
        auto* overlay = window.findChild<ModalManager*>();
        overlay->downloadProgress(40);
        QVERIFY(screensShowSomething(window.grab().toImage(), QStringLiteral("mainwindow_download")));
        delete overlay;

        // The confirmation once its fade in has ended.
        window.on_performClipAnimation();
        auto* clip = window.findChild<ModalManager*>(QStringLiteral("clipConfirmation"));
        QVERIFY(clip);
        // Grabbed earlier, the overlay would be caught half transparent.
        QTRY_VERIFY_WITH_TIMEOUT(screensFadedIn(clip), 5000);
        QVERIFY(screensShowSomething(window.grab().toImage(), QStringLiteral("mainwindow_clip")));
    }

    // The shelf with a message of the publisher, the sort menu open, then the
    // favourites tab's empty state.
    void bookshelfStates()
    {
        // Messages are for signed-in users.
        Globals::apiManager->session()->setID(QStringLiteral("token"));
        Globals::apiManager->session()->update({{QStringLiteral("username"), QStringLiteral("mario")}});
        // The message's times are set around the present: with now at 10000 it dates from 9940 and
        // ends at 13600, so it is current whenever the test runs.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        Globals::apiManager->parseMessages(
            {{QStringLiteral("timestamp"), now},
             {QStringLiteral("messages"),
              QVariantList{QVariantMap{{QStringLiteral("type"), QStringLiteral("alert")},
                                       {QStringLiteral("time"), now - 60},
                                       {QStringLiteral("end_date"), now + 3600},
                                       {QStringLiteral("message"),
                                        QStringLiteral("Sono arrivati i nuovi libri digitali: "
                                                       "<a href=\"https://www.example.org/novita\">scoprili</a>")}}}}});
        QmlBookshelf shelf;
        shelf.resize(1024, 680);
        QSignalSpy drawn(&shelf, &QmlBookshelf::firstFrameRendered);
        shelf.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shelf));
        QTRY_VERIFY_WITH_TIMEOUT(!drawn.isEmpty(), 10000);
        QQuickItem* root = shelf.view()->rootObject();
        auto* bar = root->findChild<QQuickItem*>(QStringLiteral("notificationBar"));
        QVERIFY(bar);
        // Being visible is not enough: the wait lasts until the bar has also grown beyond 40 in
        // height.
        QTRY_VERIFY(bar->isVisible() && bar->height() > 40);
        auto* sortMenu = root->findChild<QQuickItem*>(QStringLiteral("sortMenu"));
        QVERIFY(sortMenu);
        // Connected before the menu is made visible, so the wait below ends on a frame rendered
        // after that change.
        QSignalSpy frames(shelf.view()->quickWindow(), &QQuickWindow::afterRendering);
        sortMenu->setVisible(true);
        QVERIFY(frames.wait(5000));
        QVERIFY(screensShowSomething(shelf.grab().toImage(), QStringLiteral("bookshelf_message_sort")));
        sortMenu->setVisible(false);

        // The grid takes the removed rows in when it lays out the next frame, and the
        // empty state shows in that same frame: wait for a frame drawn after the change.
        frames.clear();
        shelf.getModel()->setProperty("mainFilter", QStringLiteral("favorites"));
        auto* empty = root->findChild<QQuickItem*>(QStringLiteral("emptyState"));
        QVERIFY(empty);
        QTRY_VERIFY(empty->isVisible());
        QTRY_VERIFY(!frames.isEmpty());
        QVERIFY(screensShowSomething(shelf.grab().toImage(), QStringLiteral("bookshelf_favorites_empty")));
        shelf.getModel()->setProperty("mainFilter", QStringLiteral("all"));
        // The message and the session belong to Globals and would outlive this shelf, so both are
        // cleared for the later steps.
        Globals::apiManager->clearMessage();
        Globals::apiManager->session()->setID(QString());
    }

    void subjectMenu()
    {
        TopicsMenuWdget menu;
        menu.resize(400, 300);
        menu.show();
        menu.refresh();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QVERIFY(screensShowSomething(menu.grab().toImage(), QStringLiteral("topicsmenu")));
        QCOMPARE(menu.topicItems().size(), 5);
    }

    void migrationNotice()
    {
        SandboxMigrationWindow notice;
        notice.show();
        QVERIFY(QTest::qWaitForWindowExposed(&notice));
        QVERIFY(notice.width() >= 480 && notice.height() >= 160);
        QVERIFY(screensLabelFits(notice.findChild<QLabel*>(QStringLiteral("label"))));
        QVERIFY(screensShowSomething(notice.grab().toImage(), QStringLiteral("migrationnotice")));
    }

    void resetSplash()
    {
        // The splash as the reset builds it; its label is found while it shows.
        QImage picture;
        // Armed before the call below, which has to process events for the shot to fire while the
        // splash is up. If no visible splash is found, the picture stays null and the step fails.
        QTimer::singleShot(100, [&picture] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<pgrSplashScreen*>(widget) && widget->isVisible())
                    picture = widget->grab().toImage();
            }
        });
        showSplashAndResetApp(QStringLiteral("nobody"));
        QVERIFY(!picture.isNull());
        // A grab is measured in device pixels: at a ratio of 2 the picture is 800 by 600, which
        // divided gives the expected 400 by 300.
        QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(400, 300));
        QVERIFY(screensShowSomething(picture, QStringLiteral("resetsplash")));
    }

    void waitOverlayKinds()
    {
        QWidget window;
        window.resize(800, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* overlay = new WaitLoadScreenProgress(&window, WaitLoadScreenProgress::ResourceDownload);
        overlay->setMessage(QStringLiteral("SCARICAMENTO BASE IN CORSO 40%"));
        // Two of five agrees with the 40% in the message.
        overlay->librarySyncProgress(2, 5);
        overlay->show();
        auto* caption = overlay->findChild<QLabel*>(QStringLiteral("progressLabel"));
        // Measured once the message and the progress are set, because a label's size hint follows
        // its text.
        QVERIFY(screensLabelFits(caption));
        QVERIFY(screensShowSomething(window.grab().toImage(), QStringLiteral("waitoverlay")));
    }
};

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
