// The on-screen keyboard: its layouts (the shipped file and the built-in one), the
// keys it types into its target by posting key events, the popup of accented
// letters, the control keys' pages, focus tracking, dragging and the popup's place.

#include "shell/virtualkeyboard.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records the key and focus events that reach it.
class KeyRecorder : public QWidget
{
public:
    // One string for each event, in order of arrival. A key event reads as its type, the key code
    // in hexadecimal, the text and the modifiers, such as "press 41 s 0".
    QStringList events;

protected:
    // Key events end here, so the base class does not act on them. Focus events are noted and
    // still passed on, which keeps the widget's normal focus handling.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(e);
            events << QStringLiteral("%1 %2 %3 %4")
                          .arg(e->type() == QEvent::KeyPress ? QStringLiteral("press") : QStringLiteral("release"))
                          .arg(key->key(), 0, 16)
                          .arg(key->text())
                          .arg(int(key->modifiers()));
            return true;
        }
        if (e->type() == QEvent::FocusIn)
            events << QStringLiteral("focusIn %1").arg(int(static_cast<QFocusEvent*>(e)->reason()));
        return QWidget::event(e);
    }
};

// Both ends count: 0 to 9 gives ten texts, the top row.
QStringList labels(VirtualKeyboard& keyboard, int from, int to)
{
    QStringList row;
    for (int i = from; i <= to; ++i)
        row << keyboard.key(i)->text();
    return row;
}

QStringList shownPopupTexts(VirtualKeyboard& keyboard)
{
    QStringList texts;
    for (QPushButton* button : keyboard.popup()->buttons()) {
        // isHidden() is true only for a button that was itself hidden. isVisible() would be false
        // for every button while the keyboard is off screen, as in sharpSKept(), which reads the
        // popup of a keyboard it never shows.
        if (!button->isHidden())
            texts << button->text();
    }
    return texts;
}

} // namespace

// Each test builds its own keyboard, so nothing typed or switched carries over to the next. Keys
// are numbered from 0 to 25 by row: 0 to 9, 10 to 18 and 19 to 25. In the Italian layout key 2 is
// E, which has alternatives, and key 11 is S, which has none; several tests rely on that
// difference.
class TestVirtualKeyboard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The counter gives each call a file name of its own in the temporary folder. If the file
    // can't be opened the path is returned all the same, and the caller's checks on the labels
    // then fail.
    QString layoutFile(const QByteArray& body)
    {
        static int count = 0;
        const QString path = m_dir.filePath(QStringLiteral("layout%1.xml").arg(++count));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(body);
        return path;
    }

