// The SWF header reader over small crafted headers: sizes, signs, compression and the
// files it refuses.
#include "content/swfinfo.h"
#include "tests/docview/swffixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace pgr::test;

class TestSwfInfo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& content)
    {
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
        QTest::newRow("550 x 400") << swfBody(15, 0, 11000, 0, 8000, 12) << QSizeF(550, 400) << QSize(550, 400) << 12;
        QTest::newRow("half pixel") << swfBody(15, 0, 10990, 0, 8000, 1) << QSizeF(549.5, 400) << QSize(549, 400) << 1;
        QTest::newRow("negative xmin") << swfBody(15, -200, 11000, 0, 8000, 3) << QSizeF(560, 400) << QSize(560, 400)
                                       << 3;
        QTest::newRow("negative ymin") << swfBody(14, 0, 2000, -2000, 2000, 2) << QSizeF(100, 200) << QSize(100, 200)
                                       << 2;
        QTest::newRow("many frames") << swfBody(16, 0, 16000, 0, 12000, 40000) << QSizeF(800, 600) << QSize(800, 600)
                                     << 40000;
        QTest::newRow("empty rectangle") << swfBody(0, 0, 0, 0, 0, 7) << QSizeF(0, 0) << QSize(0, 0) << 7;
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
        QCOMPARE(SWFInfo::parseSwfRect(data, 2), (QList<int>{-200, 11000, 0, 8000, 0x0c00, 513}));
        // The frame count's bytes past the end read as 0.
        QCOMPARE(SWFInfo::parseSwfRect(data.left(data.size() - 2), 2), (QList<int>{-200, 11000, 0, 8000, 0x0c00, 0}));
        // An offset beyond the data: every number 0.
        QCOMPARE(SWFInfo::parseSwfRect(data, 99), (QList<int>{0, 0, 0, 0, 0, 0}));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray body = swfBody(15, 0, 11000, 0, 8000, 12);
        const QByteArray packed = swfFile(body, true);
        QByteArray lzma = swfFile(body, false);
        lzma[0] = 'Z';
        QByteArray broken = packed;
        broken[10] = char(broken.at(10) ^ 0x5a);
        broken[11] = char(broken.at(11) ^ 0xa5);
        QTest::newRow("ZWS") << lzma;
        QTest::newRow("two bytes") << QByteArray("FW");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("signature only") << QByteArray("FWS");
        QTest::newRow("FWS cut in the rectangle") << swfFile(body, false).left(12);
        QTest::newRow("FWS cut before the frame count") << swfFile(body, false).chopped(1);
        QTest::newRow("CWS cut") << packed.chopped(6);
        QTest::newRow("CWS broken") << broken;
        QTest::newRow("CWS of plain bytes") << QByteArray("CWS\x0a\x10\x00\x00\x00garbage", 15);
    }

    void refused()
    {
        QFETCH(QByteArray, content);
        SWFInfo info;
        QVERIFY(info.parseFile(write(QStringLiteral("good.swf"), swfMovie(320, 240, 5))));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SWF: ")));
        if (content.startsWith("CWS"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("qUncompress")));
        QVERIFY(!info.parseFile(write(QStringLiteral("bad.swf"), content)));
        QCOMPARE(info.getSizeF(), QSizeF(320, 240));
        QCOMPARE(info.getFrameCount(), 5);
    }

    void signatureOfAShortFile()
    {
        SWFInfo info;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SWF: not an SWF")));
        QVERIFY(!info.parseFile(write(QStringLiteral("short.swf"), QByteArray("FW"))));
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
