/*
 * Covers the version text, the user agent, the version notes, the JSON settings file and the
 * device id kept in it. The slots share three things: the environment set by the temporary data
 * root, the settings file below it and the cached device id. init() renews them before each run,
 * so slots do not depend on each other. The two helpers reach the file directly, which lets a test
 * prepare or inspect it without the functions under test. Several expected values belong to one
 * particular build and to Linux.
 */
#include "foundation/deviceid.h"
#include "foundation/resourcemanager.h"
#include "foundation/settingsfile.h"
#include "foundation/version.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOperatingSystemVersion>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

namespace {
// Replaces the whole file with the given bytes, valid JSON or not. QFile closes at the end of the
// function, so the bytes are on disk when the caller goes on. A failed QVERIFY leaves only this
// helper: the test is marked as failed, but the caller still continues.
void writeSettings(const QByteArray& bytes)
{
    QFile file(settingsJsonPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file, invalid JSON and a document that is not an object all give an empty object, so
// callers should check for a key they expect.
QJsonObject readSettings()
{
    QFile file(settingsJsonPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}
} // namespace

class TestVersion : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void versionText();
    void buildNumber_data();
    void buildNumber();
    void userAgent();
    void versionNotes();
    void settingsMissingFile();
    void settingsValueForms_data();
    void settingsValueForms();
    void settingsInvalidJsonKeepsOnlyNewKey();
    void settingsWriteFailureIsReported();
    void deviceIdKeepsScaleFactor();
    void deviceIdStableAcrossRuns();
    void deviceIdOnceAcrossThreads();
    void linuxMachineId_data();
    void linuxMachineId();
    void macVersionCheckIsFalseOnLinux();

private:
    // Held by pointer so that init() can destroy the old root before it creates the next one.
    std::unique_ptr<pgr::test::TempDataRoot> m_root;
};

// Qt Test calls this before each test slot and again before each row of a data table.
void TestVersion::init()
{
    m_root.reset(); // the old root gives the environment back before the new one takes it
    m_root = std::make_unique<pgr::test::TempDataRoot>();
    QVERIFY(m_root->isValid());
    // Start-up makes the working folder before anything asks for the settings file.
    QVERIFY(pgr::ResourceManager().getPagoraWorkingDir(false).exists());
    // The cache outlives a slot. With an id left in it, getMachineId() could answer without
    // looking at the new settings file.
    forgetCachedMachineId();
}

void TestVersion::versionText()
{
    QCOMPARE(getPackageVersion(), QStringLiteral("4.24.4485346")); // 1714142889 - 1709657543
}

void TestVersion::buildNumber_data()
{
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<qint64>("build");
    QTest::newRow("this build") << qint64(1714142889) << qint64(4485346);
    QTest::newRow("reference") << qint64(1709657543) << qint64(0);
    // 1709657000 - 1709657543 is -543, and the sign is dropped. A stamp 543 above the reference
    // gives the same number, so build numbers are unique only on one side of it.
    QTest::newRow("below the reference stays positive") << qint64(1709657000) << qint64(543);
}

void TestVersion::buildNumber()
{
    QFETCH(qint64, stamp);
    QFETCH(qint64, build);
    QCOMPARE(buildNumberFromStamp(stamp), build);
}

void TestVersion::userAgent()
{
    // Built from the same system calls, so the comparison holds whatever the processor or
    // distribution. The check after it pins the version and the kernel name as literals.
    const QString expected = QStringLiteral("PagoraX/%1 (%2; %3; %4)")
                                 .arg(getPackageVersion(), QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture(),
                                      QSysInfo::prettyProductName());
    QCOMPARE(getUserAgent(), expected);
    QVERIFY(getUserAgent().startsWith(QStringLiteral("PagoraX/4.24.4485346 (linux; ")));
}

void TestVersion::versionNotes()
{
    // A fixed answer makes the last line of the notes predictable.
    setWebEngineUserAgentSource([] { return QStringLiteral("Mozilla/5.0 test"); });
    const QStringList lines = getVersionNotes().split(QLatin1Char('\n'));
    // Cleared before the first comparison, because a failing QCOMPARE returns at once and would
    // leave the test source in place for later slots.
    setWebEngineUserAgentSource({});
    QCOMPARE(lines.size(), 17); // sixteen lines, each ended by a break
    QCOMPARE(lines.at(0), QStringLiteral("PagoraX 4.24.4485346 online book reader and much more"));
    // The year is taken from the clock, so the notes must not carry a fixed one.
    QVERIFY(lines.at(1).contains(QString::number(QDate::currentDate().year())));
    QCOMPARE(lines.at(2), QString());
    QCOMPARE(lines.at(3), QStringLiteral("  Version:    4.24.4485346"));
    // Only the start is compared, as the rest of the address is left to the build.
    QVERIFY(lines.at(4).startsWith(QStringLiteral("  API Url:    http")));
    QCOMPARE(lines.at(5), QStringLiteral("  GIT Branch: master"));
    QCOMPARE(lines.at(6), QStringLiteral("  GIT Commit: ef5782f02"));
    QCOMPARE(lines.at(7), QStringLiteral("  QT Version: ") + QString::fromLatin1(qVersion()));
    QCOMPARE(lines.at(8), QStringLiteral("  Build type: Release"));
    QCOMPARE(lines.at(9), QStringLiteral("  ARCH: ") + QSysInfo::currentCpuArchitecture());
    QCOMPARE(lines.at(10), QStringLiteral("  OS: %1 (65535,0)").arg(QSysInfo::prettyProductName()));
    QCOMPARE(lines.at(11), QStringLiteral("  KERNEL: linux-") + QSysInfo::kernelVersion());
    QCOMPARE(lines.at(12), QStringLiteral("  TOTAL RAM: ") + QString::number(getTotalRam()));
    QVERIFY(lines.at(13).startsWith(QStringLiteral("  PDF Library: Qt Pdf ")));
    QCOMPARE(lines.at(14), QStringLiteral("  UserAgent: ") + getUserAgent());
    QCOMPARE(lines.at(15), QStringLiteral("  WebEngineUserAgent: Mozilla/5.0 test"));
    QVERIFY(getTotalRam() > 0);
}

void TestVersion::settingsMissingFile()
{
    QVERIFY(!QFile::exists(settingsJsonPath()));
    QCOMPARE(getValueFromSettingsJSON(QStringLiteral("machineID")), QString());
    // Writing does not need an existing file: the first key creates it.
    QVERIFY(setKeyValueInSettingsJSON(QStringLiteral("scale_factor"), QStringLiteral("1.5")));
    QCOMPARE(getValueFromSettingsJSON(QStringLiteral("scale_factor")), QStringLiteral("1.5"));
}

void TestVersion::settingsValueForms_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("value");
    QTest::newRow("string") << QByteArray(R"({"k": "v"})") << QStringLiteral("v");
    // Values are not converted: a number counts as no text and reads empty, just like a missing
    // key.
    QTest::newRow("number reads empty") << QByteArray(R"({"k": 2})") << QString();
    QTest::newRow("missing key") << QByteArray(R"({"x": "v"})") << QString();
    QTest::newRow("array document") << QByteArray(R"(["k"])") << QString();
    QTest::newRow("invalid json") << QByteArray("{\"k\": ") << QString();
    // The length is given because the constructor would otherwise stop at the zero byte. The 19
    // bytes are 10 of JSON, the zero byte, 7 of garbage and the literal's own closing zero.
    QTest::newRow("text after a zero byte ignored") << QByteArray("{\"k\": \"v\"}\0garbage", 19) << QStringLiteral("v");
}

void TestVersion::settingsValueForms()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, value);
    writeSettings(content);
    QCOMPARE(getValueFromSettingsJSON(QStringLiteral("k")), value);
}

