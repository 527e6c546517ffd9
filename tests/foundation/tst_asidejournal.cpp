// The one journal of the operations that change the user's files in place: an
// operation whose process ends at any of its steps is settled at the next opening
// of the database (the files exactly as before it, or exactly as after it), and a
// journal that is damaged, or names the user's own files, removes none of them.
#include "foundation/asidejournal.h"
#include "foundation/dbconfig.h"
#include "foundation/pgconfig.h"
#include "tests/foundation/scratchfiles.h"
#include "tests/support/hangbound.h"
#include "tests/support/hostiletext.h"
#include "tests/support/longjournal.h"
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
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using pgr::AsideJournal;
using pgr::DbConfig;
using pgr::PgConfig;
using pgr::test::readBytes;
using pgr::test::writeBytes;

namespace {

// The one thing runSample() changes inside the database. prepare() sets it to "before" and the
// operation's transaction to "after", so its value after a restart tells on which side of the
// commit the database ended, to be compared with the side on which the files ended.
const QString kSetting = QStringLiteral("sample_value");
// The processor time the settling of a journal may take per megabyte of it.
constexpr int kSettlingMsPerMegabyte = 400;
// The account of the files that are another's (made so when the tests run as root).
constexpr uid_t kOtherAccount = 65534;

// Valid while a user's database is open. The tests take it into a local before they close the
// database, and go on using that copy while it is closed.
QString userHome()
{
    return DbConfig::getInstance()->getBaseDirectory().absolutePath();
}

// The user's folder as a list of lines that two moments can be compared by. The database's own
// file name is handed over apart: its content differs from run to run, and what matters in it is
// asked through setting().
QStringList homeState()
{
    return pgr::test::folderState(userHome(), {DbConfig::databaseFileName()});
}

// Turns an octal mode into Qt's flags, bit by bit: 0750 gives read, write and execute for the
// owner, read and execute for the group, nothing for others. Bits above 0777 have no entry in the
// table and are dropped, so a mode with set-id or sticky bits needs chmod() itself.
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
    // Each failure returns a number of its own, 10 to 20, which becomes the child's exit code and
    // so names the step that failed in the parent's warning.
    const QString home = userHome();
    AsideJournal journal(QStringLiteral("sample"), commit);
    // An empty path means a journal kept in memory only, as when no database is open. A kill would
    // then leave nothing for the next start to settle, so the sample refuses to go on.
    if (!journal.begin() || journal.path().isEmpty())
        return 10;
    if (!journal.setAside(home + QStringLiteral("/maps")))
        return 11;
    // Written past the journal on purpose: the folder's old content is already set aside, and that
    // one record has to cover whatever appears under the name afterwards. Undoing must take M2
    // away with the new folder and bring M1 back.
    if (!writeBytes(home + QStringLiteral("/maps/M2/map.json"), "the new map"))
        return 12;
    // prepare() makes no boards folder, so this covers a name with nothing under it: setting it
    // aside must succeed, and no such folder may exist after either outcome.
    if (!journal.setAside(home + QStringLiteral("/boards")))
        return 13;
    if (!journal.writeFile(home + QStringLiteral("/pages/page1.txt"), "new page 1", true))
        return 14;
    if (!journal.makeFolder(home + QStringLiteral("/pages/sub")))
        return 15;
    if (!journal.writeFile(home + QStringLiteral("/pages/sub/page2.txt"), "page 2", true))
        return 16;
    // The second write of the same page. An undo has to go back past "new page 1" to the user's
    // "old page 1", while a commit must leave "newer page 1"; an undo that stopped at the copy
    // kept by the second write would show as a state that is neither before nor after.
    if (!journal.writeFile(home + QStringLiteral("/pages/page1.txt"), "newer page 1", false))
        return 17;
    // prepare() gave the folder 0700, so the wider mode is a change of its own that must be kept
    // on a commit and taken back on an undo.
    if (!journal.changeMode(home + QStringLiteral("/pages"), permissionsOf(0755)))
        return 18;
    // The two ways of committing differ in what decides the outcome. With the database, the mark
    // is made inside the same transaction as the setting, so both take effect together when end()
    // succeeds; otherwise the mark in the journal decides alone and the setting is not touched.
    if (commit == AsideJournal::Commit::InDatabase) {
        pgr::DbTransaction transaction;
        // The order matters and the conditions short-circuit: first the setting, then the mark,
        // then the end of the transaction. end() is not reached when either of the first two
        // fails, so a half-made transaction is never committed here.
        if (!PgConfig::getInstance()->setConfig(kSetting, QStringLiteral("after")) || !journal.markCommitted() ||
            !transaction.end())
            return 19;
    } else if (!journal.markCommitted()) {
        return 19;
    }
    // The commit has been made by now, so a failure to clean up gets its own number, 20, apart
    // from the 19 of a failed commit.
    return journal.finish() ? 0 : 20;
}

// The child of killedAtEachStep(): the data root is the parent's (its environment);
// the sample operation ends the process at `step` (0: never).
int sampleChild(int commit, int step)
{
    // These names and the test mode go in before the first use of DbConfig, because the folders
    // QStandardPaths gives depend on them. Set later, the child could open another place than the
    // parent prepared.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QStandardPaths::setTestModeEnabled(true);
    // The number 2 keeps a database that does not open apart from the sample's own 10 to 20.
    if (!DbConfig::getInstance()->open(QStringLiteral("anonymous")))
        return 2;
    // The watcher is told the number of the step reached. SIGKILL cannot be caught: no destructor
    // runs and no buffer of the process is flushed, so the disk shows just what had been handed to
    // the system by that step. Steps count from 1, which is why 0 lets the operation run through.
    AsideJournal::setStepWatcher([step](const QString&, int reached) {
        if (reached == step)
            ::kill(::getpid(), SIGKILL);
    });
    // The result is taken before the database is closed, so the exit code speaks of the operation
    // alone.
    const int result = runSample(AsideJournal::Commit(commit));
    DbConfig::getInstance()->close();
    return result;
}

