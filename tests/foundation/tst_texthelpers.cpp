/*
 * Feeds fixed inputs to small text, font and timing helpers and compares the results with literal
 * values. A slot ending in _data fills a table, and Qt Test then runs the slot of the same name
 * once per row, where QFETCH reads the columns by name. The remaining slots run once. The program
 * starts with QTEST_MAIN, which supplies the application object that fonts and the event loop rely
 * on.
 */
#include "foundation/texthelpers.h"
#include "foundation/timeit.h"
#include "foundation/uihelpers.h"
#include "guards/largetext.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestTextHelpers : public QObject
{
    Q_OBJECT
private slots:
    void humanReadableBytes_data();
    void humanReadableBytes();
    void normalizeForSearch_data();
    void normalizeForSearch();
    void translateHtmlApostrophe();
    void bookshelfFilter_data();
    void bookshelfFilter();
    void fonts();
    void largeUtf8_data();
    void largeUtf8();
    void timeItLogsNameAndMilliseconds();
    void delayDeliversEvents();
};

void TestTextHelpers::humanReadableBytes_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    // The operands are qint64, so the products stay 64-bit. Even tb * kb, which is 2 to the power
    // 50, fits.
    const qint64 kb = 1024, mb = kb * kb, gb = mb * kb, tb = gb * kb;
    QTest::newRow("zero") << qint64(0) << "0 bytes";
    QTest::newRow("1023") << qint64(1023) << "1023 bytes";
    QTest::newRow("1024") << kb << "1 KB";
    // Fractions are dropped: 1536 / 1024 is 1.5 and gives "1 KB".
    QTest::newRow("one and a half KB") << kb + kb / 2 << "1 KB";
    // 1048575 / 1024 is just under 1024, and it is cut down to 1023, not rounded up to 1 MB.
    QTest::newRow("just below a MB") << mb - 1 << "1023 KB";
    QTest::newRow("MB") << 5 * mb << "5 MB";
    QTest::newRow("GB") << gb << "1 GB";
    QTest::newRow("TB") << 1023 * tb << "1023 TB";
    // 1024 TB is past the last unit, and the answer is an empty text, not a number in TB.
    QTest::newRow("PB is too large") << tb * kb << "";
    QTest::newRow("negative") << qint64(-5) << "-5 bytes";
}

void TestTextHelpers::humanReadableBytes()
{
    QFETCH(qint64, n);
    QFETCH(QString, text);
    // The leading :: picks the free function. Without it the name would find this slot, which
    // takes no argument.
    QCOMPARE(::humanReadableBytes(n), text);
}

void TestTextHelpers::normalizeForSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("capital stays") << QStringLiteral("Perché Ñandú") << QStringLiteral("Perche Ñandu");
    // One character becomes one character, so ß gives a single s and the length does not change.
    QTest::newRow("sharp s") << QStringLiteral("Straße") << QStringLiteral("Strase");
    // The letter ø has no Unicode decomposition, so removing accents by decomposing the text would
    // leave it in place.
    QTest::newRow("every vowel") << QStringLiteral("àáâãäåăā èéêëĕē ìíîïĭī òóôõöøŏō ùúûüŭū")
                                 << QStringLiteral("aaaaaaaa eeeeee iiiiii oooooooo uuuuuu");
    QTest::newRow("cedilla") << QStringLiteral("garçon") << QStringLiteral("garcon");
    QTest::newRow("no lower-casing") << QStringLiteral("ÈTÀ Ciao") << QStringLiteral("ÈTÀ Ciao");
    QTest::newRow("empty") << QString() << QString();
}

void TestTextHelpers::normalizeForSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QCOMPARE(::normalizeForSearch(text), normalized);
}

void TestTextHelpers::translateHtmlApostrophe()
{
    QCOMPARE(translateHTMLToChar(QStringLiteral("L&#8217;Italia e l&#8217;Europa")),
             QStringLiteral("L’Italia e l’Europa"));
    // Other entities pass through as they came, even the closely related opening quote.
    QCOMPARE(translateHTMLToChar(QStringLiteral("&#8216;x&amp;")), QStringLiteral("&#8216;x&amp;"));
}