void TestVersion::settingsInvalidJsonKeepsOnlyNewKey()
{
    writeSettings("{ this is not json");
    // Content that cannot be parsed does not block the write. The object starts empty, so the old
    // text is lost and one key remains.
    QVERIFY(setKeyValueInSettingsJSON(QStringLiteral("scale_factor"), QStringLiteral("2")));
    const QJsonObject object = readSettings();
    QCOMPARE(object.keys(), QStringList{QStringLiteral("scale_factor")});
    QCOMPARE(object.value(QStringLiteral("scale_factor")).toString(), QStringLiteral("2"));
}

void TestVersion::settingsWriteFailureIsReported()
{
    // A folder where the file should be: it can be neither read nor replaced.
    QVERIFY(QDir().mkpath(settingsJsonPath()));
    // Expected warnings are announced before the call that logs them, and one that never comes
    // fails the slot.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write"));
    QVERIFY(!setKeyValueInSettingsJSON(QStringLiteral("machineID"), QStringLiteral("abc")));
    QVERIFY(QFileInfo(settingsJsonPath()).isDir());

    // The device id still comes out, for this run only.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write"));
    // Two warnings belong to the one call below: the failed write itself, then the notice that the
    // id was not kept.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be stored"));
    QVERIFY(!getMachineId().isEmpty());
}

