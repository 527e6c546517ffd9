// The PDF page converter: conversions delivered as images or PNG files, the exact-white
// transparency rule, reduced buffers and write failures.

#include "docview/plugins/pdfconv.h"
#include "pdffixtures.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace pgr;

// Collects the converter's signals on the GUI thread (they are emitted on the render thread).
class Receiver : public QObject
{
    Q_OBJECT
public:
    // The receiver is the context object of each connection, so a signal emitted on the render
    // thread is queued and its lambda runs in the receiver's own thread. The lists therefore need
    // no lock, but they fill only while an event loop runs there, as in got.wait(). Each lambda
    // stores its result before it emits got, so a test that wakes finds the entry in place.
    explicit Receiver(PDFConv* converter)
    {
        connect(converter, qOverload<QString, QImage>(&PDFConv::converted), this, [this](QString id, QImage image) {
            images.append({id, image});
            Q_EMIT got();
        });
        connect(converter, qOverload<QString>(&PDFConv::converted), this, [this](QString id) {
            saved.append(id);
            Q_EMIT got();
        });
        // Errors emit got too, so a wait ends as soon as a conversion fails instead of running
        // into its timeout.
        connect(converter, &PDFConv::convertError, this, [this](QString id, QString message) {
            errors.append({id, message});
            Q_EMIT got();
        });
    }
    // Name and picture in order of arrival. After openAndWait() the first entry is the opening
    // picture with an empty name, so a test's own first conversion makes the size 2.
    QList<QPair<QString, QImage>> images;
    QStringList saved;
    QList<QPair<QString, QString>> errors;

Q_SIGNALS:
    void got();
};

class TestPdfConv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void openingDeliversTheFirstPage();
    void transparentConversion();
    void savedPages();
    void unwritablePathIsAnError();
    void reducedBuffer();
    void pageSizesAreTruncated();
    void unreadableFileLeavesTheConverterUsable();
    void pageNotInTheDocumentIsAnError_data();
    void pageNotInTheDocumentIsAnError();
    void preparedSpreadsAreNotRenderedAgain();

private:
    // Opens the test document and waits for the first page that every opening delivers.
    bool openAndWait(PDFConv& converter, QSignalSpy& got) { return converter.openPdfDocument(pdf) && got.wait(10000); }

    // Set once in initTestCase() and kept for the whole run, because later tests build the paths
    // of their own files from it.
    std::unique_ptr<test::TempDataRoot> root;
    QString pdf;
};

// Qt Test runs this before the other tests and skips them if it fails. The document has three
// pages, which the page count and the rows with missing pages rely on.
void TestPdfConv::initTestCase()
{
    root = std::make_unique<test::TempDataRoot>();
    pdf = root->path() + QStringLiteral("/pages.pdf");
    QVERIFY(test::writeFixturePdf(pdf, test::bookPages(3)));
}

void TestPdfConv::openingDeliversTheFirstPage()
{
    PDFConv converter;
    Receiver receiver(&converter);
    QSignalSpy got(&receiver, &Receiver::got);
    // The spy is built before the document is opened, so the first picture cannot arrive before
    // anything counts it.
    QVERIFY(openAndWait(converter, got));
    QCOMPARE(receiver.images.size(), 1);
    QCOMPARE(receiver.images.first().first, QString());
    QCOMPARE(receiver.images.first().second.size(), QSize(800, 600));
    QCOMPARE(receiver.images.first().second.format(), QImage::Format_ARGB32);
    QCOMPARE(converter.getPageCount(), 3);
}

void TestPdfConv::transparentConversion()
{
    PDFConv converter;
    Receiver receiver(&converter);
    QSignalSpy got(&receiver, &Receiver::got);
    QVERIFY(openAndWait(converter, got));
    // The last argument asks for exact white to become transparent. The second picture received is
    // this one, after the one from the opening.
    converter.doConvertPage(QStringLiteral("page-2"), 2, 595, 842, true);
    QVERIFY(got.wait(10000));
    QCOMPARE(receiver.images.size(), 2);
    QCOMPARE(receiver.images.last().first, QStringLiteral("page-2"));
    const QImage image = receiver.images.last().second;
    QCOMPARE(image.size(), QSize(595, 842));
    // Paper is transparent; text and its anti-aliased edges stay opaque with their colour.
    QCOMPARE(qAlpha(image.pixel(5, 5)), 0);
    // Two kinds of opaque pixels must turn up in the top 300 rows: dark ones below grey 60, the
    // strokes, and light ones above 180 that are not pure white, their soft edges. A rule that
    // cleared everything light, and not just exact white, would leave opaqueGrey at 0.
    int opaqueDark = 0;
    int opaqueGrey = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) != 255)
                continue;
            if (qGray(pixel) < 60)
                ++opaqueDark;
            else if (qGray(pixel) > 180 && pixel != 0xffffffffu)
                ++opaqueGrey;
        }
    }
    QVERIFY(opaqueDark > 0);
    QVERIFY(opaqueGrey > 0);
    // Samples every seventh pixel both ways, 85 x 121 points of the 595 x 842 picture, for opaque
    // white that should have been cleared.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            QVERIFY(image.pixel(x, y) != 0xffffffffu);
    }
}

