/*
 * Drives the legend window as a user would, by clicks, typed texts and drags, and checks the rows,
 * the stored records and the window's lifetime. The opener is a shared object that holds the
 * current window; the window is a child of the fake reading area that init() hands to the opener.
 * A save goes from the row to the user's records, then to the registered panel buttons and to a
 * redraw of the page, which may itself ask the window to close. Closing is deferred, so the tests
 * watch windows through QPointer and flush the deferred deletes before they expect one to be gone.
 */
#include "legends/legendbuttonitem.h"
#include "legends/legendcoloritem.h"
#include "legends/legendcontroller.h"
#include "legends/legendindexopener.h"
#include "legends/legendwidget.h"
#include "tests/legends/legendfixture.h"
#include "tests/support/hostiletext.h"
#include "tests/support/screencheck.h"
#include "userdata/legend.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using pgr::test::FakeReading;
using pgr::test::LegendBook;
using pgr::test::SampleBook;

// The floating legend window: its rows, what a save and a delete store and restyle,
// when it closes, and dragging it.
class TestLegendWindow : public QObject
{
    Q_OBJECT

    LegendBook m_book;
    // Parent of the legend window: dropping it destroys an open window with it.
    std::unique_ptr<FakeReading> m_reading;

    LegendIndexOpener& opener() { return LegendIndexOpener::getInstance(); }

    // Goes through the layout from top to bottom, so the index of a row is the index of its
    // colour. Layout items without a widget give null, which the cast passes on, and other widgets
    // fail the cast; both are skipped.
    QList<LegendColorItem*> rows(LegendWidget* window)
    {
        QList<LegendColorItem*> found;
        QVBoxLayout* layout = window->form()->verticalLayout;
        for (int i = 0; i < layout->count(); ++i) {
            if (auto* row = qobject_cast<LegendColorItem*>(layout->itemAt(i)->widget()))
                found.append(row);
        }
        return found;
    }

    // The condition holds for every record, so the tests see all that was stored and can notice a
    // duplicate.
    QList<pgr::Legend> stored() { return pgr::Legend().findAll(QStringLiteral("1=1")); }

    // Types a text into a row and presses its save button.
    void typeAndSave(LegendColorItem* row, const QString& text)
    {
        // The row must be in its editing state. A row that shows a stored text has to be opened
        // with its action button first.
        QVERIFY(row->textField());
        row->textField()->setText(text);
        QTest::mouseClick(row->actionButton(), Qt::LeftButton);
    }

    // The window was asked to go and is gone once the event loop ran.
    bool closed(QPointer<LegendWidget> window)
    {
        // Two stages are checked: the opener must have let go of the window at once, while the
        // object itself may live until its deferred delete is handled.
        if (opener().window())
            return false;
        // deleteLater() acts only when control returns to the event loop, so the pending deletes
        // are sent by hand. QPointer turns null as the object dies, which a plain pointer would
        // not show.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_book.install());
        m_reading = std::make_unique<FakeReading>();
        m_reading->show();
        // The opener needs the reading area before the first create(), as it is the parent and the
        // place of the window.
        opener().setup(m_reading.get());
    }
    void cleanup()
    {
        // The book is released while the reading area still exists; the area goes last.
        m_book.release();
        m_reading.reset();
    }

