// Subtitles of videos: SRT and the XML form, read into cues and looked up by time.
#include "content/videometadata.h"
#include "media/videosubtitles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Writes small subtitle files to a temporary folder, loads them through a video's metadata, and
// checks the cues and the text found for a given millisecond. The two metadata helpers decide the
// format: one marks the video so that its file is read as SRT, the other leaves the mark off for
// XML. Both formats end in the same list of cues, and each load replaces what the one before it
// left.
class TestSubtitles : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Gives the full path, or an empty one if the write fails. Writing to a name again replaces
    // its contents, which lets every row of the SRT table use one file name.
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
        return path;
    }

    // Setting the Kitaboo mark is the only difference from xml(), and it is what makes the loader
    // take the file as SRT.
    static VideoMetadata srt(const QString& path)
    {
        VideoMetadata video;
        video.setKitabooVideo(true);
        video.setSubtitlesPath(path);
        return video;
    }

    static VideoMetadata xml(const QString& path)
    {
        VideoMetadata video;
        video.setSubtitlesPath(path);
        return video;
    }

private Q_SLOTS:
    // Start, end and line describe the first cue, with times in milliseconds; cues is the number
    // of cues in the whole file.
    void srtCues_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("cues");

        // Ends with one line break and no blank line, so each row adds its own ending.
        // 00:00:02,500 reads as 2500, and the two text lines are joined with <br/>.
        const QByteArray block = "1\n00:00:01,000 --> 00:00:02,500\nHello\nWorld\n";
        QTest::newRow("block and empty line") << block + "\n" << 1000 << 2500 << "Hello<br/>World" << 1;
        QTest::newRow("CR LF") << QByteArray(block + "\n").replace("\n", "\r\n") << 1000 << 2500 << "Hello<br/>World"
                               << 1;
        QTest::newRow("no final line break")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,500\nHello\nWorld") << 1000 << 2500 << "Hello<br/>World" << 1;
        QTest::newRow("leading blank line") << "\n" + block << 1000 << 2500 << "Hello<br/>World" << 1;
        // Only the first cue's times and text are compared; the second block shows in the count of
        // 2.
        QTest::newRow("two blank lines between blocks") << block + "\n\n2\n00:00:03,000 --> 00:00:04,000\nAgain\n"
                                                        << 1000 << 2500 << "Hello<br/>World" << 2;
        // What follows the end time on its line is left out, so the end is still 2000.
        QTest::newRow("settings after the end")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000 position:10%,line-left\nTop\n") << 1000 << 2000 << "Top"
            << 1;
        // With a point instead of a comma neither time can be read, and both become 0. The cue is
        // kept all the same and is found at 0.
        QTest::newRow("points before the milliseconds")
            << QByteArray("1\n00:00:01.000 --> 00:00:02.000\nDot\n") << 0 << 0 << "Dot" << 1;
        // 24 lies outside the hours 0 to 23, so these times become 0 as well, and the cue stays.
        QTest::newRow("hours out of range")
            << QByteArray("1\n24:00:00,000 --> 24:00:01,000\nLate\n") << 0 << 0 << "Late" << 1;
        // The first block has a number and times but no text and gives no cue, so the first cue is
        // the one at 5000.
        QTest::newRow("short block skipped")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:05,000 --> 00:00:06,000\nOk\n") << 5000 << 6000
            << "Ok" << 1;
    }

    void srtCues()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, line);
        QFETCH(int, cues);
        VideoSubtitles subtitles;
        subtitles.load(srt(write(QStringLiteral("cues.srt"), text)));
        QCOMPARE(subtitles.cues().size(), cues);
        QVERIFY(!subtitles.isEmpty());
        QCOMPARE(subtitles.cues().first().start, start);
        QCOMPARE(subtitles.cues().first().end, end);
        QCOMPARE(subtitles.subtitleFor(start), line);
        // The end belongs to the cue: its last millisecond still shows the text.
        QCOMPARE(subtitles.subtitleFor(end), line);
        // With more cues, another one could begin right after this end, so the check is kept to
        // single-cue rows.
        if (cues == 1)
            QCOMPARE(subtitles.subtitleFor(end + 1), QString());
        // A cue that starts at 0 has no earlier moment to look up.
        if (start > 0)
            QCOMPARE(subtitles.subtitleFor(start - 1), QString());
    }

    void lookupBounds()
    {
        VideoSubtitles subtitles;
        subtitles.load(srt(write(QStringLiteral("bounds.srt"), "1\n00:00:01,000 --> 00:00:02,500\nHello\nWorld\n\n")));
        QCOMPARE(subtitles.subtitleFor(999), QString());
        QCOMPARE(subtitles.subtitleFor(1000), QStringLiteral("Hello<br/>World"));
        QCOMPARE(subtitles.subtitleFor(2500), QStringLiteral("Hello<br/>World"));
        QCOMPARE(subtitles.subtitleFor(2501), QString());
    }

    // Both cues cover 2500. The one that wins comes first in the file and also starts first.
    void overlappingCuesFirstWins()
    {
        VideoSubtitles subtitles;
        subtitles.load(srt(write(QStringLiteral("overlap.srt"), "1\n00:00:01,000 --> 00:00:05,000\nFirst\n\n"
                                                                "2\n00:00:02,000 --> 00:00:03,000\nSecond\n\n")));
        QCOMPARE(subtitles.subtitleFor(2500), QStringLiteral("First"));
    }

    void everyLoadStartsAfresh()
    {
        VideoSubtitles subtitles;
        QVERIFY(subtitles.isEmpty());
        subtitles.load(srt(write(QStringLiteral("first.srt"), "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n")));
        QVERIFY(!subtitles.isEmpty());
        // A second video without its subtitles file shows none of the first's.
        subtitles.load(srt(dir.filePath(QStringLiteral("missing.srt"))));
        QVERIFY(subtitles.isEmpty());
        QCOMPARE(subtitles.subtitleFor(1500), QString());
        // Loads a cue again, so that the missing XML file has something to clear.
        subtitles.load(srt(write(QStringLiteral("first.srt"), "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n")));
        subtitles.load(xml(dir.filePath(QStringLiteral("missing.xml"))));
        QVERIFY(subtitles.isEmpty());
        // A file with no valid block loads no cue.
        subtitles.load(srt(write(QStringLiteral("bad.srt"), "only\ntwo\n\n")));
        QVERIFY(subtitles.isEmpty());
    }

    void xmlCues()
    {
        VideoSubtitles subtitles;
        // The title inside the group counts as well as the one directly under subtitles, and the
        // text within <b> joins its title's text. Fuori, in a second subtitles element, is not
        // read, though its times cover 5500.
        subtitles.load(xml(write(QStringLiteral("subs.xml"),
                                 "<root><subtitles><group>"
                                 "<title start=\"00:00:01,000\" end=\"00:00:02,000\">Ciao <b>mondo</b></title>"
                                 "</group><title start=\"00:00:03,000\">Senza fine</title></subtitles>"
                                 "<subtitles><title start=\"00:00:05,000\" end=\"00:00:06,000\">Fuori</title>"
                                 "</subtitles></root>")));
        QCOMPARE(subtitles.cues().size(), 2);
        QVERIFY(!subtitles.isEmpty());
        QCOMPARE(subtitles.subtitleFor(1500), QStringLiteral("Ciao mondo"));
        // A title without an end attribute is kept, with 0 as its end.
        QCOMPARE(subtitles.cues().at(1).end, 0);
        QCOMPARE(subtitles.subtitleFor(5500), QString());
    }

    // Titles nested 9,000 levels deep (each one's text all below it): the file is not
    // read, as one that is not well-formed.
    void deeplyNestedXml()
    {
        VideoSubtitles subtitles;
        // Opening and closing tags are both repeated 9000 times, so the text is well-formed and
        // the depth alone is the reason it gives no cues.
        subtitles.load(
            xml(write(QStringLiteral("deep.xml"),
                      "<subtitles>" + QByteArray("<title start=\"00:00:01,000\" end=\"00:00:02,000\">").repeated(9000) +
                          "Ciao" + QByteArray("</title>").repeated(9000) + "</subtitles>")));
        QVERIFY(subtitles.isEmpty());
        QVERIFY(subtitles.cues().isEmpty());
    }
};

// Needs only a core application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestSubtitles)
#include "tst_subtitles.moc"