void TestPdfConv::savedPages()
{
    PDFConv converter;
    Receiver receiver(&converter);
    QSignalSpy got(&receiver, &Receiver::got);
    QVERIFY(openAndWait(converter, got));
    const QString png = root->path() + QStringLiteral("/thumb.png");
    converter.doSavePage(QStringLiteral("t1"), png, 1, 200, 283);
    QVERIFY(got.wait(10000));
    QCOMPARE(receiver.saved, QStringList{QStringLiteral("t1")});
    // Still just the opening picture: a saved page is announced by name alone and not delivered as
    // an image as well.
    QCOMPARE(receiver.images.size(), 1);
    QImage written(png, "PNG");
    QCOMPARE(written.size(), QSize(200, 283));
    // With the first file gone, the file read at the end can only come from the second conversion.
    // Its different size, 100 x 141, confirms it.
    QVERIFY(QFile::remove(png));
    // The save path stays until the next opening: this conversion is written too.
    converter.doConvertPage(QStringLiteral("t2"), 2, 100, 141);
    QVERIFY(got.wait(10000));
    QCOMPARE(receiver.saved, (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
    QCOMPARE(receiver.images.size(), 1);
    QCOMPARE(QImage(png, "PNG").size(), QSize(100, 141));
}

void TestPdfConv::unwritablePathIsAnError()
{
    PDFConv converter;
    Receiver receiver(&converter);
    QSignalSpy got(&receiver, &Receiver::got);
    QVERIFY(openAndWait(converter, got));
    // The folder is never created, so writing the file fails. The failure must carry the name of
    // the request and mention the path, with no saved signal beside it.
    const QString path = root->path() + QStringLiteral("/missing-folder/thumb.png");
    converter.doSavePage(QStringLiteral("t1"), path, 1, 200, 283);
    QVERIFY(got.wait(10000));
    QVERIFY(receiver.saved.isEmpty());
    QCOMPARE(receiver.errors.size(), 1);
    QCOMPARE(receiver.errors.first().first, QStringLiteral("t1"));
    QVERIFY(receiver.errors.first().second.contains(path));
    QVERIFY(!QFileInfo::exists(path));
}

void TestPdfConv::reducedBuffer()
{
    PDFConv converter;
    Receiver receiver(&converter);
    QSignalSpy got(&receiver, &Receiver::got);
    QVERIFY(openAndWait(converter, got));
    // The expected message has to be announced before the conversion that logs it. Qt Test also
    // fails the test if the message never comes, so this line checks the log too.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^PDF CONVERSION ERROR FOR .*big.*REDUCED TO")));
    converter.doConvertPage(QStringLiteral("big"), 1, pdflib::View::kMaxBufferSide + 100, 50);
    QVERIFY(got.wait(10000));
    // Each side is limited by itself: the width is cut by 100 to the limit while the height stays
    // 50, so the proportions are not kept.
    QCOMPARE(receiver.images.last().second.size(), QSize(pdflib::View::kMaxBufferSide, 50));
}

void TestPdfConv::pageSizesAreTruncated()
{
    const QString path = root->path() + QStringLiteral("/sized.pdf");
    QVERIFY(test::writeSizedPdf(path, QSizeF(595.3, 841.9)));
    PDFConv converter;
    QVERIFY(converter.openPdfDocument(path));
    // 841.9 becomes 841, where rounding would give 842. Page 2 yields an empty size and no
    // exception.
    QCOMPARE(converter.getPageSize(1), QSize(595, 841));
    QCOMPARE(converter.getPageSize(2), QSize(0, 0));
}

void TestPdfConv::unreadableFileLeavesTheConverterUsable()
{
    PDFConv converter;
    Receiver receiver(&converter);
    QSignalSpy got(&receiver, &Receiver::got);
    QVERIFY(!converter.openPdfDocument(root->path() + QStringLiteral("/none.pdf")));
    QCOMPARE(converter.getPageCount(), 0);
    converter.doConvertPage(QStringLiteral("x"), 1, 100, 100);
    // Checked without waiting, so the error must have reached the receiver before doConvertPage()
    // returned. The got it emitted does not satisfy the wait below, which needs a new signal.
    QCOMPARE(receiver.errors.size(), 1); // no document: reported, not thrown
    QVERIFY(converter.openPdfDocument(pdf));
    QVERIFY(got.wait(10000));
    QCOMPARE(receiver.images.size(), 1);
}

void TestPdfConv::pageNotInTheDocumentIsAnError_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("past the last") << 7;
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -2;
}

// A page the document lacks is reported under the name asked for; no picture of another
// page comes under that name, and the converter still converts the pages it has.
void TestPdfConv::pageNotInTheDocumentIsAnError()
{
    QFETCH(int, page);
    PDFConv converter;
    Receiver receiver(&converter);
    QSignalSpy got(&receiver, &Receiver::got);
    QVERIFY(openAndWait(converter, got));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PDFConv cannot convert \"page\"")));
    converter.doConvertPage(QStringLiteral("page"), page, 200, 283);
    // Polls the list instead of waiting for got, so it works whether the error came during the
    // call or comes later from the render thread.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.errors.size(), 1, 10000);
    QCOMPARE(receiver.errors.first().first, QStringLiteral("page"));
    QVERIFY(receiver.errors.first().second.contains(QString::number(page)));
    converter.doConvertPage(QStringLiteral("page-2"), 2, 200, 283);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.images.size(), 2, 10000);
    QCOMPARE(receiver.images.last().first, QStringLiteral("page-2"));
    QCOMPARE(receiver.errors.size(), 1);
}

