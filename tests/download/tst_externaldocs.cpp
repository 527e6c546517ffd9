// Documents of the publisher's servers saved where the user picks, and the
// in-app browser's downloads with their dialog rows.
#include "download/externaldocdownloader.h"
#include "download/webdownloads.h"
#include "foundation/userstrings.h"
#include "tests/support/filedialogshown.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/standindocuments.h"
#include "tests/support/testsupport.h"
#include "tests/sync/syncfixtures.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "tests/support/webenginesanitizer.h"

using namespace pgr::test;
namespace docs = pgr::test::standindocuments;

namespace {
// What the save dialog was asked, and what it answers.
struct DocSaveDialog
{
    // Only askings whose caption and filter are the expected Italian ones are recorded, so a save
    // dialog with other wording leaves this list short and fails the size checks.
    QStringList proposed;
    // Null unless a test sets it, and a null path is what a cancelled dialog gives back.
    QString answer;
    // Answered first, one at each asking, before `answer`.
    QStringList answers;
    // The hook is set on the class, not on one downloader, so it serves every downloader made
    // while this object lives. It captures `this`, so the object has to stay where it was built
    // and outlive the dialogs it answers.
    DocSaveDialog()
    {
        ExternalDocDownloader::setSaveDialog(
            [this](QWidget*, const QString& caption, const QString& start, const QString& filter) {
                if (caption == QLatin1String("Salva") && filter == QLatin1String("Tutti i file (*.*)"))
                    proposed << start;
                // Answers run out from the front: with two queued, the first asking takes the
                // first, the second takes the second, and a third would fall back to `answer`.
                return answers.isEmpty() ? answer : answers.takeFirst();
            });
    }
    // The hook holds a pointer to this object, so it has to be taken out before the object goes;
    // otherwise the next save would call into freed memory.
    ~DocSaveDialog() { ExternalDocDownloader::setSaveDialog({}); }
};

// Records the addresses the system URL handler is asked to open.
class DocUrlOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Qt calls the handler by the slot's name, so `open` has to remain a slot of a moc-processed
    // class. The registration covers file addresses in the whole process, and they are recorded
    // here rather than reaching the desktop.
    DocUrlOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~DocUrlOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};
} // namespace

// Qt Test calls each private slot as a test, once per row when a slot of the same name ending in
// `_data` supplies rows. `init` and `cleanup` surround every such run, so each row starts with its
// own data root and server, while the download dialog from `DownloadManager` is shared by the
// whole process.
class TestExternalDocs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInServer> m_server;
    std::unique_ptr<TempDataRoot> m_root;

    // The default null query leaves the address without a question mark, while "id=7" gives an
    // address ending in "?id=7".
    QString url(const QString& path, const QString& query = QString()) const
    {
        QUrl address = m_server->url(path);
        address.setQuery(query);
        return address.toString();
    }
    // Asked of Qt at each call and not kept, because the standard locations depend on the home
    // folder in force, which changes with every test.
    static QString downloads(const QString& name)
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).absoluteFilePath(name);
    }
    // Starts a downloader on `address` and waits until it is gone.
    static bool runDownloader(ExternalDocDownloader* downloader, const QString& address,
                              const QString& asset = QStringLiteral("a.pdf"))
    {
        // The guard turns null when the downloader is destroyed, which is how the end of a run is
        // seen. The caller's raw pointer dangles after a successful wait, so callers look at
        // signal spies, which keep what they recorded after the sender is gone.
        QPointer<ExternalDocDownloader> guard(downloader);
        downloader->downloadExternalDocument(address, asset);
        // Gives false if the downloader is still alive after 10 seconds, so every caller wraps it
        // in QVERIFY.
        return QTest::qWaitFor(
            [&guard] {
                // Deletions requested with deleteLater are carried out here explicitly, so the
                // guard sees them on the same look.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return guard.isNull();
            },
            10000);
    }