void TestTextHelpers::bookshelfFilter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("analytics");
    // Two names are translated. The rows below show that others, including "All" with a capital,
    // come back unchanged.
    QTest::newRow("favorites") << "favorites"
                               << "preferred";
    QTest::newRow("all") << "all"
                         << "main";
    QTest::newRow("other") << "archived"
                           << "archived";
    QTest::newRow("case matters") << "All"
                                  << "All";
}

void TestTextHelpers::bookshelfFilter()
{
    QFETCH(QString, name);
    QFETCH(QString, analytics);
    QCOMPARE(getBookshelfFilter(name), analytics);
}

void TestTextHelpers::fonts()
{
    const QFont regular = getPgrRegularFont(12);
    // family() gives the family that was asked for, so this holds even where the font is not
    // installed.
    QCOMPARE(regular.family(), QStringLiteral("IBM Plex Sans"));
    QCOMPARE(regular.pointSize(), 12);
    QCOMPARE(regular.weight(), QFont::Normal);
    QVERIFY(regular.kerning());
    QCOMPARE(regular.hintingPreference(), QFont::PreferFullHinting);
    QCOMPARE(regular.style(), QFont::StyleNormal);

    const QFont bold = getPgrBoldFont(9);
    QCOMPARE(bold.family(), QStringLiteral("IBM Plex Sans"));
    QCOMPARE(bold.weight(), QFont::Bold);
    QCOMPARE(bold.pointSize(), 9);

    const QFont condensed = getPgrCondensedBoldFont(14);
    QCOMPARE(condensed.family(), QStringLiteral("IBM Plex Sans Condensed"));
    QCOMPARE(condensed.weight(), QFont::Bold);
    // Kerning is on by default, so kerning() could not tell whether it was set. The mask shows
    // that this helper leaves it alone.
    QVERIFY(!(condensed.resolveMask() & QFont::KerningResolved));
}

void TestTextHelpers::timeItLogsNameAndMilliseconds()
{
    // Announced before the timer exists, because Qt Test fails the slot if an announced message
    // never arrives.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(R"(^"sync step" : \d+ ms$)"));
    TimeIt timer(QStringLiteral("sync step"));
}

void TestTextHelpers::delayDeliversEvents()
{
    bool delivered = false;
    // A zero timer fires only from the event loop. If delay() merely slept, the flag would still
    // be false afterwards.
    QTimer::singleShot(0, this, [&delivered] { delivered = true; });
    delay(20);
    QVERIFY(delivered);
}

void TestTextHelpers::largeUtf8_data()
{
    QTest::addColumn<QString>("text");
    // Small texts take the ordinary road; from a few million characters on, the
    // text gets memory of its own.
    const QString mixed = QStringLiteral("{\"testo\": \"perché così è, 😀 \\\" fine\"}\n");
    // Half of a surrogate pair has no UTF-8 form, so the converter must substitute something, and
    // it has to be what toUtf8() substitutes.
    const QString loneSurrogate = QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b");
    QTest::newRow("empty") << QString();
    QTest::newRow("small") << mixed;
    QTest::newRow("small lone surrogate") << loneSurrogate;
    QTest::newRow("large ascii") << QString(5 * 1024 * 1024, QLatin1Char('x'));
    // The division rounds down, so the extra copy keeps the text at 5242880 characters or more. It
    // mixes characters of one, two and four bytes.
    QTest::newRow("large mixed") << mixed.repeated(5 * 1024 * 1024 / mixed.size() + 1);
    QTest::newRow("large lone surrogate") << QString(5 * 1024 * 1024, QLatin1Char('y')) + loneSurrogate;
}

// The bytes are those of QString::toUtf8(), whatever the size.
void TestTextHelpers::largeUtf8()
{
    QFETCH(QString, text);
    const pgr::LargeUtf8 utf8(text);
    // Sizes come first because a mismatch here reports both numbers, while the check below reports
    // only that it failed.
    QCOMPARE(utf8.bytes().size(), text.toUtf8().size());
    QVERIFY(utf8.bytes() == text.toUtf8());
}

QTEST_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