    void oneRowPerColourCentredOverThePage()
    {
        opener().create(0);
        LegendWidget* window = opener().window();
        QVERIFY(window);
        QCOMPARE(window->parentWidget(), m_reading.get());
        // The fake page is 1000 by 800 and the window's centre lies on the page's centre: a window
        // 300 wide would start at x = 500 - 150 = 350.
        QCOMPARE(window->pos(), QPoint(1000 / 2 - window->width() / 2, 800 / 2 - window->height() / 2));
        QVERIFY(window->isVisible());
        QCOMPARE(window->form()->title->text(), QStringLiteral("Legenda"));
        QCOMPARE(window->form()->description->text(), QStringLiteral("Scrivi che cosa significa per te ogni colore."));
        QVERIFY(window->form()->dragButton->isVisible());
        const QList<LegendColorItem*> found = rows(window);
        QCOMPARE(found.size(), 3);
        QCOMPARE(found.at(0)->colour(), QStringLiteral("#ff0000"));
        QCOMPARE(found.at(1)->colour(), QStringLiteral("#00ff00"));
        QCOMPARE(found.at(2)->colour(), QStringLiteral("#0000ff"));
        for (LegendColorItem* row : found) {
            QVERIFY(row->textField() && row->textField()->isVisible());
            QCOMPARE(row->actionButton()->text(), QStringLiteral("SALVA"));
            // A row offers deletion only while it shows a stored text, so a new row has no delete
            // button.
            QVERIFY(!row->deleteButton());
            QVERIFY(row->swatch()->styleSheet().startsWith(QStringLiteral("background-color: ") + row->colour()));
        }
    }

    void saveChangeAndDelete()
    {
        LegendButtonItem panelButton;
        panelButton.setProperty("legendId", "0");
        panelButton.setProperty("legend", true);
        // Registered before the window opens, so that the save and the delete below can both be
        // followed on a button outside the window.
        LegendController::getInstance().addLegendButtonItem(&panelButton);

        opener().create(0);
        QPointer<LegendWidget> window = opener().window();
        LegendColorItem* red = rows(window).at(0);

        // Blanks are not stored and the row stays.
        typeAndSave(red, QStringLiteral("   "));
        QVERIFY(stored().isEmpty());
        QVERIFY(!red->hasText());

        typeAndSave(red, QStringLiteral("rosso"));
        QList<pgr::Legend> records = stored();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().getColor(), QStringLiteral("#ff0000"));
        QCOMPARE(records.first().getIsbn(), SampleBook::isbn());
        // The id given to create() is stored as text, next to the colour of the row and the
        // selected book.
        QCOMPARE(records.first().getLegendId(), QStringLiteral("0"));
        QCOMPARE(records.first().getText(), QStringLiteral("rosso"));
        QVERIFY(red->hasText());
        QCOMPARE(red->textLabel()->text(), QStringLiteral("rosso"));
        QVERIFY(red->deleteButton());
        QCOMPARE(red->actionButton()->text(), QStringLiteral("CAMBIA COLORE"));
        QCOMPARE(panelButton.styleSheet(), QStringLiteral("background-color: #666666; color:#FFFFFF;"));
        // The page redrew its icons, and its close request left the window open.
        QCOMPARE(m_reading->redraws, QList<int>{0});
        QCOMPARE(opener().window(), window.data());

        // "Change" stores the text again and opens it for editing.
        QTest::mouseClick(red->actionButton(), Qt::LeftButton);
        QVERIFY(!red->hasText());
        QCOMPARE(red->textField()->text(), QStringLiteral("rosso"));
        typeAndSave(red, QStringLiteral("rosso vivo"));
        records = stored();
        // Still one record: a second save for the same colour and entry replaces the text instead
        // of adding a row to the table.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().getText(), QStringLiteral("rosso vivo"));

