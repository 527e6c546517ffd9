// Tick boxes: their icons, one tick per group, correction, solution, restoring
// from a cloud state, and the label drawn over a box.
#include "mainsheet.h"
#include "sheetitems/sheetsvgcheckbox.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QSvgRenderer>
#include <QTest>

#include <map>

using namespace mainsheet;

namespace {

// The boxes of the main sheet in the sheet's order: A, B (g1), C (no group, "no"),
// D, E, F (g2: none, "true", "True"), G, H (g3: none).
enum Box { A, B, C, D, E, F, G, H, BoxCount };

// One picture serves every empty box: the rows below expect it whatever colour was set, so a
// colour shows only on a ticked box.
const QString kEmpty = QStringLiteral(":/icons/Checkbox_empty.svg");
// Puts the colour name into the resource path, so ticked("green") gives
// ":/icons/Checkbox_checked_green.svg".
QString ticked(const char* colour)
{
    return QStringLiteral(":/icons/Checkbox_checked_%1.svg").arg(QLatin1String(colour));
}

} // namespace

// The tests act on boxes from build() and then read the outcome from two sides: the answer and
// flag stored in m_sheet, and the icon the box reports. One installed sheet serves the whole run;
// init() and cleanup() run around every test function and every data row, so a row starts from a
// reread sheet and no boxes.
class TestTickBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_sheet.install()); }
    void cleanupTestCase() { m_sheet.close(); }
    void init() { m_sheet.reread(); }
    // The boxes hold the raw pointer taken from m_sheet.config, so they are destroyed before the
    // next init() rereads the sheet and before the sheet is closed.
    void cleanup() { m_boxes.clear(); }

    void icons_data();
    void icons();
    void oneTickPerGroup();
    void untickingLeavesTheGroup();
    void solving();
    void correcting_data();
    void correcting();
    void restoringVerified_data();
    void restoringVerified();
    void restoringSolved();
    void label();
    void look();

private:
    // Builds the boxes as the sheet controller does: each loads its answer, then
    // every member of a group learns its group.
    void build()
    {
        // Allows a second call in one test: the old boxes go before new ones are made over the
        // same items.
        m_boxes.clear();
        for (int i = 0; i < BoxCount; ++i) {
            m_boxes.push_back(
                std::make_unique<SheetSvgCheckbox>(m_sheet.item(kFirstCheckbox + i), m_sheet.config.get()));
            m_boxes.back()->doLoadAnswer();
        }
        // Plain pointers are enough here: the objects belong to the unique_ptrs in m_boxes, which
        // is not changed again while the groups are handed out.
        std::map<QString, QList<SheetSvgCheckbox*>> groups;
        for (const auto& box : m_boxes) {
            // A box without a group name is left out, so C never gets a setGroup() call.
            const QString group = box->getItem().properties.value(QStringLiteral("group")).toString();
            if (!group.isEmpty())
                groups[group].append(box.get());
        }
        // Runs after the loop that made all boxes, because each member receives the full list,
        // itself included. For g2, D, E and F all get {D, E, F}.
        for (const auto& [name, members] : groups) {
            for (SheetSvgCheckbox* member : members)
                member->setGroup(members);
        }
    }
    SheetSvgCheckbox& box(int b) { return *m_boxes.at(b); }
    // Reads the sheet's stored state, not the box, so it also works while m_boxes is empty, as
    // restoringSolved() needs.
    QString flag(int b) const { return m_sheet.flag(kFirstCheckbox + b); }
    QString answer(int b) const { return m_sheet.text(kFirstCheckbox + b); }
    // Loads the stored answer again first, so the icon is the one that the stored answer and flag
    // lead to. Tests of the icon set directly by a call use getCurrentIcon() instead.
    QString icon(int b)
    {
        box(b).doLoadAnswer();
        return box(b).getCurrentIcon();
    }

    // Declared before m_boxes so that it is destroyed after them; the boxes refer to its
    // configuration.
    MainSheet m_sheet;
    std::vector<std::unique_ptr<SheetSvgCheckbox>> m_boxes;
};