private Q_SLOTS:
    // The layout file is set by a static call and so outlives a keyboard. sharpSKept() and
    // builtInLayoutWithoutFile() change it, and this puts the shipped one back before each test.
    // It must be set before a keyboard is built.
    void init() { VirtualKeyboard::setLayoutFile(QStringLiteral(":/virtualkeyboard.xml")); }

    void shippedLayouts()
    {
        VirtualKeyboard keyboard(nullptr);
        const QList<VirtualKeyboard::Layout>& layouts = keyboard.layouts();
        QCOMPARE(layouts.size(), 5);
        QStringList languages;
        for (const VirtualKeyboard::Layout& layout : layouts) {
            languages << layout.value(QStringLiteral("language")).toString();
            // Each language has its letters, numbers and symbols at 0, 1 and 2, with one entry for
            // each of the 26 keys, so an entry lost or added in the file shows here.
            const QVariantList pages = layout.value(QStringLiteral("keys")).toList();
            QCOMPARE(pages.size(), 3);
            for (const QVariant& page : pages)
                QCOMPARE(page.toStringList().size(), 26);
        }
        QCOMPARE(languages, (QStringList{"Italiano", "English", "Français", "Español", "Deutsch"}));
        const VirtualKeyboard::Layout spanish = layouts.at(3);
        QCOMPARE(spanish.value(QStringLiteral("space")).toString(), QStringLiteral("ESPACIO"));
        QCOMPARE(spanish.value(QStringLiteral("enter")).toString(), QStringLiteral("INTRO"));
        const QStringList symbols = spanish.value(QStringLiteral("keys")).toList().at(2).toStringList();
        QCOMPARE(symbols.first(), QStringLiteral("`"));
        // Written by its code because the typographic apostrophe is easily mistaken for the plain
        // one.
        QCOMPARE(symbols.at(17), QString(QChar(0x2019)));
        const QStringList french = layouts.at(2).value(QStringLiteral("keys")).toList().at(0).toStringList();
        // An entry stands for one key: the first character is the key's own letter and the rest
        // are its alternatives, so this key offers six besides the plain a.
        QCOMPARE(french.first(), QStringLiteral("aàâæáäå"));
        QCOMPARE(french.last(), QStringLiteral("nñ"));
        const QStringList italianSymbols = layouts.at(0).value(QStringLiteral("keys")).toList().at(2).toStringList();
        // These are entries 12 to 15. Neither "<" nor "&" can stand bare in XML text, so this
        // shows that they come through the parser as single characters.
        QCOMPARE(italianSymbols.mid(12, 4), (QStringList{"\\", "<", ">", "&"}));
    }

    void italianRows()
    {
        VirtualKeyboard keyboard(nullptr);
        QCOMPARE(keyboard.titleLabel()->text(), QStringLiteral("Italiano"));
        QCOMPARE(labels(keyboard, 0, 9), QStringList({"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"}));
        QCOMPARE(labels(keyboard, 10, 18), QStringList({"A", "S", "D", "F", "G", "H", "J", "K", "L"}));
        QCOMPARE(labels(keyboard, 19, 25), QStringList({"Z", "X", "C", "V", "B", "N", "M"}));
        QCOMPARE(keyboard.button(QStringLiteral("keySpace"))->text(), QStringLiteral("SPAZIO"));
        QCOMPARE(keyboard.button(QStringLiteral("keyEnter"))->text(), QStringLiteral("INVIO"));
        QCOMPARE(keyboard.button(QStringLiteral("keySwitch"))->text(), QStringLiteral("123"));
        QVERIFY(keyboard.key(2)->property("alternativeChars").toBool());
        QVERIFY(!keyboard.key(0)->property("alternativeChars").toBool());
        // The property holds the key's index as text, not its letter: key 7 is the I.
        QCOMPARE(keyboard.key(7)->property("key").toString(), QStringLiteral("7"));
        for (const char* control : {"keyEnter", "keySwitch", "keyBackspace", "keyShift", "keyLanguage"})
            QVERIFY(keyboard.button(QLatin1String(control))->property("ctrlCommand").toBool());
        QVERIFY(!keyboard.button(QStringLiteral("keySpace"))->property("ctrlCommand").toBool());
    }

    void lettersTypedIntoTheTarget()
    {
        VirtualKeyboard keyboard(nullptr);
        QLineEdit edit;
        edit.show();
        // The first argument becomes the target; the second, here one of the keyboard's own keys,
        // does not.
        keyboard.setupVirtualKeyboardFocus(&edit, keyboard.key(11));
        QCOMPARE(keyboard.target(), &edit);
        // "S": a key without alternatives.
        QTest::mouseClick(keyboard.key(11), Qt::LeftButton);
        // The keys post their events, so the text changes only once the event loop runs, hence the
        // retry. The button reads "S", yet without caps it types the small letter.
        QTRY_COMPARE(edit.text(), QStringLiteral("s"));
        QTest::mouseClick(keyboard.button(QStringLiteral("keyShift")), Qt::LeftButton);
        QVERIFY(keyboard.caps());
        QTest::mouseClick(keyboard.key(11), Qt::LeftButton);
        QTRY_COMPARE(edit.text(), QStringLiteral("sS"));
    }

    void eventsPosted()
    {
        VirtualKeyboard keyboard(nullptr);
        KeyRecorder target;
        target.show();
        keyboard.setupVirtualKeyboardFocus(&target, nullptr);
        QTest::mouseClick(keyboard.key(11), Qt::LeftButton);
        QTest::mouseClick(keyboard.button(QStringLiteral("keySpace")), Qt::LeftButton);
        QTest::mouseClick(keyboard.button(QStringLiteral("keyBackspace")), Qt::LeftButton);
        QTest::mouseClick(keyboard.button(QStringLiteral("keyEnter")), Qt::LeftButton);
        // Delivers whatever is still queued before the list is compared.
        QCoreApplication::processEvents();
        const QString a = QString::number(Qt::Key_A, 16);
        // The s arrives with the code of Key_A; the letter itself travels in the text. The letter
        // and the space give a press and a release, Backspace and Enter a press alone. The blanks
        // count: the space key's text is itself a blank, so three stand before the 0, while the
        // empty text of Backspace and Enter leaves two.
        QCOMPARE(target.events,
                 (QStringList{QStringLiteral("press %1 s 0").arg(a), QStringLiteral("release %1 s 0").arg(a),
                              QStringLiteral("focusIn %1").arg(int(Qt::OtherFocusReason)),
                              QStringLiteral("press %1   0").arg(QString::number(Qt::Key_Space, 16)),
                              QStringLiteral("release %1   0").arg(QString::number(Qt::Key_Space, 16)),
                              QStringLiteral("press %1  0").arg(QString::number(Qt::Key_Backspace, 16)),
                              QStringLiteral("press %1  0").arg(QString::number(Qt::Key_Enter, 16))}));
    }

    void accentedLettersFromThePopup()
    {
        VirtualKeyboard keyboard(nullptr);
        // A child widget counts as visible only while its ancestors are shown, so the keyboard
        // goes on screen before the popup is asked.
        keyboard.show();
        QLineEdit edit;
        edit.show();
        keyboard.setupVirtualKeyboardFocus(&edit, nullptr);
        QTest::mouseClick(keyboard.key(2), Qt::LeftButton);
        QVERIFY(keyboard.popup()->isVisible());
        QCOMPARE(shownPopupTexts(keyboard), (QStringList{"E", "È", "É"}));
        // Sixty for each of the three characters and forty besides: 220, the width that
        // popupPlacement() works with.
        QCOMPARE(keyboard.popup()->width(), 60 * 3 + 40);
        // Queued events are delivered first, so the empty field proves that opening the popup
        // typed nothing.
        QCoreApplication::processEvents();
        QCOMPARE(edit.text(), QString());
        pgr::test::keepPicture(keyboard.grab().toImage(), QStringLiteral("virtualkeyboard_popup"));
        // Button 0 repeats the base letter, so button 1 is the È. The popup shows capitals even
        // with caps off, but the letter typed is then the small one.
        QTest::mouseClick(keyboard.popup()->buttons().at(1), Qt::LeftButton);
        QVERIFY(!keyboard.popup()->isVisible());
        QTRY_COMPARE(edit.text(), QStringLiteral("è"));
        // With caps on, the capital.
        QTest::mouseClick(keyboard.button(QStringLiteral("keyShift")), Qt::LeftButton);
        QTest::mouseClick(keyboard.key(2), Qt::LeftButton);
        QTest::mouseClick(keyboard.popup()->buttons().at(1), Qt::LeftButton);
        QTRY_COMPARE(edit.text(), QStringLiteral("èÈ"));
    }

    void numbersAndAmpersand()
    {
        VirtualKeyboard keyboard(nullptr);
        QLineEdit edit;
        edit.show();
        keyboard.setupVirtualKeyboardFocus(&edit, nullptr);
        QTest::mouseClick(keyboard.button(QStringLiteral("keySwitch")), Qt::LeftButton);
        QCOMPARE(keyboard.page(), int(VirtualKeyboard::Numbers));
        QCOMPARE(keyboard.key(2)->text(), QStringLiteral("3"));
        QVERIFY(!keyboard.key(0)->property("alternativeChars").toBool());
        QTest::mouseClick(keyboard.key(0), Qt::LeftButton);
        QTRY_COMPARE(edit.text(), QStringLiteral("1"));
        // The "&" key shows one ampersand (the button's "&&") and types one.
        QCOMPARE(keyboard.key(15)->text(), QStringLiteral("&&"));
        QTest::mouseClick(keyboard.key(15), Qt::LeftButton);
        QTRY_COMPARE(edit.text(), QStringLiteral("1&"));
    }

    void sharpSKept()
    {
        // Three letter entries: key 0 is ß alone, key 1 is ß with s as its alternative, key 2 is a
        // plain a. The remaining keys have no entry.
        VirtualKeyboard::setLayoutFile(
            layoutFile("<virtualKeyboard><layout language=\"Test\"><letters>ß ßs a</letters><numbers>1</numbers>"
                       "<symbols>#</symbols><space>S</space><enter>E</enter></layout></virtualKeyboard>"));
        VirtualKeyboard keyboard(nullptr);
        QLineEdit edit;
        edit.show();
        keyboard.setupVirtualKeyboardFocus(&edit, nullptr);
        // QString::toUpper() turns ß into "SS", so a label that was simply upper-cased would fail
        // here; the a must still become a capital.
        QCOMPARE(keyboard.key(0)->text(), QStringLiteral("ß"));
        QCOMPARE(keyboard.key(2)->text(), QStringLiteral("A"));
        // Keys beyond the page's list are empty and type nothing.
        QCOMPARE(keyboard.key(3)->text(), QString());
        QTest::mouseClick(keyboard.key(1), Qt::LeftButton);
        QCOMPARE(shownPopupTexts(keyboard), (QStringList{"ß", "S"}));
        QTest::mouseClick(keyboard.key(3), Qt::LeftButton);
        QTest::mouseClick(keyboard.key(0), Qt::LeftButton);
        // Key 3 was clicked before key 0, so anything it typed would stand ahead of the ß and this
        // comparison would never hold. The click on key 1 only opened its popup.
        QTRY_COMPARE(edit.text(), QStringLiteral("ß"));
    }

    void shiftAndSwitchPages()
    {
        // The switch key goes from letters (0) to numbers (1), and from numbers or symbols (2)
        // back to letters. The shift key sets caps on the letters page, but on the other two it
        // swaps one for the other. Where these keys carry a text, it names the page a click leads
        // to, not the current one.
        VirtualKeyboard keyboard(nullptr);
        QPushButton* shift = keyboard.button(QStringLiteral("keyShift"));
        QPushButton* switcher = keyboard.button(QStringLiteral("keySwitch"));
        QTest::mouseClick(switcher, Qt::LeftButton);
        QCOMPARE(keyboard.page(), 1);
        QCOMPARE(shift->text(), QStringLiteral("#+="));
        QCOMPARE(switcher->text(), QStringLiteral("ABC"));
        QTest::mouseClick(shift, Qt::LeftButton);
        QCOMPARE(keyboard.page(), 2);
        QCOMPARE(shift->text(), QStringLiteral("123"));
        QCOMPARE(switcher->text(), QStringLiteral("ABC"));
        // On these pages the shift key only changes the page, so the click must not leave it
        // checked as it would for caps.
        QVERIFY(!shift->isChecked());
        QCOMPARE(keyboard.key(0)->text(), QStringLiteral("["));
        QTest::mouseClick(shift, Qt::LeftButton);
        QCOMPARE(keyboard.page(), 1);
        QCOMPARE(shift->text(), QStringLiteral("#+="));
        QTest::mouseClick(shift, Qt::LeftButton);
        // This click comes from the symbols page and must reach the letters directly, without
        // passing through the numbers.
        QTest::mouseClick(switcher, Qt::LeftButton);
        QCOMPARE(keyboard.page(), 0);
        QCOMPARE(switcher->text(), QStringLiteral("123"));
        QCOMPARE(shift->text(), QString());
        // Caps survives a trip through the other pages.
        QTest::mouseClick(shift, Qt::LeftButton);
        QVERIFY(keyboard.caps());
        QTest::mouseClick(switcher, Qt::LeftButton);
        QTest::mouseClick(switcher, Qt::LeftButton);
        QVERIFY(keyboard.caps());
        QCOMPARE(keyboard.page(), 0);
    }

    void languageWraps()
    {
        VirtualKeyboard keyboard(nullptr);
        QTest::mouseClick(keyboard.button(QStringLiteral("keySwitch")), Qt::LeftButton);
        QStringList titles;
        // Five clicks over five layouts pass through the other four and end at the first again.
        // The numbers page chosen before the loop must survive each change of language.
        for (int i = 0; i < 5; ++i) {
            QTest::mouseClick(keyboard.button(QStringLiteral("keyLanguage")), Qt::LeftButton);
            titles << keyboard.titleLabel()->text();
        }
        QCOMPARE(titles, (QStringList{"English", "Français", "Español", "Deutsch", "Italiano"}));
        QCOMPARE(keyboard.layoutIndex(), 0);
        QCOMPARE(keyboard.page(), 1);
    }

    void focusTracking()
    {
        VirtualKeyboard keyboard(nullptr);
        QLineEdit edit;
        edit.show();
        keyboard.setupVirtualKeyboardFocus(&edit, keyboard.key(0));
        QCOMPARE(keyboard.target(), &edit);
        // Clicking about on the keyboard moves the focus between its own buttons. Neither a key
        // nor a null first argument may replace the target, or the next letter would have nowhere
        // to go.
        keyboard.setupVirtualKeyboardFocus(keyboard.key(0), keyboard.key(1));
        QCOMPARE(keyboard.target(), &edit);
        keyboard.setupVirtualKeyboardFocus(nullptr, &edit);
        QCOMPARE(keyboard.target(), &edit);
    }

    void dragResizesOrMoves_data()
    {
        QTest::addColumn<int>("fromCorner");
        QTest::addColumn<bool>("resizes");
        // These two rows stand on either side of the border: 23 pixels from the right edge is
        // still the resize corner, 24 is already the area that drags the window.
        QTest::newRow("23 resizes") << 23 << true;
        QTest::newRow("24 moves") << 24 << false;
    }

    void dragResizesOrMoves()
    {
        QFETCH(int, fromCorner);
        QFETCH(bool, resizes);
        VirtualKeyboard keyboard(nullptr);
        keyboard.resize(900, 400);
        keyboard.move(100, 100);
        keyboard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&keyboard));
        const QPoint at = keyboard.pos();
        const QSize size = keyboard.size();
        // Pixels count from 0, so the last column is width - 1. With a width of 900, the press
        // falls at 876 for the first row and at 875 for the second, both on the bottom line.
        const QPoint start(size.width() - 1 - fromCorner, size.height() - 1);
        QTest::mousePress(&keyboard, Qt::LeftButton, Qt::NoModifier, start);
        QCOMPARE(keyboard.cursor().shape(), resizes ? Qt::SizeFDiagCursor : Qt::ClosedHandCursor);
        // Built by hand so that it carries the held left button and a matching global position, 30
        // to the right and 20 down from the press. sendEvent() delivers it at once, so the result
        // can be compared without a wait.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(30, 20)),
                         keyboard.mapToGlobal(QPointF(start + QPoint(30, 20))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&keyboard, &move);
        // The same distance goes wholly into the size or wholly into the position, and the other
        // one must not change.
        if (resizes) {
            QCOMPARE(keyboard.size(), size + QSize(30, 20));
            QCOMPARE(keyboard.pos(), at);
        } else {
            QCOMPARE(keyboard.size(), size);
            QCOMPARE(keyboard.pos(), at + QPoint(30, 20));
        }
        QTest::mouseRelease(&keyboard, Qt::LeftButton, Qt::NoModifier, start);
        QCOMPARE(keyboard.cursor().shape(), Qt::ArrowCursor);
    }

    void popupPlacement_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("left");
        // The popup of three characters is 220 wide, the keyboard 814.
        QTest::newRow("clamped left") << 0 << 50 << 0;
        QTest::newRow("clamped right") << 780 << 50 << 814 - 220;
        QTest::newRow("centred") << 300 << 50 << 300 + 25 - 110;
        QTest::newRow("fits exactly") << 0 << 220 << 0;
        QTest::newRow("ends exactly at the edge") << 594 << 220 << 594;
    }

    void popupPlacement()
    {
        QFETCH(int, x);
        QFETCH(int, w);
        QFETCH(int, left);
        VirtualKeyboard keyboard(nullptr);
        keyboard.resize(814, 330);
        // The characters come before the placing, because the popup's width follows from their
        // number and the placing depends on that width.
        keyboard.popup()->populateButtons(QStringLiteral("eèé"));
        QCOMPARE(keyboard.popup()->width(), 220);
        keyboard.popup()->positionedWidget(x, 100, w);
        // The popup's top lies 10 above the y it was given, 100 here.
        QCOMPARE(keyboard.popup()->pos(), QPoint(left, 90));
    }

    void builtInLayoutWithoutFile()
    {
        VirtualKeyboard::setLayoutFile(m_dir.filePath(QStringLiteral("missing.xml")));
        // Announced before the keyboard is built, since the warning is expected after this point.
        // QTest also fails the test if the announced message does not come.
        QTest::ignoreMessage(QtWarningMsg, "Can't open keyboard config file. Generating a default one.");
        VirtualKeyboard keyboard(nullptr);
        QCOMPARE(keyboard.layouts().size(), 1);
        QCOMPARE(keyboard.titleLabel()->text(), QStringLiteral("Italiano"));
        QCOMPARE(keyboard.button(QStringLiteral("keySpace"))->text(), QStringLiteral("SPAZIO"));
        QCOMPARE(keyboard.button(QStringLiteral("keyEnter"))->text(), QStringLiteral("INVIO"));
        QCOMPARE(labels(keyboard, 0, 2), QStringList({"Q", "W", "E"}));
        // With a single layout the language key wraps round to that same one.
        QTest::mouseClick(keyboard.button(QStringLiteral("keyLanguage")), Qt::LeftButton);
        QCOMPARE(keyboard.titleLabel()->text(), QStringLiteral("Italiano"));
    }

    void keysAfterTheTargetWentReachNothing()
    {
        VirtualKeyboard keyboard(nullptr);
        auto* edit = new QLineEdit;
        keyboard.setupVirtualKeyboardFocus(edit, nullptr);
        QTest::mouseClick(keyboard.key(11), Qt::LeftButton);
        // The click before this leaves key events addressed to the field, and Qt discards those
        // still queued when their receiver is destroyed. The keyboard must notice the deletion by
        // itself and give up its target.
        delete edit;
        QVERIFY(!keyboard.target());
        // From here on there is nothing to compare: a letter, the space and Backspace are pressed
        // without a target, and the test passes if none of them reaches for the deleted field.
        QTest::mouseClick(keyboard.key(11), Qt::LeftButton);
        QTest::mouseClick(keyboard.button(QStringLiteral("keySpace")), Qt::LeftButton);
        QTest::mouseClick(keyboard.button(QStringLiteral("keyBackspace")), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    void placedBottomCentreOverItsParent()
    {
        QWidget window;
        window.setGeometry(50, 60, 1200, 800);
        VirtualKeyboard keyboard(&window);
        keyboard.show();
        // The keyboard's position is in screen coordinates, so the parent's own corner is added. A
        // keyboard of 814 by 330 would stand at 50 + 386 / 2 = 243 and 60 + 800 - 330 = 530.
        QCOMPARE(keyboard.pos(), QPoint(window.x() + (window.width() - keyboard.width()) / 2,
                                        window.y() + window.height() - keyboard.height()));
        pgr::test::keepPicture(keyboard.grab().toImage(), QStringLiteral("virtualkeyboard"));
        QTest::mouseClick(keyboard.findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QVERIFY(keyboard.isHidden());
    }
};

// Supplies a main() with a QApplication, which the widgets of these tests need.
QTEST_MAIN(TestVirtualKeyboard)
#include "tst_virtualkeyboard.moc"