// Spreads announced after the one asked for, at the size their pages give, are delivered
// from the pages rendered then, the same picture as a conversion of them alone, though
// other conversions were asked meanwhile; a spread in another mode, or the one on show, is
// refused.
void TestPdfConv::preparedSpreadsAreNotRenderedAgain()
{
    const QString six = root->path() + QStringLiteral("/six.pdf");
    QVERIFY(test::writeFixturePdf(six, test::bookPages(6)));
    const QSize size(170, 120);
    PDFConv converter;
    Receiver receiver(&converter);
    // Looks a picture up by name, so the checks do not depend on how many pictures arrived before
    // it.
    const auto delivered = [&receiver](const QString& id) {
        return std::any_of(receiver.images.cbegin(), receiver.images.cend(),
                           [&id](const QPair<QString, QImage>& image) { return image.first == id; });
    };
    // With false the opening renders no first page: the count of 2 below is pages 1 and 2 of the
    // spread alone.
    QVERIFY(converter.openPdfDocument(six, false));
    converter.doConvertPage(QStringLiteral("0"), 1, size.width(), size.height(), false, pdflib::Facing);
    QTRY_VERIFY_WITH_TIMEOUT(delivered(QStringLiteral("0")), 10000);
    QCOMPARE(converter.enginePageRenders(), 2);
    // Gives the size of a spread from one page's size, each page taking half the width. For a page
    // of 595 x 842 points: 170 * 842 / (2 * 595) = 120 in integer division.
    const auto sized = [size](const QSize& points) {
        return QSize(size.width(), size.width() * points.height() / (2 * points.width()));
    };
    QCOMPARE(sized(converter.getPageSize(1)), size);
    // The spread on show, another mode, or no page of the document.
    QVERIFY(!converter.prepareConversion(1, pdflib::Facing, sized));
    // Page 2 belongs to the spread on show, 1-2, just as page 1 does, so it is refused too.
    QVERIFY(!converter.prepareConversion(2, pdflib::Facing, sized));
    QVERIFY(!converter.prepareConversion(3, pdflib::FacingCover, sized));
    QVERIFY(!converter.prepareConversion(7, pdflib::Facing, sized));
    QVERIFY(converter.prepareConversion(3, pdflib::Facing, sized));
    QVERIFY(converter.prepareConversion(5, pdflib::Facing, sized));
    // The next spread asked for at once goes first; the preparations go on after it.
    converter.doConvertPage(QStringLiteral("2"), 3, size.width(), size.height(), false, pdflib::Facing);
    QTRY_VERIFY_WITH_TIMEOUT(delivered(QStringLiteral("2")), 10000);
    // Two renders each for spreads 1-2, 3-4 and 5-6. Waiting for all six makes sure the last
    // spread is ready before it is asked for.
    QTRY_COMPARE_WITH_TIMEOUT(converter.enginePageRenders(), 6, 10000);
    converter.doConvertPage(QStringLiteral("4"), 5, size.width(), size.height(), false, pdflib::Facing);
    QTRY_VERIFY_WITH_TIMEOUT(delivered(QStringLiteral("4")), 10000);
    // The count has not moved, so the picture was put together from the prepared pages.
    QCOMPARE(converter.enginePageRenders(), 6);
    QVERIFY(receiver.errors.isEmpty());

    // A second converter renders the same spread with nothing prepared, as the reference. Its
    // first picture is that spread because it opens without a first page too.
    PDFConv alone;
    Receiver aloneReceiver(&alone);
    QSignalSpy aloneGot(&aloneReceiver, &Receiver::got);
    QVERIFY(alone.openPdfDocument(six, false));
    alone.doConvertPage(QStringLiteral("4"), 5, size.width(), size.height(), false, pdflib::Facing);
    QVERIFY(aloneGot.wait(10000));
    QCOMPARE(receiver.images.last().second, aloneReceiver.images.at(0).second);
}

QTEST_MAIN(TestPdfConv)
#include "tst_pdfconv.moc"