void TestTickBoxes::icons_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("icon");
    for (const char* colour : {"black", "green", "red", "blue"}) {
        // QTestData turns a const char* into a QString, which is why the colour fits its QString
        // column. Four colours with two rows each make eight rows.
        QTest::addRow("ticked %s", colour) << true << colour << ticked(colour);
        QTest::addRow("empty %s", colour) << false << colour << kEmpty;
    }
}

void TestTickBoxes::icons()
{
    QFETCH(bool, tick);
    QFETCH(QString, colour);
    QFETCH(QString, icon);
    build();
    QCOMPARE(box(C).getCurrentIcon(), kEmpty);
    // The answer is saved before the colour is set because the icon depends on both: with tick
    // false, setIcon("red") must still give the empty box.
    box(C).doSaveAnswer(tick);
    box(C).setIcon(colour);
    QCOMPARE(box(C).getCurrentIcon(), icon);
    // The icon is a 52 x 52 picture of the resources.
    QSvgRenderer renderer(icon);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize(), QSize(52, 52));
    QImage image(52, 52, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; without the fill, parts the SVG leaves unpainted would
    // hold random colours.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Painting must be finished before the pixels are read.
    painter.end();
    // Three sample points: (1, 26) on the grey left edge of the frame, (8, 8) on the white inside
    // clear of the tick, and (22, 36) below, which the tick covers when there is one.
    QCOMPARE(image.pixelColor(1, 26), QColor(QStringLiteral("#9B9B9B")));
    QCOMPARE(image.pixelColor(8, 8), QColor(Qt::white));
    if (tick) {
        static const QMap<QString, QColor> tickColours{{QStringLiteral("black"), QColor(0, 0, 0)},
                                                       {QStringLiteral("green"), QColor(QStringLiteral("#00C814"))},
                                                       {QStringLiteral("red"), QColor(QStringLiteral("#F41B00"))},
                                                       {QStringLiteral("blue"), QColor(QStringLiteral("#001BFF"))}};
        QCOMPARE(image.pixelColor(22, 36), tickColours.value(colour));
    } else {
        QCOMPARE(image.pixelColor(22, 36), QColor(Qt::white));
    }
}

void TestTickBoxes::oneTickPerGroup()
{
    build();
    // saveState() acts as the user's click and toggles: on an empty box it stores "Y" with flag
    // "U", on a ticked one it clears the answer.
    box(A).saveState();
    QCOMPARE(answer(A), QStringLiteral("Y"));
    QCOMPARE(flag(A), QStringLiteral("U"));
    QCOMPARE(icon(A), ticked("black"));
    box(A).doCorrectItem();
    QCOMPARE(flag(A), QStringLiteral("OK"));
    QCOMPARE(icon(A), ticked("green"));
    // Ticking B clears A, corrected or not.
    box(B).saveState();
    QCOMPARE(answer(A), QString());
    QCOMPARE(flag(A), QStringLiteral("U"));
    QCOMPARE(icon(A), kEmpty);
    QCOMPARE(answer(B), QStringLiteral("Y"));
    QCOMPARE(flag(B), QStringLiteral("U"));
    QCOMPARE(icon(B), ticked("black"));
    // Boxes of other groups and outside any group are independent.
    box(C).saveState();
    box(E).saveState();
    QCOMPARE(answer(B), QStringLiteral("Y"));
    QCOMPARE(answer(C), QStringLiteral("Y"));
}

