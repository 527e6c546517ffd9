// The pictures of outside data as widget views get them: decoded at the size they are
// shown, within one budget of the process, a JPEG only when its scans are a real
// picture's; hostile pictures within the hostile-text bounds of processor time and memory.
#include "guards/outsidepicture.h"
#include "guards/outsidepicturebudget.h"
#include "guards/outsidepicturepixmaps.h"
#include "guards/outsidepicturescans.h"
#include "tests/support/hangbound.h"
#include "tests/support/hostilepictures.h"
#include "tests/support/hostiletext.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace pgr::test;

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A JPEG made by hand: its markers only, a frame of `size` with the components'
// `sampling` (0x11 each: full resolution; 0x22 then 0x11: the colours at half), then
// `scans` scans of every component, each with a byte of coded data.
QByteArray handMadeJpeg(QSize size, const QList<int>& sampling, int scans, bool progressive)
{
    const auto segment = [](uchar marker, const QByteArray& payload) {
        QByteArray bytes(1, char(0xFF));
        bytes += char(marker);
        bytes += char((payload.size() + 2) >> 8);
        bytes += char((payload.size() + 2) & 0xFF);
        return bytes + payload;
    };
    QByteArray frame;
    frame += char(8);
    frame += char(size.height() >> 8) + QByteArray(1, char(size.height() & 0xFF));
    frame += char(size.width() >> 8) + QByteArray(1, char(size.width() & 0xFF));
    frame += char(sampling.size());
    for (int i = 0; i < sampling.size(); ++i)
        frame += QByteArray(1, char(i + 1)) + char(sampling.at(i)) + char(0);
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += segment(progressive ? 0xC2 : 0xC0, frame);
    for (int s = 0; s < scans; ++s) {
        QByteArray scan(1, char(sampling.size()));
        for (int i = 0; i < sampling.size(); ++i)
            scan += QByteArray(1, char(i + 1)) + char(0);
        scan += QByteArray("\x00\x00\x00", 3);
        // Coded data with a stuffed byte and a restart marker, which belong to the scan.
        jpeg += segment(0xDA, scan) + QByteArray("\x12\xFF\x00\x34\xFF\xD0\x56", 7);
    }
    return jpeg + QByteArray("\xFF\xD9", 2);
}

pgr::JpegScans scansOf(const QByteArray& jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(0);
    const pgr::JpegScans scans = pgr::readJpegScans(&buffer);
    return buffer.pos() == 0 ? scans : pgr::JpegScans();
}

} // namespace

class TestOutsidePictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { pgr::dropSpareOutsidePixmaps(); }

    // Every hostile picture of the table, each copy a file of its own (or one file named
    // by every copy), read as a view that shows it whole reads it (a sheet's picture):
    // within the bounds of processor time and memory, within the budget, and shown or not
    // as the row says.
    void hostilePicturesWithinBounds_data()
    {
        QTest::addColumn<int>("row");
        const QList<HostilePictureRow> rows = hostilePictureRows();
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(qPrintable(rows.at(i).name)) << i;
    }
    void hostilePicturesWithinBounds()
    {
        QFETCH(int, row);
        const HostilePictureRow picture = hostilePictureRows().at(row);
        QTemporaryDir folder;
        const QStringList files = writeHostilePicture(picture, folder.path());
        QVERIFY(!files.isEmpty());
        pgr::dropSpareOutsidePixmaps();
        const qint64 before = pgr::outsidePicturesHeld();
        QList<QPixmap> shown;
        {
            const HangGuard hang(picture.name);
            StepMemory memory;
            WorkClock time;
            for (int i = 0; i < picture.copies; ++i)
                shown.append(pgr::readOutsidePixmap(files.at(picture.sameFile ? 0 : i)));
            QVERIFY2(time.elapsed() < hostilePictureBoundMs(), qPrintable(QString::number(time.elapsed())));
            QVERIFY2(memory.peakMb() < memoryBoundMb(), qPrintable(QString::number(memory.peakMb())));
        }
        QVERIFY(pgr::outsidePicturesHeld() <= pgr::outsidePictureBudget());
        const qsizetype shownCount =
            std::count_if(shown.cbegin(), shown.cend(), [](const QPixmap& p) { return !p.isNull(); });
        QVERIFY2(showsAsTheRowSays(picture, shownCount), qPrintable(QString::number(shownCount)));
        // One picture named many times is decoded once and held once.
        if (picture.sameFile) {
            QCOMPARE(shown.first().cacheKey(), shown.last().cacheKey());
            QVERIFY(pgr::outsidePicturesHeld() - before <=
                    qMax<qint64>(shown.first().width() * shown.first().height() * 4, pgr::kOutsidePictureLeastBytes));
        }
        shown.clear();
        pgr::dropSpareOutsidePixmaps();
        QCOMPARE(pgr::outsidePicturesHeld(), before);
    }

    // A picture holds its part of the budget from its decoding to the going of the last
    // copy of its pixels, a pixmap made of it too: the pixmap shares them.
    void heldUntilTheLastCopyGoes_data()
    {
        QTest::addColumn<bool>("alpha");
        QTest::newRow("opaque") << false;
        QTest::newRow("with alpha") << true;
    }
    void heldUntilTheLastCopyGoes()
    {
        QFETCH(bool, alpha);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("foto.png"));
        QImage made(300, 200, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        made.fill(alpha ? QColor(10, 200, 30, 100) : QColor(10, 200, 30));
        QVERIFY(made.save(file));
        const qint64 before = pgr::outsidePicturesHeld();
        QImage picture = pgr::readShownOutsidePicture(file, QSize(150, 100));
        QCOMPARE(picture.size(), QSize(150, 100));
        QCOMPARE(pgr::outsidePicturesHeld() - before, qMax<qint64>(150 * 100 * 4, pgr::kOutsidePictureLeastBytes));
        QPixmap pixmap = QPixmap::fromImage(picture);
        QCOMPARE(pixmap.toImage().constBits(), picture.constBits());
        picture = QImage();
        QVERIFY(pgr::outsidePicturesHeld() > before);
        pixmap = QPixmap();
        QCOMPARE(pgr::outsidePicturesHeld(), before);
    }

    // Past the budget a picture is decoded smaller, to what is left, and not at all once
    // less than a small picture is left; the pictures kept that no view shows go first.
    void pastTheBudgetSmallerThenNone()
    {
        QTemporaryDir folder;
        constexpr qint64 kFull = 800 * 600 * 4;
        const QByteArray bytes = onePicture(QSize(800, 600), "PNG");
        const qint64 before = pgr::setOutsidePictureBudget(pgr::outsidePicturesHeld() + 2 * kFull + kFull / 2);
        const auto restore = qScopeGuard([before] { pgr::setOutsidePictureBudget(before); });
        QList<QPixmap> shown;
        for (int i = 0; i < 4; ++i) {
            const QString file = folder.filePath(QStringLiteral("%1.png").arg(i));
            QVERIFY(write(file, bytes));
            shown.append(pgr::readOutsidePixmap(file));
        }
        QCOMPARE(shown.at(0).size(), QSize(800, 600));
        QCOMPARE(shown.at(1).size(), QSize(800, 600));
        QVERIFY2(qint64(shown.at(2).width()) * shown.at(2).height() * 4 <= kFull / 2 && shown.at(2).width() > 400,
                 qPrintable(QStringLiteral("%1 x %2").arg(shown.at(2).width()).arg(shown.at(2).height())));
        QVERIFY(shown.at(3).isNull());
        // The views let go: the next picture finds the room, the kept ones made way.
        shown.clear();
        QVERIFY(pgr::outsidePixmapsSpare() > 0);
        const QString next = folder.filePath(QStringLiteral("4.png"));
        QVERIFY(write(next, bytes));
        QCOMPARE(pgr::readOutsidePixmap(next).size(), QSize(800, 600));
    }

    // Views that ask for one picture meanwhile share one decoding, off the GUI thread; a
    // view gone before it ends gets nothing.
    void askedPicturesShareOneDecoding()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("stessa.png"));
        QVERIFY(write(file, onePicture(QSize(400, 300), "PNG")));
        const qint64 before = pgr::outsidePicturesHeld();
        QObject views;
        QList<QPixmap> delivered;
        for (int i = 0; i < 1000; ++i)
            pgr::requestOutsidePixmap(file, QSize(200, 150), &views,
                                      [&delivered](const QPixmap& pixmap) { delivered.append(pixmap); });
        auto* gone = new QObject;
        bool reached = false;
        pgr::requestOutsidePixmap(file, QSize(200, 150), gone, [&reached](const QPixmap&) { reached = true; });
        delete gone;
        QVERIFY(delivered.isEmpty());
        QTRY_COMPARE(delivered.size(), 1000);
        QVERIFY(!reached);
        for (const QPixmap& pixmap : std::as_const(delivered)) {
            QCOMPARE(pixmap.size(), QSize(200, 150));
            QCOMPARE(pixmap.cacheKey(), delivered.first().cacheKey());
        }
        QCOMPARE(pgr::outsidePicturesHeld() - before, qint64(200 * 150 * 4));
        // Kept: asked again, it comes at once.
        bool again = false;
        pgr::requestOutsidePixmap(file, QSize(200, 150), &views, [&](const QPixmap& pixmap) {
            again = pixmap.cacheKey() == delivered.first().cacheKey();
        });
        QVERIFY(again);
    }

    // The scans of a JPEG as its decoder goes through them: the writer's own progressive
    // picture and the same with its last scan repeated, against the bounds; pictures made
    // by hand for the frames the writer does not make.
    void scansAgainstTheDecoder_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("allowed");
        const QByteArray progressive = onePicture(QSize(640, 480), "JPEG", true);
        const QByteArray baseline = onePicture(QSize(640, 480), "JPEG", false);
        QTest::newRow("baseline") << baseline << 1 << true;
        QTest::newRow("progressive as written") << progressive << 10 << true;
        // The last scan is the luminance's last refinement: two thirds of the blocks.
        QTest::newRow("16 scans more") << withLastScanRepeated(progressive, 16) << 26 << true;
        QTest::newRow("20 scans more") << withLastScanRepeated(progressive, 20) << 30 << false;
        QTest::newRow("100 scans more") << withLastScanRepeated(progressive, 100) << 65 << false;
        QTest::newRow("cut in a scan") << progressive.left(progressive.size() / 2) << -1 << true;
        QTest::newRow("scans of every component up to the bound")
            << handMadeJpeg(QSize(64, 64), {0x11, 0x11, 0x11}, 16, true) << 16 << true;
        QTest::newRow("one scan of every component more")
            << handMadeJpeg(QSize(64, 64), {0x11, 0x11, 0x11}, 17, true) << 17 << false;
        QTest::newRow("the largest in the usual sampling")
            << handMadeJpeg(QSize(8192, 8192), {0x22, 0x11, 0x11}, 1, true) << 1 << true;
        QTest::newRow("the largest in full-resolution colours")
            << handMadeJpeg(QSize(8192, 8192), {0x11, 0x11, 0x11}, 1, true) << 1 << false;
        QTest::newRow("the largest of one scan in full-resolution colours")
            << handMadeJpeg(QSize(8192, 8192), {0x11, 0x11, 0x11}, 1, false) << 1 << true;
        QByteArray twoFrames = handMadeJpeg(QSize(64, 64), {0x11}, 1, false);
        twoFrames.insert(2, handMadeJpeg(QSize(64, 64), {0x11}, 0, false).mid(2, 13));
        QTest::newRow("two frames") << twoFrames << -1 << false;
        QByteArray scanFirst = handMadeJpeg(QSize(64, 64), {0x11}, 1, false);
        scanFirst.remove(2, 13);
        QTest::newRow("a scan before the frame") << scanFirst << 0 << false;
        QTest::newRow("no JPEG") << onePicture(QSize(4, 4), "PNG") << 0 << false;
    }
    void scansAgainstTheDecoder()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, scans);
        QFETCH(bool, allowed);
        const pgr::JpegScans read = scansOf(jpeg);
        if (scans >= 0)
            QCOMPARE(read.scans, scans);
        QCOMPARE(pgr::jpegScansAllowed(read), allowed);
        // What is allowed decodes in a moment, what is refused is not decoded.
        WorkClock time;
        const QImage decoded = pgr::decodeOutsidePicture(jpeg);
        QVERIFY2(time.elapsed() < hangBoundMs(), qPrintable(QString::number(time.elapsed())));
        if (!allowed && jpeg.startsWith("\xFF\xD8"))
            QVERIFY(decoded.isNull());
    }
};

QTEST_MAIN(TestOutsidePictures)
#include "tst_outsidepictures.moc"
