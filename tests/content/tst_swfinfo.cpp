// The SWF header reader over small crafted headers: sizes, signs, compression and the
// files it refuses.
#include "content/swfinfo.h"
#include "tests/docview/swffixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace pgr::test;

// Movies are built in memory, written to the temporary directory and read back through parseFile,
// which takes a path. File names are reused between rows, so a later write replaces the earlier
// file.
class TestSwfInfo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& content)
    {
        // The destructor closes the file on return, so the content is on disk before the caller
        // uses the path. A failed open or a short write gives a null string instead of a path.
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return file.fileName();
    }

private Q_SLOTS:
    void sizes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QSizeF>("sizeF");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("frames");
        // The arguments are the bits per coordinate, xmin, xmax, ymin, ymax and the frame count.
        // Coordinates are in twips, 20 to a pixel: 11000 / 20 = 550 and 8000 / 20 = 400.
        QTest::newRow("550 x 400") << swfBody(15, 0, 11000, 0, 8000, 12) << QSizeF(550, 400) << QSize(550, 400) << 12;
        // 10990 / 20 = 549.5; the whole-number size drops the fraction instead of rounding up to
        // 550.
        QTest::newRow("half pixel") << swfBody(15, 0, 10990, 0, 8000, 1) << QSizeF(549.5, 400) << QSize(549, 400) << 1;
        // A side is the maximum less the minimum, so a negative minimum adds to it: (11000 + 200)
        // / 20 = 560.
        QTest::newRow("negative xmin") << swfBody(15, -200, 11000, 0, 8000, 3) << QSizeF(560, 400) << QSize(560, 400)
                                       << 3;
        QTest::newRow("negative ymin") << swfBody(14, 0, 2000, -2000, 2000, 2) << QSizeF(100, 200) << QSize(100, 200)
                                       << 2;
        // 40000 is above 32767, so the 16-bit frame count has to be read as unsigned.
        QTest::newRow("many frames") << swfBody(16, 0, 16000, 0, 12000, 40000) << QSizeF(800, 600) << QSize(800, 600)
                                     << 40000;
        QTest::newRow("empty rectangle") << swfBody(0, 0, 0, 0, 0, 7) << QSizeF(0, 0) << QSize(0, 0) << 7;
        // Stages no page can be laid out with are taken within bounds: no side below 0
        // nor above 4096 pixels, and no side below a sixteenth of the other.
        QTest::newRow("needle, 1 x 1250")
            << swfBody(16, 0, 20, 0, 25000, 1) << QSizeF(78.125, 1250) << QSize(78, 1250) << 1;
        QTest::newRow("strip, 1250 x 1") << swfBody(16, 0, 25000, 0, 20, 1) << QSizeF(1250, 78.125) << QSize(1250, 78)
                                         << 1;
        // These are the extremes of 31 signed bits. The height is 2147483647 twips, the most a
        // 32-bit int can hold, before it is cut to 4096 pixels.
        QTest::newRow("enormous") << swfBody(31, 0, 1073741823, -1073741824, 1073741823, 2) << QSizeF(4096, 4096)
                                  << QSize(4096, 4096) << 2;
        // The long side is cut to 4096 first and the short one raised from that: 4096 / 16 = 256.
        QTest::newRow("enormous and flat")
            << swfBody(31, -1073741824, 1073741823, 0, 20, 2) << QSizeF(4096, 256) << QSize(4096, 256) << 2;
        // A negative width becomes 0 and stays 0; it is not raised to 400 / 16 = 25.
        QTest::newRow("maximum before minimum")
            << swfBody(15, 11000, 0, 0, 8000, 4) << QSizeF(0, 400) << QSize(0, 400) << 4;
    }

    void sizes()
    {
        QFETCH(QByteArray, body);
        for (const bool compressed : {false, true}) {
            SWFInfo info;
            const QString path = write(QStringLiteral("movie.swf"), swfFile(body, compressed));
            QVERIFY(info.parseFile(path));
            QFETCH(QSizeF, sizeF);
            QCOMPARE(info.getSizeF(), sizeF);
            QFETCH(QSize, size);
            QCOMPARE(info.getSize(), size);
            QFETCH(int, frames);
            QCOMPARE(info.getFrameCount(), frames);
            QCOMPARE(info.getSignature(), compressed ? QStringLiteral("CWS") : QStringLiteral("FWS"));
        }
    }

    void rectangle()
    {
        // n = 15 at offset 2, behind two bytes that are not part of it.
        const QByteArray data = QByteArray("ab") + swfBody(15, -200, 11000, 0, 8000, 513, 0x0c00);
        // 513 is 0x0201, so swapped bytes would show as 258. The frame rate stands before the
        // frame count in the result, though swfBody takes it last.
        QCOMPARE(SWFInfo::parseSwfRect(data, 2), (QList<int>{-200, 11000, 0, 8000, 0x0c00, 513}));
        // The frame count's bytes past the end read as 0.
        QCOMPARE(SWFInfo::parseSwfRect(data.left(data.size() - 2), 2), (QList<int>{-200, 11000, 0, 8000, 0x0c00, 0}));
        // An offset beyond the data: every number 0.
        QCOMPARE(SWFInfo::parseSwfRect(data, 99), (QList<int>{0, 0, 0, 0, 0, 0}));
    }

    // A compressed movie is inflated only as far as its header: a body that is damaged,
    // or cut, beyond its first kilobytes is never reached. Inflating the whole stream, as
    // a movie of a few megabytes would need, refuses these.
    void compressedHeaderOnly_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray movie = swfBody(16, 0, 16000, 0, 12000, 9);
        // Noise does not compress: the stream of a megabyte of it is a megabyte long.
        QByteArray noise(1 << 20, '\0');
        quint32 seed = 12345;
        for (char& byte : noise) {
            // The fixed seed gives the same noise on each run. The top byte is used because the
            // low bits of such a generator repeat in short cycles.
            seed = seed * 1664525u + 1013904223u;
            byte = char(seed >> 24);
        }
        const QByteArray packed = swfFile(movie + noise, true);
        // The damage from 64 KiB on and the cut at 16 KiB fall inside the stream only if it is
        // long enough.
        QVERIFY(packed.size() > 1 << 20);
        QByteArray damaged = packed;
        for (int i = 64 * 1024; i < damaged.size(); i += 4096)
            damaged[i] = char(damaged.at(i) ^ 0xff);
        QTest::newRow("damaged past its head") << damaged;
        QTest::newRow("cut past its head") << packed.left(16 * 1024);
    }

    void compressedHeaderOnly()
    {
        QFETCH(QByteArray, content);
        SWFInfo info;
        QVERIFY(info.parseFile(write(QStringLiteral("long.swf"), content)));
        QCOMPARE(info.getSizeF(), QSizeF(800, 600));
        QCOMPARE(info.getFrameCount(), 9);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray body = swfBody(15, 0, 11000, 0, 8000, 12);
        const QByteArray packed = swfFile(body, true);
        QByteArray lzma = swfFile(body, false);
        lzma[0] = 'Z';
        QByteArray broken = packed;
        // Bytes 10 and 11 lie past the 8-byte file header and the two-byte zlib header, so the
        // packed data itself is damaged.
        broken[10] = char(broken.at(10) ^ 0x5a);
        broken[11] = char(broken.at(11) ^ 0xa5);
        QTest::newRow("ZWS") << lzma;
        QTest::newRow("two bytes") << QByteArray("FW");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("signature only") << QByteArray("FWS");
        QTest::newRow("FWS cut in the rectangle") << swfFile(body, false).left(12);
        // One byte of the frame count is gone. parseSwfRect reads a count past the end as 0, but
        // parseFile refuses such a movie.
        QTest::newRow("FWS cut before the frame count") << swfFile(body, false).chopped(1);
        QTest::newRow("CWS cut in the rectangle") << packed.left(12);
        QTest::newRow("CWS broken") << broken;
        // The length is given because the text holds zero bytes, where a plain C string would end.
        QTest::newRow("CWS of plain bytes") << QByteArray("CWS\x0a\x10\x00\x00\x00garbage", 15);
    }

    void refused()
    {
        QFETCH(QByteArray, content);
        SWFInfo info;
        // A good movie is read first, so the checks at the end show that a refused file leaves the
        // earlier size and frame count as they were.
        QVERIFY(info.parseFile(write(QStringLiteral("good.swf"), swfMovie(320, 240, 5))));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SWF: ")));
        QVERIFY(!info.parseFile(write(QStringLiteral("bad.swf"), content)));
        QCOMPARE(info.getSizeF(), QSizeF(320, 240));
        QCOMPARE(info.getFrameCount(), 5);
    }

    void signatureOfAShortFile()
    {
        SWFInfo info;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SWF: not an SWF")));
        QVERIFY(!info.parseFile(write(QStringLiteral("short.swf"), QByteArray("FW"))));
        // The absent third byte reads as a null character, so the signature is still three
        // characters long. When nothing could be opened, as in missingFile, it stays empty.
        QCOMPARE(info.getSignature(), QString(QStringLiteral("FW") + QChar(0)));
        QCOMPARE(info.getSize(), QSize(0, 0));
    }

    void missingFile()
    {
        SWFInfo info;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SWF: cannot open")));
        QVERIFY(!info.parseFile(dir.filePath(QStringLiteral("missing.swf"))));
        QCOMPARE(info.getSize(), QSize(0, 0));
        QVERIFY(info.getSignature().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSwfInfo)
#include "tst_swfinfo.moc"
