// The QTI colour popup: its buttons, colours, triangles and remove signal.
#include "sheets/qtiselectionwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/testsupport.h"

namespace {

// Reads the labels in layout order, which is the order seen on the bar from left to right. It
// needs the layout to hold nothing but push buttons, because the result of the cast is used at
// once; a spacer or another widget in the row would break it.
QStringList buttonTexts(QtiSelectionWidget& popup)
{
    auto* row = popup.findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout"));
    QStringList texts;
    for (int i = 0; i < row->count(); ++i) {
        auto* button = qobject_cast<QPushButton*>(row->itemAt(i)->widget());
        texts.append(button->objectName() == QLatin1String("removeButton") ? QStringLiteral("<remove>")
                                                                           : button->text());
    }
    return texts;
}

// Gives the first button with that label, or null when there is none. Two buttons may carry the
// same label, so sameLabelTakesLastColour() walks the buttons itself instead of calling this.
QPushButton* buttonNamed(QtiSelectionWidget& popup, const QString& text)
{
    for (QPushButton* button : popup.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The middle of the triangle's dark pixels in a label, in the popup's coordinates.
int triangleCentre(QtiSelectionWidget& popup, const char* name)
{
    // The label's y() is used as a row of the popup's picture, which holds while the label is a
    // direct child of the popup and the picture has one pixel per unit. Whole rows are scanned, so
    // the result does not depend on where the label starts.
    auto* label = popup.findChild<QLabel*>(QLatin1String(name));
    const QImage image = popup.grab().toImage();
    int left = image.width();
    int right = -1;
    for (int y = label->y(); y < label->y() + label->height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The bar's own #4e4e4e has a grey level of 78 and would count as dark too, so the
            // scan has to stay within the rows of the triangle's label.
            if (qGray(image.pixel(x, y)) < 120) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // No dark pixel leaves right at -1, and -1 is returned. Otherwise both ends belong to the
    // triangle, hence the + 1: columns 10 to 19 cover the span from 10 to 20, and (10 + 19 + 1) /
    // 2 gives 15.
    return right < 0 ? -1 : (left + right + 1) / 2;
}

} // namespace

// Every test builds a popup of its own, so no test depends on what an earlier one added or
// clicked.
class TestQtiSelectionWidget : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void buttonsStandNewestFirst();
    void sameLabelTakesLastColour();
    void triangles();
    void labelPosition_data();
    void labelPosition();
    void remove();
    void choicesStandApart();
};

void TestQtiSelectionWidget::form()
{
    QtiSelectionWidget popup;
    QCOMPARE(popup.objectName(), QStringLiteral("QtiSelectionWidget"));
    QCOMPARE(popup.windowTitle(), QStringLiteral("Form"));
    auto* remove = popup.findChild<QPushButton*>(QStringLiteral("removeButton"));
    QVERIFY(remove);
    // Equal minimum and maximum sizes fix the button at 40 by 30, whatever room the layout has to
    // give.
    QCOMPARE(remove->minimumSize(), QSize(40, 30));
    QCOMPARE(remove->maximumSize(), QSize(40, 30));
    QVERIFY(remove->isFlat());
    QVERIFY(remove->styleSheet().contains(QStringLiteral("url(\":/icons/Editing_mode.png\")")));
    QVERIFY(remove->styleSheet().contains(QStringLiteral("url(\":/icons/Editing_mode_active.png\")")));
    // A style sheet can name a picture that does not exist and still be accepted, so the resources
    // are loaded here as well: QImage is null when the path is missing or cannot be decoded.
    for (const char* picture : {":/icons/Editing_mode.png", ":/icons/Editing_mode_active.png",
                                ":/images/right_triangle-up.png", ":/images/right_triangle-down.png"})
        QVERIFY2(!QImage(QLatin1String(picture)).isNull(), picture);
    auto* frame = popup.findChild<QFrame*>(QStringLiteral("frame"));
    QCOMPARE(frame->styleSheet(), QStringLiteral("border:none;\nbackground-color:#4e4e4e"));
}

void TestQtiSelectionWidget::buttonsStandNewestFirst()
{
    QtiSelectionWidget popup;
    popup.addButton(QColor(QStringLiteral("#ff0000")), QStringLiteral("A"));
    popup.addButton(QColor(QStringLiteral("#00ff00")), QStringLiteral("B"));
    popup.addButton(QColor(QStringLiteral("#ffed00")), QStringLiteral("C"));
    // A new button goes in front of the earlier ones while the remove button keeps the right end:
    // adding A, B, C reads C, B, A, remove.
    QCOMPARE(buttonTexts(popup), QStringList({"C", "B", "A", "<remove>"}));
    QPushButton* c = buttonNamed(popup, QStringLiteral("C"));
    QCOMPARE(c->styleSheet(), QStringLiteral("color: #ffed00"));
    QVERIFY(c->isFlat());
    QCOMPARE(c->font().family(), QStringLiteral("IBM Plex Sans"));
    QCOMPARE(c->font().pointSize(), 10);
    QCOMPARE(c->font().weight(), QFont::Bold);
    QCOMPARE(c->font().letterSpacing(), 1.0);
    QCOMPARE(c->font().letterSpacingType(), QFont::AbsoluteSpacing);
    QSignalSpy chosen(&popup, &QtiSelectionWidget::colorSelected);
    QTest::mouseClick(buttonNamed(popup, QStringLiteral("B")), Qt::LeftButton);
    QCOMPARE(chosen.size(), 1);
    // The signal carries the colour itself, not the label or an index: at(0).at(0) is the first
    // argument of the first emission.
    QCOMPARE(chosen.at(0).at(0).value<QColor>(), QColor(QStringLiteral("#00ff00")));
}

void TestQtiSelectionWidget::sameLabelTakesLastColour()
{
    QtiSelectionWidget popup;
    popup.addButton(QColor(QStringLiteral("#ff0000")), QStringLiteral("Evidenzia"));
    popup.addButton(QColor(QStringLiteral("#0000ff")), QStringLiteral("Evidenzia"));
    QSignalSpy chosen(&popup, &QtiSelectionWidget::colorSelected);
    // The first and the second button are both clicked, and both must report the second colour. A
    // label stands for one colour, and adding it again changes what the earlier button sends.
    for (QPushButton* button : popup.findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Evidenzia"))
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen.at(0).at(0).value<QColor>(), QColor(QStringLiteral("#0000ff")));
    QCOMPARE(chosen.at(1).at(0).value<QColor>(), QColor(QStringLiteral("#0000ff")));
}

void TestQtiSelectionWidget::triangles()
{
    QtiSelectionWidget popup;
    // isVisible() is false for a child of a window that is not shown, so the popup has to be on
    // screen before the triangles can be told apart.
    popup.show();
    auto* up = popup.findChild<QLabel*>(QStringLiteral("label"));
    auto* down = popup.findChild<QLabel*>(QStringLiteral("label_bottom"));
    QVERIFY(up->isVisible());
    QVERIFY(!down->isVisible());
    QVERIFY(up->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(down->testAttribute(Qt::WA_TranslucentBackground));
    // One triangle shows at a time: the lower one when the popup stands above the text, the upper
    // one otherwise. Going back to false must undo the first call entirely.
    popup.setAbove(true);
    QVERIFY(!up->isVisible());
    QVERIFY(down->isVisible());
    popup.setAbove(false);
    QVERIFY(up->isVisible());
    QVERIFY(!down->isVisible());
}

void TestQtiSelectionWidget::labelPosition_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("above");
    // A positive offset moves the triangle to the left of the popup's middle and a negative one to
    // the right: in a popup 200 wide, 20 puts it at 80 and -30 at 130.
    QTest::newRow("centre") << 0 << false;
    QTest::newRow("20 left") << 20 << false;
    QTest::newRow("30 right") << -30 << false;
    QTest::newRow("20 left, below") << 20 << true;
}

void TestQtiSelectionWidget::labelPosition()
{
    QFETCH(int, offset);
    QFETCH(bool, above);
    QtiSelectionWidget popup;
    popup.addButton(QColor(QStringLiteral("#ffed00")), QStringLiteral("Evidenzia"));
    // The expected centre is counted from the popup's width, so the size is settled before the
    // offset is set.
    popup.adjustSize();
    popup.show();
    popup.setAbove(above);
    popup.setLabelPos(offset);
    // The triangle stays put when the layout runs again.
    QCoreApplication::processEvents();
    const int centre = triangleCentre(popup, above ? "label_bottom" : "label");
    // One pixel of slack covers the halving of odd widths, of the popup as well as of the
    // triangle.
    QVERIFY2(qAbs(centre - (popup.width() / 2 - offset)) <= 1,
             qPrintable(QStringLiteral("%1 in %2").arg(centre).arg(popup.width())));
}

void TestQtiSelectionWidget::remove()
{
    QtiSelectionWidget popup;
    QSignalSpy removed(&popup, &QtiSelectionWidget::removeSelection);
    QSignalSpy chosen(&popup, &QtiSelectionWidget::colorSelected);
    // Removing is a signal of its own. If the button also sent a colour, a listener would mark the
    // passage again just after clearing it.
    QTest::mouseClick(popup.findChild<QPushButton*>(QStringLiteral("removeButton")), Qt::LeftButton);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(chosen.size(), 0);
}

QTEST_MAIN(TestQtiSelectionWidget)
#include "tst_qtiselectionwidget.moc"

// Each colour of a colour-association exercise is a word of its own on the dark bar,
// whole, with room between it and the next: "Aeriforme", "Liquido", "Solido", not
// one run of letters.
void TestQtiSelectionWidget::choicesStandApart()
{
    // The popup is a child of a larger host here, so its size comes from adjustSize() and not from
    // the window system.
    QWidget host;
    host.resize(600, 200);
    auto* popup = new QtiSelectionWidget(&host);
    popup->addButton(QColor(0x66, 0xcc, 0xff), QStringLiteral("Solido"));
    popup->addButton(QColor(0x7c, 0xdc, 0x6e), QStringLiteral("Liquido"));
    popup->addButton(QColor(0xff, 0xaa, 0x50), QStringLiteral("Aeriforme"));
    popup->adjustSize();
    host.show();
    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Without an alpha channel a pixel's three values can be compared directly with the bar's
    // grey.
    const QImage shown = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
    pgr::test::keepPicture(shown, QStringLiteral("qti_colour_popup"));
    const auto* frame = popup->findChild<QFrame*>(QStringLiteral("frame"));
    QVERIFY(frame);
    const QRect bar(frame->mapTo(popup, QPoint(0, 0)), frame->size());
    // The columns of the bar where some text is drawn (a pixel away from the bar's grey).
    const QColor grey(QStringLiteral("#4e4e4e"));
    // Entry 0 stands for the column bar.left(), not for column 0 of the picture. That is enough,
    // since only distances between columns are used below.
    QList<bool> inked;
    for (int x = bar.left(); x <= bar.right(); ++x) {
        bool ink = false;
        for (int y = bar.top(); y <= bar.bottom() && !ink; ++y) {
            const QColor pixel(shown.pixel(x, y));
            // The three channel differences are added up. The blue #66ccff differs from the grey
            // by 24 + 126 + 177 = 327, while the faint edge of a smoothed letter stays under 90
            // and is not counted.
            ink =
                qAbs(pixel.red() - grey.red()) + qAbs(pixel.green() - grey.green()) + qAbs(pixel.blue() - grey.blue()) >
                90;
        }
        inked << ink;
    }
    // The runs of inked columns are the words (and the remove button's picture).
    QList<QPair<int, int>> words;
    for (int x = 0; x < inked.size(); ++x) {
        if (!inked.at(x))
            continue;
        // Columns up to 4 apart belong to one word: after an inked column 10, column 14 still
        // extends the run and column 15 starts a new one.
        if (!words.isEmpty() && x - words.last().second <= 4)
            words.last().second = x; // the gaps between letters
        else
            words.append({x, x});
    }
    QStringList runs;
    for (const auto& [from, to] : words)
        runs << QStringLiteral("%1-%2").arg(from).arg(to);
    QVERIFY2(words.size() >= 3, qPrintable(runs.join(u' ')));
    // The reverse of the order in which the buttons were added, so label i is the word of run i
    // from the left.
    const QStringList labels{QStringLiteral("Aeriforme"), QStringLiteral("Liquido"), QStringLiteral("Solido")};
    for (int i = 0; i < labels.size(); ++i) {
        QPushButton* button = nullptr;
        for (QPushButton* candidate : popup->findChildren<QPushButton*>()) {
            if (candidate->text() == labels.at(i))
                button = candidate;
        }
        QVERIFY(button && button->isVisible());
        const QFontMetrics metrics(button->font());
        // The advance includes the font's letter spacing, also the one after the last letter where
        // nothing is drawn. With an advance of 80, a drawn width from 68 to 82 passes; a word cut
        // short falls below it.
        const int advance = metrics.horizontalAdvance(labels.at(i));
        // The word drawn whole: as wide as its text, less the room after its last letter.
        const int width = words.at(i).second - words.at(i).first + 1;
        QVERIFY2(width <= advance + 2 && width >= advance - 12,
                 qPrintable(QStringLiteral("%1 (%2): ").arg(labels.at(i)).arg(advance) + runs.join(u' ')));
        // Room to the next word, and a button that holds its word.
        if (i + 1 < words.size())
            QVERIFY2(words.at(i + 1).first - words.at(i).second >= 12, qPrintable(runs.join(u' ')));
        // A button narrower than its text would clip the word or let it run into its neighbour.
        QVERIFY2(button->width() >= advance,
                 qPrintable(QStringLiteral("%1 in %2").arg(labels.at(i)).arg(button->width())));
    }
}