void TestTickBoxes::untickingLeavesTheGroup()
{
    build();
    box(A).saveState();
    box(A).doCorrectItem();
    // Written behind the boxes' backs, to give B a flag that a reset would change. Ticking a box
    // sets the other members back to "U", as oneTickPerGroup() shows; unticking A must leave B's
    // "KO" alone.
    m_sheet.store(kFirstCheckbox + B, QString(), QStringLiteral("KO"));
    box(A).saveState(); // unticks A
    QCOMPARE(answer(A), QString());
    QCOMPARE(flag(A), QStringLiteral("U"));
    QCOMPARE(icon(A), kEmpty);
    QCOMPARE(flag(B), QStringLiteral("KO"));
    QCOMPARE(answer(B), QString());
}

void TestTickBoxes::solving()
{
    build();
    // A group is solvable when a member has a correct value. The question is about the group, so B
    // and D are solvable although they are wrong themselves, and F's "True" counts like E's
    // "true".
    QVERIFY(box(A).isSolvable() && box(B).isSolvable());
    QVERIFY(box(D).isSolvable() && box(E).isSolvable() && box(F).isSolvable());
    QVERIFY(!box(C).isSolvable() && !box(G).isSolvable() && !box(H).isSolvable());
    // B and D are ticked wrongly on purpose, so solving has to clear them as well as tick A, E and
    // F.
    box(B).saveState();
    box(C).saveState();
    box(D).saveState();
    box(G).saveState();
    for (int b = 0; b < BoxCount; ++b)
        box(b).doResolveItem();
    // Solvable groups: the "true" members ticked in blue, every member "S".
    for (int b : {A, E, F}) {
        QCOMPARE(answer(b), QStringLiteral("Y"));
        QCOMPARE(flag(b), QStringLiteral("S"));
        QCOMPARE(icon(b), ticked("blue"));
    }
    for (int b : {B, D}) {
        QCOMPARE(answer(b), QString());
        QCOMPARE(flag(b), QStringLiteral("S"));
        QCOMPARE(icon(b), kEmpty);
    }
    // A box outside groups and a group without a correct value keep the user's ticks.
    QCOMPARE(answer(C), QStringLiteral("Y"));
    QCOMPARE(flag(C), QStringLiteral("U"));
    QCOMPARE(icon(C), ticked("black"));
    QCOMPARE(answer(G), QStringLiteral("Y"));
    QCOMPARE(flag(G), QStringLiteral("U"));
    QCOMPARE(answer(H), QString());
    QCOMPARE(flag(H), QString());

    // Correcting a solution judges the blue ticks as a user's; its empty boxes stay "S".
    for (int b = 0; b < BoxCount; ++b)
        box(b).doCorrectItem();
    QCOMPARE(flag(A), QStringLiteral("OK"));
    QCOMPARE(icon(A), ticked("green"));
    QCOMPARE(flag(E), QStringLiteral("OK"));
    QCOMPARE(flag(B), QStringLiteral("S"));
    QCOMPARE(icon(B), kEmpty);
    QCOMPARE(flag(C), QStringLiteral("KO"));
    QCOMPARE(icon(C), ticked("red"));
    QCOMPARE(flag(G), QStringLiteral("KO"));
    QCOMPARE(flag(H), QString());
}

// The columns "answer" and "flags" are what is stored before the correction, "flag" and "icon"
// what is expected after it. A ticked box becomes "OK" or "KO" whatever its earlier flag; an empty
// one keeps the flag it had, even none.
void TestTickBoxes::correcting_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("icon");
    // The cast is needed: the column is of type int, and an enum value streamed as it is would
    // have another type and fail the check of the row.
    QTest::newRow("ticked, true") << int(A) << "Y"
                                  << "U"
                                  << "OK" << ticked("green");
    QTest::newRow("ticked, false") << int(B) << "Y"
                                   << "U"
                                   << "KO" << ticked("red");
    QTest::newRow("ticked, no value") << int(D) << "Y"
                                      << ""
                                      << "KO" << ticked("red");
    QTest::newRow("ticked blue") << int(E) << "Y"
                                 << "S"
                                 << "OK" << ticked("green");
    QTest::newRow("empty, new") << int(D) << ""
                                << ""
                                << "" << kEmpty;
    QTest::newRow("empty, U") << int(A) << ""
                              << "U"
                              << "U" << kEmpty;
    QTest::newRow("empty, KO") << int(A) << ""
                               << "KO"
                               << "KO" << kEmpty;
    QTest::newRow("empty of a solution") << int(B) << ""
                                         << "S"
                                         << "S" << kEmpty;
}

