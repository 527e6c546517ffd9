// The map's picture printed, written as PDF, the map exported as ".sme", and image clips
// dropped on the map.
#include "foundation/resourcemanager.h"
#include "maps/draganddropoverlay.h"
#include "maps/mapswebview.h"
#include "maps/pictureprinting.h"
#include "maps/savefiledialog.h"
#include "annotation/clipdragdata.h"
#include "tests/maps/mapfixture.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "userdata/map.h"

#include <QDropEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using pgr::test::RecordingFrame;

namespace {

// The first page of a PDF, drawn `width` pixels wide.
QImage pdfPage(const QString& path, int width, int* pages = nullptr)
{
    // A file that cannot be loaded gives a null image and leaves `pages` untouched, so a caller's
    // own starting value stays in place.
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return {};
    if (pages)
        *pages = document.pageCount();
    // The height follows the page's own proportions, so positions can be read as fractions of the
    // image. An A4 page of 595 by 842 points asked for at width 400 comes out 566 pixels high.
    const QSizeF size = document.pagePointSize(0);
    return document.render(0, QSize(width, qRound(width * size.height() / size.width())));
}

// Thresholds instead of an exact match leave room for small colour shifts from storing and
// rendering the picture. White paper fails because its green and blue are 255.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

} // namespace