// One record as one line of a journal. Compact JSON holds no line break, and a newline inside a
// string is written as an escape, so even a folder name with a newline in it stays on its line.
// QJsonObject sorts its keys: a header given as begin, token, commit comes out as begin, commit,
// token.
QByteArray jsonLine(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

// Most tests follow one path: prepare() fills the user's folder, a journal is left in it by a
// killed child, by hand or by an operation that was not finished, the database is closed, and
// opening it again settles the journal. What is compared is the folder's state before and after.
// The states must be taken after the last thing planted, or the test's own files would count as
// changes.
class TestAsideJournal : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;

    // What the user's folder holds before the sample operation; the setting "before".
    void prepare()
    {
        // Empties the folder first, since killedAtEachStep() calls this once per step with the
        // same user: what one round leaves must not be mistaken for the work of the next. The
        // database must be open, for the folder's path and for the setting.
        const QString home = userHome();
        // Hidden entries are listed too, because partial and kept copies have names that begin
        // with a dot and would otherwise live on into the next round.
        for (const QString& entry : QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            // Compared by prefix, so that files named after the database with a suffix stay as
            // well; the database is open while the folder around it is emptied.
            if (entry.startsWith(DbConfig::databaseFileName()))
                continue;
            const QString path = home + QLatin1Char('/') + entry;
            // The link is asked for first, because isDir() follows it: a link to a folder has to
            // be removed as a link, and must not lead the recursive removal into the folder it
            // points to.
            if (!QFileInfo(path).isSymLink() && QFileInfo(path).isDir())
                QVERIFY(QDir(path).removeRecursively());
            else
                QVERIFY(QFile::remove(path));
        }
        QVERIFY(writeBytes(home + QStringLiteral("/maps/M1/map.json"), "the user's map"));
        QVERIFY(writeBytes(home + QStringLiteral("/pages/page1.txt"), "old page 1"));
        QVERIFY(writeBytes(home + QStringLiteral("/pages/other.txt"), "another resource's"));
        // Set outright rather than left to the umask, so that the sample's change to 0755 is a
        // change on every machine.
        QVERIFY(QFile::setPermissions(home + QStringLiteral("/pages"), permissionsOf(0700)));
        // This text is 15 bytes long, the size that the hand-written stamps of the clip give when
        // they are meant to match.
        QVERIFY(writeBytes(home + QStringLiteral("/clips/mine.png"), "the user's clip"));
        QVERIFY(PgConfig::getInstance()->setConfig(kSetting, QStringLiteral("before")));
    }

    // Runs the sample operation in a child ended at `step`; true when the child was ended.
    bool runChild(int commit, int step, bool* completed)
    {
        // The parent lets go of the database before the child opens the same one, and takes it up
        // again afterwards; that second opening is what settles the journal the child left.
        DbConfig::getInstance()->close();
        QProcess child;
        // The child is this same program: main() recognises the first argument and runs
        // sampleChild() in place of the tests. Both values travel as decimal text, the commit as
        // the number of its enum value.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--sample-child"), QString::number(commit), QString::number(step)});
        // After a minute without an end, both the completed flag and the killed result are false,
        // and the caller's check fails instead of waiting on.
        const bool ended = child.waitForFinished(60000);
        *completed = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        // QProcess reports a process ended by a signal as CrashExit, which is how the planned kill
        // is told from a child that ran through or gave up with a number.
        const bool killed = ended && child.exitStatus() == QProcess::CrashExit;
        if (!*completed && !killed)
            qWarning().noquote() << "the child ended with" << child.exitCode() << child.readAllStandardError();
        // The next start.
        return DbConfig::getInstance()->open(QStringLiteral("anonymous")) && killed;
    }

    // An absent setting reads as an empty string, which equals neither "before" nor "after", so it
    // fails both comparisons.
    QString setting() { return PgConfig::getInstance()->findOne(kSetting, QString()); }

    // A journal written by hand into the user's folder, as an operation cut short
    // (or a damaged disk) would leave it.
    void leaveJournal(const QString& kind, const QString& token, const QString& commit,
                      const QList<QJsonObject>& records, const QByteArray& tail = {})
    {
        // The header has no "paths" entry, which marks the earlier format, where paths are
        // absolute. The file's name repeats the header's kind and token: "sample" and
        // "1700000000000" give sample-journal-1700000000000.jsonl.
        QByteArray text = jsonLine(
            {{QStringLiteral("begin"), kind}, {QStringLiteral("token"), token}, {QStringLiteral("commit"), commit}});
        for (const QJsonObject& record : records)
            text += jsonLine(record);
        // Added as it is, with no line break after it, so that a last line cut in the middle of a
        // write can be imitated.
        text += tail;
        QVERIFY(writeBytes(userHome() + QStringLiteral("/%1-journal-%2.jsonl").arg(kind, token), text));
    }

private Q_SLOTS:
    // QTest runs this before each row of a data-driven test too, so every row starts with a user
    // of its own and an open database.
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
    }
    // Also run after a failed check, so the temporary user goes away whichever way the test ended.
    void cleanup() { m_user.reset(); }

    // The commit is held as an int because it has to cross to the child as a command argument.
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
        // Both reference states are measured, not written out: this one before any run, the other
        // after a run that nothing cuts short. Each killed run must then match one of the two
        // whole.
        const QStringList before = homeState();
        bool completed = false;
        // Step 0 never comes, so the child is expected to complete: runChild() returns false for
        // "not killed" and sets the flag.
        QVERIFY(!runChild(commit, 0, &completed));
        QVERIFY(completed);
        const QStringList after = homeState();
        const QString home = userHome();
        // The reference is checked itself before anything is measured against it; a sample that
        // did nothing would otherwise make both states equal and let every step pass.
        QCOMPARE(readBytes(home + QStringLiteral("/pages/page1.txt")), QByteArray("newer page 1"));
        QCOMPARE(readBytes(home + QStringLiteral("/pages/sub/page2.txt")), QByteArray("page 2"));
        QCOMPARE(readBytes(home + QStringLiteral("/maps/M2/map.json")), QByteArray("the new map"));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/maps/M1")));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/boards")));
        QCOMPARE(pgr::test::modeOf(home + QStringLiteral("/pages")), 0755);
        // A completed operation must leave no file with "journal" in its name.
        QCOMPARE(after.filter(QStringLiteral("journal")), QStringList());
        // Only the commit with the database writes the setting; with the journal alone it keeps
        // the value prepare() gave.
        QCOMPARE(setting(), withDatabase ? QStringLiteral("after") : QStringLiteral("before"));

        int undone = 0;
        int finished = 0;
        int step = 1;
        // The number of steps is not known in advance: the loop kills one step later each time
        // until a child completes because it never reached the step. The 200 only bounds the loop.
        for (; step < 200; ++step) {
            prepare();
            // A child that was neither killed nor completed, because it failed or hung, stops the
            // test here with the step's number.
            QVERIFY2(runChild(commit, step, &completed) || completed, qPrintable(QString::number(step)));
            if (completed)
                break;
            const QStringList state = homeState();
            // Files back at the start demand the old setting as well. Files undone beside a
            // setting of "after" would mean that the database and the journal disagree about the
            // commit.
            if (state == before) {
                QVERIFY2(!withDatabase || setting() == QLatin1String("before"), qPrintable(QString::number(step)));
                ++undone;
            } else {
                // Anything that is not wholly "before" must be wholly "after"; a mixture, such as
                // the old maps beside the new page, fails and prints all three states.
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
        // Both outcomes must really have occurred, at least 9 steps undone and 4 finished. Without
        // these counts, a kill that came only on one side of the commit would pass while half of
        // the recovery went untried.
        QVERIFY(undone > 8);
        QVERIFY(finished > 3);
    }

    // The column "stays" tells whether the journal file itself is still there after the opening:
    // false where it was settled and removed, true where it could not be read and was left. The
    // user's files must be unchanged in both cases.
    void damagedJournalRemovesNothingOfTheUser_data()
    {
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QList<QJsonObject>>("records");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("stays");
        // QTest builds the rows before init() has made a user, so the folder is not known yet. The
        // test puts the real path, time and inode in place of these words.
        const QString home = QStringLiteral("@home");
        const QString clip = home + QStringLiteral("/clips/mine.png");
        // Claims that the operation wrote the clip where nothing had been (no kept copy), so that
        // undoing it would mean removing the clip. The rows that follow vary the evidence for that
        // claim.
        const QJsonObject written{{"write", clip}, {"part", home + "/clips/.mine.png.0000abcd.part"}, {"kept", ""}};
        // Size, time and inode are held as text: a JSON number is read as a double, exact only up
        // to 2^53, about 9.0e15, while a time in nanoseconds is about 1.7e18.
        const auto stamp = [&clip](qint64 size, const QString& mtime, const QString& inode) {
            return QJsonObject{{"stamp", clip}, {"size", QString::number(size)}, {"mtime", mtime}, {"inode", inode}};
        };
        QTest::newRow("the user's clip as written, without stamp")
            << "database" << QList<QJsonObject>{written} << QByteArray() << false;
        // The next three rows each have one fact wrong and the others right: the size (3 instead
        // of 15), then the time, then the inode. Each fact alone has to be enough to keep the
        // file.
        QTest::newRow("the user's clip as written, stamp of other bytes")
            << "journal" << QList<QJsonObject>{written, stamp(3, "@mtime", "@inode")} << QByteArray() << false;
        QTest::newRow("the user's clip as written, stamp of its size only")
            << "journal" << QList<QJsonObject>{written, stamp(15, "1", "@inode")} << QByteArray() << false;
        QTest::newRow("the user's clip as written, stamp of another file")
            << "journal" << QList<QJsonObject>{written, stamp(15, "@mtime", "1")} << QByteArray() << false;
        QTest::newRow("the user's clip as the partial")
            << "database" << QList<QJsonObject>{{{"write", home + "/clips/x.png"}, {"part", clip}, {"kept", ""}}}
            << QByteArray() << false;
        // Undoing this record would move the clip over to other.png, and committing it, as in the
        // next row, would drop the clip as a copy no longer needed. Neither may happen.
        QTest::newRow("the user's clip as the kept copy")
            << "database" << QList<QJsonObject>{{{"write", home + "/clips/other.png"}, {"part", ""}, {"kept", clip}}}
            << QByteArray() << false;
        QTest::newRow("the user's clip as the kept copy, committed")
            << "journal"
            << QList<QJsonObject>{{{"write", home + "/clips/other.png"}, {"part", ""}, {"kept", clip}},
                                  {{"commit", true}}}
            << QByteArray() << false;
        // The earlier builds wrote absolute paths only: a relative one is no record of theirs.
        QTest::newRow("a relative path in an earlier build's journal")
            << "journal"
            << QList<QJsonObject>{{{"write", "clips/mine.png"}, {"part", ""}, {"kept", ""}},
                                  stamp(15, "@mtime", "@inode")}
            << QByteArray() << true;
        // The path ends at the user's own clip, inside the folder, yet the ".." in it is enough to
        // refuse the journal as a whole.
        QTest::newRow("a path that climbs")
            << "journal"
            << QList<QJsonObject>{{{"write", home + "/maps/../clips/mine.png"}, {"part", ""}, {"kept", ""}}}
            << QByteArray() << true;
        // Without the aside copy there is nothing to put back, so the folder now under the name
        // has to be taken for the user's own and not for something the operation made.
        QTest::newRow("the user's maps set aside, without their aside copy")
            << "database" << QList<QJsonObject>{{{"aside", home + "/maps"}, {"made", false}}} << QByteArray() << false;
        QTest::newRow("the user's maps set aside as made, committed")
            << "journal" << QList<QJsonObject>{{{"aside", home + "/maps"}, {"made", true}}, {{"commit", true}}}
            << QByteArray() << false;
        QTest::newRow("the user's clips folder as made")
            << "database" << QList<QJsonObject>{{{"folder", home + "/clips"}}} << QByteArray() << false;
        QTest::newRow("the user's maps folder shut")
            << "database" << QList<QJsonObject>{{{"mode", home + "/maps"}, {"was", 0}}} << QByteArray() << false;
        // A cut last line is what a process ended in the middle of a write leaves, so the journal
        // still counts as readable and is settled. A broken line with others after it is another
        // matter and makes the journal stay.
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
        // Read after prepare(), which has just made the file: the time and inode differ from row
        // to row. lstat() gives the facts of the name itself, not of a link's target.
        struct stat facts = {};
        QCOMPARE(::lstat(QFile::encodeName(clip).constData(), &facts), 0);
        // Seconds and nanoseconds as one number: 1700000000 s and 5 ns become 1700000000000000005.
        const QString mtime = QString::number(qint64(facts.st_mtim.tv_sec) * 1000000000LL + facts.st_mtim.tv_nsec);
        const QString inode = QString::number(quint64(facts.st_ino));
        QList<QJsonObject> named;
        // Fills the words in string values only. A value such as "made" or "was" is no string,
        // toString() gives an empty text for it, and so the value itself is passed on.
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
        // Taken with the journal already in the folder, so that a journal that stays needs no
        // special case; one that goes is taken out of the expected list below.
        const QStringList before = homeState();
        DbConfig::getInstance()->close();
        // The warning is required, not just silenced: QTest fails a test whose announced message
        // does not come.
        if (stays)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read.*left as it is")));
        QVERIFY(DbConfig::getInstance()->open(QStringLiteral("anonymous")));
        QStringList after = homeState();
        QStringList expected = before;
        if (!stays)
            expected.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("sample-journal-")); });
        QCOMPARE(after, expected);
        QCOMPARE(readBytes(clip), QByteArray("the user's clip"));
    }

    void forgedJournalChangesNothingOutside_data()
    {
        // "journal": the text left under the journal's name (@home the user's folder,
        // @out a folder outside it, @mtime and @inode the facts of @out/folder/file.txt,
        // @clip those of the user's clip, @theirs those of @theirsfile); or a kind of file instead: "fifo", "zero" (a
        // link to /dev/zero), "huge" (a sparse file past a journal's bound), "legacy
        // import" (the earlier build's import journal), "import fifo" (a FIFO under its name). "stays": the journal is
        // left as it is; "blocked": a folder no later operation may set aside.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<QString>("blocked");
        // What is put in the user's folder before the opening: "link|<name>|<target>",
        // "folder|<name>", "fifo|<name>", "device|<name>" (like /dev/null), "theirs|<name>|<folder in it>"
        // (a folder of another account), "hardlink|<name>|<file>" (@theirsfile: a file of
        // another account outside).
        QTest::addColumn<QStringList>("planted");
        // The two headers differ in one entry, "paths", and that decides how every path after it
        // is read: absolute in the earlier format, relative to the user's folder in the current
        // one. A path of the other sort makes the journal unreadable.
        const QByteArray earlier = jsonLine({{"begin", "sample"}, {"token", "1700000000000"}, {"commit", "journal"}});
        const QByteArray current =
            jsonLine({{"begin", "sample"}, {"token", "1700000000000"}, {"commit", "journal"}, {"paths", "relative"}});
        const QByteArray commit = jsonLine({{"commit", true}});
        const auto write = [](const QString& path, const QString& kept = QString()) {
            return jsonLine({{"write", path}, {"part", ""}, {"kept", kept}});
        };
        const auto stamp = [](const QString& path, const QString& size, const QString& mtime, const QString& inode) {
            return jsonLine({{"stamp", path}, {"size", size}, {"mtime", mtime}, {"inode", inode}});
        };
        const QByteArray outsideFolder = jsonLine({{"aside", "@out/folder"}, {"made", false}});
        const QByteArray userMaps = jsonLine({{"aside", "@home/maps"}, {"made", false}});
        QTest::newRow("an outside folder set aside")
            << "text" << earlier + outsideFolder << true << QString() << QStringList();
        QTest::newRow("an outside folder set aside, committed")
            << "text" << earlier + outsideFolder + commit << true << QString() << QStringList();
        // JSON has no octal numbers: 511 is 0777 and 448 is 0700. The record matches the folder's
        // real mode of 0700, so only its place outside the user's folder speaks against acting on
        // it.
        QTest::newRow("another user's folder opened to all")
            << "text" << earlier + jsonLine({{"mode", "@out/theirs"}, {"was", 511}, {"set", 448}}) << true << QString()
            << QStringList();
        QTest::newRow("another user's maps set aside, committed")
            << "text" << earlier + jsonLine({{"aside", "@out/theirs/maps"}, {"made", false}}) + commit << true
            << QString() << QStringList();
        // The stamp is true in every fact, 13 bytes included, so this row shows that matching
        // facts do not help a path outside the user's folder.
        QTest::newRow("an outside file as written")
            << "text"
            << earlier + write("@out/folder/file.txt") + stamp("@out/folder/file.txt", "13", "@mtime", "@inode") << true
            << QString() << QStringList();
        QTest::newRow("an outside empty folder as made")
            << "text" << earlier + jsonLine({{"folder", "@out/empty"}}) << true << QString() << QStringList();
        QTest::newRow("a relative path that climbs out")
            << "text" << current + jsonLine({{"folder", "../empty"}}) << true << QString() << QStringList();
        QTest::newRow("a path through a link in the user's folder")
            << "text"
            << earlier + write("@home/linked/file.txt") + stamp("@home/linked/file.txt", "13", "@mtime", "@inode")
            << true << QString() << QStringList();
        // Path and stamp are both right for the clip. The one thing wrong is an absolute path
        // under a header that promises relative ones.
        QTest::newRow("an absolute path in a journal of this build")
            << "text"
            << current + write("@home/clips/mine.png") + stamp("@home/clips/mine.png", "15", "@clipmtime", "@clipinode")
            << true << QString() << QStringList();
        // The line before the damaged one says that maps was set aside. As the journal stays
        // unsettled, that folder's aside copy is still spoken for, and a later operation must not
        // set maps aside again.
        QTest::newRow("a damaged line in the middle")
            << "text"
            << earlier + userMaps + QByteArray("{\"write\":\"@home/clips/mi\n") + jsonLine({{"folder", "@home/pages"}})
            << true << QStringLiteral("maps") << QStringList();
        QTest::newRow("a line of no known kind") << "text" << earlier + userMaps + jsonLine({{"rename", "@home/clips"}})
                                                 << true << QStringLiteral("maps") << QStringList();
        // The test plants this kept file with the user's own words in it. The journal is readable
        // and is settled, but nothing in it shows that the operation made the file, so the file
        // stays.
        QTest::newRow("a kept file the journal did not make, committed")
            << "text" << earlier + write("@home/clips/mine.png", "@home/clips/.mine.png.0000abcd.kept") + commit
            << false << QString() << QStringList();
        QTest::newRow("a kept file of other facts than those stamped, committed")
            << "text"
            << current + write("clips/mine.png", "clips/.mine.png.0000abcd.kept") +
                   jsonLine({{"stamp", "clips/mine.png"},
                             {"size", "1"},
                             {"mtime", "1"},
                             {"inode", "1"},
                             {"keptSize", "1"},
                             {"keptMtime", "1"},
                             {"keptInode", "1"}}) +
                   commit
            << false << QString() << QStringList();
        // Each in both formats: "@at/" names a path below the user's folder, relative
        // to it in this build's journals, absolute in the earlier builds'.
        const auto inBoth = [&](const QString& name, const QList<QJsonObject>& records, bool committed, bool staysToo,
                                const QString& held, const QStringList& planted) {
            // Makes two rows of each case. "@at/d" becomes "@home/d" under the earlier header and
            // plain "d" under the current one; values that are not strings pass through unchanged.
            for (const bool relative : {false, true}) {
                QByteArray text = relative ? current : earlier;
                for (const QJsonObject& record : records) {
                    QJsonObject filled;
                    for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
                        QString value = it.value().toString();
                        value.replace(QStringLiteral("@at/"), relative ? QString() : QStringLiteral("@home/"));
                        filled.insert(it.key(), it.value().isString() ? QJsonValue(value) : it.value());
                    }
                    text += jsonLine(filled);
                }
                if (committed)
                    text += commit;
                const QString row = name + (relative ? QStringLiteral(", relative") : QStringLiteral(", absolute"));
                QTest::newRow(qPrintable(row)) << "text" << text << staysToo << held << planted;
            }
        };
        // The name an aside copy gets is the original's, then ".before-", the kind and the token.
        // Kind and token must be those of the headers above, or the recovery would not look at
        // what the rows plant here.
        const QString asideD = QStringLiteral("d.before-sample-1700000000000");
        const QJsonObject setAsideD{{"aside", "@at/d"}, {"made", false}};
        const QJsonObject fileInD{{"write", "@at/d/file.txt"}, {"part", ""}, {"kept", ""}};
        const QJsonObject stampInD{
            {"stamp", "@at/d/file.txt"}, {"size", "13"}, {"mtime", "@mtime"}, {"inode", "@inode"}};
        // If the link were put back as the folder d, the path d/maps of the mode record would lead
        // to the outside maps folder and open it to all.
        inBoth("a link under an aside name, a folder in it opened to all",
               {{{"mode", "@at/d/maps"}, {"was", 511}, {"set", 448}}, setAsideD}, false, true, "d",
               {"link|" + asideD + "|@out/theirs"});
        inBoth("a link under an aside name two folders down, a folder in it opened to all",
               {{{"mode", "@at/a/b/d/maps"}, {"was", 511}, {"set", 448}}, {{"aside", "@at/a/b/d"}, {"made", false}}},
               false, true, "a/b/d", {"folder|a/b", "link|a/b/" + asideD + "|@out/theirs"});
        inBoth("a link under an aside name, a file in it as written", {fileInD, stampInD, setAsideD}, false, true, "d",
               {"link|" + asideD + "|@out/folder"});
        inBoth("a link under an aside name, committed", {setAsideD}, true, true, "d",
               {"link|" + asideD + "|@out/folder"});
        inBoth("a link under the aside name of a folder made, a folder in it as made",
               {{{"folder", "@at/d/empty"}}, {{"aside", "@at/d"}, {"made", true}}}, false, true, "d",
               {"link|" + asideD + "|@out"});
        // A name made of a newline, a no-break space and an em space after the letter. It would
        // come out changed from any trimming or splitting at line ends, and the link under its
        // aside name would then go unnoticed.
        const QString blanks = QStringLiteral("d\n\u00a0\u2003");
        inBoth("a link under an aside name of a newline and Unicode blanks",
               {{{"write", "@at/" + blanks + "/file.txt"}, {"part", ""}, {"kept", ""}},
                {{"stamp", "@at/" + blanks + "/file.txt"}, {"size", "13"}, {"mtime", "@mtime"}, {"inode", "@inode"}},
                {{"aside", "@at/" + blanks}, {"made", false}}},
               false, true, blanks, {"link|" + blanks + ".before-sample-1700000000000|@out/folder"});
        inBoth("a FIFO under an aside name", {setAsideD}, false, true, "d", {"fifo|" + asideD});
        inBoth("a device under an aside name", {setAsideD}, false, true, "d", {"device|" + asideD});
        inBoth("another account's folder under an aside name, a folder in it opened to all",
               {{{"mode", "@at/d/sub"}, {"was", 511}, {"set", 448}}, setAsideD}, false, true, "d",
               {"theirs|" + asideD + "|sub"});
        inBoth("another account's folder under an aside name, committed", {setAsideD}, true, true, "d",
               {"theirs|" + asideD + "|sub"});
        // Here the journal is settled and goes, since no aside copy is in doubt; the empty folder
        // e stays because the way to it leads through a folder of another account.
        inBoth("another account's folder on the way to a folder made", {{{"folder", "@at/t/e"}}}, false, false,
               QString(), {"theirs|t|e"});
        // A hard link shares the inode, size and time of the file it was made from, so every
        // stamped fact matches the kept name. What remains to tell it from a copy made by the
        // operation is its owner.
        inBoth("another account's file linked under a kept name, committed",
               {{{"write", "@at/clips/mine.png"}, {"part", ""}, {"kept", "@at/clips/.mine.png.0000beef.kept"}},
                {{"stamp", "@at/clips/mine.png"},
                 {"size", "15"},
                 {"mtime", "@clipmtime"},
                 {"inode", "@clipinode"},
                 {"keptSize", "@theirssize"},
                 {"keptMtime", "@theirsmtime"},
                 {"keptInode", "@theirsinode"}}},
               true, false, QString(), {"hardlink|clips/.mine.png.0000beef.kept|@theirsfile"});
        // A kept copy goes only when its facts are those stamped: the earlier builds
        // wrote none, so theirs never go.
        inBoth("a kept file the journal did not make, stamped with any values, committed",
               {{{"write", "@at/clips/mine.png"}, {"part", ""}, {"kept", "@at/clips/.mine.png.0000abcd.kept"}},
                {{"stamp", "@at/clips/mine.png"}, {"size", "1"}, {"mtime", "1"}, {"inode", "1"}}},
               true, false, QString(), {});
        // Opening a FIFO for reading waits until someone writes to it, so a recovery that simply
        // opened the name would hang the program's start.
        QTest::newRow("a FIFO") << "fifo" << QByteArray() << true << QString() << QStringList();
        QTest::newRow("the earlier import journal as a FIFO")
            << "import fifo" << QByteArray() << true << QString() << QStringList();
        QTest::newRow("a link to /dev/zero") << "zero" << QByteArray() << true << QString() << QStringList();
        QTest::newRow("larger than a journal may be") << "huge" << QByteArray() << true << QString() << QStringList();
        // The journal lists no existing originals, while the test puts an unlisted one in the
        // import's aside folder. The journal goes, but that folder and the picture in it must
        // stay.
        QTest::newRow("an earlier import journal that leaves an original out")
            << "legacy import" << QByteArray() << false << QString() << QStringList();
        QTest::newRow("an earlier import journal, a link under the maps' aside name")
            << "legacy import" << QByteArray() << true << QStringLiteral("maps")
            << QStringList{QStringLiteral("link|maps.before-import-1700000000001|@out/theirs")};
        QTest::newRow("an earlier import journal, a FIFO under the boards' aside name")
            << "legacy import" << QByteArray() << true << QStringLiteral("boards")
            << QStringList{QStringLiteral("fifo|boards.before-import-1700000000001")};
    }

    // A journal forged or damaged (by another hand, a backup restored elsewhere, a
    // broken disk): nothing outside the user's folder changes, no file of the user's
    // that the journal did not make goes, and the opening of the database returns at
    // once; what the recovery cannot read whole stays as it is, and so do the folders
    // it holds aside.
    void forgedJournalChangesNothingOutside()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, journal);
        QFETCH(bool, stays);
        QFETCH(QString, blocked);
        QFETCH(QStringList, planted);
        prepare();
        const QString home = userHome();
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString out = outside.path();
        // The temporary folder must not lie in the user's folder, or the rows about outside paths
        // would test inside ones.
        QVERIFY(!out.startsWith(home));
        QVERIFY(writeBytes(out + QStringLiteral("/folder/file.txt"), "outside file\n"));
        // An aside copy under the very name the forged journal's token leads to, so that a
        // recovery which followed the outside record would find something to put back and the
        // change would be seen.
        QVERIFY(writeBytes(out + QStringLiteral("/folder.before-sample-1700000000000/old.txt"), "outside copy"));
        QVERIFY(QDir().mkpath(out + QStringLiteral("/empty")));
        QVERIFY(writeBytes(out + QStringLiteral("/theirs/maps/M1/map.json"), "their map"));
        QVERIFY(writeBytes(out + QStringLiteral("/theirs/maps.before-sample-1700000000000/M0/map.json"), "their old"));
        QVERIFY(QFile::setPermissions(out + QStringLiteral("/theirs"), permissionsOf(0700)));
        QVERIFY(QFile::setPermissions(out + QStringLiteral("/theirs/maps"), permissionsOf(0700)));
        const QString theirsFile = out + QStringLiteral("/theirs.txt");
        QVERIFY(writeBytes(theirsFile, "another account's file"));
        // Only root can give a file away. Run by another account, the file stays the tester's own,
        // and the rows that depend on the owner are skipped further down.
        if (::getuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(theirsFile).constData(), kOtherAccount, kOtherAccount), 0);
        QVERIFY(QFile::link(out + QStringLiteral("/folder"), home + QStringLiteral("/linked")));
        // The planting comes after prepare() and in the order of the list, because a later entry
        // may need an earlier one: "folder|a/b" has to exist before the link below it is made.
        for (const QString& plant : std::as_const(planted)) {
            const QStringList parts = plant.split(QLatin1Char('|'));
            const QString what = parts.at(0);
            const QString at = home + QLatin1Char('/') + parts.at(1);
            const QByteArray name = QFile::encodeName(at);
            // value() gives an empty text where an entry has no third part, as with a FIFO or a
            // folder.
            const QString to = QString(parts.value(2))
                                   .replace(QStringLiteral("@theirsfile"), theirsFile)
                                   .replace(QStringLiteral("@out"), out);
            if ((what == QLatin1String("device") || what == QLatin1String("theirs") ||
                 what == QLatin1String("hardlink")) &&
                ::getuid() != 0)
                QSKIP("only root makes devices and another account's files");
            if (what == QLatin1String("folder")) {
                QVERIFY(QDir().mkpath(at));
            } else if (what == QLatin1String("link")) {
                QVERIFY(QFile::link(to, at));
            } else if (what == QLatin1String("fifo")) {
                QCOMPARE(::mkfifo(name.constData(), 0600), 0);
            } else if (what == QLatin1String("device")) {
                QCOMPARE(::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
            } else if (what == QLatin1String("hardlink")) {
                QCOMPARE(::link(QFile::encodeName(to).constData(), name.constData()), 0);
            } else {
                // What remains is "theirs". Both folders are made first and only then handed to
                // the other account, the outer one included, so that the owner changes on the
                // whole way down.
                QVERIFY(QDir().mkpath(at + QLatin1Char('/') + to));
                for (const QString& folder : {at, at + QLatin1Char('/') + to}) {
                    QVERIFY(QFile::setPermissions(folder, permissionsOf(0700)));
                    QCOMPARE(::chown(QFile::encodeName(folder).constData(), kOtherAccount, kOtherAccount), 0);
                }
            }
        }
        QVERIFY(writeBytes(home + QStringLiteral("/clips/.mine.png.0000abcd.kept"), "the user's own"));
        // An aside copy of maps that fits the forged records. In rows whose journal cannot be read
        // it must be found untouched, neither put back over the present maps nor removed.
        QVERIFY(writeBytes(home + QStringLiteral("/maps.before-sample-1700000000000/M0/map.json"), "an older map"));
        const auto factsOf = [](const QString& path, QString* mtime, QString* inode) {
            struct stat st = {};
            QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
            *mtime = QString::number(qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec);
            *inode = QString::number(quint64(st.st_ino));
        };
        QString mtime, inode, clipMtime, clipInode, theirsMtime, theirsInode;
        factsOf(out + QStringLiteral("/folder/file.txt"), &mtime, &inode);
        factsOf(home + QStringLiteral("/clips/mine.png"), &clipMtime, &clipInode);
        factsOf(theirsFile, &theirsMtime, &theirsInode);
        const QString file = home + QStringLiteral("/sample-journal-1700000000000.jsonl");
        // The words are replaced in the raw text and not in parsed records, as some of these
        // journals hold a line that is not valid JSON.
        if (kind == QLatin1String("text")) {
            journal.replace("@theirsmtime", theirsMtime.toUtf8())
                .replace("@theirsinode", theirsInode.toUtf8())
                .replace("@theirssize", QByteArray::number(QFileInfo(theirsFile).size()))
                .replace("@clipmtime", clipMtime.toUtf8())
                .replace("@clipinode", clipInode.toUtf8())
                .replace("@home", home.toUtf8())
                .replace("@out", out.toUtf8())
                .replace("@mtime", mtime.toUtf8())
                .replace("@inode", inode.toUtf8());
            QVERIFY(writeBytes(file, journal));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind == QLatin1String("import fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(home + QStringLiteral("/import-journal.json")).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        } else if (kind == QLatin1String("huge")) {
            QFile big(file);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // The header is a proper one, so that only the size can be the reason for refusing the
            // file. resize() lengthens it by one byte past the bound without writing the bytes
            // between.
            QVERIFY(big.write(jsonLine({{"begin", "sample"}, {"token", "1700000000000"}, {"commit", "journal"}})) > 0);
            QVERIFY(big.resize(AsideJournal::MaxBytes + 1));
        } else {
            // A token of its own, ending in 1, keeps the import's aside names apart from those of
            // the sample's journals.
            const QString token = QStringLiteral("1700000000001");
            QVERIFY(writeBytes(home + QStringLiteral("/clips.before-import-") + token + QStringLiteral("/unlisted.png"),
                               "an original the journal does not list"));
            QVERIFY(writeBytes(
                home + QStringLiteral("/import-journal.json"),
                QJsonDocument(
                    QJsonObject{{"token", token}, {"pictures", QJsonArray{"mine.png"}}, {"existing", QJsonArray{}}})
                    .toJson()));
        }
        // Both states are taken once everything is planted and before the database is closed, so
        // that any difference afterwards comes from the settling.
        const QStringList outsideBefore = pgr::test::folderState(out);
        QStringList expected = homeState();
        if (!stays) {
            expected.removeIf([](const QString& entry) {
                return entry.startsWith(QLatin1String("sample-journal-")) ||
                       entry.startsWith(QLatin1String("import-journal"));
            });
        }
        DbConfig::getInstance()->close();
        if (stays)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read.*left as it is"),
                                                                  QRegularExpression::DotMatchesEverythingOption));
        {
            // A bounded wait for what never answers (a FIFO), the processor's time for the rest.
            const pgr::test::HangGuard guard(QString::fromLatin1(QTest::currentDataTag()));
            // Processor time, not time on the wall, so that a busy machine does not fail the test;
            // the guard above covers a wait that uses no processor at all.
            pgr::test::WorkClock clock;
            QVERIFY(DbConfig::getInstance()->open(QStringLiteral("anonymous")));
            QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(), qPrintable(QString::number(clock.elapsed())));
        }
        QCOMPARE(pgr::test::folderState(out), outsideBefore);
        QCOMPARE(homeState(), expected);
        // The folder that several rows try to open to 0777 is asked for its mode directly.
        QCOMPARE(pgr::test::modeOf(out + QStringLiteral("/theirs")), 0700);
        // A new operation has its own token but must still refuse the folder, since the journal
        // left behind may need the aside copy. The refusal must not spoil the operation: it can
        // still undo itself.
        if (!blocked.isEmpty()) {
            AsideJournal later(QStringLiteral("sample"), AsideJournal::Commit::InJournal);
            QVERIFY(later.begin());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot set .* aside"),
                                                                  QRegularExpression::DotMatchesEverythingOption));
            QVERIFY(!later.setAside(home + QLatin1Char('/') + blocked));
            QVERIFY(later.undo());
        }
        QVERIFY(QFile::remove(home + QStringLiteral("/linked")));
    }

    // A folder of the user's swapped for a link to another account's folder while an
    // operation undoes itself, between one step and the next: the steps after it act
    // in no folder that the link leads to.
    void folderSwappedForALinkWhileUndoing()
    {
        prepare();
        const QString home = userHome();
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString out = outside.path();
        QVERIFY(QDir().mkpath(out + QStringLiteral("/pages/sub")));
        QVERIFY(writeBytes(out + QStringLiteral("/pages/other.txt"), "another account's"));
        // Chosen to look just like what the operation did: the mode is the 0755 that changeMode()
        // gives, and the sub folder is empty. An undo that followed the link would therefore find
        // what it expects, set 0700 and remove the folder.
        QVERIFY(QFile::setPermissions(out + QStringLiteral("/pages"), permissionsOf(0755)));
        const QStringList outsideBefore = pgr::test::folderState(out);
        AsideJournal journal(QStringLiteral("sample"), AsideJournal::Commit::InJournal);
        QVERIFY(journal.begin());
        QVERIFY(journal.changeMode(home + QStringLiteral("/pages"), permissionsOf(0755)));
        QVERIFY(journal.makeFolder(home + QStringLiteral("/pages/sub")));
        // A change in a folder that is not swapped: it must still be undone, although the steps in
        // pages cannot be.
        QVERIFY(journal.writeFile(home + QStringLiteral("/clips/new.png"), "new", true));
        bool swapped = false;
        // Set only after the operation's own steps, so its first call comes during the undo. The
        // flag makes the swap happen once and leaves the later steps to run into the link.
        AsideJournal::setStepWatcher([&](const QString&, int) {
            if (swapped)
                return;
            swapped = true;
            QVERIFY(QDir().rename(home + QStringLiteral("/pages"), home + QStringLiteral("/pages.real")));
            QVERIFY(QFile::link(out + QStringLiteral("/pages"), home + QStringLiteral("/pages")));
        });
        // The result is not checked, since part of the work can no longer be undone; what counts
        // is the state of both folders.
        journal.undo();
        // The watcher belongs to the class, not to this journal, and holds references to locals of
        // this test. It must be cleared before they end, or a later step would call into them.
        AsideJournal::setStepWatcher({});
        QVERIFY(swapped);
        QCOMPARE(pgr::test::folderState(out), outsideBefore);
        QCOMPARE(pgr::test::modeOf(out + QStringLiteral("/pages")), 0755);
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/clips/new.png")));
    }

    void setAsideTakesOnlyTheUsersOwn_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a link to a folder outside") << "link";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("another account's folder") << "theirs";
    }

    // What an operation sets aside is a folder or a plain file of the user's, the only
    // things its undoing may put back: anything else under the name stays where it is,
    // and the operation is refused before it writes a line for it.
    void setAsideTakesOnlyTheUsersOwn()
    {
        QFETCH(QString, what);
        prepare();
        const QString home = userHome();
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        QVERIFY(writeBytes(outside.filePath(QStringLiteral("maps/M1/map.json")), "another account's map"));
        // Frees the name, so that each row can put its own kind of thing there.
        QVERIFY(QDir(home + QStringLiteral("/maps")).removeRecursively());
        const QByteArray maps = QFile::encodeName(home + QStringLiteral("/maps"));
        if (what == QLatin1String("link")) {
            QVERIFY(QFile::link(outside.filePath(QStringLiteral("maps")), home + QStringLiteral("/maps")));
        } else if (what == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(maps.constData(), 0600), 0);
        } else {
            if (::getuid() != 0)
                QSKIP("only root makes another account's folders");
            QVERIFY(QDir().mkpath(home + QStringLiteral("/maps")));
            QCOMPARE(::chown(maps.constData(), kOtherAccount, kOtherAccount), 0);
        }
        const QStringList before = homeState();
        const QStringList outsideBefore = pgr::test::folderState(outside.path());
        AsideJournal journal(QStringLiteral("sample"), AsideJournal::Commit::InJournal);
        QVERIFY(journal.begin());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot set .* aside: not a folder")));
        QVERIFY(!journal.setAside(home + QStringLiteral("/maps")));
        // Read from the disk before the undo. A record written ahead of the refusal would tell a
        // later recovery to act on a thing that was never moved.
        QVERIFY2(!readBytes(journal.path()).contains("aside"), readBytes(journal.path()).constData());
        QVERIFY(journal.undo());
        QCOMPARE(homeState(), before);
        QCOMPARE(pgr::test::folderState(outside.path()), outsideBefore);
    }

    void modeComesBackNeverOpenToOthers_data()
    {
        QTest::addColumn<bool>("relative");
        QTest::addColumn<int>("was");
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("now");
        QTest::addColumn<int>("expected");
        const struct
        {
            // The record says the mode before the operation ("was") and the one it gave ("set");
            // "now" is what the folder has when the journal is settled. With "now" different from
            // "set", as in the last row, someone changed it since and 0750 stays. Otherwise
            // writing by group and others is taken off: 0777 becomes 0755, 0770 becomes 0750, and
            // 07777 also loses its special bits.
            const char* name;
            int was, set, now, expected;
        } rows[] = {
            {"forged: opened to all from the user's alone", 0777, 0700, 0700, 0755},
            {"forged: opened to all from a mode of its own", 0777, 0755, 0755, 0755},
            {"forged: set-id and sticky bits", 07777, 0700, 0700, 0755},
            {"forged: writable by the group", 0770, 0700, 0700, 0750},
            {"an earlier mode written by the program's own write", 0755, 0700, 0700, 0755},
            {"an earlier mode writable by the group", 0775, 0700, 0700, 0755},
            {"a wider mode given by the operation", 0700, 0755, 0755, 0700},
            {"shut before", 0, 0700, 0700, 0700},
            {"changed since", 0777, 0700, 0750, 0750},
        };
        for (const auto& row : rows) {
            for (const bool relative : {false, true}) {
                QTest::addRow("%s, %s", row.name, relative ? "relative" : "absolute")
                    << relative << row.was << row.set << row.now << row.expected;
            }
        }
    }

    // A mode record read back from a journal (forged, or one the program wrote) only
    // narrows a folder, but from the mode the program's own writes give (the user's
    // alone), and never leaves it writable by other accounts.
    void modeComesBackNeverOpenToOthers()
    {
        QFETCH(bool, relative);
        QFETCH(int, was);
        QFETCH(int, set);
        QFETCH(int, now);
        QFETCH(int, expected);
        prepare();
        const QString home = userHome();
        const QString pages = home + QStringLiteral("/pages");
        // chmod() takes the number as it stands, and the call comes after prepare(), which has set
        // the folder to 0700.
        QCOMPARE(::chmod(QFile::encodeName(pages).constData(), mode_t(now)), 0);
        QJsonObject header{{"begin", "sample"}, {"token", "1700000000000"}, {"commit", "journal"}};
        if (relative)
            header.insert(QStringLiteral("paths"), QStringLiteral("relative"));
        QVERIFY(writeBytes(
            home + QStringLiteral("/sample-journal-1700000000000.jsonl"),
            jsonLine(header) +
                jsonLine({{"mode", relative ? QStringLiteral("pages") : pages}, {"was", was}, {"set", set}})));
        DbConfig::getInstance()->close();
        QVERIFY(DbConfig::getInstance()->open(QStringLiteral("anonymous")));
        // The journal is settled and goes in every row, also where the folder's mode is left
        // alone.
        QCOMPARE(homeState().filter(QStringLiteral("journal")), QStringList());
        QCOMPARE(pgr::test::modeOf(pages), expected);
    }

    void longJournalSettlesInTimeLinearInItsSize_data()
    {
        // The four orders exist because a search for each stamp's file that starts from one end
        // could be quick in one order and quadratic in another.
        QTest::addColumn<pgr::test::StampOrder>("order");
        QTest::newRow("as the program writes it") << pgr::test::StampOrder::AsWritten;
        QTest::newRow("every stamp after the writes, the last first") << pgr::test::StampOrder::Reversed;
        QTest::newRow("every stamp naming the first file written") << pgr::test::StampOrder::FirstFile;
        QTest::newRow("the stamps shuffled") << pgr::test::StampOrder::Shuffled;
    }

    // A journal of 40,000 files written and stamped, in any order, settles in a
    // processor time bounded per megabyte of it: the bound of one written by the
    // program. The settling reads a journal that it cannot settle again at each opening
    // of the database.
    void longJournalSettlesInTimeLinearInItsSize()
    {
        QFETCH(pgr::test::StampOrder, order);
        prepare();
        const QByteArray text = pgr::test::longJournal(40000, order);
        // Taken before the journal is written, so the last comparison asks two things: that the
        // journal is gone, and that settling it changed no file.
        const QStringList before = homeState();
        QVERIFY(writeBytes(userHome() + QLatin1Char('/') + pgr::test::longJournalName(), text));
        DbConfig::getInstance()->close();
        pgr::test::WorkClock clock;
        QVERIFY(DbConfig::getInstance()->open(QStringLiteral("anonymous")));
        const qint64 spent = clock.elapsed();
        const double megabytes = double(text.size()) / (1024 * 1024);
        // The bound grows with the text: if hangBoundMs() returns the 400 it is given, a journal
        // of 10 MB may take 4000 ms. Work that grows with the square of the size would break it at
        // 40,000 files.
        const qint64 bound = qint64(megabytes * pgr::test::hangBoundMs(kSettlingMsPerMegabyte));
        QVERIFY2(spent < bound, qPrintable(QStringLiteral("%1 ms for %2 MB").arg(spent).arg(megabytes)));
        QCOMPARE(homeState(), before);
    }

    // An operation never writes down a path outside its user's folder: what it changes
    // there (a temporary folder of its own) it undoes itself on a failure, and no next
    // start settles it; the user's folder itself, and a path below a link in it, are
    // refused.
    void operationKeepsPathsOutsideOffTheJournal()
    {
        prepare();
        const QString home = userHome();
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        QVERIFY(writeBytes(outside.filePath(QStringLiteral("folder/file.txt")), "outside"));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("folder")), home + QStringLiteral("/linked")));
        const QStringList outsideBefore = pgr::test::folderState(outside.path());
        AsideJournal journal(QStringLiteral("sample"), AsideJournal::Commit::InJournal);
        QVERIFY(journal.begin());
        // Outside paths are accepted by the operation itself; only the journal on the disk must
        // not mention them. The undo below therefore has to work from what the object remembers.
        QVERIFY(journal.setAside(outside.filePath(QStringLiteral("folder"))));
        QVERIFY(journal.makeFolder(outside.filePath(QStringLiteral("made"))));
        QVERIFY(journal.writeFile(outside.filePath(QStringLiteral("made/new.txt")), "new", true));
        // This one refused write gives two warnings, and both are announced before the call.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused path")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused .* in a journal")));
        QVERIFY(!journal.writeFile(home + QStringLiteral("/linked/file.txt"), "through the link", true));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused .* in a journal")));
        QVERIFY(!journal.setAside(home));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused .* in a journal")));
        // The folder above the user's is refused too: moving it would take the user's folder, and
        // the journal in it, along.
        QVERIFY(!journal.setAside(QFileInfo(home).path()));
        QVERIFY(journal.writeFile(home + QStringLiteral("/pages/page1.txt"), "new page 1", true));
        // Read before the undo, while the file is there. Finding pages/page1.txt in it shows that
        // the journal is really being written, so that the missing outside path means something.
        const QByteArray text = readBytes(journal.path());
        QVERIFY2(!text.contains(outside.path().toUtf8()) && text.contains("pages/page1.txt"), text.constData());
        QVERIFY(journal.undo());
        QCOMPARE(pgr::test::folderState(outside.path()), outsideBefore);
        QCOMPARE(readBytes(home + QStringLiteral("/pages/page1.txt")), QByteArray("old page 1"));
        QVERIFY(QFile::remove(home + QStringLiteral("/linked")));
    }

    // The journal of an operation names what it changed relative to the user's
    // folder: a user's folder moved elsewhere (put back from a backup) is settled
    // there, and nothing is done where it was.
    void journalFollowsTheUsersFolder()
    {
        prepare();
        const QString home = userHome();
        {
            // The block ends the journal object with neither finish() nor undo(), which stands for
            // a process that stopped: the changes and the file on the disk remain.
            AsideJournal journal(QStringLiteral("sample"), AsideJournal::Commit::InJournal);
            QVERIFY(journal.begin());
            QVERIFY(journal.setAside(home + QStringLiteral("/maps")));
            QVERIFY(journal.writeFile(home + QStringLiteral("/pages/page1.txt"), "new page 1", true));
            const QByteArray text = readBytes(journal.path());
            QVERIFY2(!text.contains(home.toUtf8()), text.constData());
            // Left for the next start.
        }
        QVERIFY(!homeState().filter(QStringLiteral("sample-journal-")).isEmpty());
        DbConfig::getInstance()->close();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString moved = elsewhere.filePath(QStringLiteral("restored"));
        QVERIFY(QDir().rename(home, moved));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("cut short before its commit was undone")));
        // Called for the moved folder directly, with no database open, so the paths in the journal
        // can be resolved only against the folder given here.
        AsideJournal::recoverAll(moved);
        QCOMPARE(readBytes(moved + QStringLiteral("/pages/page1.txt")), QByteArray("old page 1"));
        QCOMPARE(readBytes(moved + QStringLiteral("/maps/M1/map.json")), QByteArray("the user's map"));
        QCOMPARE(pgr::test::folderState(moved).filter(QStringLiteral("journal")), QStringList());
        // The old place must not come back: a recovery that used the former path would have made
        // folders there again.
        QVERIFY(!QFileInfo::exists(home));
        // Moved back so that the database can be opened where the user's folder is expected.
        QVERIFY(QDir().rename(moved, home));
        QVERIFY(DbConfig::getInstance()->open(QStringLiteral("anonymous")));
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
        // Taken with the maps still in place but the import's picture and aside folder already
        // there; those two are taken out of the expected list below, because the recovery is meant
        // to change them.
        const QStringList before = homeState();
        QVERIFY(QDir().rename(home + QStringLiteral("/maps"), home + QStringLiteral("/maps.before-import-") + token));
        QVERIFY(writeBytes(home + QStringLiteral("/maps/M9/map.json"), "the import's map"));
        // Both pictures are named as written, but only kept.png as having existed before. For
        // mine.png the journal thus claims a new file, while the one on the disk is the user's.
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
        // The line for this picture differs, as its content goes back to the original. It is left
        // out of both lists and its bytes are compared by themselves.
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
        // Settling runs here in the same process as the open operation. The checks further down
        // show that it neither undid the changes nor took the journal.
        AsideJournal::recoverAll();
        AsideJournal other(QStringLiteral("sample"), AsideJournal::Commit::InJournal);
        QVERIFY(other.begin());
        // Two operations of one kind at the same time must not share a file, or finishing the
        // second would remove the journal of the first.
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
        // begin() succeeds without a database, and the empty path is the sign that no file is
        // behind the journal.
        QVERIFY(journal.begin());
        QVERIFY(journal.path().isEmpty());
        QVERIFY(journal.makeFolder(scratch.path(QStringLiteral("out/new"))));
        QVERIFY(journal.writeFile(scratch.path(QStringLiteral("out/page.txt")), "new", true));
        // This file lies in the folder made two steps earlier, so the undo has to remove it before
        // the folder can go.
        QVERIFY(journal.writeFile(scratch.path(QStringLiteral("out/new/added.txt")), "added", true));
        QVERIFY(journal.undo());
        QCOMPARE(pgr::test::folderState(scratch.root()), before);
        // Puts back the open database that init() had set up.
        QVERIFY(DbConfig::getInstance()->open(QStringLiteral("anonymous")));
    }
};

// Written out instead of a QTEST macro, because the same program also has to serve as the child
// that gets killed.
int main(int argc, char** argv)
{
    // Decided before QTest sees the arguments, which would not know this option. Exactly two
    // values must follow it, the commit and the step.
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