void TestTickBoxes::correcting()
{
    QFETCH(int, which);
    QFETCH(QString, answer);
    QFETCH(QString, flags);
    QFETCH(QString, flag);
    QFETCH(QString, icon);
    // Stored before build(), since the boxes take up the stored answer and flag while they are
    // built.
    m_sheet.store(kFirstCheckbox + which, answer, flags);
    build();
    box(which).doCorrectItem();
    // The fetched variables hide the helper functions of the same names, hence this->.
    QCOMPARE(this->flag(which), flag);
    QCOMPARE(this->answer(which), answer);
    // Read without a reload, so the correction itself must have changed the icon.
    QCOMPARE(box(which).getCurrentIcon(), icon);
}

void TestTickBoxes::restoringVerified_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("icon");
    QTest::newRow("right") << int(A) << "Y"
                           << "OK" << ticked("green");
    QTest::newRow("wrong") << int(B) << "Y"
                           << "KO" << ticked("red");
    QTest::newRow("empty") << int(A) << ""
                           << "U" << kEmpty;
}

// No doCorrectItem() here: building the boxes alone has to turn the stored "verified" into a
// judgement. B with "Y" ends as "KO" in red, an empty A as "U".
void TestTickBoxes::restoringVerified()
{
    QFETCH(int, which);
    QFETCH(QString, answer);
    QFETCH(QString, flag);
    QFETCH(QString, icon);
    m_sheet.store(kFirstCheckbox + which, answer, QStringLiteral("verified"));
    build();
    QCOMPARE(this->flag(which), flag);
    QCOMPARE(this->icon(which), icon);
}

void TestTickBoxes::restoringSolved()
{
    // A cloud state restored the solution of g2 and of g3, and the user's tick of
    // F (whose solution shows it ticked in blue).
    m_sheet.store(kFirstCheckbox + D, QStringLiteral("Y"), QStringLiteral("solved"));
    m_sheet.store(kFirstCheckbox + E, QString(), QStringLiteral("solved"));
    m_sheet.store(kFirstCheckbox + G, QStringLiteral("Y"), QStringLiteral("solved"));
    m_boxes.clear();
    // Before its group is known a box cannot be solved: "U", the stored tick.
    auto early = std::make_unique<SheetSvgCheckbox>(m_sheet.item(kFirstCheckbox + D), m_sheet.config.get());
    QCOMPARE(flag(D), QStringLiteral("U"));
    early.reset();
    // Constructing the early box already replaced "solved" by "U" in the store, so the state is
    // written again for build(). There too the group comes after the constructor, and D must still
    // reach "S".
    m_sheet.store(kFirstCheckbox + D, QStringLiteral("Y"), QStringLiteral("solved"));
    build();
    QCOMPARE(flag(D), QStringLiteral("S"));
    QCOMPARE(answer(D), QString());
    QCOMPARE(icon(D), kEmpty);
    QCOMPARE(flag(E), QStringLiteral("S"));
    QCOMPARE(answer(E), QStringLiteral("Y"));
    QCOMPARE(icon(E), ticked("blue"));
    // A box that no group makes solvable ends "U" with its stored tick in black.
    QCOMPARE(flag(G), QStringLiteral("U"));
    QCOMPARE(answer(G), QStringLiteral("Y"));
    QCOMPARE(icon(G), ticked("black"));
}