private Q_SLOTS:
    void init()
    {
        // The root comes first so that everything made afterwards, the server included, already
        // runs under the temporary home.
        m_root = std::make_unique<TempDataRoot>();
        m_server = std::make_unique<StandInServer>();
        installDocumentRoutes(*m_server);
    }
    void cleanup()
    {
        // Reverse of the order in `init`: the server goes while its root is still there.
        m_server.reset();
        m_root.reset();
    }

    // --- External documents ------------------------------------------------

    void proposedNames_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QString>("name");
        QTest::newRow("the address's name wins") << "https://x.example/a/doc.pdf"
                                                 << QByteArray("attachment; filename=\"altro.pdf\"") << "doc.pdf";
        QTest::newRow("named by the header") << "https://x.example/download.php?id=7"
                                             << QByteArray("attachment; filename=\"Esercizi.pdf\"") << "Esercizi.pdf";
        // The lower-case ".pdf" of the first row is accepted from the address, but ".PDF" is not,
        // and with no header to fall back on the result is empty.
        QTest::newRow("upper-case extension, no header") << "https://x.example/report.PDF" << QByteArray() << "";
        // An extension of five letters is refused even when the header gives it, so no name is
        // proposed at all, not a shortened one.
        QTest::newRow("five-letter extension in the header")
            << "https://x.example/get" << QByteArray("attachment; filename=\"file.xlsxx\"") << "";
        // Only the last part of the header's name survives, so a server cannot steer the proposal
        // out of the download folder.
        QTest::newRow("a path in the header") << "https://x.example/get"
                                              << QByteArray("attachment; filename=\"../../x.pdf\"") << "x.pdf";
        // After C++ escaping the header holds doubled backslashes, which inside a quoted header
        // value stand for single ones: the name read is ..\..\y.pdf, and y.pdf remains.
        // Backslashes have to count as separators on every platform for this to hold.
        QTest::newRow("a Windows path in the header")
            << "https://x.example/get" << QByteArray("attachment; filename=\"..\\\\..\\\\y.pdf\"") << "y.pdf";
        QTest::newRow("ends in a slash") << "https://x.example/docs/" << QByteArray() << "";
    }

    void proposedNames()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, disposition);
        QFETCH(QString, name);
        QCOMPARE(ExternalDocDownloader::proposedName(address, disposition), name);
    }

    void savedWhereTheUserPicks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("name");
        QTest::newRow("doc.pdf") << docs::pdfPath << QString() << "doc.pdf";
        QTest::newRow("download.php?id=7") << docs::phpPath << "id=7" << "Esercizi.pdf";
        QTest::newRow("redirected") << docs::movedPath << QString() << "doc.pdf";
        QTest::newRow("a path in the header") << docs::traversalPath << QString() << "x.pdf";
    }

    // Follows a document from the request to the file. The name proposed and the name picked
    // differ on purpose, so the final comparison shows that the bytes go to the user's path and
    // not to the proposal.
    void savedWhereTheUserPicks()
    {
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, name);
        DocSaveDialog dialog;
        QTemporaryDir target;
        dialog.answer = target.filePath(QStringLiteral("scelto.pdf"));
        ScriptedResponder answers;
        LogCapture log;
        auto* downloader = new ExternalDocDownloader();
        // The spies have to be attached before the run, because the downloader no longer exists
        // when it returns.
        QSignalSpy closed(downloader, &ExternalDocDownloader::closeDownloadModal);
        QSignalSpy oldFlow(downloader, &ExternalDocDownloader::triggerOldDownloadFlow);
        QVERIFY(runDownloader(downloader, url(path, query)));
        // Comparing the whole list checks three things at once: one asking, the expected caption
        // and filter, and a full path inside the download folder.
        QCOMPARE(dialog.proposed, QStringList{downloads(name)});
        QCOMPARE(closed.size(), 1);
        QCOMPARE(oldFlow.size(), 0);
        QCOMPARE(answers.boxes.size(), 0);
        QCOMPARE(readBytes(dialog.answer), docs::documentBody());
        QVERIFY(log.contains(QStringLiteral("user is trying to download an external_documents resource")));
        // The address may carry a token: it stays out of the log.
        QVERIFY(!log.contains(QString::number(m_server->port())));
    }

    // With no answer set the dialog returns a null path. That counts as an ordinary end: the modal
    // is closed all the same, and nothing appears at the proposed place.
    void cancelledDialogWritesNothing()
    {
        DocSaveDialog dialog;
        auto* downloader = new ExternalDocDownloader();
        QSignalSpy closed(downloader, &ExternalDocDownloader::closeDownloadModal);
        QVERIFY(runDownloader(downloader, url(docs::pdfPath)));
        QCOMPARE(dialog.proposed.size(), 1);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!QFileInfo::exists(downloads(QStringLiteral("doc.pdf"))));
    }

    // The hand-over replaces the normal ending: the older flow gets one signal, no save dialog is
    // asked, and the close signal is not sent, so the modal is left to that flow.
    void aRedirectIntoWpContentGoesToTheOlderFlow()
    {
        DocSaveDialog dialog;
        auto* downloader = new ExternalDocDownloader();
        QSignalSpy closed(downloader, &ExternalDocDownloader::closeDownloadModal);
        QSignalSpy oldFlow(downloader, &ExternalDocDownloader::triggerOldDownloadFlow);
        // The asset path is unrelated to the address, so finding it in the emitted map shows that
        // it is passed on as given and not derived from the redirect.
        QVERIFY(runDownloader(downloader, url(docs::redirectPath), QStringLiteral("schede/a.pdf")));
        QCOMPARE(oldFlow.size(), 1);
        const QVariantMap expected{{"type", "external_documents"},
                                   {"asset", "schede/a.pdf"},
                                   {"assetabsolutepath", QString()},
                                   {"query", QString()}};
        QCOMPARE(oldFlow.first().first().toMap(), expected);
        QCOMPARE(dialog.proposed.size(), 0);
        QCOMPARE(closed.size(), 0);
    }

    // A save that cannot be written keeps the downloaded document: the user is told
    // and picks another place, where it arrives whole; a file that was there stays.
    void aFailedSaveKeepsTheDocument_data()
    {
        QTest::addColumn<QString>("first");  // relative to a temporary folder
        QTest::addColumn<QString>("second"); // empty: the user gives up
        QTest::newRow("a folder that is not there") << "mancante/doc.pdf"
                                                    << "scelto.pdf";
        // The path names an existing folder, so the failure comes from the target itself and not
        // from a missing parent.
        QTest::newRow("a folder picked as the file") << "cartella"
                                                     << "scelto.pdf";
        // "un-file" is written as a plain file, so a path that treats it as a folder can neither
        // be opened nor have its parent made.
        QTest::newRow("inside a file") << "un-file/doc.pdf"
                                       << "scelto.pdf";
        QTest::newRow("given up after the failure") << "mancante/doc.pdf"
                                                    << "";
        // The second pick holds "vecchio" beforehand and must end up with the document's bytes and
        // nothing of the old content.
        QTest::newRow("then over a file that is there") << "mancante/doc.pdf"
                                                        << "esistente.pdf";
    }

    void aFailedSaveKeepsTheDocument()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QTemporaryDir target;
        QVERIFY(QDir(target.path()).mkpath(QStringLiteral("cartella")));
        // Keeps the folder from being empty, so a save that removed or replaced it would be
        // noticed by the check on this file at the end.
        QVERIFY(writeBytes(target.filePath(QStringLiteral("cartella/dentro.txt")), "resta"));
        QVERIFY(writeBytes(target.filePath(QStringLiteral("un-file")), "resta"));
        QVERIFY(writeBytes(target.filePath(QStringLiteral("esistente.pdf")), "vecchio"));
        DocSaveDialog dialog;
        // The two askings take these in turn. An empty `second` becomes a null path, the same as
        // cancelling the second dialog.
        dialog.answers = {target.filePath(first), second.isEmpty() ? QString() : target.filePath(second)};
        ScriptedResponder answers;
        auto* downloader = new ExternalDocDownloader();
        QSignalSpy closed(downloader, &ExternalDocDownloader::closeDownloadModal);
        QVERIFY(runDownloader(downloader, url(docs::pdfPath)));
        // One failure gives one message, even in the row where the user then gives up; cancelling
        // adds no message of its own.
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("externalDocumentNotSaved")});
        QCOMPARE(answers.boxes.first().text, ExternalDocDownloader::notSavedText(target.filePath(first)));
        // The comparison before it uses the same function that builds the text, so this one checks
        // separately that the user is really shown the path that failed.
        QVERIFY(answers.boxes.first().text.contains(target.filePath(first)));
        // Asked again, in a folder that is there, with the same name.
        QCOMPARE(dialog.proposed.size(), 2);
        // The file name of the failed pick is kept and only the folder changes: "mancante/doc.pdf"
        // is proposed again as doc.pdf in the start folder, and "cartella" as a file of that name
        // there.
        QCOMPARE(dialog.proposed.last(),
                 QDir(pgr::dialogStartFolder()).filePath(QFileInfo(target.filePath(first)).fileName()));
        // Sent once for the whole exchange, not once per asking, and also when the second dialog
        // is cancelled.
        QCOMPARE(closed.size(), 1);
        if (!second.isEmpty())
            QCOMPARE(readBytes(target.filePath(second)), docs::documentBody());
        // Nothing may be left at the failed place, not even an empty or partial file. The second
        // half of the condition is for the "cartella" row, where the path exists because it was a
        // folder from the start.
        QVERIFY(!QFileInfo::exists(target.filePath(first)) || QFileInfo(target.filePath(first)).isDir());
        QCOMPARE(readBytes(target.filePath(QStringLiteral("cartella/dentro.txt"))), QByteArray("resta"));
        QCOMPARE(readBytes(target.filePath(QStringLiteral("un-file"))), QByteArray("resta"));
        // Left out for the row that picks this very file, whose new content has been compared with
        // the document above.
        if (second != QLatin1String("esistente.pdf"))
            QCOMPARE(readBytes(target.filePath(QStringLiteral("esistente.pdf"))), QByteArray("vecchio"));
    }

    void failuresShowTheDownloadError_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("404") << QStringLiteral("/docs/missing.pdf");
        QTest::newRow("body cut midway") << docs::cutPath;
    }

    // The save dialog is asked only once a whole body has arrived, so neither failure reaches it.
    // Unlike a cancelled dialog, a failed download shows the error and does not send the close
    // signal.
    void failuresShowTheDownloadError()
    {
        QFETCH(QString, path);
        DocSaveDialog dialog;
        ScriptedResponder answers;
        auto* downloader = new ExternalDocDownloader();
        QSignalSpy closed(downloader, &ExternalDocDownloader::closeDownloadModal);
        QVERIFY(runDownloader(downloader, url(path)));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text, UserStrings::DOWNLOAD_ERROR_MESSAGE);
        QCOMPARE(closed.size(), 0);
        QCOMPARE(dialog.proposed.size(), 0);
    }

    void abortDuringTheTransfer()
    {
        DocSaveDialog dialog;
        ScriptedResponder answers;
        LogCapture log;
        QPointer<ExternalDocDownloader> downloader(new ExternalDocDownloader());
        QSignalSpy closed(downloader.data(), &ExternalDocDownloader::closeDownloadModal);
        // Started directly and not through `runDownloader`, which would wait for an end that a
        // stalled transfer does not reach by itself.
        downloader->downloadExternalDocument(url(docs::stalledPath), QString());
        // Waits until the server has seen the request, so that the abort meets a transfer under
        // way and not one still to be sent.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->count("GET", docs::stalledPath), 1, 10000);
        downloader->abortDownload();
        // An abort has to end in the downloader's own deletion, as the other endings do; the
        // pointer turning null shows it.
        QTRY_VERIFY(downloader.isNull());
        // A stop asked for by the user is not a failure: no error box, no close signal, no save
        // dialog.
        QCOMPARE(answers.boxes.size(), 0);
        QCOMPARE(closed.size(), 0);
        QCOMPARE(dialog.proposed.size(), 0);
        QVERIFY(log.contains(QStringLiteral("user cancelled external_documents download")));
        // A downloader with nothing running ignores an abort.
        ExternalDocDownloader idle;
        idle.abortDownload();
    }

    // Stopped while the save dialog asks (the network lost, the reading screen
    // closed): a stop finds the document already here and leaves the user's answer
    // to decide; a downloader deleted with its content stack touches nothing more.
    void stoppedWhileTheDialogAsks_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("systemDialog");
        QTest::newRow("stopped") << false << false;
        QTest::newRow("deleted") << true << false;
        QTest::newRow("stopped, system dialog") << false << true;
        QTest::newRow("deleted, system dialog") << true << true;
    }
    void stoppedWhileTheDialogAsks()
    {
        QFETCH(bool, deleted);
        QFETCH(bool, systemDialog);
        QTemporaryDir target;
        const QString chosen = target.filePath(QStringLiteral("scelto.pdf"));
        ScriptedResponder answers;
        QPointer<ExternalDocDownloader> downloader(new ExternalDocDownloader());
        QSignalSpy closed(downloader.data(), &ExternalDocDownloader::closeDownloadModal);
        // What the program does while the dialog is open; deferred deletions run
        // as the dialog's event loop would run them.
        const auto stop = [&] {
            // In the first branch the object is destroyed while the dialog it opened has not yet
            // returned, so whatever runs after the dialog must check that the downloader is still
            // there before using it.
            if (deleted) {
                delete downloader.data();
            } else {
                downloader->abortDownload();
                // If the abort had scheduled a deletion, it would happen here, with the dialog
                // still open, and the unguarded use of the downloader afterwards would show it.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        };
        // Both live until the end of the test, whichever is made, because the dialog opens only
        // later, when the download has arrived.
        std::unique_ptr<DocSaveDialog> dialog;
        std::unique_ptr<pgr::test::OnFileDialogShown> system;
        if (systemDialog) {
            system = std::make_unique<pgr::test::OnFileDialogShown>([&](QFileDialog* shown) {
                const QPointer<QFileDialog> open(shown);
                // Inside a callback QVERIFY returns from the callback alone; the failure is still
                // recorded, and the test body goes on to its own checks.
                QVERIFY(open);
                stop();
                // Deleted with the downloader, its parent, or still asking.
                QCOMPARE(open.isNull(), deleted);
                if (open) {
                    open->selectFile(chosen);
                    // QFileDialog makes `accept` protected while QDialog has it public, hence the
                    // cast. The call is virtual, so QFileDialog's own version still runs.
                    static_cast<QDialog*>(open.data())->accept(); // the dialog's own button
                }
            });
        } else {
            dialog = std::make_unique<DocSaveDialog>(); // puts the system dialog back at the end
            // The path is returned even when the downloader has just been deleted, so the later
            // check that the file does not exist proves the answer was dropped and not merely
            // missing.
            ExternalDocDownloader::setSaveDialog([&](QWidget*, const QString&, const QString&, const QString&) {
                stop();
                return chosen;
            });
        }
        downloader->downloadExternalDocument(url(docs::pdfPath), QString());
        // The macro evaluates its expression again at each try, so the lambda is called every time
        // and deferred deletions are run before each look at the pointer.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return downloader.isNull();
            }(),
            10000);
        // Without this a run in which the system dialog did not open could pass the deleted row,
        // where no file is expected anyway.
        if (system)
            QVERIFY(system->shown);
        QCOMPARE(answers.boxes.size(), 0);
        if (deleted) {
            QVERIFY(!QFileInfo::exists(chosen));
        } else {
            // The abort came too late to matter: the modal is closed once and the document is
            // complete at the chosen path, as without a stop.
            QCOMPARE(closed.size(), 1);
            QCOMPARE(readBytes(chosen), docs::documentBody());
        }
    }

    // The system's save dialog opens in a folder that is there, with the document's
    // name: on a new account the download folder it proposes is not there, and the
    // dialog starts in the documents or home folder instead.
    void theSystemDialogStartsInAFolderThatIsThere_data()
    {
        QTest::addColumn<bool>("downloadFolder");
        QTest::newRow("a new account") << false;
        QTest::newRow("a download folder") << true;
    }
    void theSystemDialogStartsInAFolderThatIsThere()
    {
        QFETCH(bool, downloadFolder);
        const QString folder = QFileInfo(downloads(QStringLiteral("doc.pdf"))).absolutePath();
        // Precondition for both rows: the fresh root has no download folder, so the row that needs
        // one makes it and the other really tests its absence.
        QVERIFY(!QFileInfo::exists(folder));
        if (downloadFolder)
            QVERIFY(QDir().mkpath(folder));
        QString shownFolder;
        QString shownName;
        OnFileDialogShown system([&](QFileDialog* shown) {
            QVERIFY(shown);
            shownFolder = shown->directory().absolutePath();
            // `value(0)` gives an empty string when nothing is selected, so a missing proposal
            // fails the name comparison below rather than reading outside the list.
            shownName = QFileInfo(shown->selectedFiles().value(0)).fileName();
            // Rejecting ends the run as a cancelled save does: the downloader goes away, and no
            // message box is expected.
            shown->reject();
        });
        ScriptedResponder answers;
        QVERIFY(runDownloader(new ExternalDocDownloader(), url(docs::pdfPath)));
        QVERIFY(system.shown);
        QCOMPARE(shownFolder, downloadFolder ? folder : pgr::dialogStartFolder());
        QVERIFY(QFileInfo(shownFolder).isDir() && QFileInfo(shownFolder).isWritable());
        QCOMPARE(shownName, QStringLiteral("doc.pdf"));
        QCOMPARE(answers.boxes.size(), 0);
    }

    // The system dialog keeps its state in the settings of the home folder in force:
    // a folder of an earlier test, deleted since, is not made again for it.
    void theSystemDialogKeepsItsStateInTheRootInForce()
    {
        // Copied as text because the root is destroyed a few lines below, while the path is still
        // needed to see that the folder stays gone.
        const QString earlier = m_root->path();
        // Settings written under the earlier root, as an earlier dialog would.
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).setValue(QStringLiteral("probe"), 1);
        m_root.reset(); // gone before the next is made: it puts back the HOME it found
        m_root = std::make_unique<TempDataRoot>();
        QVERIFY(!QFileInfo::exists(earlier));
        QTemporaryDir target;
        const QString chosen = target.filePath(QStringLiteral("scelto.pdf"));
        OnFileDialogShown system([&](QFileDialog* shown) {
            QVERIFY(shown);
            shown->selectFile(chosen);
            static_cast<QDialog*>(shown)->accept();
        });
        QVERIFY(runDownloader(new ExternalDocDownloader(), url(docs::pdfPath), QString()));
        QVERIFY(system.shown);
        QCOMPARE(readBytes(chosen), docs::documentBody());
        // The same check as before the dialog, now after it has opened and closed: settings still
        // bound to the old root would have made that folder again.
        QVERIFY(!QFileInfo::exists(earlier));
        QVERIFY(QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                  QStringLiteral("/QtProject.conf")));
        // The previous check would also pass with a settings file in the real home, so this one
        // ties the location to the current root.
        QVERIFY(QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                    .absoluteFilePath()
                    .startsWith(m_root->path()));
    }

    // --- Web downloads -------------------------------------------------------

    void theDialogIsOneAndStaysHidden()
    {
        DownloadWidget* first = DownloadManager::manager()->showManager();
        QCOMPARE(DownloadManager::manager()->showManager(), first);
        QVERIFY(!first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("Downloads"));
        QVERIFY(first->findChild<QListWidget*>(QStringLiteral("listWidget")));
    }

    void aWebDownloadIsSavedAndOpensItsFolder_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("saved");
        QTest::newRow("path without the suffix") << "doc" << "doc.pdf";
        QTest::newRow("path with it") << "doc.pdf" << "doc.pdf";
    }

    void aWebDownloadIsSavedAndOpensItsFolder()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, saved);
        QTemporaryDir folder;
        QWebEngineProfile profile;
        // Declared after the profile so that it is destroyed first; Qt WebEngine requires a page
        // to go before the profile it uses.
        QWebEnginePage page(&profile);
        DownloadWidget* dialog = DownloadManager::manager()->showManager();
        // The dialog outlives single tests, so rows are counted from here. The new row's index
        // equals this count, as rows are appended.
        const int rowsBefore = dialog->list()->count();
        // The lambda refers to locals of this test. That holds because the profile that sends the
        // signal is local too, and is destroyed before the folder declared ahead of it.
        connect(&profile, &QWebEngineProfile::downloadRequested, this,
                [&](QWebEngineDownloadRequest* download) { dialog->addDownloadItem(download, folder.filePath(chosen)); });
        QSignalSpy ended(dialog, &DownloadWidget::externalDocumentDownloadEnded);
        page.load(m_server->url(docs::attachmentPdfPath));
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(dialog->list()->count(), rowsBefore + 1);
        auto* row = qobject_cast<DownloadItemModel*>(dialog->list()->itemWidget(dialog->list()->item(rowsBefore)));
        QVERIFY(row);
        // The suffix is added only when it is not there: "doc" becomes doc.pdf, while "doc.pdf"
        // stays as it is and does not become doc.pdf.pdf.
        QCOMPARE(row->downloadItem()->path(), folder.filePath(saved));
        // Retried rather than read once, so the test does not depend on the bytes being on disk
        // the moment the end signal arrives.
        QTRY_COMPARE(readBytes(folder.filePath(saved)), docs::documentBody());
        auto* open = row->findChild<QPushButton*>(QStringLiteral("openbutton"));
        QVERIFY(open->isEnabled());
        QVERIFY(!row->findChild<QPushButton*>(QStringLiteral("stopButton"))->isEnabled());
        // Installed before the click, so that the address goes to this recorder and no file
        // manager is started.
        DocUrlOpener opener;
        QTest::mouseClick(open, Qt::LeftButton);
        // The button opens the folder that holds the document, not the document itself.
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(QDir(folder.path()).absolutePath())});
        // The row goes before the page's profile: it releases the engine's request.
        delete dialog->list()->takeItem(rowsBefore);
        delete row;
    }

    void rowProgressAndStop()
    {
        QTemporaryDir folder;
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        DownloadWidget* dialog = DownloadManager::manager()->showManager();
        const int rowsBefore = dialog->list()->count();
        // The request belongs to the web engine and may be destroyed by it, so it is held by a
        // guarded pointer, which also serves to wait for its arrival.
        QPointer<QWebEngineDownloadRequest> request;
        connect(&profile, &QWebEngineProfile::downloadRequested, this, [&](QWebEngineDownloadRequest* download) {
            request = download;
            dialog->addDownloadItem(download, folder.filePath(QStringLiteral("slow")));
        });
        QSignalSpy ended(dialog, &DownloadWidget::externalDocumentDownloadEnded);
        // Replaces the route's normal answer and has to come before the page is loaded. The body
        // stalls, so the download is still unfinished when the stop button is pressed.
        m_server->answer("GET", docs::attachmentPdfPath,
                         CannedAnswer::stalled(QByteArray(1000, 'd'), 4000).withHeader("Content-Disposition",
                                                                                       "attachment"));
        page.load(m_server->url(docs::attachmentPdfPath));
        QTRY_VERIFY_WITH_TIMEOUT(request, 20000);
        auto* row = qobject_cast<DownloadItemModel*>(dialog->list()->itemWidget(dialog->list()->item(rowsBefore)));
        QVERIFY(row);
        // The row shows the document's own name, not "slow", the name picked for the file.
        QCOMPARE(row->displayName(), QStringLiteral("doc.pdf"));
        auto* bar = row->findChild<QProgressBar*>(QStringLiteral("progressBar"));
        auto* label = row->findChild<QLabel*>(QStringLiteral("label"));
        // Called directly to have known numbers: 50 of 200 bytes is 25 percent, in the bar and in
        // the label.
        row->on_downloadProgress(50, 200);
        QCOMPARE(bar->value(), 25);
        QCOMPARE(label->text(), QStringLiteral("doc.pdf 25%"));
        // A total of 0 allows no percentage and would mean a division by zero, so the call has to
        // leave the bar and the label at their last values, still 25.
        row->on_downloadProgress(70, 0);
        QCOMPARE(bar->value(), 25);
        QCOMPARE(label->text(), QStringLiteral("doc.pdf 25%"));

        auto* stop = row->findChild<QPushButton*>(QStringLiteral("stopButton"));
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(!stop->isEnabled());
        // The button is disabled at once, but the engine cancels in its own time, so the finished
        // state is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(request && request->isFinished(), 10000);
        QCOMPARE(request->state(), QWebEngineDownloadRequest::DownloadCancelled);
        // Lets signals still queued be delivered first, so that the count of 0 below means that
        // none was sent and not that one was late.
        QCoreApplication::processEvents();
        QCOMPARE(ended.size(), 0);
        QVERIFY(!row->findChild<QPushButton*>(QStringLiteral("openbutton"))->isEnabled());
        delete dialog->list()->takeItem(rowsBefore);
        delete row;
    }

    void noSuffixAddsNothing()
    {
        // A row's path from an address without a suffix, or with a query, as the
        // web engine would give it: only the address's own file name counts.
        QTemporaryDir folder;
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        QStringList paths;
        connect(&profile, &QWebEngineProfile::downloadRequested, this, [&](QWebEngineDownloadRequest* download) {
            // Made on the stack only to read the path it works out; it is gone when the handler
            // returns, while the request stays with the engine.
            DownloadItem item(download, folder.filePath(QStringLiteral("scelto")));
            paths << item.path();
            // Nothing needs to be saved here, so the request is ended as soon as the path is
            // known.
            download->cancel();
        });
        m_server->answer("GET", QStringLiteral("/docs/plain"),
                         CannedAnswer::raw("x").withHeader("Content-Disposition", "attachment"));
        page.load(m_server->url(QStringLiteral("/docs/plain")));
        // The first path has to be in before the second load starts, or `first` and `last` could
        // not be told apart.
        QTRY_COMPARE_WITH_TIMEOUT(paths.size(), 1, 20000);
        QCOMPARE(paths.first(), folder.filePath(QStringLiteral("scelto")));
        QUrl withQuery = m_server->url(docs::attachmentPdfPath);
        // A suffix taken from the end of the whole address would be ".zip"; the expected
        // scelto.pdf shows that the query is left out.
        withQuery.setQuery(QStringLiteral("x=1.zip"));
        page.load(withQuery);
        QTRY_COMPARE_WITH_TIMEOUT(paths.size(), 2, 20000);
        QCOMPARE(paths.last(), folder.filePath(QStringLiteral("scelto.pdf")));
    }
};

// Creates the application object that the widgets and dialogs need, then runs the slots. The moc
// output is included after the classes because they declare Q_OBJECT in a .cpp file and have no
// header of their own.
QTEST_MAIN(TestExternalDocs)
#include "tst_externaldocs.moc"
