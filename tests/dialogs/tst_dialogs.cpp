/*
 * Exercises the two dialogs from outside, finding their widgets by object name and then reading,
 * clicking or answering them. One temporary user is opened before the first test and dropped after
 * the last, and the notice tests write and read back a setting through the PgConfig singleton. The
 * chooser tests share three options held as members, so an emitted pointer can be compared with
 * the one passed in. A test either clicks the widgets itself or queues a reply in a
 * ScriptedResponder before the dialog is shown and then waits for it to finish.
 */
#include "dialogs/chooseoptiondialog.h"
#include "dialogs/textandpicturedialog.h"
#include "foundation/pgconfig.h"
#include "tests/support/screencheck.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The list carries each radio button as an item widget, so the way leads from the row to its item
// and from there to the button. A row holding no widget, or one of another type, gives null, which
// chooseOptionRows checks before using it.
QRadioButton* dialogRadio(ChooseOptionDialog& dialog, int row)
{
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("listContent"));
    return qobject_cast<QRadioButton*>(list->itemWidget(list->item(row)));
}

// A click on the round or square mark of a radio button or tick box (the widget
// spans the whole row, its label does not).
void dialogClickIndicator(QAbstractButton* button)
{
    // Eight pixels from the left edge falls on the mark, and half the height centres the click on
    // it: a button 20 high is clicked at (8, 10). The default target of mouseClick is the middle
    // of the widget, which may lie past the end of a short label, where the button ignores the
    // press.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

QString dialogAdoptionsSetting()
{
    // Goes through the same singleton and key that the notice tests write, so it sees what the
    // dialog stored.
    return pgr::PgConfig::getInstance()->findOne(QStringLiteral("show_adoptions_modal"), QString());
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the test of the same name.
class TestDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    // The options live in the test object and the dialogs get only their addresses, so they
    // outlast every dialog a test creates.
    DialogOption m_first{QStringLiteral("map-1"), QStringLiteral("Mappa del capitolo")};
    DialogOption m_second{QStringLiteral("map-2"), QStringLiteral("La mia mappa")};
    DialogOption m_third{QStringLiteral("map-3"), QStringLiteral("Copia della mappa")};
    QList<DialogOption*> m_options{&m_first, &m_second, &m_third};

private Q_SLOTS:
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        // A failure here makes Qt Test skip the test functions, so none of them runs without an
        // opened user.
        QVERIFY(m_user->opened());
    }
    void cleanupTestCase() { m_user.reset(); }

    void chooseOptionForm()
    {
        ChooseOptionDialog dialog;
        // No setter has been called yet, so "Dialog" and "TextLabel" are what the form itself
        // shows.
        QCOMPARE(dialog.objectName(), QStringLiteral("ChooseOptionDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
        // Equal minimum and maximum sizes fix the dialog at 400 by 318, which is what lets the
        // checks below name exact positions.
        QCOMPARE(dialog.minimumSize(), QSize(400, 318));
        QCOMPARE(dialog.maximumSize(), QSize(400, 318));
        QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        auto* message = dialog.findChild<QLabel*>(QStringLiteral("message"));
        QCOMPARE(message->geometry(), QRect(20, 10, 361, 41));
        QCOMPARE(message->text(), QStringLiteral("TextLabel"));
        // The list ends at y = 50 + 211 = 261, above the buttons that start at 270.
        QCOMPARE(dialog.findChild<QListWidget*>(QStringLiteral("listContent"))->geometry(), QRect(20, 50, 361, 211));
        auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"));
        auto* confirm = dialog.findChild<QPushButton*>(QStringLiteral("confirmButton"));
        QCOMPARE(cancel->geometry(), QRect(70, 270, 101, 31));
        QCOMPARE(cancel->text(), QStringLiteral("Annulla"));
        QCOMPARE(confirm->geometry(), QRect(220, 270, 100, 31));
        QCOMPARE(confirm->text(), QStringLiteral("Conferma"));
        QVERIFY(confirm->autoFillBackground());

        // The label and button found above are read again after the setters, which must therefore
        // change those widgets and not put new ones in their place.
        dialog.setTitle(QStringLiteral("Apertura mappa"));
        dialog.setMessage(QStringLiteral("Scegli la mappa che vuoi aprire:"));
        dialog.setConfirmButtonText(QStringLiteral("Apri"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Apertura mappa"));
        QCOMPARE(message->text(), QStringLiteral("Scegli la mappa che vuoi aprire:"));
        QCOMPARE(confirm->text(), QStringLiteral("Apri"));
    }

    // One radio row per option in order, the first checked; a second list
    // replaces the first.
    void chooseOptionRows()
    {
        ChooseOptionDialog dialog;
        // With this earlier list of one option, a setOptions that appended would give four rows
        // below instead of three.
        dialog.setOptions({&m_third});
        dialog.setOptions(m_options);
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("listContent"));
        QCOMPARE(list->count(), 3);
        dialog.show();
        // The picture taken next needs a window that has been laid out and painted.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage shown = pgr::test::shownPicture(&dialog);
        for (int row = 0; row < 3; ++row) {
            QRadioButton* radio = dialogRadio(dialog, row);
            QVERIFY(radio);
            QCOMPARE(radio->text(), m_options.at(row)->label());
            QCOMPARE(radio->isChecked(), row == 0);
            // A list item does not take its size from the widget set on it, so the hint has to be
            // copied; without it the row could cut the button off.
            QCOMPARE(list->item(row)->sizeHint(), radio->sizeHint());
            // Each option's text is shown in black.
            const QRect rect = pgr::test::rectIn(radio, &dialog);
            // The left quarter is left out so that the dark outline of the mark cannot pass for
            // the text: in a button 300 wide the search starts at 75. Lightness runs from 0 to
            // 255, so below 60 is close to black.
            QVERIFY2(pgr::test::darkestIn(shown, rect.adjusted(rect.width() / 4, 0, 0, 0)).lightness() < 60,
                     qPrintable(radio->text()));
        }
    }

    // "Conferma" emits the option whose radio button is checked, once, whatever
    // row the list itself has selected; "Annulla" emits nothing. Both close.
    void chooseOptionByClicks_data()
    {
        QTest::addColumn<int>("checked");  // -1: leave the first checked
        QTest::addColumn<int>("selected"); // the list's own current row
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("emitted"); // -1: nothing
        QTest::newRow("second, confirm") << 1 << -1 << true << 1;
        // Radio button 1 is checked while the list stands on row 2; option 1 must be emitted, as
        // the list's own selection does not count.
        QTest::newRow("second, third selected") << 1 << 2 << true << 1;
        QTest::newRow("first by default") << -1 << 2 << true << 0;
        // An option is checked first, so that the cancel button has something it could wrongly
        // emit.
        QTest::newRow("cancel") << 2 << -1 << false << -1;
    }
    void chooseOptionByClicks()
    {
        QFETCH(int, checked);
        QFETCH(int, selected);
        QFETCH(bool, confirm);
        QFETCH(int, emitted);
        ChooseOptionDialog dialog;
        dialog.setOptions(m_options);
        QSignalSpy spy(&dialog, &ChooseOptionDialog::dialogOptionSelected);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (checked >= 0)
            dialogClickIndicator(dialogRadio(dialog, checked));
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("listContent"));
        // Current and selected are separate states of a list item, so both are set to make the
        // list disagree with the radio buttons as strongly as it can.
        if (selected >= 0) {
            list->setCurrentRow(selected);
            list->item(selected)->setSelected(true);
        }
        const char* button = confirm ? "confirmButton" : "cancelButton";
        QTest::mouseClick(dialog.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        // The click is delivered before mouseClick returns, so the dialog must already be closed
        // and no wait is needed.
        QVERIFY(!dialog.isVisible());
        if (emitted < 0) {
            QCOMPARE(spy.count(), 0);
            // Leaves before first() below, which may not be called on an empty spy.
            return;
        }
        QCOMPARE(spy.count(), 1);
        auto* option = spy.first().first().value<DialogOption*>();
        QCOMPARE(option, m_options.at(emitted));
        QCOMPARE(option->value(), m_options.at(emitted)->value());
    }

    // Through the responder: it sees the dialog and checks, confirms or closes it.
    void chooseOptionAnswered_data()
    {
        QTest::addColumn<bool>("withOptions");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("emitted");
        QTest::newRow("second + Conferma") << true << 1 << QStringLiteral("Conferma") << 1;
        // Option 2 is chosen in the reply, yet both this row and the next expect no signal.
        QTest::newRow("Annulla") << true << 2 << QStringLiteral("Annulla") << -1;
        QTest::newRow("close button") << true << 2 << QString() << -1;
        // Confirming with an empty list must close the dialog without emitting, rather than hand
        // the receiver an option that does not exist.
        QTest::newRow("no options + Conferma") << false << -1 << QStringLiteral("Conferma") << -1;
    }
    void chooseOptionAnswered()
    {
        QFETCH(bool, withOptions);
        QFETCH(int, option);
        QFETCH(QString, button);
        QFETCH(int, emitted);
        pgr::test::ScriptedResponder answers;
        // The reply has to be queued before the dialog is shown. An option of -1 chooses none, and
        // an empty button text stands for closing the dialog without either button.
        answers.answerNextDialog({option, false, button, {}});
        ChooseOptionDialog dialog;
        dialog.setTitle(QStringLiteral("Apertura mappa"));
        dialog.setMessage(QStringLiteral("Scegli la mappa che vuoi aprire:"));
        dialog.setOptions(withOptions ? m_options : QList<DialogOption*>());
        QSignalSpy spy(&dialog, &ChooseOptionDialog::dialogOptionSelected);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        // The reply is carried out while this wait runs the event loop. wait() counts only signals
        // that arrive during the call, so a dialog that finished inside show() would time out
        // here.
        QVERIFY(finished.wait(10000));
        QCOMPARE(answers.dialogs.size(), 1);
        const DialogRequest asked = answers.dialogs.first();
        QCOMPARE(asked.kind, QStringLiteral("ChooseOptionDialog"));
        QCOMPARE(asked.title, QStringLiteral("Apertura mappa"));
        QCOMPARE(asked.message, QStringLiteral("Scegli la mappa che vuoi aprire:"));
        QCOMPARE(asked.options.size(), withOptions ? 3 : 0);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(spy.count(), emitted < 0 ? 0 : 1);
        // The spy holds an entry only in the rows that expect one, so first() is guarded.
        if (emitted >= 0)
            QCOMPARE(spy.first().first().value<DialogOption*>(), m_options.at(emitted));
    }

    void textAndPictureForm()
    {
        // The last argument decides whether the tick box is shown; findChild returns the box below
        // even though it is hidden.
        TextAndPictureDialog dialog(nullptr, QStringLiteral("adopted"), false);
        QCOMPARE(dialog.objectName(), QStringLiteral("TextAndPictureDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(dialog.minimumSize(), QSize(520, 500));
        QCOMPARE(dialog.maximumSize(), QSize(520, 500));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        auto* message = dialog.findChild<QLabel*>(QStringLiteral("message"));
        QVERIFY(message->wordWrap());
        QVERIFY(message->openExternalLinks());
        QCOMPARE(message->textInteractionFlags(),
                 Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // QLabel switches to StrongFocus when links become reachable by keyboard, so this holds
        // only if the focus policy is set after the interaction flags.
        QCOMPARE(message->focusPolicy(), Qt::NoFocus);
        auto* image = dialog.findChild<QLabel*>(QStringLiteral("image"));
        QCOMPARE(image->maximumSize(), QSize(510, 380));
        QVERIFY(image->hasScaledContents());
        auto* checkBox = dialog.findChild<QCheckBox*>(QStringLiteral("checkBox"));
        QCOMPARE(checkBox->text(), QStringLiteral("Non mostrare più"));
        auto* exit = dialog.findChild<QPushButton*>(QStringLiteral("exitButton"));
        QCOMPARE(exit->text(), QStringLiteral("Chiudi"));
        QCOMPARE(exit->maximumWidth(), 250);
        QCOMPARE(exit->locale().language(), QLocale::Italian);

        dialog.setTitle(QStringLiteral("Novità!"));
        dialog.setMessage(QStringLiteral("In <b>Adottati</b> trovi i libri."));
        dialog.setPicture(QStringLiteral(":/images/pagora_icon_72x72.png"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // isHidden() tells that the box itself was hidden, while isVisible() would also be false
        // because of a parent not on screen.
        QVERIFY(checkBox->isHidden());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Novità!"));
        // pixmap() returns the source picture, so the size is 72 by 72 even though the label
        // scales its contents on screen.
        QCOMPARE(image->pixmap().size(), QSize(72, 72));
        // The message shows whole, and the picture does not cover it.
        QVERIFY2(pgr::test::textFits(message), qPrintable(message->text()));
        // The text rectangle is moved from the label's coordinates to the dialog's, the ones the
        // picture's rectangle is given in.
        const QRect text = pgr::test::textRect(message).translated(message->mapTo(&dialog, QPoint(0, 0)));
        QVERIFY(!text.intersects(pgr::test::rectIn(image, &dialog)) || image->isHidden());
        pgr::test::keepPicture(pgr::test::shownPicture(&dialog), QStringLiteral("dialogs_textandpicture"));

        TextAndPictureDialog ticked(nullptr, QStringLiteral("adopted"), true);
        ticked.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ticked));
        QVERIFY(ticked.findChild<QCheckBox*>(QStringLiteral("checkBox"))->isVisible());
    }

    // Only "Chiudi" on the "adopted" notice with the box ticked stops the notice.
    void adoptedNotice_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("stored");
        // The value each row writes before its dialog opens; finding it afterwards means the
        // dialog left the setting alone.
        const QString shown = QStringLiteral("CONFIG_SHOW");
        QTest::newRow("ticked + Chiudi") << "adopted" << true << "Chiudi"
                                         << "USER_DONT_SHOW";
        QTest::newRow("not ticked") << "adopted" << false << "Chiudi" << shown;
        QTest::newRow("close button") << "adopted" << true << QString() << shown;
        // Differs from "adopted" only in the capital, so the type must be compared with regard to
        // case.
        QTest::newRow("Adopted") << "Adopted" << true << "Chiudi" << shown;
        QTest::newRow("other type") << "edi" << true << "Chiudi" << shown;
    }
    void adoptedNotice()
    {
        QFETCH(QString, type);
        QFETCH(bool, tick);
        QFETCH(QString, button);
        QFETCH(QString, stored);
        // Written anew for each row, because the first one leaves USER_DONT_SHOW behind and the
        // rows after it would read that.
        QVERIFY(pgr::PgConfig::getInstance()->setConfig(QStringLiteral("show_adoptions_modal"), "CONFIG_SHOW"));
        pgr::test::ScriptedResponder answers;
        // There are no options to choose here, hence -1; the second value is whether the box gets
        // ticked.
        answers.answerNextDialog({-1, tick, button, {}});
        TextAndPictureDialog dialog(nullptr, type, true);
        dialog.setTitle(QStringLiteral("Novità!"));
        dialog.setPicture(QStringLiteral(":/images/pagora_icon_72x72.png"));
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        QVERIFY(finished.wait(10000));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(answers.dialogs.size(), 1);
        QCOMPARE(answers.dialogs.first().kind, QStringLiteral("TextAndPictureDialog"));
        QCOMPARE(answers.dialogs.first().type, type);
        QVERIFY(answers.dialogs.first().checkBoxShown);
        QCOMPARE(answers.dialogs.first().picture, QStringLiteral(":/images/pagora_icon_72x72.png"));
        QCOMPARE(dialogAdoptionsSetting(), stored);
    }

    // The same with real clicks, through exec() as a blocking caller would.
    void adoptedNoticeByClicks()
    {
        // Starts from the other value, so that reading USER_DONT_SHOW at the end proves the clicks
        // stored it.
        QVERIFY(pgr::PgConfig::getInstance()->setConfig(QStringLiteral("show_adoptions_modal"), "CONFIG_SHOW"));
        TextAndPictureDialog dialog(nullptr, QStringLiteral("adopted"), true);
        // exec() does not return until the dialog closes, so the clicks are queued beforehand. The
        // zero timer fires once the dialog's event loop runs, when the dialog is already shown.
        // The box is ticked first because the second click closes the dialog, and without that
        // click exec() would go on blocking.
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialogClickIndicator(dialog.findChild<QCheckBox*>(QStringLiteral("checkBox")));
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("exitButton")), Qt::LeftButton);
        });
        dialog.exec();
        QCOMPARE(dialogAdoptionsSetting(), QStringLiteral("USER_DONT_SHOW"));
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