void TestTickBoxes::label()
{
    TickableItemLabel label(QStringLiteral("A"));
    QCOMPARE(label.boundingRect(), QRectF(0, 0, 52, 52));
    // Captures the label by reference and paints on a fresh image, so the same call shows the
    // label before and after loadIcon().
    auto render = [&label]() {
        QImage image(52, 52, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionGraphicsItem option;
        label.paint(&painter, &option, nullptr);
        return image;
    };
    // With the empty box the frame shows; the label's own frame is transparent.
    QCOMPARE(render().pixelColor(1, 26), QColor(QStringLiteral("#9B9B9B")));
    label.loadIcon(QStringLiteral("label"));
    QCOMPARE(label.boundingRect(), QRectF(0, 0, 52, 52));
    const QImage image = render();
    saveShot(image, QStringLiteral("sheet-ticklabel.png"));
    QCOMPARE(image.pixelColor(1, 26).alpha(), 0);
    // Grows to the rectangle around all pixels more than half opaque. If nothing was drawn it
    // stays null with height 0, and the height check fails.
    QRect ink;
    for (int y = 0; y < 52; ++y)
        for (int x = 0; x < 52; ++x)
            if (image.pixelColor(x, y).alpha() > 128)
                ink |= QRect(x, y, 1, 1);
    // A capital at 25 pixels: some 17 to 19 pixels high, centred in the frame.
    QVERIFY2(ink.height() >= 14 && ink.height() <= 22, qPrintable(QString::number(ink.height())));
    // The middle of pixels 0 to 51 is 25.5. QRect::center() gives whole numbers, so this accepts
    // 23 to 28 across and the next check 22 to 29 down.
    QVERIFY2(qAbs(ink.center().x() - 25.5) <= 2.5, qPrintable(QString::number(ink.center().x())));
    QVERIFY2(qAbs(ink.center().y() - 25.5) <= 3.5, qPrintable(QString::number(ink.center().y())));
}

void TestTickBoxes::look()
{
    // The boxes of g1 and g2 as the controller draws them after a correction, a
    // solution, and with their labels.
    build();
    box(A).saveState();
    box(A).doCorrectItem();
    box(C).saveState();
    box(C).doCorrectItem();
    for (int b : {D, E, F})
        box(b).doResolveItem();
    // Six boxes 50 wide at a step of 60 from x = 10: the last spans 310 to 360, which leaves a
    // margin of 10 at the right of 370.
    QImage image(6 * 60 + 10, 70, QImage::Format_ARGB32);
    image.fill(QColor(QStringLiteral("#f4f1e8")));
    QPainter painter(&image);
    int x = 10;
    for (int b : {A, B, C, D, E, F}) {
        QSvgRenderer(icon(b)).render(&painter, QRectF(x, 10, 50, 50));
        const QString text = box(b).getItem().properties.value(QStringLiteral("label")).toString();
        if (!text.isEmpty()) {
            TickableItemLabel label(text);
            label.loadIcon(QStringLiteral("label"));
            // The shift and scale are for this label alone; without save and restore they would
            // add up and displace the next boxes.
            painter.save();
            painter.translate(x, 10);
            // The label paints in its own 52 x 52 frame, and this brings it to the 50 x 50 at
            // which the box was drawn.
            painter.scale(50.0 / 52, 50.0 / 52);
            QStyleOptionGraphicsItem option;
            label.paint(&painter, &option, nullptr);
            painter.restore();
        }
        x += 60;
    }
    painter.end();
    saveShot(image, QStringLiteral("sheet-tickboxes.png"));
    // The picture is not compared with a stored one; these checks only make sure that it showed a
    // right, a wrong and a solved box.
    QCOMPARE(icon(A), ticked("green"));
    QCOMPARE(icon(C), ticked("red"));
    QCOMPARE(icon(E), ticked("blue"));
}

// Supplies main() with the application object that drawing the label's text needs. The moc file is
// included after it because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestTickBoxes)
#include "tst_tickboxes.moc"