void TestVersion::deviceIdKeepsScaleFactor()
{
    writeSettings(R"({"scale_factor": "1.25"})");
    const QString id = getMachineId();
    QVERIFY(!id.isEmpty());
    // Read straight from disk, to show that storing the id adds a key and leaves the others in
    // place.
    const QJsonObject object = readSettings();
    QCOMPARE(object.value(QStringLiteral("scale_factor")).toString(), QStringLiteral("1.25"));
    QCOMPARE(object.value(QStringLiteral("machineID")).toString(), id);
}

void TestVersion::deviceIdStableAcrossRuns()
{
    const QString first = getMachineId();
    QVERIFY(!first.isEmpty());
    QCOMPARE(getMachineId(), first);

    // A new run starts with an empty cache and finds the stored id.
    forgetCachedMachineId();
    QCOMPARE(getMachineId(), first);

    // A stored id wins over anything the system would say.
    writeSettings(R"({"machineID": "stored-id"})");
    // Without this the id cached above would be returned and the changed file would not be read.
    forgetCachedMachineId();
    QCOMPARE(getMachineId(), QStringLiteral("stored-id"));

    // Without the file a fresh id is computed and stored again.
    QFile::remove(settingsJsonPath());
    forgetCachedMachineId();
    const QString fresh = getMachineId();
    QVERIFY(!fresh.isEmpty());
    QCOMPARE(getValueFromSettingsJSON(QStringLiteral("machineID")), fresh);
}

void TestVersion::deviceIdOnceAcrossThreads()
{
    // Both threads may find the cache empty at the same moment. They must still agree on one id,
    // and that id must be the stored one.
    QFuture<QString> other = QtConcurrent::run([] { return getMachineId(); });
    const QString mine = getMachineId();
    // result() waits for the other thread, so the file is read below only after both calls have
    // ended.
    QCOMPARE(other.result(), mine);
    QCOMPARE(getValueFromSettingsJSON(QStringLiteral("machineID")), mine);
}

void TestVersion::linuxMachineId_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("id");
    QTest::newRow("trailing line break") << QByteArray("0123456789abcdef\n") << QStringLiteral("0123456789abcdef");
    QTest::newRow("blanks around") << QByteArray("  abc \t\n") << QStringLiteral("abc");
    // The length of 7 keeps the part after the zero byte in the test data: three letters, the zero
    // byte and three more.
    QTest::newRow("zero byte ends it") << QByteArray("abc\0def", 7) << QStringLiteral("abc");
}

void TestVersion::linuxMachineId()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, id);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("machine-id"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Writes are buffered, so the file is closed before the function opens it by its path.
    file.close();
    {
        // The log goes out with problem reports: it says that the id was read, not the id.
        pgr::test::LogCapture log;
        QCOMPARE(generateLinuxMachineId(path), id);
        const QStringList lines = log.lines().filter(QRegularExpression(QStringLiteral("^id: ")));
        QCOMPARE(lines.size(), 1);
        // Every text contains the empty text, so a row with an empty id would fail here. That case
        // is checked after the block instead.
        QVERIFY2(!lines.first().contains(id), qPrintable(lines.first()));
    }
    // An unreadable path gives an empty id, not an error, and the fallback below must then be able
    // to supply one.
    QCOMPARE(generateLinuxMachineId(dir.filePath(QStringLiteral("missing"))), QString());
    QVERIFY(!generateFallbackMachineId().isEmpty());
}

void TestVersion::macVersionCheckIsFalseOnLinux()
{
    // The answer is false on Linux whatever version is asked about, while the version object
    // itself still carries its numbers.
    QVERIFY(!checkMacOSVersionIsLower(macVersion10_7()));
    QCOMPARE(macVersion10_7().majorVersion(), 10);
    QCOMPARE(macVersion10_7().minorVersion(), 7);
}

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
