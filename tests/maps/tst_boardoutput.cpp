// The board printed and written as PDF: the question what to print, the page pictures
// grabbed from the hidden copy into the temporary folder, the pages on paper (a PDF
// writer stands in for the printer) and in the PDF file, and the messages.
#include "foundation/resourcemanager.h"
#include "foundation/userstrings.h"
#include "maps/boardsviewwidget.h"
#include "maps/savefiledialog.h"
#include "maps/whiteboardsview.h"
#include "tests/maps/boardfixture.h"
#include "tests/maps/pdfprintgateway.h"
#include "tests/support/filedialogshown.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedresponder.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using pgr::test::BoardFixture;

namespace {

// Each of the five pages has one red stroke across it, at its own height: page n at
// the document's y = 60 + 110 (n - 1) of the page's 600.
double strokeHeight(int page)
{
    return 60 + 110 * (page - 1);
}

// The pages of a PDF, each drawn 600 pixels wide on white.
QList<QImage> pdfPages(const QString& path)
{
    QList<QImage> pages;
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return pages;
    for (int page = 0; page < document.pageCount(); ++page) {
        const QSizeF size = document.pagePointSize(page);
        // The page's paper is transparent: laid on white.
        const QImage drawn = document.render(page, QSize(600, qRound(600 * size.height() / size.width())));
        QImage paper(drawn.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter(&paper).drawImage(0, 0, drawn);
        pages << paper;
    }
    return pages;
}

// The board page's picture on `image`: what is not white (its frame and drawings).
QRect boardPicture(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QRect found;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (qRed(line[x]) < 245 || qGreen(line[x]) < 245 || qBlue(line[x]) < 245)
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

// The pages (1 to 5) whose stroke shows on the board picture within `image`.
QList<int> strokesOn(const QImage& image)
{
    const QRect picture = boardPicture(image);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QList<int> pages;
    for (int page = 1; page <= 5; ++page) {
        const int centre = picture.top() + qRound(strokeHeight(page) / 600 * picture.height());
        const int reach = picture.height() / 20;
        int red = 0;
        for (int y = std::max(0, centre - reach); y <= std::min(rgb.height() - 1, centre + reach); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = picture.left(); x <= picture.right(); ++x)
                red += qRed(line[x]) > 150 && qGreen(line[x]) < 110 && qBlue(line[x]) < 110 ? 1 : 0;
        }
        if (red > picture.width() / 4)
            pages << page;
    }
    return pages;
}

} // namespace

class TestBoardOutput : public QObject
{
    Q_OBJECT

    std::unique_ptr<BoardFixture> m_f;
    std::unique_ptr<BoardsViewWidget> m_window;
    std::unique_ptr<QTemporaryDir> m_out;
    QStringList m_chosenFolders;
    QString m_chosen;

    QString tmpPicture(int n) const
    {
        return pgr::ResourceManager().getTmpDir().absoluteFilePath(QStringLiteral("board_%1.png").arg(n));
    }
    QPushButton* button(const char* name) const { return m_window->findChild<QPushButton*>(QLatin1String(name)); }

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }
    void init()
    {
        m_f = std::make_unique<BoardFixture>();
        QVERIFY(m_f->ok);
        m_out = std::make_unique<QTemporaryDir>();
        // Five pages, each with a stroke of its own colour; page 3 on show.
        QVERIFY(m_f->addBoards(5));
        const QStringList ids = m_f->boardIds();
        for (int i = 0; i < ids.size(); ++i)
            m_f->storeStroke(ids.at(i), {{100, strokeHeight(i + 1)}, {700, strokeHeight(i + 1)}},
                             QStringLiteral("ff0000"));
        m_window = std::make_unique<BoardsViewWidget>();
        m_window->resize(1025, 460);
        m_window->openBlackboard(m_f->units.first());
        m_window->boardView()->goToPhys(3);
        m_chosenFolders.clear();
        m_chosen = m_out->filePath(QStringLiteral("lavagna"));
        SaveFileDialog::setChooser(
            [this](QWidget*, const QString& title, const QString& folder, const QString& filter) {
                m_chosenFolders << folder;
                return title == QLatin1String("Esporta in formato pdf...") &&
                               filter == QLatin1String("PDF (*.pdf);;Tutti i file (*)")
                           ? m_chosen
                           : QString();
            });
    }
    void cleanup()
    {
        SaveFileDialog::setChooser({});
        m_window.reset();
        m_out.reset();
        m_f.reset();
    }

