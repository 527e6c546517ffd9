// The files a user saves where he chooses, on every road that writes one: the user
// data export (from the menu and at the disc edition's close), the board's and the
// map's PDF, the map archive, the sheet's PDF, a board or a sheet printed into a file,
// a book's archive kept by the content file saver, a web download and an external
// document. Each gets the modes of the session's umask, recorded at start, while the
// program runs under its own (077) so that its data stay the user's alone: a replaced
// file keeps its modes, a file saved into the program's data folders stays private.
#include "download/externaldocdownloader.h"
#include "download/webdownloads.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/savedfilemodes.h"
#include "maps/boardsviewwidget.h"
#include "maps/mapswebview.h"
#include "maps/pictureprinting.h"
#include "maps/savefiledialog.h"
#include "reader/contentfilesaver.h"
#include "reader/webenginewidget.h"
#include "sheets/sheetviewwidget.h"
#include "shell/mainwindow.h"
#include "shell/windowseams.h"
#include "tests/maps/boardfixture.h"
#include "tests/maps/mapfixture.h"
#include "tests/shell/shellfixture.h"
#include "tests/shell/standinpages.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/standindocuments.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/userdataseed.h"

#include <QListWidget>
#include <QLoggingCategory>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "tests/support/webenginesanitizer.h"

using namespace pgr::test;
namespace docs = pgr::test::standindocuments;

namespace {

// Where the user saves, as the dialog of a road is asked: a file in a folder of his
// own (shared with others: 0755), or in the program's working folder; a file of some
// mode may already stand there.
struct Target
{
    QString folder; // "out" or "data"
    QString outFolder;
    QString name;
    int earlier = -1;
    QString path; // the path given to the dialog, once asked
    int asked = 0;

    QString choose()
    {
        ++asked;
        const QString base =
            folder == QLatin1String("data") ? pgr::ResourceManager().getPagoraWorkingDir().absolutePath() : outFolder;
        path = base + QLatin1Char('/') + name;
        if (earlier >= 0) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("il file di prima");
            file.close();
            ::chmod(QFile::encodeName(path).constData(), mode_t(earlier));
        }
        return path;
    }
};

// Prints into the PDF file the user named in the print dialog.
class FilePrinterGateway : public PrintGateway
{
public:
    explicit FilePrinterGateway(Target& target) : m_target(target) { PrintGateway::install(this); }
    ~FilePrinterGateway() override { PrintGateway::install(nullptr); }
    bool hasPrinters() const override { return true; }
    std::unique_ptr<QPagedPaintDevice> choosePrinter() override
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(m_target.choose());
        return printer;
    }

private:
    Target& m_target;
};

QPushButton* buttonNamed(QWidget& window, const char* name)
{
    return window.findChild<QPushButton*>(QLatin1String(name));
}

} // namespace

class TestSavedFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_out;
    // The data root of the road taken (a user, a book's fixture), kept until the case
    // has looked at the file saved.
    std::shared_ptr<void> m_root;

    template <class Root> Root& keep(std::shared_ptr<Root> root)
    {
        m_root = root;
        return *root;
    }

    // Each road saves to the target and says whether it did; each makes the data
    // root it needs.
    bool userDataExport(Target& target, bool atTheDiscEditionsClose)
    {
        keep(std::make_shared<TempUser>());
        installStandInPages(nullptr);
        Globals::dvdMode = atTheDiscEditionsClose;
        auto dvd = qScopeGuard([] { Globals::dvdMode = false; });
        seedEveryKind();
        WindowSeams::setSaveChooser([&target](QWidget*, const QString&, const QString&) { return target.choose(); });
        auto chooser = qScopeGuard([] { WindowSeams::setSaveChooser({}); });
        ScriptedResponder answers;
        MainWindow window;
        if (!atTheDiscEditionsClose)
            return window.exportUserData();
        window.show();
        answers.answerNext(QMessageBox::Yes);
        return window.close() && answers.operations() == QStringList{QStringLiteral("askSaveBeforeClose")};
    }

    bool boardOutput(Target& target, bool printed)
    {
        BoardFixture& fixture = keep(std::make_shared<BoardFixture>());
        if (!fixture.ok || !fixture.addBoards(2))
            return false;
        SaveFileDialog::setChooser(
            [&target](QWidget*, const QString&, const QString&, const QString&) { return target.choose(); });
        auto chooser = qScopeGuard([] { SaveFileDialog::setChooser({}); });
        FilePrinterGateway printer(target);
        ScriptedResponder answers;
        BoardsViewWidget window;
        window.resize(1025, 460);
        window.openBlackboard(fixture.units.first());
        answers.answerNext(QMessageBox::No); // "Sì": the whole board
        QTest::mouseClick(buttonNamed(window, printed ? "printButton" : "pdfButton"), Qt::LeftButton);
        return printed || answers.boxes.value(1).text == QLatin1String("Esportazione completata!");
    }

    bool mapOutput(Target& target, bool archive)
    {
        keep(std::make_shared<TempUser>());
        if (!installMapEditorPage())
            return false;
        RecordingFrame::install();
        auto frames = qScopeGuard([] { MapAppFrame::setFactory({}); });
        SaveFileDialog::setChooser(
            [&target](QWidget*, const QString&, const QString&, const QString&) { return target.choose(); });
        auto chooser = qScopeGuard([] { SaveFileDialog::setChooser({}); });
        ScriptedResponder answers;
        MapsWebView view;
        view.resize(800, 540);
        view.openMap(QString(), QStringLiteral("978"));
        view.onjs_appLoaded();
        view.onjs_mapLoaded();
        if (archive) {
            view.onjs_toJson(QString::fromUtf8(mapDocument(QStringLiteral("Esportata"))));
            QSignalSpy exported(&view, &MapsWebView::mapExportedCorrectly);
            QTest::mouseClick(view.button(QStringLiteral("exportButton")), Qt::LeftButton);
            return exported.size() == 1;
        }
        QTest::mouseClick(view.button(QStringLiteral("pdfButton")), Qt::LeftButton);
        view.onjs_getMapAsImage({pngDataUrl({300, 200}, Qt::red)});
        return answers.boxes.value(0).text == QLatin1String("Esportazione completata!");
    }

    bool sheetOutput(Target& target, bool printed)
    {
        keep(std::make_shared<TempUser>());
        SheetFixture fixture;
        if (!fixture.install())
            return false;
        SheetViewWidget::Seams seams;
        seams.saveFileName = [&target](QWidget*, const QString&, const QString&, const QString&) {
            return target.choose();
        };
        seams.hasPrinters = [] { return true; };
        seams.choosePrinter = [&target] {
            auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(target.choose());
            return printer;
        };
        SheetViewWidget::setSeams(seams);
        auto restore = qScopeGuard([] { SheetViewWidget::setSeams({}); });
        ScriptedResponder answers;
        SheetViewWidget window;
        window.resize(800, 900);
        window.openContent(fixture.unit, {SheetFixture::mainSheet(), QStringLiteral("sheet")}, QString());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        buttonNamed(window, printed ? "printButton" : "pdfButton")->click();
        return printed || answers.boxes.value(0).text == QLatin1String("Esportazione completata!");
    }

    bool contentFileSaver(Target& target)
    {
        keep(std::make_shared<TempUser>());
        // A book's archive, in the program's own folder.
        const QString archive = pgr::ResourceManager().getTmpDir().absoluteFilePath(QStringLiteral("attivita.ggb"));
        if (!writeFile(archive, "PK archivio"))
            return false;
        ContentFileSaver::setDestinationChooser(
            [&target](QWidget*, const QString&, const QString&, const QString&) { return target.choose(); });
        auto chooser = qScopeGuard([] { ContentFileSaver::setDestinationChooser({}); });
        ScriptedResponder answers;
        ContentFileSaver::handleFileSaver(archive);
        return answers.boxes.value(0).text.startsWith(QStringLiteral("Il file è stato salvato"));
    }

    bool webDownload(Target& target)
    {
        keep(std::make_shared<TempUser>());
        StandInServer server;
        installDocumentRoutes(server);
        WebEngineWidget::setSaveDialog(
            [&target](QWidget*, const QString&, const QString&, const QString&) { return target.choose(); });
        auto chooser = qScopeGuard([] { WebEngineWidget::setSaveDialog({}); });
        ScriptedResponder answers;
        DownloadWidget* downloads = DownloadManager::manager()->showManager();
        const int rows = downloads->list()->count();
        QSignalSpy ended(downloads, &DownloadWidget::externalDocumentDownloadEnded);
        bool saved = false;
        {
            WebEngineWidget browser(nullptr, false);
            browser.openDocument(server.url(docs::attachmentPdfPath));
            saved = ended.wait(20000) && readBytes(target.path) == docs::documentBody();
            // The rows go before the browser's profile: they release the engine's requests.
            while (downloads->list()->count() > rows) {
                QWidget* row = downloads->list()->itemWidget(downloads->list()->item(rows));
                delete downloads->list()->takeItem(rows);
                delete row;
            }
        }
        return saved;
    }

    bool externalDocument(Target& target)
    {
        keep(std::make_shared<TempDataRoot>());
        StandInServer server;
        installDocumentRoutes(server);
        ExternalDocDownloader::setSaveDialog(
            [&target](QWidget*, const QString&, const QString&, const QString&) { return target.choose(); });
        auto chooser = qScopeGuard([] { ExternalDocDownloader::setSaveDialog({}); });
        ScriptedResponder answers;
        QPointer<ExternalDocDownloader> downloader = new ExternalDocDownloader();
        downloader->downloadExternalDocument(server.url(docs::pdfPath).toString(), QStringLiteral("a.pdf"));
        const bool gone = QTest::qWaitFor(
            [&downloader] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return downloader.isNull();
            },
            10000);
        return gone && readBytes(target.path) == docs::documentBody();
    }

    bool saveOn(const QString& road, Target& target)
    {
        if (road == QLatin1String("user data export"))
            return userDataExport(target, false);
        if (road == QLatin1String("disc edition's close"))
            return userDataExport(target, true);
        if (road == QLatin1String("board PDF"))
            return boardOutput(target, false);
        if (road == QLatin1String("board printed to a file"))
            return boardOutput(target, true);
        if (road == QLatin1String("map PDF"))
            return mapOutput(target, false);
        if (road == QLatin1String("map archive"))
            return mapOutput(target, true);
        if (road == QLatin1String("sheet PDF"))
            return sheetOutput(target, false);
        if (road == QLatin1String("sheet printed to a file"))
            return sheetOutput(target, true);
        if (road == QLatin1String("content file saver"))
            return contentFileSaver(target);
        if (road == QLatin1String("web download"))
            return webDownload(target);
        if (road == QLatin1String("external document"))
            return externalDocument(target);
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        TempUser user;
        setupShellGlobals();
    }

    void init()
    {
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
        // A folder other accounts may list, as a shared one of a school computer.
        QCOMPARE(::chmod(QFile::encodeName(m_out->path()).constData(), 0755), 0);
    }
    void cleanup()
    {
        m_root.reset();
        m_out.reset();
    }

    void savedFilesGetTheSessionsModes_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("name");   // the file's name, as the road writes it
        QTest::addColumn<int>("session");    // the session's umask at start
        QTest::addColumn<QString>("folder"); // "out": a folder of the user's; "data": the working folder
        QTest::addColumn<int>("earlier");    // the mode of a file already there; -1: none
        QTest::addColumn<int>("mode");
        const QList<QPair<QString, QString>> roads{
            {"user data export", "appunti.pgd"},
            {"disc edition's close", "appunti.pgd"},
            {"board PDF", "lavagna.pdf"},
            {"board printed to a file", "lavagna-stampa.pdf"},
            {"map PDF", "mappa.pdf"},
            {"map archive", "mappa.sme"},
            {"sheet PDF", "scheda.pdf"},
            {"sheet printed to a file", "scheda-stampa.pdf"},
            {"content file saver", "attivita.ggb"},
            {"web download", "doc.pdf"},
            {"external document", "documento.pdf"},
        };
        for (const auto& [road, name] : roads) {
            QTest::addRow("%s, umask 022", qPrintable(road)) << road << name << 022 << "out" << -1 << 0644;
            QTest::addRow("%s, umask 027", qPrintable(road)) << road << name << 027 << "out" << -1 << 0640;
        }
        // A file replaced keeps its modes, whichever way the road writes (a save file,
        // an archive renamed into place, a copy, the web engine, a printer's file).
        for (const auto& [road, name] : roads) {
            if (road != QLatin1String("disc edition's close") && road != QLatin1String("board PDF") &&
                road != QLatin1String("map PDF") && road != QLatin1String("sheet PDF"))
                QTest::addRow("%s, replacing a file 0604", qPrintable(road))
                    << road << name << 022 << "out" << 0604 << 0604;
        }
        // Saved into the program's own folder, the file stays the user's alone.
        QTest::newRow("user data export into the working folder") << "user data export"
                                                                  << "appunti.pgd" << 022 << "data" << -1 << 0600;
        QTest::newRow("map archive into the working folder, replacing a file 0644")
            << "map archive"
            << "mappa.sme" << 022 << "data" << 0644 << 0600;
        QTest::newRow("content file saver into the working folder") << "content file saver"
                                                                    << "copia.ggb" << 027 << "data" << -1 << 0600;
    }

    void savedFilesGetTheSessionsModes()
    {
        QFETCH(QString, road);
        QFETCH(QString, name);
        QFETCH(int, session);
        QFETCH(QString, folder);
        QFETCH(int, earlier);
        QFETCH(int, mode);
        // As start-up: the session's umask recorded, the program's own set.
        const mode_t before = ::umask(077);
        pgr::recordSessionUmask(mode_t(session));
        auto restore = qScopeGuard([before] {
            ::umask(before);
            pgr::recordSessionUmask(before);
        });
        Target target;
        target.folder = folder;
        target.outFolder = m_out->path();
        target.name = name;
        target.earlier = earlier;
        QVERIFY(saveOn(road, target));
        QCOMPARE(target.asked, 1);
        QVERIFY(QFileInfo(target.path).size() > 0);
        QVERIFY(readBytes(target.path) != "il file di prima");
        QCOMPARE(modeOf(target.path), mode);
        // Nothing else was left beside it (a partial file, the archive's hidden copy).
        QCOMPARE(
            QDir(QFileInfo(target.path).path()).entryList(QDir::Files | QDir::Hidden).filter(name.section('.', 0, 0)),
            QStringList{name});
    }
};

QTEST_MAIN(TestSavedFiles)
#include "tst_savedfiles.moc"
