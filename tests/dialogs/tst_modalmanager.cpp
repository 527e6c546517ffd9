/*
 * Places the overlay over a shown page of 800 by 600 and checks its positions, captions, pixels
 * and signals. Each test gets a new page from init(), and an overlay on the stack goes before
 * cleanup() deletes that page, so it is not deleted twice. The download panel is set up first and
 * then moved by progress calls; the confirmations run on time, or until input where that is asked
 * for, and report with finished. The text-to-map dialog comes from a creator held statically by
 * the class, which is why it is cleared after each test.
 */
#include "dialogs/modalmanager.h"
#include "tests/support/hostiletext.h"
#include "tests/support/screencheck.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Stands in for the page view's text-to-map dialog.
class FakeMapNodesDialog : public MapNodesDialog
{
    Q_OBJECT
public:
    using MapNodesDialog::MapNodesDialog;
    // Only records the text, so that a test can see what the overlay passed on.
    void setText(QString text) override { shownText = text; }
    QString shownText;
};

// The panel is reached as the parent of the first label found, so the overlay must already have a
// label.
QWidget* modalPanel(ModalManager& overlay)
{
    return overlay.findChild<QLabel*>()->parentWidget();
}

} // namespace

class TestModalManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_page;

private Q_SLOTS:
    void init()
    {
        m_page = std::make_unique<QWidget>();
        // The centred positions expected in the tests are worked out from this size.
        m_page->resize(800, 600);
        m_page->show();
        // Grabbed pictures and clicks sent to the window handle need a window that is really on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }
    void cleanup()
    {
        m_page.reset();
        // The creator outlives the overlays, and the one mapNodesDialog installs refers to a local
        // variable of that test. Clearing it prevents a later call through the dead reference, and
        // mapNodesDialogMissing relies on there being none.
        ModalManager::setMapNodesDialogCreator({});
    }

    void builtHiddenOverParent()
    {
        QWidget unshown;
        unshown.resize(300, 200);
        // Created with new because the parent owns it and deletes it.
        auto* overlay = new ModalManager(&unshown);
        unshown.show();
        // A child made before its parent is shown appears along with it unless it was hidden
        // explicitly, so the overlay has to have hidden itself.
        QVERIFY(!overlay->isVisible());
        QCOMPARE(overlay->size(), QSize(300, 200));

        // QLabel is a QFrame as well, so the search is kept to direct children to avoid picking a
        // label deeper down.
        auto* frame = overlay->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(frame->geometry(), QRect(0, 0, 300, 200));
        auto* stop = overlay->findChild<QPushButton*>();
        QVERIFY(stop->isFlat());
        QVERIFY(!stop->icon().isNull());
        QCOMPARE(stop->cursor().shape(), Qt::PointingHandCursor);
    }

    // What the user sees of the download panel: the page darkened under a grey veil,
    // a white panel with the caption in grey, whole, and the stop button's picture
    // beside the caption, not over it.
    void whatTheUserSees()
    {
        ModalManager overlay(m_page.get());
        overlay.setupDownloadUI(QStringLiteral("Capitolo 1"));
        overlay.downloadProgress(0);
        QVERIFY(overlay.isVisible());
        // The page is grabbed, not the overlay, so the veil is seen mixed with what lies beneath
        // it.
        const QImage shown = pgr::test::shownPicture(m_page.get());
        pgr::test::keepPicture(shown, QStringLiteral("modalmanager_download"));

        const QColor page = m_page->palette().color(QPalette::Window);
        // A point near the corner, well away from the centred panel, so only page and veil
        // contribute to its colour.
        const QColor veil = shown.pixelColor(5, 5);
        QVERIFY2(pgr::test::isGrey(veil) && veil.lightness() < page.lightness() / 2, qPrintable(veil.name()));

        QWidget* panel = modalPanel(overlay);
        const QRect panelRect = pgr::test::rectIn(panel, m_page.get());
        // Two pixels in from the corner, to read the panel's surface and not its edge.
        QCOMPARE(shown.pixelColor(panelRect.topLeft() + QPoint(2, 2)), QColor(Qt::white));

        auto* label = overlay.findChild<QLabel*>(QStringLiteral("progressLabel"));
        QVERIFY2(pgr::test::textFits(label), qPrintable(label->text()));
        const QRect textRect = pgr::test::textRect(label).translated(label->mapTo(m_page.get(), QPoint(0, 0)));
        QVERIFY(panelRect.contains(textRect));
        // The darkest pixel stands for the letters' own colour, since their smoothed edges are
        // lighter. The bounds of 60 and 200 rule out both black and a grey too faint to read on
        // white.
        const QColor text = pgr::test::darkestIn(shown, textRect);
        QVERIFY2(pgr::test::isGrey(text) && text.lightness() < 200 && text.lightness() > 60, qPrintable(text.name()));

        auto* stop = overlay.findChild<QPushButton*>();
        QVERIFY(stop->isVisible());
        const QRect stopRect = pgr::test::rectIn(stop, m_page.get());
        QVERIFY(panelRect.contains(stopRect));
        const QRect ink = pgr::test::inkRect(label).translated(label->mapTo(m_page.get(), QPoint(0, 0)));
        QVERIFY(!stopRect.intersects(ink));
        // The panel is white, with a lightness of 255, so a darkest pixel below 250 shows that
        // something was drawn where the button is.
        QVERIFY(pgr::test::darkestIn(shown, stopRect).lightness() < 250);
    }

    // The download panel: caption, bar and stop button, centred by the caption.
    void downloadPanel()
    {
        ModalManager overlay(m_page.get());
        QSignalSpy stopped(&overlay, &ModalManager::stopButton_clicked);
        overlay.setupDownloadUI(QStringLiteral("Capitolo 1"));
        QVERIFY(overlay.isVisible());
        auto* label = overlay.findChild<QLabel*>(QStringLiteral("progressLabel"));
        auto* bar = overlay.findChild<QFrame*>(QStringLiteral("progressbar"));
        QVERIFY(label && bar);
        QVERIFY(!overlay.findChild<QLabel*>(QStringLiteral("hiddenLabel"))->isVisible());
        QCOMPARE(label->text(), QStringLiteral("SCARICAMENTO CAPITOLO 1 IN CORSO"));
        QCOMPARE(label->size(), QSize(390, 76));
        QCOMPARE(label->font().pointSize(), 12);
        QWidget* panel = modalPanel(overlay);
        // Centring uses the caption's 390 by 76, not the panel's 400 by 80: the corner is at (205,
        // 262), where centring the panel itself would give (200, 260).
        QCOMPARE(panel->geometry(), QRect((800 - 390) / 2, (600 - 76) / 2, 400, 80));
        QCOMPARE(bar->geometry(), QRect(5, 65, 0, 5));
        auto* stop = overlay.findChild<QPushButton*>();
        QVERIFY(stop->isVisible());
        // The button's right edge meets the right edge of the panel, which is 400 wide.
        QCOMPARE(stop->x(), 400 - stop->width());

        overlay.downloadProgress(50);
        // The full bar is as wide as the caption, 390, so 50 percent gives 195.
        QCOMPARE(bar->width(), 195);
        QCOMPARE(label->text(), QStringLiteral("SCARICAMENTO CAPITOLO 1 IN CORSO 50%"));
        // The new name is looked for after the next progress call, which writes the caption again
        // together with the percentage.
        overlay.setDownloadName(QStringLiteral("Esercizi"));
        overlay.downloadProgress(0);
        QCOMPARE(bar->width(), 0);
        QCOMPARE(label->text(), QStringLiteral("SCARICAMENTO ESERCIZI IN CORSO 0%"));
        overlay.downloadProgress(100);
        QCOMPARE(bar->width(), 390);

        // The owner resizes the overlay with its parent: all stays in place.
        overlay.resize(1000, 700);
        QCOMPARE(overlay.findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly)->size(), QSize(1000, 700));
        // The panel is centred again with the same caption size: (1000 - 390) / 2 = 305 and (700 -
        // 76) / 2 = 312.
        QCOMPARE(panel->pos(), QPoint((1000 - 390) / 2, (700 - 76) / 2));
        QCOMPARE(stop->x(), 400 - stop->width());

        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(stopped.count(), 1);
        QVERIFY(overlay.isVisible()); // its owner deletes it
        overlay.hideStopButton();
        QVERIFY(!stop->isVisible());
    }

    // The caption names what comes down, a book's resource: its words show as
    // words, and what markup in them names is never read, even written so that
    // the caption's capitals leave it as it is (a path in character references).
    void downloadCaptionReadsNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("picture outside") << QStringLiteral("%OUT%");
        // Reading this device never reaches an end, so a caption that tried to load it would hang
        // the test or fill the memory.
        QTest::newRow("endless device") << QStringLiteral("/dev/zero");
    }
    void downloadCaptionReadsNothing()
    {
        QFETCH(QString, path);
        const pgr::test::HostilePictures pictures;
        path = pictures.named(path);
        const QString name =
            QStringLiteral("Capitolo <img src=\"%1\"> 1").arg(pgr::test::characterReferences(path));
        ModalManager overlay(m_page.get());
        overlay.setupDownloadUI(name);
        auto* label = overlay.findChild<QLabel*>(QStringLiteral("progressLabel"));
        QVERIFY(label);
        // Checked here for the name given at setup and again below for one given later, as each
        // call sets the caption by its own way.
        QCOMPARE(pgr::test::redPixels(label->grab().toImage()), 0);
        overlay.setDownloadName(name);
        overlay.downloadProgress(40);
        // The tag is expected in the text itself, in capitals like the rest of the name: it is
        // neither removed nor escaped.
        QCOMPARE(label->text(), QStringLiteral("SCARICAMENTO ") + name.toUpper() + QStringLiteral(" IN CORSO 40%"));
        QCOMPARE(pgr::test::redPixels(label->grab().toImage()), 0);
    }

    void downloadPanelWithoutName()
    {
        ModalManager overlay(m_page.get());
        overlay.downloadProgress(30); // nothing set up yet: nothing to show
        overlay.setupDownloadUI(QString());
        // The two spaces are the ones around the name, with nothing between them when the name is
        // null.
        QCOMPARE(overlay.findChild<QLabel*>(QStringLiteral("progressLabel"))->text(),
                 QStringLiteral("SCARICAMENTO  IN CORSO"));
    }

    // The clip confirmation and the two annotation pictures fade in, hold, fade
    // out and then finish once each (run side by side to keep the test short).
    void animations()
    {
        ModalManager clip(m_page.get());
        ModalManager on(m_page.get());
        ModalManager off(m_page.get());
        QSignalSpy clipDone(&clip, &ModalManager::finished);
        QSignalSpy onDone(&on, &ModalManager::finished);
        QSignalSpy offDone(&off, &ModalManager::finished);
        QElapsedTimer clock;
        // Started before the animations, so the measured times cannot come out shorter than the
        // animations really took.
        clock.start();
        clip.performClipAnimation();
        on.startAnnotatedAnimation(true);
        off.startAnnotatedAnimation(false);

        auto* clipLabel = clip.findChild<QLabel*>();
        QCOMPARE(clipLabel->text(), QStringLiteral("CATTURA EFFETTUATA"));
        QCOMPARE(clipLabel->size(), QSize(290, 70));
        // Here panel and caption have the same size, 290 by 70, so the corner lies at (255, 265).
        QCOMPARE(modalPanel(clip)->geometry(), QRect((800 - 290) / 2, (600 - 70) / 2, 290, 70));
        QCOMPARE(on.findChild<QLabel*>()->size(), QSize(290, 76));
        QCOMPARE(off.findChild<QLabel*>()->size(), QSize(315, 76));
        QVERIFY(!on.findChild<QLabel*>()->pixmap().isNull());
        QVERIFY(!off.findChild<QLabel*>()->pixmap().isNull());
        for (ModalManager* overlay : {&clip, &on, &off}) {
            QVERIFY(overlay->isVisible());
            QVERIFY(!overlay->findChild<QPushButton*>()->isVisible());
            auto* frame = overlay->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
            // The effect sits on the frame that fills the overlay, so veil and panel fade
            // together.
            QVERIFY(qobject_cast<QGraphicsOpacityEffect*>(frame->graphicsEffect()));
        }

        QVERIFY(clipDone.wait(10000));
        const qint64 clipTime = clock.elapsed();
        // The count is polled because the signal may already have come during the wait above, and
        // another wait() would miss it.
        QTRY_COMPARE_WITH_TIMEOUT(onDone.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(offDone.count(), 1, 10000);
        const qint64 pictureTime = clock.elapsed();
        // Only lower limits are set for the times, so a slow machine cannot fail the test.
        QVERIFY2(clipTime >= 1800, qPrintable(QString::number(clipTime)));
        QVERIFY2(pictureTime >= 2800, qPrintable(QString::number(pictureTime)));
        // Asked again after the pictures have ended, to catch a second signal sent in the
        // meantime.
        QCOMPARE(clipDone.count(), 1);
        QVERIFY(clip.isVisible()); // never hides itself
    }

    // A confirmation that ends on input lets the user's clicks through to the page under
    // it and ends, once, at the first press, key or wheel turn, before its time is up.
    void endsOnInput_data()
    {
        QTest::addColumn<int>("input");
        QTest::newRow("press") << int(QEvent::MouseButtonPress);
        QTest::newRow("key") << int(QEvent::KeyPress);
        QTest::newRow("wheel") << int(QEvent::Wheel);
    }
    void endsOnInput()
    {
        QFETCH(int, input);
        auto* button = new QPushButton(QStringLiteral("Avanti"), m_page.get());
        button->setGeometry(20, 20, 100, 40);
        // A child added to a page already on screen stays hidden until it is shown explicitly.
        button->show();
        ModalManager overlay(m_page.get());
        QSignalSpy done(&overlay, &ModalManager::finished);
        QSignalSpy clicked(button, &QPushButton::clicked);
        overlay.endOnInput();
        overlay.performClipAnimation();
        // Puts the overlay above the button, so that the next check really depends on the overlay
        // letting clicks through.
        overlay.raise();
        QVERIFY(overlay.isVisible());
        // Over the button, the confirmation takes no click for itself.
        QCOMPARE(m_page->childAt(button->geometry().center()), button);
        QCOMPARE(done.count(), 0);
        if (input == QEvent::MouseButtonPress) {
            // Sent to the window, so that Qt works out which widget lies under the point, as for a
            // real click. Sent straight to the button, it would pass the overlay by.
            QTest::mouseClick(m_page->windowHandle(), Qt::LeftButton, Qt::NoModifier, button->geometry().center());
            QCOMPARE(clicked.count(), 1);
        } else if (input == QEvent::KeyPress) {
            // The key goes to the page, so the overlay has to notice input that is not addressed
            // to it.
            QTest::keyClick(m_page.get(), Qt::Key_Right);
        } else {
            // An angle of -120 is one notch of a usual wheel. sendEvent delivers it before
            // returning, so the count can be read at once.
            QWheelEvent wheel(QPointF(5, 5), m_page->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(m_page.get(), &wheel);
        }
        QCOMPARE(done.count(), 1);
        // A second press reports nothing more.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(done.count(), 1);
    }

    // Without it, the confirmation keeps to its time whatever the user does.
    void confirmationWithoutInputEnd()
    {
        ModalManager overlay(m_page.get());
        QSignalSpy done(&overlay, &ModalManager::finished);
        overlay.performClipAnimation();
        QTest::keyClick(m_page.get(), Qt::Key_Right);
        QCOMPARE(done.count(), 0);
        // The overlay becomes transparent to the mouse only on request; here it keeps the clicks
        // from the page.
        QVERIFY(!overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // The text-to-map dialog comes from the installed creator; its requests are
    // forwarded and end the overlay.
    void mapNodesDialog()
    {
        // A QPointer becomes null by itself if the dialog is deleted, so the checks cannot read a
        // dead object.
        QPointer<FakeMapNodesDialog> dialog;
        ModalManager::setMapNodesDialogCreator([&dialog](QWidget* parent) {
            // The overlay passes itself as the parent and so owns the dialog, which the
            // parentWidget() check below confirms.
            dialog = new FakeMapNodesDialog(parent);
            dialog->resize(590, 297);
            return dialog.data();
        });
        ModalManager overlay(m_page.get());
        QSignalSpy nodes(&overlay, &ModalManager::createNodesRequested);
        QSignalSpy finished(&overlay, &ModalManager::finished);
        overlay.setupBesWidgetUI(QStringLiteral("La cellula"));
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), &overlay);
        QCOMPARE(dialog->shownText, QStringLiteral("La cellula"));
        QVERIFY(dialog->isVisible() && overlay.isVisible());
        // The overlay's own panel must stay hidden so that only the dialog shows.
        QVERIFY(!modalPanel(overlay)->isVisible());

        Q_EMIT dialog->addNodesRequest({QStringLiteral("La"), QStringLiteral("cellula")});
        QCOMPARE(nodes.count(), 1);
        QCOMPARE(nodes.first().first().toStringList(), (QStringList{QStringLiteral("La"), QStringLiteral("cellula")}));
        // One request gives both signals: the words are passed on and the overlay reports its end.
        QCOMPARE(finished.count(), 1);
        Q_EMIT dialog->closeBesWidget();
        // The spy keeps counting, so 2 means that closing added one more signal to the one from
        // the request.
        QCOMPARE(finished.count(), 2);
    }

    void mapNodesDialogMissing()
    {
        ModalManager overlay(m_page.get());
        // Has to be announced before the call. The test also fails if this exact warning does not
        // come.
        QTest::ignoreMessage(QtWarningMsg, "no text-to-map dialog available");
        overlay.setupBesWidgetUI(QStringLiteral("testo"));
        // Connected after the call, as owners do: still heard.
        QSignalSpy finished(&overlay, &ModalManager::finished);
        // The signal must be sent later from the event loop; sent inside setupBesWidgetUI it would
        // be gone before the spy existed, and an owner connecting afterwards would wait for ever.
        QVERIFY(finished.wait(10000));
    }
};

// The application object made here is needed by the widgets; the moc include below serves both
// Q_OBJECT classes declared above.
QTEST_MAIN(TestModalManager)
#include "tst_modalmanager.moc"
