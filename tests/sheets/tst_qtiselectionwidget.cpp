// The QTI colour popup: its buttons, colours, triangles and remove signal.
#include "sheets/qtiselectionwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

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
    auto* label = popup.findChild<QLabel*>(QLatin1String(name));
    const QImage image = popup.grab().toImage();
    int left = image.width();
    int right = -1;
    for (int y = label->y(); y < label->y() + label->height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 120) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < 0 ? -1 : (left + right + 1) / 2;
}

} // namespace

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
};

void TestQtiSelectionWidget::form()
{
    QtiSelectionWidget popup;
    QCOMPARE(popup.objectName(), QStringLiteral("QtiSelectionWidget"));
    QCOMPARE(popup.windowTitle(), QStringLiteral("Form"));
    auto* remove = popup.findChild<QPushButton*>(QStringLiteral("removeButton"));
    QVERIFY(remove);
    QCOMPARE(remove->minimumSize(), QSize(40, 30));
    QCOMPARE(remove->maximumSize(), QSize(40, 30));
    QVERIFY(remove->isFlat());
    QVERIFY(remove->styleSheet().contains(QStringLiteral("url(\":/icons/Editing_mode.png\")")));
    QVERIFY(remove->styleSheet().contains(QStringLiteral("url(\":/icons/Editing_mode_active.png\")")));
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
    QCOMPARE(chosen.at(0).at(0).value<QColor>(), QColor(QStringLiteral("#00ff00")));
}

void TestQtiSelectionWidget::sameLabelTakesLastColour()
{
    QtiSelectionWidget popup;
    popup.addButton(QColor(QStringLiteral("#ff0000")), QStringLiteral("Evidenzia"));
    popup.addButton(QColor(QStringLiteral("#0000ff")), QStringLiteral("Evidenzia"));
    QSignalSpy chosen(&popup, &QtiSelectionWidget::colorSelected);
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
    popup.show();
    auto* up = popup.findChild<QLabel*>(QStringLiteral("label"));
    auto* down = popup.findChild<QLabel*>(QStringLiteral("label_bottom"));
    QVERIFY(up->isVisible());
    QVERIFY(!down->isVisible());
    QVERIFY(up->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(down->testAttribute(Qt::WA_TranslucentBackground));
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
    popup.adjustSize();
    popup.show();
    popup.setAbove(above);
    popup.setLabelPos(offset);
    // The triangle stays put when the layout runs again.
    QCoreApplication::processEvents();
    const int centre = triangleCentre(popup, above ? "label_bottom" : "label");
    QVERIFY2(qAbs(centre - (popup.width() / 2 - offset)) <= 1,
             qPrintable(QStringLiteral("%1 in %2").arg(centre).arg(popup.width())));
}

void TestQtiSelectionWidget::remove()
{
    QtiSelectionWidget popup;
    QSignalSpy removed(&popup, &QtiSelectionWidget::removeSelection);
    QSignalSpy chosen(&popup, &QtiSelectionWidget::colorSelected);
    QTest::mouseClick(popup.findChild<QPushButton*>(QStringLiteral("removeButton")), Qt::LeftButton);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(chosen.size(), 0);
}

QTEST_MAIN(TestQtiSelectionWidget)
#include "tst_qtiselectionwidget.moc"