// Drives the map view without a real web page: a test clicks a button or calls a slot, compares
// the script calls the recording frame collected, then plays the page's answer by calling the
// `onjs_` methods itself. Each test gets a new user, view and dialog log from `init()`, so files
// and calls do not carry over.
class TestMapOutput : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    // Works on files in the user's folder, so it is destroyed before `m_user`.
    std::unique_ptr<MapsWebView> m_view;
    // The path the file dialog returns; empty stands for a cancelled dialog. `init()` does not
    // reset it, so a test that reaches the dialog sets it first.
    QString m_chosen;
    // One "title|filter" entry for each time the file dialog was asked for.
    QStringList m_dialogs;

    RecordingFrame* frame() const { return RecordingFrame::last(); }
    QString path(const QString& name) const { return QDir(m_user->path()).filePath(name); }
    QString mapFolder() const { return pgr::ResourceManager().getMapsDir().filePath(m_view->getCurrentMapId()); }
    // Plays one whole drag: overlay up, enter, drop if the enter was accepted, overlay gone. The
    // checks inside return from this helper only, so after a failed one the calling test still
    // runs on.
    void drop(const QString& kind, const QString& pgrid)
    {
        m_view->on_startClipDrag();
        auto* overlay = m_view->findChild<DragAndDropOverLay*>();
        QVERIFY(overlay && !overlay->isHidden());
        QCOMPARE(overlay->geometry(), m_view->webappView()->geometry());
        // Qt's drag events keep only a plain pointer to the mime data, so it has to outlive both
        // events below.
        std::unique_ptr<QMimeData> mime(
            clipdrag::makeMimeData(kind, QPixmap(8, 8), QPoint(4, 4), pgrid, QString(), QStringLiteral("p1")));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &enter);
        // Acceptance on entering depends on the kind alone. A "clipping" with a bad id is accepted
        // here and has to be turned down at the drop.
        QCOMPARE(enter.isAccepted(), kind == QLatin1String("clipping"));
        // A refused drag gets no drop: it ends where the user lets it go.
        if (enter.isAccepted()) {
            QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(overlay, &dropped);
        }
        m_view->endClipDrag();
        // Polls while events are processed, because the overlay may go only after `endClipDrag()`
        // has returned.
        QTRY_VERIFY(!m_view->findChild<DragAndDropOverLay*>());
    }
    // A missing "resources" folder gives an empty list too, so the refused drops need not care
    // whether it was ever created.
    QStringList nodeFolders() const
    {
        return QDir(mapFolder() + QStringLiteral("/resources")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        // Has to come before `init()` builds the first view, so that the view gets a recording
        // frame.
        RecordingFrame::install();
    }
    void cleanupTestCase() { MapAppFrame::setFactory({}); }
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        // The window's tools act through the editor's web app: it is installed.
        QVERIFY(pgr::test::installMapEditorPage());
        m_dialogs.clear();
        // Replaces the real file dialog, which would block the run. The lambda captures this
        // object, and `cleanup()` takes it out again.
        SaveFileDialog::setChooser(
            [this](QWidget*, const QString& title, const QString& folder, const QString& filter) {
                m_dialogs.append(title + QLatin1Char('|') + filter);
                Q_UNUSED(folder);
                return m_chosen;
            });
        m_view = std::make_unique<MapsWebView>();
        m_view->resize(800, 540);
        // No map id is given, so tests read the id in use from `getCurrentMapId()`. The "978" is
        // the volume that `printTheMap()` expects back in the print event.
        m_view->openMap(QString(), QStringLiteral("978"));
        // These two calls stand in for the page's own reports, first the app and then the map.
        m_view->onjs_appLoaded();
        m_view->onjs_mapLoaded();
        // Forgets the calls made while opening, so tests can compare the complete list with what
        // their own action caused.
        frame()->calls.clear();
    }
    void cleanup()
    {
        // The view goes first, while the user's folder it works in still exists.
        m_view.reset();
        SaveFileDialog::setChooser({});
        m_user.reset();
    }

    // A PNG of the map becomes "mapprint_1.png" and a one-page PDF under the name the
    // user chose; a name ending in upper-case PDF gets ".pdf" all the same.
    void pdfOfTheMap()
    {
        pgr::test::ScriptedResponder answers;
        m_chosen = path(QStringLiteral("a.PDF"));
        QTest::mouseClick(m_view->button(QStringLiteral("pdfButton")), Qt::LeftButton);
        // The click only requests a picture. The dialog and the writing follow when the picture
        // arrives through `onjs_getMapAsImage()`.
        QCOMPARE(frame()->calls, QStringList{"getImagePrint()"});
        m_view->onjs_getMapAsImage({pgr::test::pngDataUrl({300, 200}, Qt::red)});
        QCOMPARE(m_dialogs, QStringList{"Esporta in formato pdf...|PDF (*.pdf);;Tutti i file (*)"});
        const QString picture = pgr::ResourceManager().getTmpDir().filePath(QStringLiteral("mapprint_1.png"));
        QCOMPARE(QImage(picture).size(), QSize(300, 200));
        int pages = 0;
        // The suffix test is case-sensitive: "a.PDF" does not count as ending in ".pdf", so the
        // file becomes "a.PDF.pdf".
        const QImage page = pdfPage(path(QStringLiteral("a.PDF.pdf")), 200, &pages);
        QCOMPARE(pages, 1);
        QVERIFY(isRed(page.pixel(page.width() / 2, page.height() / 2)));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Esportazione completata!"));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("a.PDF"))));
    }

    // A picture that cannot be decoded gives the error and no file.
    void pdfOfGarbage()
    {
        pgr::test::ScriptedResponder answers;
        m_chosen = path(QStringLiteral("b.pdf"));
        m_view->onjs_getMapAsImage({QStringLiteral("data:image/png;base64,bm9uIMOoIHVuYSBmb3Rv")});
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Errore nell'esportazione in pdf."));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("b.pdf"))));
        // Two pictures where one is expected is no picture either.
        m_view->onjs_getMapAsImage(
            {pgr::test::pngDataUrl({10, 10}, Qt::red), pgr::test::pngDataUrl({10, 10}, Qt::red)});
        QCOMPARE(answers.boxes.last().text, QStringLiteral("Errore nell'esportazione in pdf."));
        // A cancelled dialog writes nothing and says nothing.
        m_chosen.clear();
        m_view->onjs_getMapAsImage({pgr::test::pngDataUrl({10, 10}, Qt::red)});
        // Still two boxes, one for each failed picture above, so the cancelled dialog added none.
        QCOMPARE(answers.boxes.size(), 2);
    }

    // The fitting shared with the boards: a wide picture on a portrait page takes the
    // page's width and is centred vertically.
    void fittedOnThePage()
    {
        QPdfWriter writer(path(QStringLiteral("fit.pdf")));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        // At 72 dots per inch one pixel is one point, and without margins the paint area is the
        // whole page, about 595 by 842 for A4.
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QImage picture(2000, 500, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QPainter painter(&writer);
        const QRectF covered = drawFittedPicture(painter, writer, picture);
        painter.end();
        const QRectF page = writer.pageLayout().paintRectPixels(72);
        QCOMPARE(qRound(covered.width()), qRound(page.width()));
        QVERIFY(qAbs(covered.center().y() - page.height() / 2) <= 1);
        // The picture is four times as wide as high, so at the page's width of 595 it is about 149
        // high. The tolerance of one pixel absorbs rounding.
        QVERIFY(qAbs(covered.height() - page.width() / 4) <= 1);
        QVERIFY(drawFittedPicture(painter, writer, QImage()).isEmpty());
    }

    // Printing goes through the print gateway; the page shows the picture fitted and
    // centred, and the print is reported.
    void printTheMap()
    {
        pgr::test::PdfPrintGateway printer(path(QStringLiteral("printed.pdf")));
        pgr::test::ScriptedResponder answers;
        QSignalSpy printed(m_view.get(), &MapViewInterface::printEvent);
        QTest::mouseClick(m_view->button(QStringLiteral("printButton")), Qt::LeftButton);
        // Pictures for printing and for PDF arrive through the same callback, so the click records
        // what the next one is for. With no print click before it, the callback makes a PDF, which
        // `pdfOfGarbage()` relies on.
        QCOMPARE(m_view->purposeOfNextPicture(), QStringLiteral("print"));
        m_view->onjs_getMapAsImage({pgr::test::pngDataUrl({2000, 500}, Qt::red)});
        QCOMPARE(printer.asked, 1);
        QCOMPARE(printed.count(), 1);
        QCOMPARE(printed.first().at(0).toString(), QStringLiteral("978"));
        QCOMPARE(printed.first().at(2).toString(), QStringLiteral("map"));
        QCOMPARE(printed.first().at(3).toString(), m_view->getCurrentMapId());
        const QImage page = pdfPage(path(QStringLiteral("printed.pdf")), 400);
        pgr::test::keepPicture(page, QStringLiteral("maps-printed-page"));
        // At 400 pixels wide the picture is at most 100 high. On a portrait A4 page, 566 high, it
        // lies within rows 233 to 333: the middle row 283 is red, while rows 141 and 424 are bare
        // paper.
        const int middle = page.height() / 2;
        QVERIFY(isRed(page.pixel(page.width() / 2, middle)));
        QVERIFY(!isRed(page.pixel(page.width() / 2, middle / 2)));
        QVERIFY(!isRed(page.pixel(page.width() / 2, middle + middle / 2)));
        QVERIFY(answers.boxes.isEmpty());
    }

    void printRefused_data()
    {
        // An empty `box` means that no message may appear at all.
        QTest::addColumn<bool>("printers");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("box");
        QTest::newRow("no printer") << false << false << true << "Non sono state trovate stampanti";
        QTest::newRow("dialog cancelled") << true << true << true << "";
        QTest::newRow("no picture") << true << false << false << "";
    }
    void printRefused()
    {
        QFETCH(bool, printers);
        QFETCH(bool, cancel);
        QFETCH(bool, picture);
        QFETCH(QString, box);
        pgr::test::PdfPrintGateway printer(path(QStringLiteral("printed.pdf")));
        printer.printers = printers;
        printer.cancel = cancel;
        pgr::test::ScriptedResponder answers;
        QSignalSpy printed(m_view.get(), &MapViewInterface::printEvent);
        QTest::mouseClick(m_view->button(QStringLiteral("printButton")), Qt::LeftButton);
        m_view->onjs_getMapAsImage({picture ? pgr::test::pngDataUrl({20, 20}, Qt::red) : QStringLiteral("nulla")});
        QCOMPARE(printed.count(), 0);
        QCOMPARE(answers.boxes.isEmpty(), box.isEmpty());
        if (!box.isEmpty())
            QCOMPARE(answers.boxes.first().text, box);
        // A cancelled dialog still counts as asked. Without a printer or a readable picture the
        // gateway is never reached.
        QCOMPARE(printer.asked, picture && printers ? 1 : 0);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("printed.pdf"))));
    }

    // The export asks for the document, then writes the stored map folder as an archive.
    void exportTheMap()
    {
        // Stores a titled document first, since the title is what identifies the map after the
        // round trip below.
        m_view->onjs_toJson(QString::fromUtf8(pgr::test::mapDocument(QStringLiteral("Esportata"))));
        frame()->calls.clear();
        pgr::test::ScriptedResponder answers;
        QSignalSpy exported(m_view.get(), &MapsWebView::mapExportedCorrectly);
        m_chosen = path(QStringLiteral("m.SME"));
        QTest::mouseClick(m_view->button(QStringLiteral("exportButton")), Qt::LeftButton);
        // The test never answers this request, so the archive holds the document stored above.
        QCOMPARE(frame()->calls, QStringList{"sendMapProps()"});
        QCOMPARE(m_dialogs, QStringList{"Esporta in formato .SME...|SME (*.sme);;Tutti i file (*)"});
        QVERIFY(QFileInfo(path(QStringLiteral("m.SME.sme"))).size() > 0);
        QCOMPARE(exported.count(), 1);
        QCOMPARE(answers.boxes.last().text, QStringLiteral("Esportazione eseguita correttamente."));
        // The archive comes back as the same map.
        const QString imported = MapsWebView::importSME(path(QStringLiteral("m.SME.sme")));
        QCOMPARE(pgr::Map().findByPgrId(imported).first().getTitle(), QStringLiteral("Esportata"));

        // The folder "manca" does not exist, so the archive cannot be written. The export signal
        // must stay at one.
        m_chosen = path(QStringLiteral("manca/m.sme"));
        m_view->on_exportButton_clicked();
        QCOMPARE(exported.count(), 1);
        QCOMPARE(answers.boxes.last().text, QStringLiteral("Errore nell'esportazione della mappa."));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("manca/m.sme"))));
    }

    // A dropped image clip becomes a picture node in a folder of its own.
    void imageClipDrops()
    {
        QVERIFY(pgr::test::storeClip(QStringLiteral("clip1"), QStringLiteral("clipping")));
        drop(QStringLiteral("clipping"), QStringLiteral("clip1"));
        QCOMPARE(nodeFolders().size(), 1);
        const QString name = nodeFolders().first();
        QVERIFY(QRegularExpression(QStringLiteral("^map[0-9]+$")).match(name).hasMatch());
        // Skips the three letters of "map": "map4711" gives 4711.
        const int number = name.mid(3).toInt();
        QVERIFY(number >= 100 && number <= 10000000);
        const QString picture = QStringLiteral("resources/%1/image.png").arg(name);
        // The size is that of the stored clip, not of the 8 by 8 pixmap carried by the drag, so
        // the picture was fetched by the clip's id.
        QCOMPARE(QImage(mapFolder() + QLatin1Char('/') + picture).size(), QSize(60, 40));
        QCOMPARE(frame()->calls, QStringList{QStringLiteral("insertNode(null,'%1','','%2')").arg(name, picture)});
        // Dropping the same clip again makes a second node with its own folder instead of reusing
        // the first.
        drop(QStringLiteral("clipping"), QStringLiteral("clip1"));
        QCOMPARE(nodeFolders().size(), 2);
        QCOMPARE(frame()->calls.size(), 2);
    }

    void refusedDrops_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("pgrid");
        // Only this row is refused on entering, by its kind. The other three pass as "clipping"
        // and are refused at the drop because of their id.
        QTest::newRow("media clip") << "mediaclipping"
                                    << "media1";
        QTest::newRow("climbing id") << "clipping"
                                     << "../x";
        QTest::newRow("unknown clip") << "clipping"
                                      << "nessuna";
        QTest::newRow("media clip as image") << "clipping"
                                             << "media1";
    }
    void refusedDrops()
    {
        QFETCH(QString, kind);
        QFETCH(QString, pgrid);
        QVERIFY(pgr::test::storeClip(QStringLiteral("media1"), QStringLiteral("mediaclipping")));
        // Puts a real file where the id "../x" would lead, so that row cannot pass merely because
        // nothing was found there.
        QVERIFY(pgr::test::writeBytes(pgr::ResourceManager().getClipDir().filePath(QStringLiteral("../x.png")), "x"));
        frame()->calls.clear();
        drop(kind, pgrid);
        QVERIFY(nodeFolders().isEmpty());
        // Looks for `insertNode` alone, so other script calls made during the drag are allowed.
        QVERIFY(!frame()->calls.join(QLatin1Char(' ')).contains(QStringLiteral("insertNode")));
    }

    // A click on the overlay removes one left by a drag that ended elsewhere.
    void strayOverlayGoesAtAClick()
    {
        // `endClipDrag()` is deliberately not called, leaving the click as the one thing that can
        // remove the overlay.
        m_view->on_startClipDrag();
        auto* overlay = m_view->findChild<DragAndDropOverLay*>();
        QVERIFY(overlay);
        QTest::mouseClick(overlay, Qt::LeftButton);
        QTRY_VERIFY(!m_view->findChild<DragAndDropOverLay*>());
    }
};

// Supplies a `main()` with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMapOutput)
#include "tst_mapoutput.moc"