    // The question: "Solo questa schermata" gives 1, "Sì" 2; "No", Escape and the
    // close button give 0.
    void question_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("pressed");
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << QMessageBox::Yes << 0;
        QTest::newRow("Solo questa schermata") << QMessageBox::YesToAll << 1;
        QTest::newRow("Sì") << QMessageBox::No << 2;
        QTest::newRow("Escape or close") << QMessageBox::NoButton << 0;
    }
    void question()
    {
        QFETCH(QMessageBox::StandardButton, pressed);
        QFETCH(int, answer);
        pgr::test::ScriptedResponder answers;
        answers.answerNext(pressed);
        QCOMPARE(BoardsViewWidget::whatToPrint(QStringLiteral("Vuoi stampare tutta la lavagna?")), answer);
        const MessageBoxRequest box = answers.boxes.first();
        QCOMPARE(box.text, QStringLiteral("Vuoi stampare tutta la lavagna?"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No);
        QCOMPARE(box.labels.value(QMessageBox::Yes), QStringLiteral("No"));
        QCOMPARE(box.labels.value(QMessageBox::YesToAll), QStringLiteral("Solo questa schermata"));
        QCOMPARE(box.labels.value(QMessageBox::No), QStringLiteral("Sì"));
        QCOMPARE(box.iconPath, QStringLiteral(":/images/pagora_icon_72x72.png"));
    }

    // The page on show only: one page from the picture of position 3, with its stroke.
    void pdfOfThePageOnShow()
    {
        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::YesToAll);
        QTest::mouseClick(button("pdfButton"), Qt::LeftButton);
        QCOMPARE(answers.operations(), (QStringList{"whatToPrint", "showCustomError"}));
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Vuoi esportare in PDF tutta la lavagna?"));
        QCOMPARE(answers.boxes.last().text, QStringLiteral("Esportazione completata!"));
        QCOMPARE(m_chosenFolders, QStringList{QString()});
        QVERIFY(QFileInfo::exists(tmpPicture(3)));
        QVERIFY(!QFileInfo::exists(tmpPicture(1)));
        pgr::test::keepPicture(QImage(tmpPicture(3)), QStringLiteral("board-print-page-3"));
        QCOMPARE(strokesOn(QImage(tmpPicture(3))), QList<int>{3});
        const QList<QImage> pages = pdfPages(m_chosen + QStringLiteral(".pdf"));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(strokesOn(pages.first()), QList<int>{3});
        // The page on show stays.
        QCOMPARE(m_window->boardView()->getPage().sourcePageNumber(), 3);
    }

    // The whole board: five pages in order, each with its own page's stroke.
    void pdfOfTheWholeBoard()
    {
        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::No);
        QTest::mouseClick(button("pdfButton"), Qt::LeftButton);
        QCOMPARE(answers.operations(), (QStringList{"whatToPrint", "showCustomError"}));
        QCOMPARE(answers.boxes.last().text, QStringLiteral("Esportazione completata!"));
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(strokesOn(QImage(tmpPicture(n))), QList<int>{n});
        const QList<QImage> pages = pdfPages(m_chosen + QStringLiteral(".pdf"));
        QCOMPARE(pages.size(), 5);
        pgr::test::keepPicture(pages.first(), QStringLiteral("board-pdf-page-1"));
        for (int n = 0; n < 5; ++n)
            QCOMPARE(strokesOn(pages.at(n)), QList<int>{n + 1});
    }

    // "No", Escape and the close button: no file dialog, nothing written.
    void pdfDeclined_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("pressed");
        QTest::newRow("No") << QMessageBox::Yes;
        QTest::newRow("Escape or close") << QMessageBox::NoButton;
    }
    void pdfDeclined()
    {
        QFETCH(QMessageBox::StandardButton, pressed);
        pgr::test::ScriptedResponder answers;
        answers.answerNext(pressed);
        QTest::mouseClick(button("pdfButton"), Qt::LeftButton);
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("whatToPrint")});
        QVERIFY(m_chosenFolders.isEmpty());
        QVERIFY(QDir(m_out->path()).isEmpty());
        QVERIFY(!QFileInfo::exists(tmpPicture(3)));
        // The hidden copy is made all the same.
        QVERIFY(m_window->printCopy());
        QVERIFY(!m_window->printCopy()->isVisible());
    }

    // The suffix is added unless the name ends with ".pdf" as written.
    void pdfName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("b") << "b"
                           << "b.pdf";
        QTest::newRow("b.pdf") << "b.pdf"
                               << "b.pdf";
        QTest::newRow("b.PDF") << "b.PDF"
                               << "b.PDF.pdf";
    }
    void pdfName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        m_chosen = m_out->filePath(chosen);
        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::YesToAll);
        QTest::mouseClick(button("pdfButton"), Qt::LeftButton);
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList{written});
    }

    // A cancelled file dialog ends the export silently; a file that cannot be written
    // says so.
    void pdfCancelledOrFailed()
    {
        pgr::test::ScriptedResponder answers;
        m_chosen.clear();
        answers.answerNext(QMessageBox::YesToAll);
        QTest::mouseClick(button("pdfButton"), Qt::LeftButton);
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("whatToPrint")});

        m_chosen = m_out->filePath(QStringLiteral("missing/folder/b"));
        answers.answerNext(QMessageBox::YesToAll);
        QTest::mouseClick(button("pdfButton"), Qt::LeftButton);
        QCOMPARE(answers.boxes.last().operation, QStringLiteral("showCustomError"));
        QCOMPARE(answers.boxes.last().text, UserStrings::PDF_EXPORT_ERROR_MESSAGE);
        QCOMPARE(answers.boxes.last().text, QStringLiteral("Errore nell'esportazione in pdf."));
    }

    // The disc edition's file dialog opens on the desktop.
    void discEditionStartsOnTheDesktop()
    {
        Globals::dvdMode = true;
        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::YesToAll);
        QTest::mouseClick(button("pdfButton"), Qt::LeftButton);
        Globals::dvdMode = false;
        QCOMPARE(m_chosenFolders, QStringList{SaveFileDialog::desktopFolder()});
    }

    // Printing: one printed page per picture, each with its page's stroke, then the
    // print report with the page on show.
    void printing_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("pressed");
        QTest::addColumn<QList<int>>("printed");
        QTest::newRow("Solo questa schermata") << QMessageBox::YesToAll << QList<int>{3};
        QTest::newRow("Sì") << QMessageBox::No << QList<int>{1, 2, 3, 4, 5};
    }
    void printing()
    {
        QFETCH(QMessageBox::StandardButton, pressed);
        QFETCH(QList<int>, printed);
        const QString paper = m_out->filePath(QStringLiteral("paper.pdf"));
        pgr::test::PdfPrintGateway printer(paper);
        pgr::test::ScriptedResponder answers;
        answers.answerNext(pressed);
        QSignalSpy reports(m_window.get(), &BoardViewInterface::printEvent);
        QTest::mouseClick(button("printButton"), Qt::LeftButton);
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("whatToPrint")});
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Vuoi stampare tutta la lavagna?"));
        QCOMPARE(printer.asked, 1);
        const QList<QImage> pages = pdfPages(paper);
        QCOMPARE(pages.size(), printed.size());
        for (int i = 0; i < pages.size(); ++i) {
            QCOMPARE(strokesOn(pages.at(i)), QList<int>{printed.at(i)});
            // Fitted to the page's width with its proportions, centred on the page.
            const QRect picture = boardPicture(pages.at(i));
            const QRect page = pages.at(i).rect();
            QVERIFY2(std::abs(picture.center().x() - page.center().x()) <= 3 &&
                         std::abs(picture.center().y() - page.center().y()) <= 3,
                     qPrintable(QStringLiteral("picture %1,%2 on page %3,%4")
                                    .arg(picture.center().x())
                                    .arg(picture.center().y())
                                    .arg(page.center().x())
                                    .arg(page.center().y())));
            QVERIFY(picture.width() > page.width() * 8 / 10);
            QVERIFY(std::abs(picture.height() * 4 - picture.width() * 3) <= 12);
        }
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().at(0).toString(), m_f->volume.getIsbn());
        QCOMPARE(reports.first().at(2).toString(), QStringLiteral("board"));
        QCOMPARE(reports.first().at(3).toString(), m_f->boardIds().at(2));
    }

    // A printer that cannot start the next page: logged as a warning, nothing more drawn
    // over the page already printed, and the board not reported as printed.
    void pageNotStartedIsNotReported()
    {
        const QString paper = m_out->filePath(QStringLiteral("paper.pdf"));
        pgr::test::PdfPrintGateway printer(paper);
        printer.onePage = true;
        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::No); // "Sì": the whole board
        pgr::test::LogCapture log;
        QSignalSpy reports(m_window.get(), &BoardViewInterface::printEvent);
        const char* warning = "the printer could not start a new page: 4 picture(s) not printed";
        QTest::ignoreMessage(QtWarningMsg, warning);
        button("printButton")->click();
        QCOMPARE(printer.asked, 1);
        int notStarted = 0;
        for (const QString& line : log.lines())
            notStarted += line.contains(QLatin1String(warning)) ? 1 : 0;
        QCOMPARE(notStarted, 1);
        // The one page there was holds the first picture alone.
        const QList<QImage> pages = pdfPages(paper);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(strokesOn(pages.first()), QList<int>{1});
        QCOMPARE(reports.size(), 0);
    }

    // The window closed while its question, the print dialog or the file dialog waits
    // (its page left, the content stack closed): nothing more happens, nothing printed.
    void windowClosedWhileAsked_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("closedDuring");
        QTest::newRow("print, the question") << "printButton"
                                             << "question";
        QTest::newRow("print, the print dialog") << "printButton"
                                                 << "dialog";
        QTest::newRow("PDF, the question") << "pdfButton"
                                           << "question";
        QTest::newRow("PDF, the file dialog") << "pdfButton"
                                              << "dialog";
        QTest::newRow("PDF, the system file dialog") << "pdfButton"
                                                     << "system dialog";
    }
    void windowClosedWhileAsked()
    {
        QFETCH(QString, button);
        QFETCH(QString, closedDuring);
        const QString paper = m_out->filePath(QStringLiteral("paper.pdf"));
        pgr::test::PdfPrintGateway printer(paper);
        pgr::test::ScriptedResponder answers;
        answers.answerNext(QMessageBox::No); // "Sì": the whole board
        QPointer<BoardsViewWidget> window = m_window.get();
        QSignalSpy reports(window.data(), &BoardViewInterface::printEvent);
        const auto close = [this] { m_window.reset(); };
        std::unique_ptr<pgr::test::OnFileDialogShown> system;
        if (closedDuring == QLatin1String("question")) {
            answers.whileAsked = [&](const MessageBoxRequest&) { close(); };
        } else if (closedDuring == QLatin1String("system dialog")) {
            // The platform's dialog, a child of the window: it goes with it.
            SaveFileDialog::setChooser({});
            system = std::make_unique<pgr::test::OnFileDialogShown>([&](QFileDialog* shown) {
                QVERIFY(shown);
                close();
            });
        } else if (button == QLatin1String("printButton")) {
            printer.whileChoosing = close;
        } else {
            SaveFileDialog::setChooser([&](QWidget*, const QString&, const QString&, const QString&) {
                close();
                return m_chosen;
            });
        }
        window->findChild<QPushButton*>(button)->click();
        QVERIFY(window.isNull());
        QVERIFY(!system || system->shown);
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("whatToPrint")});
        QCOMPARE(printer.asked,
                 button == QLatin1String("printButton") && closedDuring == QLatin1String("dialog") ? 1 : 0);
        QVERIFY(!QFileInfo::exists(paper));
        QVERIFY(!QFileInfo::exists(m_chosen + QStringLiteral(".pdf")));
        QCOMPARE(reports.size(), 0);
    }

    // No printer, a cancelled print dialog or "No": nothing printed, no report.
    void notPrinted_data()
    {
        QTest::addColumn<bool>("printers");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QMessageBox::StandardButton>("pressed");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("no printer") << false << false << QMessageBox::No
                                    << QStringList{"whatToPrint", "printersNotFound"};
        QTest::newRow("dialog cancelled") << true << true << QMessageBox::No << QStringList{"whatToPrint"};
        QTest::newRow("No") << true << false << QMessageBox::Yes << QStringList{"whatToPrint"};
        QTest::newRow("Escape") << true << false << QMessageBox::NoButton << QStringList{"whatToPrint"};
    }
    void notPrinted()
    {
        QFETCH(bool, printers);
        QFETCH(bool, cancel);
        QFETCH(QMessageBox::StandardButton, pressed);
        QFETCH(QStringList, boxes);
        const QString paper = m_out->filePath(QStringLiteral("paper.pdf"));
        pgr::test::PdfPrintGateway printer(paper);
        printer.printers = printers;
        printer.cancel = cancel;
        pgr::test::ScriptedResponder answers;
        answers.answerNext(pressed);
        QSignalSpy reports(m_window.get(), &BoardViewInterface::printEvent);
        QTest::mouseClick(button("printButton"), Qt::LeftButton);
        QCOMPARE(answers.operations(), boxes);
        if (!printers)
            QCOMPARE(answers.boxes.last().text, QStringLiteral("Non sono state trovate stampanti"));
        QVERIFY(!QFileInfo::exists(paper));
        QVERIFY(!QFileInfo::exists(tmpPicture(3)));
        QCOMPARE(reports.size(), 0);
    }
};

QTEST_MAIN(TestBoardOutput)
#include "tst_boardoutput.moc"
