// The one helper every file dialog of the program goes through: where the dialog
// starts for what its caller proposes. A folder that is not there (the download or
// desktop folder of a new account), a bare name or a folder the user cannot write
// never lets the system's dialog fall back to the working folder (the program's own
// once installed): the dialog starts in the documents folder, or the home folder,
// with the name proposed.

#include "dialogs/savedialog.h"
#include "tests/support/filedialogshown.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTest>

#include <unistd.h>

namespace {

// "@home", "@docs", "@here", "@link", "@file", "@ro" stand for the folders of the case.
QString filesExpand(QString text, const QMap<QString, QString>& places)
{
    // No placeholder is the beginning of another, so the order of the replacements does not
    // matter. Text without one, such as "doc.pdf", comes back unchanged.
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        text.replace(it.key(), it.value());
    return text;
}

} // namespace

// Each row gets its own folder tree, built by makePlaces and taken down by cleanup. startPath
// compares the computed path alone, while dialogsStartThere follows a proposal into the dialog
// that really opens.
class TestFileDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempDataRoot> m_root;
    // Maps each placeholder to an absolute path. The rows are written before the folders of their
    // case exist, which is why they can name them only by placeholder.
    QMap<QString, QString> m_places;

    // Not a slot, so Qt Test does not run it as a test. A failing QVERIFY returns from this
    // function only, so callers must look at currentTestFailed() before they go on.
    void makePlaces(bool documents)
    {
        // Has to come before homePath() is read, as the home folder is expected to lie inside this
        // root.
        m_root = std::make_unique<pgr::test::TempDataRoot>();
        const QDir home(QDir::homePath());
        // Stops before anything is created or has its permissions changed outside the temporary
        // root.
        QVERIFY(home.absolutePath().startsWith(m_root->path()));
        QVERIFY(home.mkpath(QStringLiteral("qui")));
        QVERIFY(home.mkpath(QStringLiteral("sola-lettura")));
        // Read and execute without write: the folder can be entered and listed, but no file can be
        // created in it.
        QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("sola-lettura")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(QFile::link(home.filePath(QStringLiteral("qui")), home.filePath(QStringLiteral("collegamento"))));
        // Opening for writing creates an empty file, and the local object closes it at the end of
        // the function.
        QFile file(home.filePath(QStringLiteral("un-file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (documents)
            QVERIFY(home.mkpath(QStringLiteral("Documents")));
        // "@docs" is filled in even when the folder was not made, since filePath only joins names
        // and checks nothing.
        m_places = {{QStringLiteral("@home"), home.absolutePath()},
                    {QStringLiteral("@docs"), home.filePath(QStringLiteral("Documents"))},
                    {QStringLiteral("@here"), home.filePath(QStringLiteral("qui"))},
                    {QStringLiteral("@link"), home.filePath(QStringLiteral("collegamento"))},
                    {QStringLiteral("@file"), home.filePath(QStringLiteral("un-file"))},
                    {QStringLiteral("@ro"), home.filePath(QStringLiteral("sola-lettura"))}};
    }

private Q_SLOTS:
    void cleanup()
    {
        // A row skipped before makePlaces has no root, and without this test the home folder meant
        // here would be the real one. Write permission is given back while the root still exists,
        // because nothing can be removed from inside a folder that lacks it.
        if (m_root)
            QFile::setPermissions(QDir::home().filePath(QStringLiteral("sola-lettura")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_root.reset();
    }

    void startPath_data()
    {
        QTest::addColumn<bool>("documents");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("start");

        QTest::newRow("nothing, no documents folder") << false << ""
                                                      << "@home";
        // The same empty proposal as the row above; the documents folder now exists and is
        // preferred to the home folder.
        QTest::newRow("nothing") << true << ""
                                 << "@docs";
        QTest::newRow("a file of a folder that is there") << false << "@here/doc.pdf"
                                                          << "@here/doc.pdf";
        QTest::newRow("a folder that is there") << false << "@here"
                                                << "@here";
        QTest::newRow("a folder, with its slash") << false << "@here/"
                                                  << "@here";
        // The link counts as a folder and stays in the result as written, not replaced by its
        // target.
        QTest::newRow("through a link to a folder") << false << "@link/doc.pdf"
                                                    << "@link/doc.pdf";
        // Downloads does not exist, so the folder part is dropped and only "doc.pdf" moves to the
        // home folder.
        QTest::newRow("the download folder of a new account") << false << "@home/Downloads/doc.pdf"
                                                              << "@home/doc.pdf";
        QTest::newRow("the desktop of a new account") << true << "@home/Desktop/a.ggb"
                                                      << "@docs/a.ggb";
        // The closing slash leaves no name after the missing folder, so the result is the home
        // folder alone.
        QTest::newRow("a missing folder alone") << false << "@home/Downloads/"
                                                << "@home";
        QTest::newRow("a bare name") << false << "doc.pdf"
                                     << "@home/doc.pdf";
        QTest::newRow("a relative folder") << false << "Downloads/doc.pdf"
                                           << "@home/doc.pdf";
        // This folder exists, yet it is refused like a bare name, because it is the working
        // folder.
        QTest::newRow("the working folder") << false << "./doc.pdf"
                                            << "@home/doc.pdf";
        // The path before the name exists but is a regular file, so being there is not enough.
        QTest::newRow("a file where the folder should be") << false << "@file/doc.pdf"
                                                           << "@home/doc.pdf";
        QTest::newRow("a folder the user cannot write") << false << "@ro/doc.pdf"
                                                        << "@home/doc.pdf";
        QTest::newRow("up from a missing folder") << false << "@home/Downloads/.."
                                                  << "@home";
        // The last part is "..", which must not be carried over as a file name: the result is the
        // home folder, not the one above it.
        QTest::newRow("up as the name") << false << "@home/Downloads/../.."
                                        << "@home";
        // Only the missing folder is replaced; the name keeps its U+00A0 character.
        QTest::newRow("a name with a non-breaking space")
            << false << QStringLiteral("@home/Scaricati/doc\u00a0.pdf") << QStringLiteral("@home/doc\u00a0.pdf");
    }
    void startPath()
    {
        QFETCH(bool, documents);
        QFETCH(QString, proposed);
        QFETCH(QString, start);
        // Permission checks do not hold back the superuser, so "@ro" would count as writable and
        // the expected fallback would not happen.
        if (QTest::currentDataTag() == QLatin1String("a folder the user cannot write") && geteuid() == 0)
            QSKIP("the superuser writes every folder");
        makePlaces(documents);
        if (QTest::currentTestFailed())
            return;
        // Both sides are expanded from the same map, so they differ only if the helper chose
        // another folder or name.
        QCOMPARE(pgr::dialogStartPath(filesExpand(proposed, m_places)), filesExpand(start, m_places));
    }

    // The system's dialogs open there, with the name proposed.
    void dialogsStartThere_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");

        QTest::newRow("save into a missing folder") << true << "@home/Downloads/doc.pdf"
                                                    << "@home"
                                                    << "doc.pdf";
        QTest::newRow("save into a folder that is there") << true << "@here/doc.pdf"
                                                          << "@here"
                                                          << "doc.pdf";
        QTest::newRow("save with nothing proposed") << true << ""
                                                    << "@home"
                                                    << "";
        QTest::newRow("open with nothing proposed") << false << ""
                                                    << "@home"
                                                    << "";
        // The missing Desktop must not appear as a selected name either, so the name expected is
        // empty.
        QTest::newRow("open in a missing desktop") << false << "@home/Desktop"
                                                   << "@home"
                                                   << "";
        QTest::newRow("open in a folder that is there") << false << "@here"
                                                        << "@here"
                                                        << "";
        // A file that exists is split in two: the dialog opens in its folder, the home folder,
        // with "un-file" selected.
        QTest::newRow("open a file that is there") << false << "@file"
                                                   << "@home"
                                                   << "un-file";
    }
    void dialogsStartThere()
    {
        QFETCH(bool, saving);
        QFETCH(QString, proposed);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        makePlaces(false);
        if (QTest::currentTestFailed())
            return;
        QString shownFolder;
        QString shownName;
        // Has to be in place before the ask function is called, since that call blocks until the
        // dialog closes. The locals are captured by reference and carry what the dialog showed out
        // to the checks below.
        pgr::test::OnFileDialogShown shown([&](QFileDialog* dialog) {
            QVERIFY(dialog);
            shownFolder = dialog->directory().absolutePath();
            // With no file chosen, selectedFiles() may be empty or may give the folder itself;
            // both cases are turned into an empty name.
            const QStringList selected = dialog->selectedFiles();
            shownName = selected.isEmpty() ? QString() : QFileInfo(selected.first()).fileName();
            if (!selected.isEmpty() && QFileInfo(selected.first()).isDir())
                shownName.clear();
            // Lets the blocked call return as if the user had cancelled, which is why an empty
            // answer is expected below.
            dialog->reject();
        });
        QWidget parent;
        const QString caption = QStringLiteral("Salva");
        const QString answer = saving ? pgr::askSavePath(&parent, caption, filesExpand(proposed, m_places), QString())
                                      : pgr::askOpenPath(&parent, caption, filesExpand(proposed, m_places), QString());
        // Without a dialog the two strings would still be empty, so this is checked before they
        // are compared.
        QVERIFY(shown.shown);
        QVERIFY(answer.isEmpty());
        QCOMPARE(shownFolder, filesExpand(folder, m_places));
        QCOMPARE(shownName, name);
        QVERIFY(QFileInfo(shownFolder).isWritable());
        QVERIFY(shownFolder != QDir::currentPath());
    }
};

QTEST_MAIN(TestFileDialogs)

#include "tst_filedialogs.moc"
