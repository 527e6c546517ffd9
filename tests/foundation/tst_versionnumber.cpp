/*
 * Checks how a version text is split into four numbers and how two versions are ordered. Two to
 * four groups are accepted, and in a text of three the last one is the build while patch stays 0.
 * Comparison goes through major, minor, patch and build in that order. A malformed text logs a
 * warning and leaves four zeros, so the slots ask isVersionValid() first and announce the warning
 * before they construct the object.
 */
#include "foundation/versionnumber.h"

#include <QTest>

class TestVersionNumber : public QObject
{
    Q_OBJECT
private slots:
    void parsing_data();
    void parsing();
    void comparison_data();
    void comparison();
    void ownVersionReadsBuildNumber();
};

void TestVersionNumber::parsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("fields");
    QTest::newRow("two groups") << "1.2" << true << QList<int>{1, 2, 0, 0};
    QTest::newRow("three groups: third is the build") << "1.2.3" << true << QList<int>{1, 2, 0, 3};
    QTest::newRow("four groups") << "1.2.3.4" << true << QList<int>{1, 2, 3, 4};
    QTest::newRow("leading zeros") << "01.002" << true << QList<int>{1, 2, 0, 0};
    // 99999999999 does not fit an int, whose maximum is 2147483647. The text still counts as valid
    // and that group becomes 0.
    QTest::newRow("group too large reads 0") << "1.99999999999" << true << QList<int>{1, 0, 0, 0};
    QTest::newRow("one group") << "1" << false << QList<int>{0, 0, 0, 0};
    QTest::newRow("five groups") << "1.2.3.4.5" << false << QList<int>{0, 0, 0, 0};
    QTest::newRow("trailing point") << "1.2." << false << QList<int>{0, 0, 0, 0};
    QTest::newRow("leading blank") << " 1.2.3" << false << QList<int>{0, 0, 0, 0};
    QTest::newRow("trailing blank") << "1.2.3 " << false << QList<int>{0, 0, 0, 0};
    // A pattern ending in $ would also match before a final line break, so the check has to cover
    // the true end of the text.
    QTest::newRow("trailing line break") << "1.2.3\n" << false << QList<int>{0, 0, 0, 0};
    QTest::newRow("letter before") << "v1.2.3" << false << QList<int>{0, 0, 0, 0};
    QTest::newRow("sign") << "-1.2" << false << QList<int>{0, 0, 0, 0};
    QTest::newRow("double point") << "1..2" << false << QList<int>{0, 0, 0, 0};
    QTest::newRow("empty") << "" << false << QList<int>{0, 0, 0, 0};
    // These are digits in Unicode, but only 0 to 9 are accepted.
    QTest::newRow("arabic-indic digits") << QStringLiteral("١.٢") << false << QList<int>{0, 0, 0, 0};
}

void TestVersionNumber::parsing()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QList<int>, fields);
    QCOMPARE(VersionNumber::isVersionValid(text), valid);
    // Announced for malformed texts only. For a valid one the warning never comes, and waiting for
    // it would fail the row.
    if (!valid)
        QTest::ignoreMessage(QtWarningMsg, "Invalid version number - version number must be x.x.x or x.x.x.x");
    const VersionNumber v(text);
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // between its arguments.
    QCOMPARE((QList<int>{v.major, v.minor, v.patch, v.build}), fields);
}

void TestVersionNumber::comparison_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1 a < b, 0 equal, 1 a > b
    // Becomes 1.2.0 build 3 against 1.2.0 build 4, so the first is lower although its text shows a
    // 3 where the other has a 0.
    QTest::newRow("build vs patch") << "1.2.3"
                                    << "1.2.0.4" << -1;
    QTest::newRow("build vs lower build") << "1.2.3"
                                          << "1.2.0.2" << 1;
    QTest::newRow("equal") << "4.24.5"
                           << "4.24.0.5" << 0;
    QTest::newRow("next build") << "4.24.5"
                                << "4.24.6" << -1;
    QTest::newRow("next minor") << "4.24.5"
                                << "4.25.1" << -1;
    // 9 is less than 10 as a number, while a text comparison would put "4.10" first.
    QTest::newRow("numeric, not text") << "4.9"
                                       << "4.10" << -1;
    QTest::newRow("major decides") << "5.0"
                                   << "4.99.99.99" << 1;
    // The malformed text becomes four zeros, which is below 0.1. By the same rule two malformed
    // texts are equal, as in the next row.
    QTest::newRow("malformed is lowest") << "garbage"
                                         << "0.1" << -1;
    QTest::newRow("two malformed are equal") << ""
                                             << "1.2.3.4.5" << 0;
}

void TestVersionNumber::comparison()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // Each announcement covers one message, so two malformed texts need two of them.
    if (!VersionNumber::isVersionValid(a))
        QTest::ignoreMessage(QtWarningMsg, "Invalid version number - version number must be x.x.x or x.x.x.x");
    if (!VersionNumber::isVersionValid(b))
        QTest::ignoreMessage(QtWarningMsg, "Invalid version number - version number must be x.x.x or x.x.x.x");
    const VersionNumber va(a);
    const VersionNumber vb(b);
    // One expected order decides all the operators, and the swapped calls at the end show that
    // both directions agree.
    QCOMPARE(va == vb, order == 0);
    QCOMPARE(va < vb, order < 0);
    QCOMPARE(va <= vb, order <= 0);
    QCOMPARE(va > vb, order > 0);
    QCOMPARE(vb<va, order> 0);
    QCOMPARE(vb > va, order < 0);
}

void TestVersionNumber::ownVersionReadsBuildNumber()
{
    const VersionNumber v(QStringLiteral("4.24.4485346"));
    QCOMPARE(v.major, 4);
    QCOMPARE(v.minor, 24);
    QCOMPARE(v.patch, 0);
    QCOMPARE(v.build, 4485346);

    // Starts from a valid version so that the fields are not zero and a reset would be noticed.
    VersionNumber filled(QStringLiteral("1.1"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Number of groups in version number is invalid"));
    // A single group is refused with a critical message. Unlike construction from a malformed
    // text, this keeps the earlier numbers: major is neither 7 nor 0.
    filled.mapVersionToVariables(QStringLiteral("7"));
    QCOMPARE(filled.major, 1); // left as it was
}

QTEST_GUILESS_MAIN(TestVersionNumber)
#include "tst_versionnumber.moc"
