/*
 * Tests how ToolConfig turns a tool name and a list of colours into option groups, selections and
 * icons, and how it stores them. Most tests set the name and colours first and then call
 * setupConfig, which builds the groups from them. Records found in the database come back with
 * their groups already built. The swatch test inspects rendered pixels, so the program needs a GUI
 * application and sets the screen scale before creating it.
 */
#include "catalog/toolconfig.h"
#include "foundation/globals.h"
#include "tests/support/testsupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>

using pgr::ToolConfig;

namespace {
// Renders the icon at its first available size. An icon without sizes gives a null image, so a
// caller's size check fails cleanly instead of first() being called on an empty list.
QImage swatchImage(const QIcon& icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? QImage() : icon.pixmap(sizes.first()).toImage();
}
} // namespace

// Runs twice: at scale 1 and, with PGR_SWATCH_SCALE=2, on a high-density screen.
class TestToolConfig : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
    }
    void cleanup() { m_user.reset(); }

    void ellipseBecomesCircle()
    {
        ToolConfig t;
        t.setName(QStringLiteral("ellipse"));
        t.setColors({QStringLiteral("cc0000"), QStringLiteral("00cc00"), QStringLiteral("0000cc")});
        // Must follow the name and the colours, as both feed the groups. It also turns the name
        // "ellipse" into "circle".
        t.setupConfig();
        QCOMPARE(t.getName(), QStringLiteral("circle"));
        QCOMPARE(t.getIconName(), QStringLiteral("Circle"));
        QCOMPARE(t.getConfigGroups(), (QList<QString>{QStringLiteral("color"), QStringLiteral("fill"),
                                                      QStringLiteral("border"), QStringLiteral("border_color")}));
        // Nothing has been selected yet, so these are the defaults. Both colour groups start at
        // the first colour given.
        QCOMPARE(t.getSelectedConfigItem(QStringLiteral("color")), QStringLiteral("cc0000"));
        QCOMPARE(t.getSelectedConfigItem(QStringLiteral("fill")), QStringLiteral("0"));
        QCOMPARE(t.getSelectedConfigItem(QStringLiteral("border")), QStringLiteral("no"));
        QCOMPARE(t.getSelectedConfigItem(QStringLiteral("border_color")), QStringLiteral("cc0000"));
        // The code joins a shape prefix and the colour: cc0000 becomes #Occ0000, with a letter O,
        // in the fill colour group, while 0000cc becomes #-0000cc in the border group.
        QCOMPARE(t.getConfigIconCodes(QStringLiteral("color")).first(), QStringLiteral("#Occ0000"));
        QCOMPARE(t.getConfigIconCodes(QStringLiteral("border_color")).last(), QStringLiteral("#-0000cc"));
        QCOMPARE(t.getConfigIconCodes(QStringLiteral("fill")),
                 (QList<QString>{QStringLiteral("Fill_0"), QStringLiteral("Fill_50"), QStringLiteral("Fill_100")}));
    }

    void plainTools_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("select") << QStringLiteral("select") << QString();
        QTest::newRow("empty") << QString() << QString();
        // Names are matched with case: "Pen" gets no groups, although "pen" does.
        QTest::newRow("unknown") << QStringLiteral("Pen") << QString();
        QTest::newRow("gum") << QStringLiteral("gum") << QStringLiteral("Eraser");
        QTest::newRow("audio") << QStringLiteral("audio") << QStringLiteral("Arrow_cursor");
    }
    void plainTools()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        ToolConfig t;
        t.setName(name);
        t.setupConfig();
        QVERIFY(t.getConfigGroups().isEmpty());
        QCOMPARE(t.getIconName(), icon);
        // Asking for a group the tool lacks gives an empty string.
        QVERIFY(t.getSelectedConfigItem(QStringLiteral("color")).isEmpty());
    }

    void selections_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QVariant>("select");
        QTest::addColumn<QString>("selected");
        // The group has three items, indexes 0 to 2, so 3 is the first index out of range. It must
        // leave "smooth" selected, as must -1 in the next row.
        QTest::newRow("index past end") << QStringLiteral("hiliter") << QStringLiteral("tract") << QVariant(3)
                                        << QStringLiteral("smooth");
        QTest::newRow("negative index") << QStringLiteral("hiliter") << QStringLiteral("tract") << QVariant(-1)
                                        << QStringLiteral("smooth");
        QTest::newRow("last index") << QStringLiteral("hiliter") << QStringLiteral("tract") << QVariant(2)
                                    << QStringLiteral("vertical");
        // 75 is not among the fill values 0, 50 and 100, so the selection ends up at "0".
        QTest::newRow("unknown value") << QStringLiteral("box") << QStringLiteral("fill") << QVariant(QStringLiteral("75"))
                                       << QStringLiteral("0");
        QTest::newRow("value") << QStringLiteral("box") << QStringLiteral("fill") << QVariant(QStringLiteral("100"))
                               << QStringLiteral("100");
        QTest::newRow("arrow none") << QStringLiteral("arrow") << QStringLiteral("type")
                                    << QVariant(QStringLiteral("none")) << QStringLiteral("none");
        // A line has no fill group, so selecting in it must do no harm and reading it back gives
        // an empty string.
        QTest::newRow("missing group") << QStringLiteral("line") << QStringLiteral("fill") << QVariant(0) << QString();
    }
    void selections()
    {
        QFETCH(QString, tool);
        QFETCH(QString, group);
        QFETCH(QVariant, select);
        QFETCH(QString, selected);
        ToolConfig t;
        t.setName(tool);
        t.setColors({QStringLiteral("cc0000")});
        t.setupConfig();
        // The type held in the variant picks the overload: an int selects by position, a string by
        // value.
        if (select.typeId() == QMetaType::Int)
            t.selectConfigItem(group, select.toInt());
        else
            t.selectConfigItem(group, select.toString());
        QCOMPARE(t.getSelectedConfigItem(group), selected);
        // A copy carries the selection.
        const ToolConfig copy = t;
        QCOMPARE(copy.getSelectedConfigItem(group), selected);
    }

    void penWithoutColours()
    {
        ToolConfig t;
        t.setName(QStringLiteral("pen"));
        t.setupConfig();
        // The colour group exists even without colours; it is just empty, with no selection and no
        // icons. The tract group does not depend on colours and keeps its five icons.
        QCOMPARE(t.getConfigGroups().first(), QStringLiteral("color"));
        QVERIFY(t.getConfigItems(QStringLiteral("color")).isEmpty());
        QVERIFY(t.getSelectedConfigItem(QStringLiteral("color")).isEmpty());
        QVERIFY(t.getConfigIcons(QStringLiteral("color")).isEmpty());
        QCOMPARE(t.getConfigIcons(QStringLiteral("tract")).size(), 5);
    }

    void storedColours()
    {
        ToolConfig t;
        t.setVolumeId(3);
        t.setName(QStringLiteral("box"));
        t.setColors({QStringLiteral("cc0000"), QStringLiteral("0000ff")});
        QVERIFY(t.save());
        // The second save must not add a row; the lookup below expects exactly one.
        QVERIFY(t.save());
        const auto rows = ToolConfig().findByVolumeIdName(3, QStringLiteral("box"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().getColors(), (QList<QString>{QStringLiteral("cc0000"), QStringLiteral("0000ff")}));
        // No setupConfig call was made on the found record, so loading has to build the four
        // groups itself.
        QCOMPARE(rows.first().getConfigGroups().size(), 4);

        ToolConfig empty;
        empty.setVolumeId(3);
        empty.setName(QStringLiteral("ellipse"));
        QVERIFY(empty.save());
        const auto e = ToolConfig().findByVolumeIdName(3, QStringLiteral("ellipse"));
        QCOMPARE(e.size(), 1);
        QCOMPARE(e.first().getName(), QStringLiteral("circle"));
        // A record saved without colours reads back as a list holding one empty string, not as an
        // empty list. Code that counts colours has to allow for this.
        QCOMPARE(e.first().getColors(), QList<QString>{QString()});
        // Looked up under the name it reads back with, the row is found too.
        const auto c = ToolConfig().findByVolumeIdName(3, QStringLiteral("circle"));
        QCOMPARE(c.size(), 1);
        QCOMPARE(c.first().getId(), e.first().getId());
        // One box and one circle: looking the circle up under two names did not create another
        // row.
        QCOMPARE(ToolConfig().findByVolumeId(3).size(), 2);
    }

    void swatches()
    {
        // Any value other than 2, or none at all, counts as scale 1, matching the test in main.
        const int scale = qEnvironmentVariableIntValue("PGR_SWATCH_SCALE") == 2 ? 2 : 1;
        QCOMPARE(Globals::hdpiScreen(), scale == 2);
        ToolConfig t;
        t.setName(QStringLiteral("box"));
        t.setColors({QStringLiteral("cc0000"), QStringLiteral("0000ff")});
        t.setupConfig();
        const QList<QIcon> circles = t.getConfigIcons(QStringLiteral("color"));
        QCOMPARE(circles.size(), 2);
        const QImage circle = swatchImage(circles.at(1));
        QCOMPARE(circle.size(), QSize(26 * scale, 26 * scale));
        // Samples the centre of the 26 by 26 swatch, multiplied by the scale. The corner at 0, 0
        // lies outside the circle and must stay transparent.
        QCOMPARE(QColor(circle.pixel(13 * scale, 13 * scale)), QColor(QStringLiteral("#0000ff")));
        QCOMPARE(qAlpha(circle.pixel(0, 0)), 0);

        const QImage bar = swatchImage(t.getConfigIcons(QStringLiteral("border_color")).at(0));
        QCOMPARE(bar.size(), QSize(26 * scale, 26 * scale));
        // Only part of the row offset grows with the scale: the sample is at 12, 12 for scale 1
        // and at 24, 15 for scale 2.
        QCOMPARE(QColor(bar.pixel(12 * scale, 9 + 3 * scale)), QColor(QStringLiteral("#cc0000")));
        QCOMPARE(qAlpha(bar.pixel(12 * scale, 2)), 0); // above the bar

        // The selected swatch has the white rim, the list one the grey rim.
        const QImage hi = swatchImage(t.getSelectedConfigIcon(QStringLiteral("color")));
        // Both images show cc0000, as the first colour is selected by default, so a difference
        // between them cannot come from the colour.
        const QImage plain = swatchImage(circles.at(0));
        QVERIFY(hi != plain);
    }
};

int main(int argc, char** argv)
{
    // Qt reads this variable while the application object is being built, so it has to be set
    // before that.
    if (qEnvironmentVariableIntValue("PGR_SWATCH_SCALE") == 2)
        qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    TestToolConfig test;
    // qExec returns the number of failed tests, so the exit code is zero only when none failed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_toolconfig.moc"
