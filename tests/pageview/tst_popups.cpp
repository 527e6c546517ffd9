/*
 * Drives the text popup and the two developer dialogs as live widgets and checks what ends up on
 * screen, in the clipboard or in a signal. The popup tests build a fresh popup on a shown owner,
 * hand it text and click its buttons. The coordinate tests all go through the single
 * pgr::localSync instance, whose dialog outlives a call. That instance and Globals::dvdMode are
 * shared between tests, so cleanup() resets both.
 */
#include "foundation/globals.h"
#include "pageview/localsync.h"
#include "pageview/searchtextwidget.h"
#include "pageview/xmldialog.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

// The popup over selected text and the developers' popups: the XML view and the
// click-coordinates dialog.
class TestPopups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, even when a check failed and
    // returned early, so no test has to undo its own changes.
    void cleanup()
    {
        // discEditionShowsNoCoordinates() turns this on; left on, a later press would open no
        // dialog and the coordinate tests would depend on their order.
        Globals::dvdMode = false;
        if (QDialog* dialog = pgr::localSync::getInstance()->coordinatesDialog())
            dialog->reject(); // finished: forgotten
    }

    void copyButtonFillsEveryClipboardAndHides()
    {
        // The owner is declared before the popup so that the popup is destroyed first; the other
        // way round, the owner would delete a child that lives on the stack.
        QWidget owner;
        SearchTextwidget popup(&owner);
        owner.show();
        popup.showWithText(QStringLiteral("abc"));
        QVERIFY(popup.isVisible());
        QTest::mouseClick(popup.findChild<QPushButton*>("pushButtonCopy"), Qt::LeftButton);
        QClipboard* clipboard = QGuiApplication::clipboard();
        QCOMPARE(clipboard->text(QClipboard::Clipboard), QStringLiteral("abc"));
        // The selection and the find buffer exist only on some platforms; elsewhere Qt returns an
        // empty text for them and the comparison would fail.
        if (clipboard->supportsSelection())
            QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("abc"));
        if (clipboard->supportsFindBuffer())
            QCOMPARE(clipboard->text(QClipboard::FindBuffer), QStringLiteral("abc"));
        QVERIFY(!popup.isVisible());
    }

    void mapButtonSendsTheTextWithItsPage()
    {
        QWidget owner;
        SearchTextwidget popup(&owner);
        owner.show();
        QSignalSpy sent(&popup, &SearchTextwidget::addNodeRequest);
        popup.showWithText(QStringLiteral("fotosintesi"));
        QTest::mouseClick(popup.findChild<QPushButton*>("pushButtonMap"), Qt::LeftButton);
        // Each emission is stored as its argument list: at(0) is the page, at(1) the text.
        QCOMPARE(sent.count(), 1);
        // A page that was never set goes out as the default page.
        const auto page = sent.first().at(0).value<pgr::PageInfo>();
        QCOMPARE(page.sourcePageNumber(), -1);
        QVERIFY(page.isEmpty());
        QCOMPARE(sent.first().at(1).toString(), QStringLiteral("fotosintesi"));
        QVERIFY(!popup.isVisible());

        popup.setPage(pgr::PageInfo(3, 4, 0, "p4", "12", false, pgr::Right));
        popup.showWithText(QStringLiteral("x"));
        QTest::mouseClick(popup.findChild<QPushButton*>("pushButtonMap"), Qt::LeftButton);
        // The spy still holds the first click's emission, so the second one is read with last().
        QCOMPARE(sent.last().at(0).value<pgr::PageInfo>().pgrId(), QStringLiteral("p4"));
    }

    void xmlDialogShowsPlainReadOnlyText()
    {
        XmlDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("XmlDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
        // Markup is shown as written, never rendered.
        const QString xml = QStringLiteral("<page pgrid=\"p1\">\n    <b>bold?</b> <img src=\"x.png\"/>\n</page>\n");
        dialog.setText(xml);
        // The comparison is exact, with indentation and final newline: had the markup been
        // interpreted, the tags would be missing from the text read back.
        QCOMPARE(dialog.getText(), xml);
        auto* edit = dialog.findChild<QTextEdit*>("xmlEdit");
        QVERIFY(edit->isReadOnly());
        dialog.show();
        // QDialog turns Escape into reject(), which hides the dialog without destroying it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible()); // Close hides; the owner shows it again
    }

    void coordinatesOfAPressAndADrag_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<QString>("expected");
        // The size is the drag point minus the press point: 150 - 120 = 30 and 95 - 45 = 50. In
        // the next row 100 - 120 = -20 and 40 - 45 = -5, so the sign is kept and x and y stay at
        // the press.
        QTest::newRow("down and right") << QPoint(120, 45) << QPoint(150, 95)
                                        << "x=\"120\" y=\"45\"\nwidth=\"30\" height=\"50\"\n";
        QTest::newRow("up and left") << QPoint(120, 45) << QPoint(100, 40)
                                     << "x=\"120\" y=\"45\"\nwidth=\"-20\" height=\"-5\"\n";
    }
    void coordinatesOfAPressAndADrag()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, drag);
        QFETCH(QString, expected);
        pgr::localSync* sync = pgr::localSync::getInstance();
        sync->on_localShowNote(press);
        QVERIFY(sync->coordinatesDialog());
        QVERIFY(sync->coordinatesDialog()->isVisible());
        QCOMPARE(sync->coordinatesDialog()->size(), QSize(200, 100));
        // Before a drag there is only the position, with no newline at its end; the drag adds the
        // newline and the size line.
        QCOMPARE(sync->coordinatesText(), QStringLiteral("x=\"%1\" y=\"%2\"").arg(press.x()).arg(press.y()));
        sync->on_localUpdateNote(drag);
        QCOMPARE(sync->coordinatesText(), expected);
        // A second press moves the anchor and drops the size line.
        sync->on_localShowNote(QPoint(7, 8));
        QCOMPARE(sync->coordinatesText(), QStringLiteral("x=\"7\" y=\"8\""));
    }

    void dragWithoutDialogChangesNothing()
    {
        pgr::localSync* sync = pgr::localSync::getInstance();
        // No press has come before, so there is no anchor to measure from, and the drag must not
        // open a dialog by itself.
        sync->on_localUpdateNote(QPoint(5, 5));
        QVERIFY(!sync->coordinatesDialog());
        sync->on_localShowNote(QPoint(1, 2));
        QDialog* first = sync->coordinatesDialog();
        first->reject();
        QVERIFY(!sync->coordinatesDialog()); // forgotten once finished
        // The press at (1, 2) ended with its dialog, so a late drag must not bring it back.
        sync->on_localUpdateNote(QPoint(5, 5));
        QVERIFY(!sync->coordinatesDialog());
    }

    void discEditionShowsNoCoordinates()
    {
        Globals::dvdMode = true;
        pgr::localSync::getInstance()->on_localShowNote(QPoint(120, 45));
        QVERIFY(!pgr::localSync::getInstance()->coordinatesDialog());
    }
};

// The class is declared in a .cpp file, so the moc output is included here, after the class it
// refers to.
QTEST_MAIN(TestPopups)
#include "tst_popups.moc"