        // Delete keeps the record with no text.
        QTest::mouseClick(red->deleteButton(), Qt::LeftButton);
        records = stored();
        QCOMPARE(records.size(), 1);
        // QString compares null and empty as equal, so this holds for either form of a missing
        // text.
        QCOMPARE(records.first().getText(), QString());
        QVERIFY(!red->hasText());
        QCOMPARE(red->textField()->text(), QString());
        // The button is back to the colour for an entry without text, although the record still
        // exists: the text decides, not the presence of a record.
        QCOMPARE(panelButton.styleSheet(), QStringLiteral("background-color: #4a4a4a; color:#FFFFFF;"));
        QVERIFY(opener().window());
    }

    void savedTextsShownAgainAsPlainText()
    {
        opener().create(1);
        typeAndSave(rows(opener().window()).at(2), QStringLiteral("<b>blu</b>"));
        // Opening the entry again builds a new window, so the rows below come from the stored
        // records and not from the state left by the save.
        opener().create(1);
        const QList<LegendColorItem*> found = rows(opener().window());
        QVERIFY(!found.at(0)->hasText());
        QVERIFY(found.at(2)->hasText());
        QCOMPARE(found.at(2)->textLabel()->text(), QStringLiteral("<b>blu</b>"));
        // With automatic detection a label would take the tags for markup and show a bold word;
        // the plain format keeps them as typed.
        QCOMPARE(found.at(2)->textLabel()->textFormat(), Qt::PlainText);
    }

    // The user's text, which a cloud state or an export file may have written, shows
    // whole in the row's tool tip as words: what markup in it names (a picture
    // outside the book, the endless device) is never read. The passages panel's
    // buttons show the book's words the same way.
    void textsReadNothingOutside_data()
    {
        pgr::test::addRefusedRows("text");
    }
    void textsReadNothingOutside()
    {
        QFETCH(QString, text);
        const pgr::test::HostilePictures pictures;
        text = pictures.named(text);
        opener().create(1);
        typeAndSave(rows(opener().window()).at(2), text);
        opener().create(1);
        QLabel* label = rows(opener().window()).at(2)->textLabel();
        QVERIFY(label);
        // The event is sent straight to the label, which shows the tip without waiting for the
        // mouse to rest on it. It carries the position in the label's coordinates and on the
        // screen.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(label, &help);
        QWidget* tip = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Qt's tool tip widget is a private class with no public header, so it is found by
            // class name among the top-level windows.
            if (widget->inherits("QTipLabel") && widget->isVisible())
                tip = widget;
        }
        QVERIFY(tip);
        // A picture that had been read would leave red pixels in the grabbed image, so a count of
        // 0 means that none was drawn.
        QCOMPARE(pgr::test::redPixels(tip->grab().toImage()), 0);
        // The tip is a window of its own and would otherwise stay up over the button grabbed next.
        QToolTip::hideText();

        LegendButtonItem button;
        button.setTextItem(text);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(pgr::test::redPixels(button.grab().toImage()), 0);
        // The button gives back the text exactly as set; showing it as words does not change the
        // stored string.
        QCOMPARE(button.textItem(), text);
    }

    // After a save the next close request closes: in two-page modes the redraw asks
    // to close (and is ignored), in single-page modes it does not ask at all.
    void oneCloseAfterASave_data()
    {
        QTest::addColumn<bool>("redrawCloses");
        QTest::newRow("two pages") << true;
        QTest::newRow("single page") << false;
    }
    void oneCloseAfterASave()
    {
        QFETCH(bool, redrawCloses);
        // Must be set before the save, as the redraw happens during it.
        m_reading->redrawCloses = redrawCloses;
        opener().create(0);
        QPointer<LegendWidget> window = opener().window();
        typeAndSave(rows(window).at(1), QStringLiteral("verde"));
        QCOMPARE(opener().window(), window.data());
        // This click must count in both rows. In the single-page row the redraw sent no close
        // request, so a window that still waited to ignore one would swallow the click and stay
        // open.
        QTest::mouseClick(window->form()->closeButton, Qt::LeftButton);
        QVERIFY(closed(window));
    }

    void anotherEntryClosesTheFirstAlsoAfterASave()
    {
        opener().create(0);
        QPointer<LegendWidget> first = opener().window();
        typeAndSave(rows(first).at(0), QStringLiteral("rosso"));
        // Opening another entry has to replace the window even right after a save, when one close
        // request may be ignored.
        opener().create(3);
        QPointer<LegendWidget> second = opener().window();
        QVERIFY(second && second != first);
        // Both windows can exist until the deferred deletes are handled; only then can the first
        // pointer be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QVERIFY(second->isVisible());
    }

    void draggedByItsHeader()
    {
        opener().create(0);
        LegendWidget* window = opener().window();
        const QPoint start = window->pos();
        QWidget* header = window->form()->title;
        const QPoint grab(8, 6);
        QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, grab);
        QTest::mouseMove(header, grab + QPoint(40, 30));
        QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, grab + QPoint(40, 30));
        // The window moves by the distance between press and move: 48 - 8 = 40 across and 36 - 6 =
        // 30 down. The release adds nothing to it.
        QCOMPARE(window->pos(), start + QPoint(40, 30));

        // The handle only marks the place: a press on it drags as well.
        const QPoint second = window->pos();
        QWidget* handle = window->form()->dragButton;
        // The events go to the window itself, so the handle's centre is translated into the
        // window's coordinates.
        const QPoint onHandle = handle->mapTo(window, handle->rect().center());
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onHandle);
        QTest::mouseMove(window, onHandle + QPoint(-20, 10));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, onHandle + QPoint(-20, 10));
        QCOMPARE(window->pos(), second + QPoint(-20, 10));

        // A press on the window's very first pixel starts no drag.
        const QPoint third = window->pos();
        // Builds the mouse events by hand to set the exact point. The buttons argument is the
        // state after the event, so the left button is no longer in it on release.
        const auto send = [window](QEvent::Type type, QPoint at) {
            QMouseEvent event(type, at, window->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &event);
        };
        send(QEvent::MouseButtonPress, QPoint(0, 0));
        send(QEvent::MouseMove, QPoint(50, 50));
        send(QEvent::MouseButtonRelease, QPoint(50, 50));
        // A position of (0, 0) starts no drag, so the move by 50 each way that follows has no
        // effect.
        QCOMPARE(window->pos(), third);
    }

    void fromThePanelFixedWhereAsked()
    {
        // With a position, create() places the window there instead of centring it, and returns
        // it.
        LegendWidget* window = opener().create(0, QPoint(120, 90));
        QVERIFY(window);
        QCOMPARE(opener().window(), window);
        QCOMPARE(window->pos(), QPoint(120, 90));
        // A window with a given place is fixed: the handle is hidden, and the press and move on
        // the title below, which would drag a centred window, leave it where it is.
        QVERIFY(!window->isDraggable());
        QVERIFY(!window->form()->dragButton->isVisible());
        QTest::mousePress(window->form()->title, Qt::LeftButton, Qt::NoModifier, QPoint(8, 6));
        QTest::mouseMove(window->form()->title, QPoint(60, 40));
        QTest::mouseRelease(window->form()->title, Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
        QCOMPARE(window->pos(), QPoint(120, 90));
    }

    void withoutColoursNoRows()
    {
        QVERIFY(m_book.book.write(QStringLiteral("volume.xml"),
                                  LegendBook::volumeXml(LegendBook::standardGroups())
                                      .replace("<colors>ff0000, 00ff00</colors><colors>0000ff</colors>", "")));
        // The store keeps what it read earlier, so it has to be rebuilt before the changed file
        // counts.
        LegendController::getInstance().create(m_book.book.volume.getId());
        opener().create(0);
        // The window still opens without colours, just with no rows in it.
        QVERIFY(rows(opener().window()).isEmpty());
    }

    void readingAreaGone()
    {
        opener().create(0);
        QPointer<LegendWidget> window = opener().window();
        // Destroying the parent deletes the window at once, with no deferred step, so the pointer
        // is checked without flushing events.
        m_reading.reset();
        QVERIFY(window.isNull());
        QVERIFY(!opener().window());
        // With the reading area gone, create() opens nothing instead of using the old parent, the
        // page reads as (-1, -1), and destroy() may be called with no window there.
        opener().create(0);
        QVERIFY(!opener().window());
        QCOMPARE(opener().getPage(), qMakePair(-1, -1));
        opener().destroy();
    }
};

QTEST_MAIN(TestLegendWindow)
#include "tst_legendwindow.moc"
