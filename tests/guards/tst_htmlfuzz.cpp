// Generated inputs of the rich-text guard, from a fixed seed: the inputs of the fuzz target
// (fuzz/guardedtext_fuzz.cpp), each a text of one of the shapes an outside text may take,
// at a count, mutated, with bytes after it, and the same oracle: a whole view of it (the
// guarded document set and laid out 800 pixels wide) within a bound of processor time per
// kilobyte and a constant.
#include "tests/support/hostiletext.h"
#include "tests/support/htmlfuzzinput.h"
#include "tests/support/testsupport.h"

#include <QLoggingCategory>
#include <QTest>
#include <QTextBlock>

using namespace pgr::test;

namespace {

// Whether the guard writes its own form of what it reads, which bounds every length and
// count of the text: a margin past what Qt lays out comes out within a page.
bool guardWritesItsForm()
{
    pgr::GuardedTextDocument probe;
    probe.setHtml(QStringLiteral("x<p style=\"margin-top:17000000px\">y"));
    return probe.lastBlock().blockFormat().topMargin() < 1 << 20;
}

} // namespace

class TestHtmlFuzz : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("pgr.*=false")); }

    // Every shape at a count of its own, mutated or not, with random bytes after some: 2,000
    // inputs, drawn from one seed, each within the bound (a few seconds in all).
    void generatedInputsStayWithinTheBound()
    {
        QVERIFY2(guardWritesItsForm(), "the guard hands Qt's layout a text's lengths and counts as written");
        const QList<HtmlShape> shapes = htmlShapes();
        const ShapeFolder folder;
        QRandomGenerator random(20261225);
        const HangGuard guard(QStringLiteral("2,000 generated inputs"), 240000);
        qint64 characters = 0;
        for (int i = 0; i < 2000; ++i) {
            const bool large = i % 20 == 0;
            QByteArray input(8 + int(random.bounded(large ? 64 : 4)), Qt::Uninitialized);
            for (char& byte : input)
                byte = char(random.bounded(256));
            // Counts of up to 64 pieces, one in twenty up to 2,048.
            const int most = large ? 2048 : 64;
            const int count = int(random.bounded(most));
            input[1] = char(count >> 8);
            input[2] = char(count & 0xff);
            input[0] = char(i % shapes.size());
            const QString html =
                fuzzText(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()), shapes);
            characters += html.size();
            const qint64 cost = viewCostMs(html, {folder.folder()});
            QVERIFY2(cost <= viewCostBoundMs(html.size()),
                     qPrintable(QStringLiteral("input %1 (%2): %3 ms for %4 characters: %5")
                                    .arg(i)
                                    .arg(QString::fromLatin1(input.toHex()))
                                    .arg(cost)
                                    .arg(html.size())
                                    .arg(html.left(200))));
        }
        QVERIFY(characters > 2000);
    }
};

QTEST_MAIN(TestHtmlFuzz)
#include "tst_htmlfuzz.moc"
