// The modes of files the user saves where he chooses: those the session's umask gives
// new files (the program's own umask keeps its data the user's alone), a replaced
// file's own, the program's data folders kept private, and the hostile variants of a
// shared folder in which another account swaps the file or its folder.
#include "foundation/resourcemanager.h"
#include "foundation/savedfilemodes.h"
#include "tests/foundation/scratchfiles.h"
#include "tests/support/hangbound.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using pgr::test::writeBytes;

namespace {

// A file written as the program writes (QSaveFile, under the program's umask).
bool save(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

class TestSavedFileModes : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempDataRoot> m_root;
    std::unique_ptr<QTemporaryDir> m_out;
    mode_t m_umask = 0;

    QString out(const QString& name) const { return m_out->filePath(name); }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<pgr::test::TempDataRoot>();
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
        // As start-up: the program's own umask, the session's recorded.
        m_umask = ::umask(077);
    }
    void cleanup()
    {
        ::umask(m_umask);
        pgr::recordSessionUmask(022);
        m_out.reset();
        m_root.reset();
    }

    // Before start-up records one, the session's umask is the process's own, read
    // without changing it; a record then holds.
    void theProcessUmaskBeforeARecord()
    {
        pgr::forgetSessionUmask();
        QCOMPARE(pgr::sessionUmask(), mode_t(077));
        ::umask(027);
        QCOMPARE(pgr::sessionUmask(), mode_t(027));
        QCOMPARE(::umask(077), mode_t(027));
        pgr::recordSessionUmask(0);
        QCOMPARE(pgr::sessionUmask(), mode_t(0));
    }

