/*
 * Checks printPdf() and fitScale() by saving small PNGs in a scratch folder, printing them to a
 * PDF and loading that PDF again with QPdfDocument. Pages are rendered at 595 × 842 pixels, one
 * pixel to a point, so the pixel positions tested are also page positions in points. init() resets
 * the folder before each test and data row, so no test depends on files left by another.
 */
#include "guards/pdfexport.h"

#include "tests/foundation/scratchfiles.h"
#include <QImage>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <QTest>

namespace {
QString makeImage(const QString& path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.save(path, "PNG");
    return path;
}

bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

// Blank paper: white, or left transparent by the renderer.
bool isWhite(QRgb c)
{
    // A fully transparent pixel has colour channels of 0 and would count as black without the
    // alpha test.
    return qAlpha(c) < 30 || (qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230);
}
} // namespace

class TestPdfExport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void landscapeImageFittedAndCentred();
    void onePagePerImageMissingSkipped();
    void nothingReadableWritesNothing_data();
    void nothingReadableWritesNothing();
    void unreadableImageFailsAndKeepsOldFile();
    void fitScale_data();
    void fitScale();

private:
    pgr::test::ScratchFolder m_scratch;
    QString path(const QString& relative) const { return m_scratch.path(relative); }
};

void TestPdfExport::init()
{
    QVERIFY(m_scratch.reset());
}

void TestPdfExport::landscapeImageFittedAndCentred()
{
    // 1190 × 842 pixels: placed at half size, 595 × 421 points, 210.5 points from the edges.
    const QString image = makeImage(path("wide.png"), QSize(1190, 842), Qt::red);
    QVERIFY(printPdf({image}, path("out.pdf")));

    QPdfDocument pdf;
    QCOMPARE(pdf.load(path("out.pdf")), QPdfDocument::Error::None);
    QCOMPARE(pdf.pageCount(), 1);
    const QSizeF page = pdf.pagePointSize(0);
    // A4 is about 595.28 × 841.89 points, so whole numbers match only within a tolerance.
    QVERIFY(qAbs(page.width() - 595) < 1.0);
    QVERIFY(qAbs(page.height() - 842) < 1.0);

    const QImage rendered = pdf.render(0, QSize(595, 842));
    QCOMPARE(rendered.size(), QSize(595, 842));
    // Full width, vertically centred band from 210.5 to 631.5.
    QVERIFY(isRed(rendered.pixel(297, 421)));
    QVERIFY(isRed(rendered.pixel(3, 421)));
    QVERIFY(isRed(rendered.pixel(591, 421)));
    // Rows 215 and 627 lie 4.5 points inside the band, 205 and 637 lie 5.5 outside: a picture
    // shifted or scaled by more than that fails.
    QVERIFY(isRed(rendered.pixel(297, 215)));
    QVERIFY(isRed(rendered.pixel(297, 627)));
    QVERIFY(isWhite(rendered.pixel(297, 205)));
    QVERIFY(isWhite(rendered.pixel(297, 637)));
    QVERIFY(isWhite(rendered.pixel(297, 20)));
    QVERIFY(isWhite(rendered.pixel(297, 820)));
}

void TestPdfExport::onePagePerImageMissingSkipped()
{
    const QString small = makeImage(path("small.png"), QSize(10, 20), Qt::blue); // enlarged to fit
    const QString wide = makeImage(path("wide.png"), QSize(300, 100), Qt::red);
    // The missing file stands between two good ones, so skipping it must not end the export.
    QVERIFY(printPdf({small, path("missing.png"), wide}, path("out.pdf")));

    QPdfDocument pdf;
    QCOMPARE(pdf.load(path("out.pdf")), QPdfDocument::Error::None);
    QCOMPARE(pdf.pageCount(), 2);
    // The small portrait picture fills the page height: 421 × 842 points, centred.
    const QImage first = pdf.render(0, QSize(595, 842));
    QVERIFY(qBlue(first.pixel(297, 10)) > 200);
    QVERIFY(qBlue(first.pixel(297, 832)) > 200);
    // Scale 42.1 makes the picture 421 wide, from x = 87 to 508; 40 and 555 are in the margins.
    QVERIFY(isWhite(first.pixel(40, 421)));
    QVERIFY(isWhite(first.pixel(555, 421)));
}

void TestPdfExport::nothingReadableWritesNothing_data()
{
    QTest::addColumn<QStringList>("images");
    QTest::newRow("empty list") << QStringList();
    QTest::newRow("missing files only") << QStringList{QStringLiteral("/nonexistent/a.png")};
}

void TestPdfExport::nothingReadableWritesNothing()
{
    QFETCH(QStringList, images);
    QVERIFY(!printPdf(images, path("out.pdf")));
    QVERIFY(!QFile::exists(path("out.pdf")));
}

void TestPdfExport::unreadableImageFailsAndKeepsOldFile()
{
    QVERIFY(pgr::test::writeBytes(path("out.pdf"), "earlier export"));
    QVERIFY(pgr::test::writeBytes(path("bogus.png"), "this is not a picture"));
    const QString good = makeImage(path("good.png"), QSize(20, 20), Qt::red);

    // Unlike a missing file, one that exists but cannot be decoded fails the whole export, even
    // after a good picture.
    QVERIFY(!printPdf({good, path("bogus.png")}, path("out.pdf")));
    QCOMPARE(pgr::test::readBytes(path("out.pdf")), QByteArray("earlier export"));
    // The trailing * also finds a partial file with a suffix after .pdf.
    QCOMPARE(QDir(m_scratch.root()).entryList({QStringLiteral("*.pdf*")}, QDir::Files), QStringList{"out.pdf"});

    QVERIFY(!printPdf({good}, path("no/such/folder/out.pdf")));
}

void TestPdfExport::fitScale_data()
{
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<double>("scale");
    // The smaller ratio wins: 595 / 1190 = 0.5 against 842 / 842 = 1.
    QTest::newRow("landscape") << QSizeF(1190, 842) << 0.5;
    QTest::newRow("portrait enlarged") << QSizeF(100, 421) << 2.0;
    QTest::newRow("exact") << QSizeF(595, 842) << 1.0;
    // A zero width has no ratio to divide by; the scale expected is 0.
    QTest::newRow("empty") << QSizeF(0, 10) << 0.0;
}

void TestPdfExport::fitScale()
{
    QFETCH(QSizeF, image);
    QFETCH(double, scale);
    // The :: is needed: inside the class, fitScale names this test slot.
    QCOMPARE(::fitScale(image, QSizeF(595, 842)), scale);
}

QTEST_MAIN(TestPdfExport)
#include "tst_pdfexport.moc"
