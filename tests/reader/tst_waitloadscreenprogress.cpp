/*
 * Checks the overlay that covers a window during long work: the caption and stop button of each
 * kind, the width of its bar, its dimming and its abort signal. Most checks read the overlay's own
 * message() and barWidth() right after a call, while the stop button and the dimming need a window
 * on screen. The rows expect progress to be cut to a whole percentage first, which then sets the
 * bar's width out of 390.
 */
#include "reader/waitloadscreenprogress.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

class TestWaitLoadScreenProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kinds_data()
    {
        // The kind travels as a plain int, which also lets a row carry a number that is no named
        // kind.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("stoppable");
        QTest::newRow("unit") << int(WaitLoadScreenProgress::UnitDownload)
                              << QStringLiteral("DOWNLOAD UNITÀ IN CORSO...") << true;
        QTest::newRow("resources") << int(WaitLoadScreenProgress::ResourceDownload) << QString() << true;
        QTest::newRow("sync") << int(WaitLoadScreenProgress::LibrarySync)
                              << QStringLiteral("SINCRONIZZAZIONE LIBRERIA IN CORSO") << false;
        QTest::newRow("thumbnails") << int(WaitLoadScreenProgress::ThumbnailGeneration)
                                    << QStringLiteral("GENERAZIONE ANTEPRIME IN CORSO") << false;
        QTest::newRow("reset") << int(WaitLoadScreenProgress::AppReset) << QStringLiteral("RESET DELL'APP IN CORSO")
                               << false;
        QTest::newRow("loading") << int(WaitLoadScreenProgress::Loading) << QStringLiteral("CARICAMENTO IN CORSO...")
                                 << false;
        // A kind outside the enumeration must still give a usable overlay: no caption, but a stop
        // button, as for resources.
        QTest::newRow("unknown") << 9 << QString() << true;
    }
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(bool, stoppable);
        QWidget window;
        window.resize(800, 600);
        // The window owns this overlay and deletes it. The window has its size beforehand, because
        // the overlay takes its geometry from it when built.
        auto* overlay = new WaitLoadScreenProgress(&window, WaitLoadScreenProgress::LoadingObject(kind));
        QCOMPARE(overlay->geometry(), QRect(0, 0, 800, 600));
        QCOMPARE(overlay->message(), caption);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // isVisible() is true only for widgets actually on screen, so this check has to follow the
        // exposure wait.
        QCOMPARE(overlay->findChild<QPushButton*>(QStringLiteral("stopButton"))->isVisible(), stoppable);
        QCOMPARE(overlay->barWidth(), 0);
    }

    void progress_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("width");
        QTest::newRow("half") << 5 << 10 << 195;
        // A third is 33 percent, and 33 percent of 390 is 128.7, cut to 128; from the exact
        // fraction it would be 130.
        QTest::newRow("a third") << 1 << 3 << 128;
        // A total of zero must give an empty bar, not a division by zero.
        QTest::newRow("nothing to do") << 0 << 0 << 0;
        QTest::newRow("all") << 7 << 7 << 390;
    }
    void progress()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, width);
        QWidget window;
        window.resize(800, 600);
        // Declared after the window, so it is destroyed first and leaves its parent before the
        // parent deletes its children.
        WaitLoadScreenProgress overlay(&window, WaitLoadScreenProgress::LibrarySync);
        overlay.librarySyncProgress(done, total);
        QCOMPARE(overlay.barWidth(), width);
        QCOMPARE(overlay.message(), QStringLiteral("SINCRONIZZAZIONE LIBRERIA IN CORSO"));
    }

    void unitProgressAndMessage()
    {
        WaitLoadScreenProgress overlay(nullptr, WaitLoadScreenProgress::UnitDownload);
        overlay.on_unitSyncProgress(7, 0.456);
        // 0.456 is rounded to 46 percent, and 46 percent of 390 is 179.4, cut to 179; the exact
        // fraction would give 177. The 7 shows up in neither the bar nor the message.
        QCOMPARE(overlay.barWidth(), 179);
        QCOMPARE(overlay.message(), QStringLiteral("DOWNLOAD UNITÀ IN CORSO 46%"));
        overlay.setMessage(QStringLiteral("VERIFICA AGGIORNAMENTI"));
        QCOMPARE(overlay.message(), QStringLiteral("VERIFICA AGGIORNAMENTI"));
    }

    // The overlay dims the window behind it (black at 153 of 255 over white: grey 102),
    // around its box as well, once only, and leaves its box white; Qt's style sheet
    // reader takes its colour without a word.
    void dimsTheWindowBehind()
    {
        // Set before the overlay exists, since a warning about its style sheet would come while it
        // is built or first shown.
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("QCss|style ?sheet"), QRegularExpression::CaseInsensitiveOption));
        QWidget window;
        window.resize(800, 600);
        // The expected grey holds only over pure white, so the background is fixed here and not
        // left to the desktop's theme.
        window.setAutoFillBackground(true);
        QPalette white = window.palette();
        white.setColor(QPalette::Window, Qt::white);
        window.setPalette(white);
        auto* overlay = new WaitLoadScreenProgress(&window, WaitLoadScreenProgress::LibrarySync);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage picture = window.grab().toImage();
        const auto grey = [&picture](QPoint at) { return qGray(picture.pixel(at)); };
        // The inner frame's geometry is relative to the main frame; adding the main frame's
        // position gives overlay coordinates, which are the window's too, as the overlay starts at
        // (0, 0).
        const QRect box = overlay->findChild<QFrame*>(QStringLiteral("verticalFrame"))
                              ->geometry()
                              .translated(overlay->findChild<QFrame*>(QStringLiteral("mainFrame"))->pos());
        // Two corners of the window and two points 20 pixels off the box. Dimming twice would give
        // about 41 instead of 102, far outside the tolerance of 3.
        for (const QPoint& around : {QPoint(5, 5), QPoint(795, 595), QPoint(box.left() - 20, box.center().y()),
                                     QPoint(box.center().x(), box.bottom() + 20)})
            QVERIFY2(qAbs(grey(around) - 102) <= 3,
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(grey(around)).arg(around.x()).arg(around.y())));
        QCOMPARE(grey(box.topLeft() + QPoint(2, 2)), 255);
    }

    void stopAborts()
    {
        WaitLoadScreenProgress overlay(nullptr, WaitLoadScreenProgress::ResourceDownload);
        QSignalSpy aborted(&overlay, &WaitLoadScreenProgress::aborted);
        // click() works on an enabled button that is not on screen, so no window is needed.
        overlay.findChild<QPushButton*>(QStringLiteral("stopButton"))->click();
        QCOMPARE(aborted.count(), 1);
    }
};

QTEST_MAIN(TestWaitLoadScreenProgress)
#include "tst_waitloadscreenprogress.moc"
