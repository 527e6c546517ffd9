// The one journal of the operations that change the user's files in place: an
// operation whose process ends at any of its steps is settled at the next opening
// of the database (the files exactly as before it, or exactly as after it), and a
// journal that is damaged, or names the user's own files, removes none of them.
#include "foundation/asidejournal.h"
#include "foundation/dbconfig.h"
#include "foundation/pgconfig.h"
#include "tests/foundation/scratchfiles.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using pgr::AsideJournal;
using pgr::DbConfig;
using pgr::PgConfig;
using pgr::test::readBytes;
using pgr::test::writeBytes;

namespace {

const QString kSetting = QStringLiteral("sample_value");

QString userHome()
{
    return DbConfig::getInstance()->getBaseDirectory().absolutePath();
}

QStringList homeState()
{
    return pgr::test::folderState(userHome(), {DbConfig::databaseFileName()});
}

QFileDevice::Permissions permissionsOf(int mode)
{
    QFileDevice::Permissions p;
    const std::pair<int, QFileDevice::Permission> bits[] = {
        {0400, QFileDevice::ReadOwner}, {0200, QFileDevice::WriteOwner}, {0100, QFileDevice::ExeOwner},
        {0040, QFileDevice::ReadGroup}, {0020, QFileDevice::WriteGroup}, {0010, QFileDevice::ExeGroup},
        {0004, QFileDevice::ReadOther}, {0002, QFileDevice::WriteOther}, {0001, QFileDevice::ExeOther}};
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            p |= permission;
    }
    return p;
}

// The operation that the kill test ends at each of its steps: the maps folder set
// aside and made anew, the boards folder (not there) set aside, a page replaced and
// replaced again, a folder and a page added, the pages' folder given a wider mode;
// when it commits with the database, one setting written by its transaction.
int runSample(AsideJournal::Commit commit)
{
    const QString home = userHome();
    AsideJournal journal(QStringLiteral("sample"), commit);
    if (!journal.begin() || journal.path().isEmpty())
        return 10;
    if (!journal.setAside(home + QStringLiteral("/maps")))
        return 11;
    if (!writeBytes(home + QStringLiteral("/maps/M2/map.json"), "the new map"))
        return 12;
    if (!journal.setAside(home + QStringLiteral("/boards")))
        return 13;
    if (!journal.writeFile(home + QStringLiteral("/pages/page1.txt"), "new page 1", true))
        return 14;
    if (!journal.makeFolder(home + QStringLiteral("/pages/sub")))
        return 15;
    if (!journal.writeFile(home + QStringLiteral("/pages/sub/page2.txt"), "page 2", true))
        return 16;
    if (!journal.writeFile(home + QStringLiteral("/pages/page1.txt"), "newer page 1", false))
        return 17;
    if (!journal.changeMode(home + QStringLiteral("/pages"), permissionsOf(0755)))
        return 18;
    if (commit == AsideJournal::Commit::InDatabase) {
        pgr::DbTransaction transaction;
        if (!PgConfig::getInstance()->setConfig(kSetting, QStringLiteral("after")) || !journal.markCommitted() ||
            !transaction.end())
            return 19;
    } else if (!journal.markCommitted()) {
        return 19;
    }
    return journal.finish() ? 0 : 20;
}

// The child of killedAtEachStep(): the data root is the parent's (its environment);
// the sample operation ends the process at `step` (0: never).
int sampleChild(int commit, int step)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QStandardPaths::setTestModeEnabled(true);
    if (!DbConfig::getInstance()->open(QStringLiteral("anonymous")))
        return 2;
    AsideJournal::setStepWatcher([step](const QString&, int reached) {
        if (reached == step)
            ::kill(::getpid(), SIGKILL);
    });
    const int result = runSample(AsideJournal::Commit(commit));
    DbConfig::getInstance()->close();
    return result;
}