    void newAndReplacedFiles_data()
    {
        QTest::addColumn<int>("session"); // the session's umask
        QTest::addColumn<int>("earlier"); // the mode of a file already there; -1: none
        QTest::addColumn<int>("mode");
        QTest::newRow("new, 022") << 022 << -1 << 0644;
        QTest::newRow("new, 027") << 027 << -1 << 0640;
        QTest::newRow("new, 002") << 002 << -1 << 0664;
        QTest::newRow("new, 077") << 077 << -1 << 0600;
        QTest::newRow("new, 000") << 000 << -1 << 0666;
        QTest::newRow("replaced 0604, 022") << 022 << 0604 << 0604;
        QTest::newRow("replaced 0600, 022") << 022 << 0600 << 0600;
        QTest::newRow("replaced 0664, 077") << 077 << 0664 << 0664;
        QTest::newRow("replaced 0755, 022: no more than it had") << 022 << 0755 << 0755;
        QTest::newRow("replaced 04755, 022: no set-user-id") << 022 << 04755 << 0755;
    }
    void newAndReplacedFiles()
    {
        QFETCH(int, session);
        QFETCH(int, earlier);
        QFETCH(int, mode);
        pgr::recordSessionUmask(mode_t(session));
        const QString path = out(QStringLiteral("esportato.pdf"));
        if (earlier >= 0) {
            QVERIFY(writeBytes(path, "prima"));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(earlier)), 0);
        }
        const pgr::SavedFileModes modes(path);
        QVERIFY(save(path, "dopo"));
        QVERIFY(modes.apply());
        QCOMPARE(pgr::test::modeOf(path), mode);
        QCOMPARE(pgr::test::readBytes(path), QByteArray("dopo"));
    }

    // The user's own link is followed, as the save writes through it; a file in the
    // program's data folders (chosen directly or through a link) stays the user's alone.
    void linksAndTheProgramsFolders_data()
    {
        QTest::addColumn<QString>("where"); // "out": a folder of the user's; "data": the working folder
        QTest::addColumn<bool>("throughALink");
        QTest::addColumn<bool>("earlier"); // a file of mode 0644 already there
        QTest::addColumn<int>("mode");
        QTest::newRow("a link of the user's to a new file") << "out" << true << false << 0644;
        QTest::newRow("a link of the user's to a file 0640") << "out" << true << true << 0640;
        QTest::newRow("the working folder") << "data" << false << false << 0600;
        QTest::newRow("the working folder, a file 0644 there") << "data" << false << true << 0600;
        QTest::newRow("a link into the working folder") << "data" << true << false << 0600;
        QTest::newRow("the settings folder") << "settings" << false << false << 0600;
    }
    void linksAndTheProgramsFolders()
    {
        QFETCH(QString, where);
        QFETCH(bool, throughALink);
        QFETCH(bool, earlier);
        QFETCH(int, mode);
        pgr::recordSessionUmask(022);
        QString folder = m_out->path();
        if (where == QLatin1String("data"))
            folder = pgr::ResourceManager().getPagoraWorkingDir().absolutePath();
        else if (where == QLatin1String("settings"))
            folder = pgr::ResourceManager().getOrvessaSettingsDir().absolutePath();
        const QString target = folder + QStringLiteral("/salvato.pgd");
        if (earlier) {
            // Through a link, the earlier mode is the target's: 0640; straight, 0644.
            QVERIFY(writeBytes(target, "prima"));
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), throughALink ? 0640 : 0644), 0);
        }
        QString chosen = target;
        if (throughALink) {
            chosen = out(QStringLiteral("collegamento.pgd"));
            QVERIFY(QFile::link(target, chosen));
        }
        const pgr::SavedFileModes modes(chosen);
        QVERIFY(save(chosen, "dopo"));
        QVERIFY(modes.apply());
        QCOMPARE(pgr::test::readBytes(target), QByteArray("dopo"));
        QCOMPARE(pgr::test::modeOf(target), mode);
        if (throughALink)
            QVERIFY(QFileInfo(chosen).isSymLink());
    }

    // Another account of a shared folder (here: the test itself, between the save and
    // the modes) puts something else at the path or in place of the folder: nothing
    // but the file saved is ever given modes, nothing waits, the log says so.
    void whatAnotherAccountSwapsIn_data()
    {
        QTest::addColumn<QString>("swap");
        QTest::newRow("a link to a private file") << "link";
        QTest::newRow("a link to a private folder") << "folder link";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a hard link of a private file") << "hard link";
        QTest::newRow("the folder swapped for a link") << "folder swapped";
        QTest::newRow("the file gone") << "gone";
        QTest::newRow("a folder") << "folder";
    }
    void whatAnotherAccountSwapsIn()
    {
        QFETCH(QString, swap);
        pgr::recordSessionUmask(022);
        // The user's private things, which must stay 0600 / 0700.
        const QString secret = m_root->path() + QStringLiteral("/segreto/chiave");
        QVERIFY(writeBytes(secret, "chiave"));
        QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(secret).path()).constData(), 0700), 0);
        const QString shared = out(QStringLiteral("condivisa"));
        QVERIFY(QDir().mkpath(shared));
        const QString path = shared + QStringLiteral("/chiave");
        const pgr::SavedFileModes modes(path);
        QVERIFY(save(path, "esportato"));
        if (swap != QLatin1String("folder swapped"))
            QVERIFY(QFile::remove(path));
        if (swap == QLatin1String("link")) {
            QVERIFY(QFile::link(secret, path));
        } else if (swap == QLatin1String("folder link")) {
            QVERIFY(QFile::link(QFileInfo(secret).path(), path));
        } else if (swap == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (swap == QLatin1String("hard link")) {
            QCOMPARE(::link(QFile::encodeName(secret).constData(), QFile::encodeName(path).constData()), 0);
        } else if (swap == QLatin1String("folder swapped")) {
            QVERIFY(QDir().rename(shared, out(QStringLiteral("vecchia"))));
            QVERIFY(QFile::link(QFileInfo(secret).path(), shared));
        } else if (swap == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        }
        pgr::test::LogCapture log;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!modes.apply() || swap == QLatin1String("hard link"));
        // No wait for a FIFO's writer: the wall clock, with a hang guard's margin.
        QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(10000), qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(pgr::test::modeOf(secret), 0600);
        QCOMPARE(pgr::test::modeOf(QFileInfo(secret).path()), 0700);
        if (swap != QLatin1String("hard link"))
            QVERIFY(log.contains(QStringLiteral("saved file")));
    }

    // A printer that prints on paper names no file: nothing to give.
    void noPathNothingToGive()
    {
        const pgr::SavedFileModes modes{QString()};
        QVERIFY(modes.apply());
    }
};

QTEST_GUILESS_MAIN(TestSavedFileModes)
#include "tst_savedfilemodes.moc"
