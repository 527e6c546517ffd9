/*
 * Writes small unit configurations to a temporary user's book and checks which asset names
 * ResourcesChecker reports as missing. Each data row gives the XML contents, the files to put on
 * disk, the list of pgrid and type pairs to check, and the expected map. The test writes the
 * configuration and files first, then runs check(), which answers by signal, and checkToMap(),
 * which returns the same map. A content with nothing missing has no key in the result.
 */
#include "legends/resourceschecker.h"
#include "tests/content/samplebook.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <QTest>

using pgr::test::SampleBook;
using Contents = QList<QPair<QString, QString>>;
using Missing = QMap<QString, QVariant>;

// The unit contents check: which asset files of sheets, QTI tests and videos are not
// on disk, by content pgrid.
class TestResourcesChecker : public QObject
{
    Q_OBJECT

private:
    // Recreated for each test, so files written by one data row are not found by the next.
    std::unique_ptr<pgr::test::TempUser> m_user;
    SampleBook m_book;

    // Unit A's configuration with these contents.
    void writeConfig(const QString& contents)
    {
        // The two-argument arg() fills both places in one pass, so a percent sign in the contents
        // is not expanded again. The filesMap entry is there for every test, but matters only to a
        // row that names mapped.mp3.
        const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<unit version="3.1" pgrid="%1">
  <content>u01</content>
  <filesMap><entry key="mapped.mp3">audio/real.mp3</entry></filesMap>
  <pages>1-1</pages>
  <links><page pgrid="p1"/></links>
  %2
</unit>)")
                                .arg(SampleBook::unitA(), contents);
        QVERIFY(m_book.write(SampleBook::unitA() + "/config.xml", xml.toUtf8()));
    }
    // Only the existence of the file counts for the check, so no content is given.
    void present(const QString& relative) { QVERIFY(m_book.write(SampleBook::unitA() + "/" + relative)); }

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(m_book.install());
    }
    void cleanup() { m_user.reset(); }

    void missingFiles_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("onDisk");
        QTest::addColumn<Contents>("contents");
        QTest::addColumn<Missing>("expected");

        const QString sheet = R"(<sheet pgrid="s1" img="bg.jpg"><audio>a.mp3</audio><video>v.flv</video>%1</sheet>)";
        // The order is fixed by kind and not by the XML, where the img attribute comes first.
        // Names are reported without their suffix: a.mp3 becomes "a".
        QTest::newRow("sheet: audio, video, background in order")
            << sheet.arg("") << QStringList{} << Contents{{"s1", "sheet"}}
            << Missing{{"s1", QStringList{"a", "v", "bg"}}};
        QTest::newRow("sheet: a repeated audio once, a nested one not at all")
            << sheet.arg("<audio>a.mp3</audio><group><audio>deep.mp3</audio></group>") << QStringList{}
            << Contents{{"s1", "sheet"}} << Missing{{"s1", QStringList{"a", "v", "bg"}}};
        // bg.pdf stands in for the bg.jpg the sheet names, so only the video is left to report.
        QTest::newRow("sheet: background found with another suffix")
            << sheet.arg("") << QStringList{"bg.pdf", "a.mp3"} << Contents{{"s1", "sheet"}}
            << Missing{{"s1", QStringList{"v"}}};
        // mapped.mp3 itself is not on disk. The filesMap sends the lookup to audio/real.mp3, which
        // is.
        QTest::newRow("sheet: everything present, no key")
            << R"(<sheet pgrid="s1" img="bg.swf"><audio>mapped.mp3</audio></sheet>)"
            << QStringList{"bg.swf", "audio/real.mp3"} << Contents{{"s1", "sheet"}} << Missing{};
        // The folder stays part of the reported name; only the suffix goes.
        QTest::newRow("qti: every .xml taken out of the name")
            << R"(<qti pgrid="q1" href="tests/t1.xml"/>)" << QStringList{} << Contents{{"q1", "qti"}}
            << Missing{{"q1", QStringList{"tests/t1"}}};
        QTest::newRow("qti present") << R"(<qti pgrid="q1" href="tests/t1.xml"/>)" << QStringList{"tests/t1.xml"}
                                     << Contents{{"q1", "qti"}} << Missing{};
        QTest::newRow("video: the .mp4 ending goes")
            << R"(<video pgrid="v1">clip.mp4</video>)" << QStringList{} << Contents{{"v1", "video"}}
            << Missing{{"v1", QStringList{"clip"}}};
        // The background is put on disk so that the list holds the audio alone. Without a dot
        // there is no suffix to cut.
        QTest::newRow("audio without a dot keeps its name")
            << R"(<sheet pgrid="s1" img="bg.jpg"><audio>track_mp3</audio></sheet>)" << QStringList{"bg.jpg"}
            << Contents{{"s1", "sheet"}} << Missing{{"s1", QStringList{"track_mp3"}}};
        // Types are compared exactly: "Sheet" and "VIDEO" are not "sheet" and "video", and "audio"
        // is not a content type of its own. The sheet does lack files, so an empty map means it
        // was never looked at.
        QTest::newRow("unknown types and other letter case are skipped")
            << sheet.arg("") << QStringList{} << Contents{{"s1", "Sheet"}, {"s1", "audio"}, {"s1", "VIDEO"}}
            << Missing{};
        QTest::newRow("empty list") << sheet.arg("") << QStringList{} << Contents{} << Missing{};
    }
    void missingFiles()
    {
        QFETCH(QString, config);
        QFETCH(QStringList, onDisk);
        QFETCH(Contents, contents);
        QFETCH(Missing, expected);
        writeConfig(config);
        for (const QString& file : onDisk)
            present(file);

        ResourcesChecker checker;
        QSignalSpy finished(&checker, &ResourcesChecker::checkFinished);
        checker.check(contents, m_book.a);
        QCOMPARE(finished.count(), 1); // delivered before check() returned, also when empty
        QCOMPARE(finished.first().first().value<Missing>(), expected);
        // Runs on the same checker, so a map left over from check() would show up here. The signal
        // count stays at 1 because checkToMap() only returns its result.
        QCOMPARE(checker.checkToMap(contents, m_book.a), expected);
        QCOMPARE(finished.count(), 1);
    }

    void videoLogsWhatItWillDownload()
    {
        writeConfig(R"(<video pgrid="v1">clip.mp4</video>)");
        ResourcesChecker checker;
        QCOMPARE(checker.checkVideo("v1"), QStringList{}); // outside a check: no configuration, nothing
        // Has to be registered before the call, and the test fails if the message never comes. The
        // inner quotes are those QDebug puts around a QString.
        QTest::ignoreMessage(QtDebugMsg, "FOUND VIDEO TO DOWNLOAD \"clip\"");
        checker.checkToMap({{"v1", "video"}}, m_book.a);
    }

    void aSecondCheckDependsOnNothingLeftBehind()
    {
        writeConfig(R"(<qti pgrid="q1" href="t1.xml"/>)");
        ResourcesChecker checker;
        QCOMPARE(checker.checkToMap({{"q1", "qti"}}, m_book.a), (Missing{{"q1", QStringList{"t1"}}}));
        // The same checker has to look at the disk again: the file now exists, so the key must go.
        present("t1.xml");
        QCOMPARE(checker.checkToMap({{"q1", "qti"}}, m_book.a), Missing{});
    }
};

QTEST_MAIN(TestResourcesChecker)
#include "tst_resourceschecker.moc"