QByteArray jsonLine(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

class TestAsideJournal : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;

    // What the user's folder holds before the sample operation; the setting "before".
    void prepare()
    {
        const QString home = userHome();
        for (const QString& entry : QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (entry.startsWith(DbConfig::databaseFileName()))
                continue;
            const QString path = home + QLatin1Char('/') + entry;
            if (!QFileInfo(path).isSymLink() && QFileInfo(path).isDir())
                QVERIFY(QDir(path).removeRecursively());
            else
                QVERIFY(QFile::remove(path));
        }
        QVERIFY(writeBytes(home + QStringLiteral("/maps/M1/map.json"), "the user's map"));
        QVERIFY(writeBytes(home + QStringLiteral("/pages/page1.txt"), "old page 1"));
        QVERIFY(writeBytes(home + QStringLiteral("/pages/other.txt"), "another resource's"));
        QVERIFY(QFile::setPermissions(home + QStringLiteral("/pages"), permissionsOf(0700)));
        QVERIFY(writeBytes(home + QStringLiteral("/clips/mine.png"), "the user's clip"));
        QVERIFY(PgConfig::getInstance()->setConfig(kSetting, QStringLiteral("before")));
    }

    // Runs the sample operation in a child ended at `step`; true when the child was ended.
    bool runChild(int commit, int step, bool* completed)
    {
        DbConfig::getInstance()->close();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--sample-child"), QString::number(commit), QString::number(step)});
        const bool ended = child.waitForFinished(60000);
        *completed = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        const bool killed = ended && child.exitStatus() == QProcess::CrashExit;
        if (!*completed && !killed)
            qWarning().noquote() << "the child ended with" << child.exitCode() << child.readAllStandardError();
        // The next start.
        return DbConfig::getInstance()->open(QStringLiteral("anonymous")) && killed;
    }

    QString setting() { return PgConfig::getInstance()->findOne(kSetting, QString()); }

    // A journal written by hand into the user's folder, as an operation cut short
    // (or a damaged disk) would leave it.
    void leaveJournal(const QString& kind, const QString& token, const QString& commit,
                      const QList<QJsonObject>& records, const QByteArray& tail = {})
    {
        QByteArray text = jsonLine(
            {{QStringLiteral("begin"), kind}, {QStringLiteral("token"), token}, {QStringLiteral("commit"), commit}});
        for (const QJsonObject& record : records)
            text += jsonLine(record);
        text += tail;
        QVERIFY(writeBytes(userHome() + QStringLiteral("/%1-journal-%2.jsonl").arg(kind, token), text));
    }

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
    }
    void cleanup() { m_user.reset(); }

    void killedAtEachStep_data()
    {
        QTest::addColumn<int>("commit");
        QTest::newRow("committed in the journal") << int(AsideJournal::Commit::InJournal);
        QTest::newRow("committed with the database") << int(AsideJournal::Commit::InDatabase);
    }

    // The operation's process ended at each step in turn: at the next opening of the
    // database the files are exactly as before it (and the setting its transaction
    // wrote is not there), or exactly as after it (and the setting is); nothing is
    // left aside, beside the pages or in the user's folder.
    void killedAtEachStep()
    {
        QFETCH(int, commit);
        const bool withDatabase = commit == int(AsideJournal::Commit::InDatabase);
        prepare();
        const QStringList before = homeState();
        bool completed = false;
        QVERIFY(!runChild(commit, 0, &completed));
        QVERIFY(completed);
        const QStringList after = homeState();
        const QString home = userHome();
        QCOMPARE(readBytes(home + QStringLiteral("/pages/page1.txt")), QByteArray("newer page 1"));
        QCOMPARE(readBytes(home + QStringLiteral("/pages/sub/page2.txt")), QByteArray("page 2"));
        QCOMPARE(readBytes(home + QStringLiteral("/maps/M2/map.json")), QByteArray("the new map"));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/maps/M1")));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/boards")));
        QCOMPARE(pgr::test::modeOf(home + QStringLiteral("/pages")), 0755);
        QCOMPARE(after.filter(QStringLiteral("journal")), QStringList());
        QCOMPARE(setting(), withDatabase ? QStringLiteral("after") : QStringLiteral("before"));

        int undone = 0;
        int finished = 0;
        int step = 1;
        for (; step < 200; ++step) {
            prepare();
            QVERIFY2(runChild(commit, step, &completed) || completed, qPrintable(QString::number(step)));
            if (completed)
                break;
            const QStringList state = homeState();
            if (state == before) {
                QVERIFY2(!withDatabase || setting() == QLatin1String("before"), qPrintable(QString::number(step)));
                ++undone;
            } else {
                QVERIFY2(state == after,
                         qPrintable(QStringLiteral("step %1:\n%2\n-- before:\n%3\n-- after:\n%4")
                                        .arg(step)
                                        .arg(state.join(QLatin1Char('\n')), before.join(QLatin1Char('\n')),
                                             after.join(QLatin1Char('\n')))));
                QVERIFY2(!withDatabase || setting() == QLatin1String("after"), qPrintable(QString::number(step)));
                ++finished;
            }
        }
        // Every line of the journal, the commit and each thing settled was a step.
        QVERIFY2(step > 15, qPrintable(QString::number(step)));
        QVERIFY(undone > 8);
        QVERIFY(finished > 3);
    }

    void damagedJournalRemovesNothingOfTheUser_data()
    {
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QList<QJsonObject>>("records");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("stays");
        const QString home = QStringLiteral("@home");
        const QString clip = home + QStringLiteral("/clips/mine.png");
        const QJsonObject written{{"write", clip}, {"part", home + "/clips/.mine.png.0000abcd.part"}, {"kept", ""}};
        const auto stamp = [&clip](qint64 size, const QString& mtime, const QString& inode) {
            return QJsonObject{{"stamp", clip}, {"size", QString::number(size)}, {"mtime", mtime}, {"inode", inode}};
        };
        QTest::newRow("the user's clip as written, without stamp")
            << "database" << QList<QJsonObject>{written} << QByteArray() << false;
        QTest::newRow("the user's clip as written, stamp of other bytes")
            << "journal" << QList<QJsonObject>{written, stamp(3, "@mtime", "@inode")} << QByteArray() << false;
        QTest::newRow("the user's clip as written, stamp of its size only")
            << "journal" << QList<QJsonObject>{written, stamp(15, "1", "@inode")} << QByteArray() << false;
        QTest::newRow("the user's clip as written, stamp of another file")
            << "journal" << QList<QJsonObject>{written, stamp(15, "@mtime", "1")} << QByteArray() << false;
        QTest::newRow("the user's clip as the partial")
            << "database" << QList<QJsonObject>{{{"write", home + "/clips/x.png"}, {"part", clip}, {"kept", ""}}}
            << QByteArray() << false;
        QTest::newRow("the user's clip as the kept copy")
            << "database" << QList<QJsonObject>{{{"write", home + "/clips/other.png"}, {"part", ""}, {"kept", clip}}}
            << QByteArray() << false;
        QTest::newRow("the user's clip as the kept copy, committed")
            << "journal"
            << QList<QJsonObject>{{{"write", home + "/clips/other.png"}, {"part", ""}, {"kept", clip}},
                                  {{"commit", true}}}
            << QByteArray() << false;
        QTest::newRow("a relative path") << "journal"
                                         << QList<QJsonObject>{{{"write", "clips/mine.png"},
                                                                {"part", ""},
                                                                {"kept", ""}},
                                                               stamp(15, "@mtime", "@inode")}
                                         << QByteArray() << false;
        QTest::newRow("a path that climbs")
            << "journal"
            << QList<QJsonObject>{{{"write", home + "/maps/../clips/mine.png"}, {"part", ""}, {"kept", ""}}}
            << QByteArray() << false;
        QTest::newRow("the user's maps set aside, without their aside copy")
            << "database" << QList<QJsonObject>{{{"aside", home + "/maps"}, {"made", false}}} << QByteArray() << false;
        QTest::newRow("the user's maps set aside as made, committed")
            << "journal" << QList<QJsonObject>{{{"aside", home + "/maps"}, {"made", true}}, {{"commit", true}}}
            << QByteArray() << false;
        QTest::newRow("the user's clips folder as made")
            << "database" << QList<QJsonObject>{{{"folder", home + "/clips"}}} << QByteArray() << false;
        QTest::newRow("the user's maps folder shut")
            << "database" << QList<QJsonObject>{{{"mode", home + "/maps"}, {"was", 0}}} << QByteArray() << false;
        QTest::newRow("the last line cut")
            << "database" << QList<QJsonObject>{} << QByteArray("{\"write\":\"") + clip.toUtf8() << false;
        QTest::newRow("a header that cannot be read")
            << "neither" << QList<QJsonObject>{written} << QByteArray() << true;
    }

    // A journal that names the user's own files (damaged, or left by a foreign hand)
    // is settled at the next opening without removing, moving or narrowing any of them.
    void damagedJournalRemovesNothingOfTheUser()
    {
        QFETCH(QString, commit);
        QFETCH(QList<QJsonObject>, records);
        QFETCH(QByteArray, tail);
        QFETCH(bool, stays);
        prepare();
        const QString home = userHome();
        const QString clip = home + QStringLiteral("/clips/mine.png");
        struct stat facts = {};
        QCOMPARE(::lstat(QFile::encodeName(clip).constData(), &facts), 0);
        const QString mtime = QString::number(qint64(facts.st_mtim.tv_sec) * 1000000000LL + facts.st_mtim.tv_nsec);
        const QString inode = QString::number(quint64(facts.st_ino));
        QList<QJsonObject> named;
        for (const QJsonObject& record : std::as_const(records)) {
            QJsonObject filled;
            for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
                QString text = it.value().toString();
                text.replace(QStringLiteral("@home"), home)
                    .replace(QStringLiteral("@mtime"), mtime)
                    .replace(QStringLiteral("@inode"), inode);
                filled.insert(it.key(), it.value().isString() ? QJsonValue(text) : it.value());
            }
            named.append(filled);
        }
        leaveJournal(QStringLiteral("sample"), QStringLiteral("1700000000000"), commit, named,
                     QByteArray(tail).replace("@home", home.toUtf8()));
        const QStringList before = homeState();
        DbConfig::getInstance()->close();
        if (stays)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read; left as it is")));
        QVERIFY(DbConfig::getInstance()->open(QStringLiteral("anonymous")));
        QStringList after = homeState();
        QStringList expected = before;
        if (!stays)
            expected.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("sample-journal-")); });
        QCOMPARE(after, expected);
        QCOMPARE(readBytes(clip), QByteArray("the user's clip"));
    }

    // The journal the import wrote in the program's earlier versions, left by an
    // import cut short before its commit: the maps folder comes back, and so does the
    // original of a picture it replaced; a picture it names as written over nothing
    // (which that journal cannot tell from the user's own) stays.
    void earlierImportJournalRestoresAndRemovesNothing()
    {
        prepare();
        const QString home = userHome();
        const QString token = QStringLiteral("1700000000001");
        QVERIFY(writeBytes(home + QStringLiteral("/clips.before-import-") + token + QStringLiteral("/kept.png"),
                           "the original"));
        QVERIFY(writeBytes(home + QStringLiteral("/clips/kept.png"), "the import's"));
        const QStringList before = homeState();
        QVERIFY(QDir().rename(home + QStringLiteral("/maps"), home + QStringLiteral("/maps.before-import-") + token));
        QVERIFY(writeBytes(home + QStringLiteral("/maps/M9/map.json"), "the import's map"));
        QVERIFY(writeBytes(home + QStringLiteral("/import-journal.json"),
                           QJsonDocument(QJsonObject{{"token", token},
                                                     {"pictures", QJsonArray{"mine.png", "kept.png"}},
                                                     {"existing", QJsonArray{"kept.png"}}})
                               .toJson()));
        DbConfig::getInstance()->close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("import cut short before its commit")));
        QVERIFY(DbConfig::getInstance()->open(QStringLiteral("anonymous")));
        QStringList expected = before;
        expected.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("clips.before-import")); });
        expected.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("clips/kept.png")); });
        QStringList state = homeState();
        QCOMPARE(readBytes(home + QStringLiteral("/clips/kept.png")), QByteArray("the original"));
        state.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("clips/kept.png")); });
        QCOMPARE(state, expected);
        QCOMPARE(readBytes(home + QStringLiteral("/clips/mine.png")), QByteArray("the user's clip"));
    }

    // The journal of an operation that runs is left alone by the settling of the
    // others (a nested event loop, another process); a failure then undoes it.
    void runningOperationIsLeftAlone()
    {
        prepare();
        const QStringList before = homeState();
        const QString home = userHome();
        AsideJournal journal(QStringLiteral("sample"), AsideJournal::Commit::InJournal);
        QVERIFY(journal.begin());
        QVERIFY(QFileInfo::exists(journal.path()));
        QVERIFY(journal.setAside(home + QStringLiteral("/maps")));
        QVERIFY(journal.writeFile(home + QStringLiteral("/pages/page1.txt"), "new page 1", true));
        AsideJournal::recoverAll();
        AsideJournal other(QStringLiteral("sample"), AsideJournal::Commit::InJournal);
        QVERIFY(other.begin());
        QVERIFY(other.path() != journal.path());
        QVERIFY(other.finish());
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/maps")));
        QCOMPARE(readBytes(home + QStringLiteral("/pages/page1.txt")), QByteArray("new page 1"));
        QVERIFY(journal.undo());
        QCOMPARE(homeState(), before);
    }

    // Without a user's database the journal lives in memory: the operation still
    // undoes itself, and nothing is written for a next start.
    void withoutADatabaseInMemoryOnly()
    {
        pgr::test::ScratchFolder scratch;
        QVERIFY(scratch.reset());
        QVERIFY(writeBytes(scratch.path(QStringLiteral("out/page.txt")), "old"));
        const QStringList before = pgr::test::folderState(scratch.root());
        DbConfig::getInstance()->close();
        AsideJournal journal(QStringLiteral("unzip"), AsideJournal::Commit::InJournal);
        QVERIFY(journal.begin());
        QVERIFY(journal.path().isEmpty());
        QVERIFY(journal.makeFolder(scratch.path(QStringLiteral("out/new"))));
        QVERIFY(journal.writeFile(scratch.path(QStringLiteral("out/page.txt")), "new", true));
        QVERIFY(journal.writeFile(scratch.path(QStringLiteral("out/new/added.txt")), "added", true));
        QVERIFY(journal.undo());
        QCOMPARE(pgr::test::folderState(scratch.root()), before);
        QVERIFY(DbConfig::getInstance()->open(QStringLiteral("anonymous")));
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--sample-child") == 0) {
        QCoreApplication app(argc, argv);
        return sampleChild(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestAsideJournal test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_asidejournal.moc"
