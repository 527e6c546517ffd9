/*
 * Checks which folders ResourceManager and its helpers hand out for users, temporary files,
 * settings, web apps and guides, and that names leading elsewhere are refused. Tests that touch
 * the disk start from a TempDataRoot or TempUser, ask for a path, then compare it as text and look
 * at what exists on disk. The edition is process-wide state, Globals::dvdMode plus the
 * "cdModePath" property, and DiscMode switches both for one scope; the DbConfig singleton and the
 * current directory are shared between tests too. A slot ending in _data fills the rows for the
 * slot of the same name, which runs once per row. Expected warnings are registered before the call
 * that logs them.
 */
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/guides.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/webapps.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using pgr::ResourceManager;
using pgr::test::entriesBelow;
using pgr::test::modeOf;

namespace {
// Scope guard for the disc edition. QVERIFY and QCOMPARE return from the test on failure, so
// switching back in the destructor keeps a failed test from leaving later ones in disc mode. The
// destructor sets fixed values instead of the earlier ones, so guards must not be nested: the end
// of the inner one would already bring back the normal edition.
struct DiscMode
{
    explicit DiscMode(const QString& cdPath)
    {
        Globals::dvdMode = true;
        QCoreApplication::instance()->setProperty("cdModePath", cdPath);
    }
    ~DiscMode()
    {
        Globals::dvdMode = false;
        // Setting a dynamic property to an invalid QVariant removes it, so code reading it
        // afterwards finds it unset rather than empty.
        QCoreApplication::instance()->setProperty("cdModePath", QVariant());
    }
};

// Folds ".." as text, without asking the disk, so expected paths can be written for folders that
// do not exist yet.
QString clean(const QString& path)
{
    return QDir::cleanPath(path);
}

} // namespace

class TestResourceManager : public QObject
{
    Q_OBJECT
private slots:
    void base64Names_data();
    void base64Names();
    void slashNeverNestsUserFolders();
    void normalEditionFolders();
    void settingsFolderWithoutOrganisationFolder();
    void workingDirOnlyComputed();
    void discEditionFolders_data();
    void discEditionFolders();
    void dvdOnlyMethodThrowsInNormalEdition();
    void currentUserNeedsUserRow();
    void emptyUserNameHasNoFolder();
    void discTemporaryFoldersArePrivate();
    void plantedDiscTemporaryFolder_data();
    void plantedDiscTemporaryFolder();
    void hostileNamesRefused_data();
    void hostileNamesRefused();
    void safeChildPath_data();
    void safeChildPath();
    void privateTempRoots();
    void webappsLookupOrder();
    void webappsSearchFolders();
    void missingWebappMessage_data();
    void missingWebappMessage();
    void missingWebappPageEscapes();
    void missingGuideMessage();
    void suffixCompletion();
    void removeUserFolderAndCommonFiles();
};

void TestResourceManager::base64Names_data()
{
    // Base64 turns three bytes into four characters, so the byte count decides the padding:
    // "anonymous" has 9 bytes and needs none, "ab" has 2 and gets one "=", "a" has 1 and gets two.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("anonymous") << "anonymous" << "YW5vbnltb3Vz";
    QTest::newRow("one pad") << "ab" << "YWI=";
    QTest::newRow("two pads") << "a" << "YQ==";
    // The UTF-8 bytes are encoded, not the characters: this one letter is the two bytes C3 A8,
    // hence four output characters with one pad.
    QTest::newRow("utf-8") << QStringLiteral("è") << "w6g=";
    QTest::newRow("plus") << QStringLiteral("\u00fb\u00ef") << "w7vDrw==";
}

void TestResourceManager::base64Names()
{
    QFETCH(QString, name);
    QFETCH(QString, encoded);
    QCOMPARE(pgr::base64_encode(name), encoded);
}

void TestResourceManager::slashNeverNestsUserFolders()
{
    pgr::test::TempDataRoot root;
    const QString name = QStringLiteral("\?\?>"); // Base64 "Pz8+"... and "???" gives "Pz8/"
    const QString slashy = QStringLiteral("???");
    // Precondition of the test: without a slash in the encoded name the checks below would prove
    // nothing.
    QVERIFY(pgr::base64_encode(slashy).contains(QLatin1Char('/')));
    const QDir home = ResourceManager().getPagoraUserHome(slashy);
    // A slash left in the folder name would add a level, and the parent of the home would then be
    // "Pz8" instead of the working folder.
    QCOMPARE(clean(home.absolutePath() + QStringLiteral("/..")), clean(root.workingDir()));
    QCOMPARE(home.dirName(), QStringLiteral("Pz8_"));
    // The two encodings differ in their last character alone, "+" against "/". Replacing both by
    // the same character would give two users one folder.
    QVERIFY(ResourceManager().getPagoraUserHome(name).absolutePath() != home.absolutePath());
}

void TestResourceManager::normalEditionFolders()
{
    // The current user's home is derived from the logged-in name, so the name chosen here fixes
    // the "YW5vbnltb3Vz" in the paths below.
    pgr::test::TempUser user(QStringLiteral("anonymous"));
    const ResourceManager rm;
    const QString w = user.workingDir();
    QCOMPARE(rm.getPagoraWorkingDir().absolutePath(), w);
    QCOMPARE(rm.getPagoraCurrentUserHome().absolutePath(), w + QStringLiteral("/YW5vbnltb3Vz"));
    QCOMPARE(rm.getClipDir().absolutePath(), w + QStringLiteral("/YW5vbnltb3Vz/clips"));
    QCOMPARE(rm.getMapsDir().absolutePath(), w + QStringLiteral("/YW5vbnltb3Vz/maps"));
    QCOMPARE(rm.getTmpDir().absolutePath(), w + QStringLiteral("/YW5vbnltb3Vz/tmp"));
    QCOMPARE(rm.getBoardsDir().absolutePath(), w + QStringLiteral("/YW5vbnltb3Vz/boards"));
    // The getters promise more than a path: once they have run the folder is on disk, so callers
    // can write into it straight away.
    for (const QString& sub : {QStringLiteral("clips"), QStringLiteral("maps"), QStringLiteral("tmp"), QStringLiteral("boards")})
        QVERIFY(QDir(w + QStringLiteral("/YW5vbnltb3Vz/") + sub).exists());
    // Settings lies beside the working folder, outside the users' homes, so it is shared by them
    // and survives the removal of a user.
    QCOMPARE(rm.getOrvessaSettingsDir().absolutePath(), clean(w + QStringLiteral("/../Settings")));
    QVERIFY(rm.getOrvessaSettingsDir().exists());
    // Book and chapter folders carry their names unencoded, unlike the user's folder. That is why
    // these names have to be checked before use, see hostileNamesRefused.
    QCOMPARE(rm.getBookFolderFromIsbn(QStringLiteral("9788800000001")), w + QStringLiteral("/YW5vbnltb3Vz/9788800000001"));
    QCOMPARE(rm.getChapterFolderPath(QStringLiteral("978"), QStringLiteral("u1")), w + QStringLiteral("/YW5vbnltb3Vz/978/u1"));
    // The temporary folder belongs to the cache location and not to the working folder, in the
    // normal edition as well.
    QCOMPARE(rm.getPagoraTempFolder().absolutePath(),
             QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/PagoraCD"));
}

void TestResourceManager::settingsFolderWithoutOrganisationFolder()
{
    pgr::test::TempDataRoot root;
    // Before anything exists the answer is already the one every later call gives.
    const QString data = root.workingDir();
    // Precondition: the parent of the working folder is missing, so a ".." that depended on the
    // disk would have nothing to resolve against.
    QVERIFY(!QDir(data + QStringLiteral("/..")).exists());
    // The first call may change what is on disk, so its answer is kept and compared with that of a
    // second call.
    const QString first = ResourceManager().getOrvessaSettingsDir().absolutePath();
    QCOMPARE(first, clean(data + QStringLiteral("/../Settings")));
    QCOMPARE(ResourceManager().getOrvessaSettingsDir().absolutePath(), first);
}

void TestResourceManager::workingDirOnlyComputed()
{
    pgr::test::TempDataRoot root;
    // With true the path is worked out and nothing is created; with false the folder is made. The
    // order matters: after the second call the folder exists and the check for its absence could
    // no longer hold.
    const QDir dir = ResourceManager().getPagoraWorkingDir(true);
    QCOMPARE(dir.absolutePath(), root.workingDir());
    QVERIFY(!dir.exists());
    QVERIFY(ResourceManager().getPagoraWorkingDir(false).exists());
}

void TestResourceManager::discEditionFolders_data()
{
    QTest::addColumn<bool>("withCdPath");
    QTest::newRow("cdModePath set") << true;
    QTest::newRow("beside the program") << false;
}

void TestResourceManager::discEditionFolders()
{
    QFETCH(bool, withCdPath);
    pgr::test::TempDataRoot root;
    const QString cd = root.path() + QStringLiteral("/disc");
    // Declared after root, so it is destroyed first and the edition is back to normal before the
    // data root goes away. An empty path stands for a disc edition started without "cdModePath".
    DiscMode disc(withCdPath ? cd : QString());
    ResourceManager rm;
    // With the property set, the working folder lies directly below that path. Without it, it is
    // two levels above the program's folder: a program in /x/a/b gives /x/cdWorkingDir.
    const QString expectedWorking = withCdPath
        ? cd + QStringLiteral("/cdWorkingDir")
        : clean(QCoreApplication::applicationDirPath() + QStringLiteral("/../../cdWorkingDir"));
    // Passing true keeps this check free of side effects, which the second row needs because its
    // path lies outside the data root.
    QCOMPARE(rm.getPagoraWorkingDir(true).absolutePath(), expectedWorking);
    if (!withCdPath)
        return; // nothing is created beside the build tree
    const QString t = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // This one call builds the tree, including maps and the anonymous user's clips, so it has to
    // come before the checks of existing folders and before the creation attempt that is expected
    // to report false.
    QCOMPARE(rm.createCDSourceFolder().absolutePath(), t + QStringLiteral("/PagoraCD"));
    QVERIFY(QDir(t + QStringLiteral("/PagoraCD/maps")).exists());
    QVERIFY(QDir(t + QStringLiteral("/PagoraCD/YW5vbnltb3Vz/clips")).exists());
    QVERIFY(!rm.createTemporaryHomeDirectoryOfDvdUser()); // already there
    QCOMPARE(rm.getTemporaryHomeDirectoryOfDvdUser().absolutePath(), t + QStringLiteral("/PagoraCD/YW5vbnltb3Vz"));
    QCOMPARE(rm.getClipDir().absolutePath(), t + QStringLiteral("/PagoraCD/YW5vbnltb3Vz/clips"));
    // The layout differs from the normal edition: maps sits beside the user's folder instead of
    // inside it, and boards is nested in tmp.
    QCOMPARE(rm.getMapsDir().absolutePath(), t + QStringLiteral("/PagoraCD/maps"));
    QCOMPARE(rm.getTmpDir().absolutePath(), t + QStringLiteral("/PagoraCD/YW5vbnltb3Vz/tmp"));
    QVERIFY(rm.getTmpDir().exists());
    QCOMPARE(rm.getBoardsDir().absolutePath(), t + QStringLiteral("/PagoraCD/YW5vbnltb3Vz/tmp/boards"));
    QCOMPARE(rm.getDvdUserFolderName(), QStringLiteral("YW5vbnltb3Vz"));

    // The home of the current user needs an open database to find the name. It lies in the disc's
    // working folder, whereas the temporary home checked above lies in the cache location.
    QVERIFY(pgr::DbConfig::getInstance()->open(QStringLiteral("anonymous")));
    QCOMPARE(rm.getPagoraCurrentUserHome().absolutePath(), expectedWorking + QStringLiteral("/YW5vbnltb3Vz"));
    // DbConfig is a singleton, so a connection left open here would still be open in the next
    // test.
    pgr::DbConfig::getInstance()->close();
}

void TestResourceManager::dvdOnlyMethodThrowsInNormalEdition()
{
    // Must stand before the call that logs. Qt Test also fails the test when a registered message
    // does not turn up, so this checks the message as well as silencing it.
    QTest::ignoreMessage(QtCriticalMsg, "DVD method called for non-DVD version of the program!!!");
    using CString = const char*;
    // The exception is a plain C string pointer, not a class derived from std::exception, so a
    // handler for std::exception would miss it. The alias gives the macro a single type name to
    // catch.
    QVERIFY_THROWS_EXCEPTION(CString, ResourceManager().getTemporaryHomeDirectoryOfDvdUser());
    // The creating method does not throw in the normal edition; it reports false, the same value
    // it gives when the folder is already there.
    QVERIFY(!ResourceManager().createTemporaryHomeDirectoryOfDvdUser());
}

void TestResourceManager::currentUserNeedsUserRow()
{
    pgr::test::TempUser user(QStringLiteral("mario"));
    // The database stays open and just the row disappears, so the failure comes from the missing
    // user and not from a missing connection.
    QVERIFY(QSqlQuery(pgr::DbConfig::getInstance()->getDb()).exec(QStringLiteral("DELETE FROM ZUSER")));
    QVERIFY_THROWS_EXCEPTION(QString, ResourceManager().getPagoraCurrentUserHome());
}

void TestResourceManager::emptyUserNameHasNoFolder()
{
    pgr::test::TempUser user(QStringLiteral("mario"));
    // The program runs in its own folder: nothing of the user's may land there.
    const QString current = user.path() + QStringLiteral("/program");
    QVERIFY(QDir().mkpath(current));
    // The current directory belongs to the whole process. The guard below puts it back even when a
    // check fails, and since it is declared after user it does so before the user's folders are
    // destroyed.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(current));
    auto restore = qScopeGuard([&before] { QDir::setCurrent(before); });
    QTest::ignoreMessage(QtWarningMsg, "no user folder for an empty user name");
    QVERIFY_THROWS_EXCEPTION(QString, ResourceManager().getPagoraUserHome(QString()));
    // A user row with an empty name is refused as a missing one: no folder of the
    // user's falls back to the current folder.
    QVERIFY(QSqlQuery(pgr::DbConfig::getInstance()->getDb()).exec(QStringLiteral("UPDATE ZUSER SET ZUSERNAME = ''")));
    // One registration swallows one message, and each of the four getters below logs it once. A
    // getter added to the list needs this count raised.
    for (int i = 0; i < 4; ++i)
        QTest::ignoreMessage(QtWarningMsg, "no user folder for an empty user name");
    QVERIFY_THROWS_EXCEPTION(QString, ResourceManager().getPagoraCurrentUserHome());
    QVERIFY_THROWS_EXCEPTION(QString, ResourceManager().getClipDir());
    QVERIFY_THROWS_EXCEPTION(QString, ResourceManager().getTmpDir());
    QVERIFY_THROWS_EXCEPTION(QString, ResourceManager().getBoardsDir());
    // An empty user name turned into a relative path would have created something here, so an
    // empty listing shows that no getter did.
    QCOMPARE(entriesBelow(current), QStringList());
}

void TestResourceManager::discTemporaryFoldersArePrivate()
{
    pgr::test::TempDataRoot root;
    DiscMode disc(root.path() + QStringLiteral("/disc"));
    const QString t = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // An earlier run left the folder open to others: it is narrowed.
    QVERIFY(QDir().mkpath(t + QStringLiteral("/PagoraCD")));
    // Qt writes permissions as hexadecimal digits for owner, user, group and others, so 0x7755 is
    // 0755 on disk: others may read and enter. The loop below expects 0700 afterwards.
    QVERIFY(QFile::setPermissions(t + QStringLiteral("/PagoraCD"), QFileDevice::Permissions(0x7755)));
    ResourceManager rm;
    rm.createCDSourceFolder();
    // Called for its side effect: the loop below looks at tmp as well, and this getter guarantees
    // that it exists.
    rm.getTmpDir();
    for (const char* folder : {"", "/maps", "/YW5vbnltb3Vz", "/YW5vbnltb3Vz/clips", "/YW5vbnltb3Vz/tmp"})
        QCOMPARE(modeOf(t + QStringLiteral("/PagoraCD") + QLatin1String(folder)), 0700);
    // In the disc edition the log file lies inside the temporary folder, so removing that folder
    // takes the log with it.
    QCOMPARE(rm.getLogFilePath(), t + QStringLiteral("/PagoraCD/debuglog.txt"));
    QVERIFY(rm.removePagoraTempFolder());
    QVERIFY(!QFileInfo::exists(t + QStringLiteral("/PagoraCD")));
}

// "PagoraCD" of the shared temporary folder, made first by another account (a link to
// this user's home, or a folder of theirs): the disc edition's folders are still made,
// the user's alone, elsewhere, and nothing is made, changed or removed through the
// planted one. A link in place of the user's own folder is refused.
void TestResourceManager::plantedDiscTemporaryFolder_data()
{
    QTest::addColumn<QString>("where"); // "shared": the old name of the shared temporary folder; "own": the user's
    QTest::addColumn<int>("how");
    // The enum travels as an int, so it needs no meta-type declaration of its own; the test casts
    // it back.
    QTest::newRow("a link to the user's home in the shared folder") << "shared" << int(pgr::test::Planted::Link);
    QTest::newRow("another account's folder in the shared folder") << "shared" << int(pgr::test::Planted::Folder);
    QTest::newRow("a link in the user's own place") << "own" << int(pgr::test::Planted::Link);
}

void TestResourceManager::plantedDiscTemporaryFolder()
{
    QFETCH(QString, where);
    QFETCH(int, how);
    pgr::test::TempDataRoot root;
    DiscMode disc(root.path() + QStringLiteral("/disc"));
    const QString t = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString own = pgr::privateTempRootPath(QStringLiteral("PagoraCD"));
    // Precondition for the "shared" rows: if the user's place were below the shared temporary
    // folder, the planted name could be the very folder the program uses.
    QVERIFY(!own.startsWith(t + QLatin1Char('/')));
    // "own" puts the link exactly where the program will look, so it has to be refused. "shared"
    // puts it at a name the program must pass by without touching.
    const QString planted = where == QLatin1String("own") ? own : t + QStringLiteral("/PagoraCD");
    const QString home = root.path() + QStringLiteral("/home");
    // A nested folder with a file in it gives the listing something to lose: both a removal and a
    // new entry made through a link would show up in the comparison.
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.ssh")));
    QFile key(home + QStringLiteral("/.ssh/id_ed25519"));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write("secret key");
    key.close();
    QVERIFY(pgr::test::plantAsAnotherAccount(planted, pgr::test::Planted(how), home));
    // Taken before the first ResourceManager call and compared at both ends of the test, so a
    // difference can come from those calls alone.
    const QStringList before = entriesBelow(home);

    ResourceManager rm;
    if (where == QLatin1String("own")) {
        // Only the user can make a name there: refused all the same, nothing written through it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused the folder")));
        // Creating logs a refusal but does not throw, whereas the getters below throw a QString. A
        // caller of this method therefore gets no exception to tell it that the folder is
        // unusable.
        rm.createCDSourceFolder();
        // Four getters, one refusal each, hence four registrations.
        for (int i = 0; i < 4; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused the folder")));
        QVERIFY_THROWS_EXCEPTION(QString, rm.getClipDir());
        QVERIFY_THROWS_EXCEPTION(QString, rm.getMapsDir());
        QVERIFY_THROWS_EXCEPTION(QString, rm.getTmpDir());
        QVERIFY_THROWS_EXCEPTION(QString, rm.getBoardsDir());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^not removed")));
        // Removal reports false and leaves the link's target as it was; following the link would
        // have emptied the home.
        QVERIFY(!rm.removePagoraTempFolder());
        QCOMPARE(entriesBelow(home), before);
        return;
    }
    QCOMPARE(rm.createCDSourceFolder().absolutePath(), own);
    // The getters create their folders while the list is built, so the loop finds them on disk.
    // The root comes last and is held to the same rules as its subfolders.
    const QStringList folders{rm.getClipDir().absolutePath(), rm.getMapsDir().absolutePath(),
                              rm.getTmpDir().absolutePath(), rm.getBoardsDir().absolutePath(), own};
    for (const QString& folder : folders) {
        // isDir() alone follows links and would accept a link to a folder, so ownership is asked
        // for separately.
        QVERIFY2(QFileInfo(folder).isDir() && pgr::isOwnFolder(folder), qPrintable(folder));
        QCOMPARE(modeOf(folder), 0700);
        QVERIFY(folder.startsWith(own));
    }
    QCOMPARE(rm.getLogFilePath(), own + QStringLiteral("/debuglog.txt"));
    QVERIFY(rm.removePagoraTempFolder());
    QVERIFY(!QFileInfo::exists(own));
    // Nothing was made, changed or removed through the planted one.
    QCOMPARE(entriesBelow(home), before);
    // The planted entry itself must still be there; either form counts, because the rows plant a
    // link or a folder.
    QVERIFY(QFileInfo(planted).isSymLink() || QFileInfo(planted).isDir());
    // A planted folder must remain empty and keep its 0777: narrowing it to 0700, as is done with
    // the user's own folder, would be a change to someone else's.
    if (how == int(pgr::test::Planted::Folder)) {
        QCOMPARE(entriesBelow(planted), QStringList());
        QCOMPARE(modeOf(planted), 0777);
    }
}

void TestResourceManager::hostileNamesRefused_data()
{
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<QString>("chapter");
    // Each row spoils one name and keeps the other valid ("u" or "978"), so the refusal can be
    // traced to that name.
    QTest::newRow("empty isbn") << "" << "u";
    QTest::newRow("dot") << "." << "u";
    QTest::newRow("dot dot") << ".." << "u";
    QTest::newRow("absolute") << "/etc" << "u";
    QTest::newRow("multi-part") << "978/../../x" << "u";
    QTest::newRow("backslash") << "a\\b" << "u";
    QTest::newRow("chapter dot dot") << "978" << "..";
    QTest::newRow("chapter nested") << "978" << "a/b";
    QTest::newRow("chapter empty") << "978" << "";
}

void TestResourceManager::hostileNamesRefused()
{
    QFETCH(QString, isbn);
    QFETCH(QString, chapter);
    pgr::test::TempUser user;
    // One warning is registered per row, so a spoiled name has to be reported exactly once.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused")));
    // The refusal is an empty string and not an exception, so callers have to test the result
    // before building a path on it.
    QCOMPARE(ResourceManager().getChapterFolderPath(isbn, chapter), QString());
}

void TestResourceManager::safeChildPath_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected"); // relative to base, or "-" for refused
    QTest::newRow("file") << "a.pdf" << "a.pdf";
    QTest::newRow("nested") << "u1/pages/p.pdf" << "u1/pages/p.pdf";
    // ".." is allowed as long as the result stays below the base: "u1/../u2/p.pdf" folds to
    // "u2/p.pdf", and the folded form is what comes back.
    QTest::newRow("inner dot dot") << "u1/../u2/p.pdf" << "u2/p.pdf";
    QTest::newRow("climbs out") << "../x.pdf" << "-";
    // One step down and two up ends one level above the base, although the path starts with a
    // harmless-looking part.
    QTest::newRow("climbs out later") << "u1/../../x" << "-";
    QTest::newRow("absolute") << "/etc/passwd" << "-";
    QTest::newRow("empty") << "" << "-";
    // "." folds to the base, which is not a child of itself. Accepting it would let a caller that
    // deletes or overwrites the result hit the whole folder.
    QTest::newRow("the base itself") << "." << "-";
    // The backslash is treated as a separator here too, although it is an ordinary file name
    // character on Unix.
    QTest::newRow("windows separators") << "..\\x" << "-";
}

void TestResourceManager::safeChildPath()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    const QString base = QStringLiteral("/data/user/978");
    // Refused rows must log and accepted ones have nothing registered, since a registered message
    // that does not come fails the test.
    if (expected == QLatin1String("-"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused path")));
    QCOMPARE(pgr::safeChildPath(base, relative), expected == QLatin1String("-") ? QString() : base + QLatin1Char('/') + expected);
}

// The private temporary folders are the user's own, in the user's cache folder (made
// 0700), never names of the shared temporary folder; a link in their own place is
// refused. When the cache folder itself is refused, they go into a folder of this run
// that mkdtemp made in the shared temporary folder.
void TestResourceManager::privateTempRoots()
{
    pgr::test::TempDataRoot root;
    const QString elsewhere = root.path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    // Occupies the plain name and the name with the user id in the shared temporary folder, so
    // code that still used either would end up in elsewhere.
    for (const QString& name : {QStringLiteral("Copie"), QStringLiteral("Copie-%1").arg(::getuid())})
        QVERIFY(QFile::link(elsewhere, QDir::tempPath() + QLatin1Char('/') + name));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString own = pgr::privateTempRoot(QStringLiteral("Copie"));
    QCOMPARE(own, cache + QStringLiteral("/Copie"));
    QCOMPARE(pgr::privateTempRootPath(QStringLiteral("Copie")), own);
    QVERIFY(pgr::isOwnFolder(own));
    QCOMPARE(modeOf(own), 0700);
    QCOMPARE(modeOf(cache), 0700);

    // privateTempRootPath must compute without creating: if it made the folder, the link on the
    // next line could not take its name.
    const QString planted = pgr::privateTempRootPath(QStringLiteral("Altre"));
    QVERIFY(QFile::link(elsewhere, planted));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused the folder")));
    // A refused place gives an empty string, which callers have to check before appending a file
    // name.
    QCOMPARE(pgr::privateTempRoot(QStringLiteral("Altre")), QString());
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // The cache folder replaced by a link: a folder of this run in the temporary folder.
    QVERIFY(QDir(cache).removeRecursively());
    // Possible only once the real cache folder is gone, since link() does not replace an existing
    // entry.
    QVERIFY(QFile::link(elsewhere, cache));
    // Two messages belong to the single call below: the refusal of the cache folder, then the
    // switch to a folder of this run.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused the folder")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^the cache folder is refused")));
    const QString run = pgr::privateTempRoot(QStringLiteral("Copie"));
    QVERIFY(!run.isEmpty());
    // The result is two levels below the temporary folder, the run's folder and then the requested
    // name: for user id 1000, PagoraX-1000- plus a suffix, then Copie.
    const QString runFolder = QFileInfo(run).absolutePath();
    QCOMPARE(QFileInfo(runFolder).absolutePath(), QDir::tempPath());
    QVERIFY(QFileInfo(runFolder).fileName().startsWith(QStringLiteral("PagoraX-%1-").arg(::getuid())));
    QVERIFY(pgr::isOwnFolder(runFolder));
    QCOMPARE(modeOf(runFolder), 0700);
    QCOMPARE(modeOf(run), 0700);
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestResourceManager::webappsLookupOrder()
{
    pgr::test::TempDataRoot root;
    const QString program = QCoreApplication::applicationDirPath();
    const QString a = clean(program + QStringLiteral("/../webapps"));
    const QString b = program + QStringLiteral("/webapps");
    const QString c = root.workingDir() + QStringLiteral("/webapps");
    // These two folders lie next to the test program and not in the data root, so root does not
    // clear them away; left behind, they would change the answers in later tests.
    auto cleanup = qScopeGuard([&] {
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
    });
    // The folders are created from the lowest rank to the highest, so each new one has to take
    // over from the last. Starting with a would hide the other two.
    QDir().mkpath(c);
    QCOMPARE(ResourceManager().getWebappsDir(QStringLiteral("maps")).absolutePath(), c + QStringLiteral("/maps"));
    QDir().mkpath(b);
    QCOMPARE(ResourceManager().getWebappsDir(QStringLiteral("maps")).absolutePath(), b + QStringLiteral("/maps"));
    QDir().mkpath(a);
    QCOMPARE(ResourceManager().getWebappsDir(QStringLiteral("maps")).absolutePath(), a + QStringLiteral("/maps"));
    // Cleared before the disc check, where the app is expected directly beside the program without
    // a "webapps" level.
    QDir(a).removeRecursively();
    QDir(b).removeRecursively();
    {
        DiscMode disc(root.path());
        QCOMPARE(ResourceManager().getWebappsDir(QStringLiteral("flash")).absolutePath(), program + QStringLiteral("/flash"));
    }
}

void TestResourceManager::webappsSearchFolders()
{
    pgr::test::TempDataRoot root;
    const QString program = QCoreApplication::applicationDirPath();
    QStringList expected{clean(program + QStringLiteral("/../webapps")), program + QStringLiteral("/webapps")};
    // The folders are listed in search order whether they exist or not; nothing has been created
    // here.
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation))
        expected.append(data + QStringLiteral("/webapps"));
    QCOMPARE(ResourceManager().getWebappsSearchFolders(), expected);
    QVERIFY(expected.contains(root.workingDir() + QStringLiteral("/webapps")));
    {
        DiscMode disc(root.path());
        // The disc edition keeps the first two places and puts the program's own folder where the
        // data locations were.
        QCOMPARE(ResourceManager().getWebappsSearchFolders(), expected.mid(0, 2) + QStringList{program});
    }
}

void TestResourceManager::missingWebappMessage_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::newRow("kitaboo") << "kitaboo/index.html"
                             << "Pagine dei libri Kitaboo";
    QTest::newRow("maps") << "maps/index_o.html"
                          << "Editor delle mappe concettuali";
    QTest::newRow("video") << "video-player/index.html"
                           << "Lettore video";
    QTest::newRow("media") << "media-navigator/index.html"
                           << "Navigatore dei media";
    QTest::newRow("swf") << "flash/index.html"
                         << "Pagine SWF";
    QTest::newRow("extra activity") << "extra-activity/index2.html" << QStringLiteral("Attività extra delle schede");
    QTest::newRow("periodic table") << "tavola_periodica/index.html"
                                    << "Tavola periodica";
    QTest::newRow("scorm") << "scorm-wrapper/index.html" << QStringLiteral("Attività SCORM");
    QTest::newRow("youtube") << "youtube-wrapper/index.html"
                             << "Video YouTube";
    QTest::newRow("edi") << "edi-index/index.html"
                         << "Indice dell'Edizione Digitale per l'Insegnante";
    QTest::newRow("extra unit") << "extra/index.html" << QStringLiteral("Unità extra");
    // An entry without a known name is shown as itself, so the message still says what is missing.
    QTest::newRow("unknown") << "altro/index.html"
                             << "altro/index.html";
}

// The message names the web app and its start file, where it comes from and every
// folder looked in; the folder in use is marked as lacking the app.
void TestResourceManager::missingWebappMessage()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    pgr::test::TempDataRoot root;
    QVERIFY(!pgr::webapps::isInstalled(entry));
    QCOMPARE(pgr::webapps::displayName(entry), name);
    const QString page = pgr::webapps::missingPage(entry);
    // The page is HTML, so names and folders are looked for in their escaped form.
    QVERIFY2(page.contains(QStringLiteral("«%1» (%2)").arg(name, entry).toHtmlEscaped()), qPrintable(page));
    QVERIFY(page.contains(QStringLiteral("installazione dell'editore")));
    for (const QString& folder : ResourceManager().getWebappsSearchFolders())
        QVERIFY2(page.contains(folder.toHtmlEscaped()), qPrintable(folder));
    // No "webapps" folder exists yet, so none may be marked as the one in use.
    QVERIFY(!page.contains(QStringLiteral("usata")));
    QVERIFY(page.contains(QStringLiteral("id=\"missing-webapp\"")));
    QVERIFY(page.contains(name.toHtmlEscaped()));

    // A "webapps" folder without the app: it is the one in use.
    const QString apps = root.workingDir() + QStringLiteral("/webapps");
    QVERIFY(QDir().mkpath(apps));
    QVERIFY(!pgr::webapps::isInstalled(entry));
    QCOMPARE(ResourceManager().getWebappsFolder(), apps);
    QVERIFY2(pgr::webapps::missingPage(entry).contains(
                 (apps + QStringLiteral(" (usata: non contiene ") + entry + QLatin1Char(')')).toHtmlEscaped()),
             qPrintable(pgr::webapps::missingPage(entry)));
    // A folder of that name is no start file.
    QVERIFY(QDir().mkpath(apps + QLatin1Char('/') + entry));
    QVERIFY(!pgr::webapps::isInstalled(entry));
    // The folder has to go before a file can be opened under the same name.
    QVERIFY(QDir(apps + QLatin1Char('/') + entry).removeRecursively());
    QFile file(apps + QLatin1Char('/') + entry);
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()) && file.open(QIODevice::WriteOnly));
    // The file is left empty: its presence is enough to count as installed.
    file.close();
    QVERIFY(pgr::webapps::isInstalled(entry));
}

void TestResourceManager::missingWebappPageEscapes()
{
    pgr::test::TempDataRoot root;
    const QString page = pgr::webapps::missingPage(QStringLiteral("<script>alert(1)</script>/index.html"));
    QVERIFY(!page.contains(QStringLiteral("<script>")));
    // The check above would also pass if the entry were dropped from the page; this one shows that
    // it is still there, as text.
    QVERIFY(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;/index.html")));
}

// A help page without its guide names the guide, where the guides come from and the
// folder the program reads them from, as the message of a missing web app does.
void TestResourceManager::missingGuideMessage()
{
    pgr::test::TempDataRoot root;
    QCOMPARE(pgr::guides::fileName(3), QStringLiteral("help3.pdf"));
    // The guides lie in a folder common to the users, below the working folder and not in a user's
    // home.
    QCOMPARE(pgr::guides::folder(),
             ResourceManager().getPagoraWorkingDir(false).absolutePath() + QStringLiteral("/common/guida"));
    const QString message = pgr::guides::missingMessage(QStringLiteral("help3.pdf"));
    QVERIFY(message.contains(QStringLiteral("id=\"missing-guide\"")));
    QVERIFY(message.contains(QStringLiteral("«help3.pdf»")));
    QVERIFY(message.contains(QStringLiteral("installazione dell'editore")));
    QVERIFY(message.contains(QStringLiteral("«extra.rcc»")));
    // The message carries zero-width spaces (U+200B), so the folder is found only after taking
    // them out. remove() changes the string in place, hence the copy.
    QVERIFY2(QString(message)
                 .remove(QChar(0x200B))
                 .contains(QDir::toNativeSeparators(pgr::guides::folder()).toHtmlEscaped()),
             qPrintable(message));
    const QString hostile = pgr::guides::missingMessage(QStringLiteral("<img src=x>.pdf"));
    QVERIFY(!hostile.contains(QStringLiteral("<img")));
    QVERIFY(hostile.contains(QStringLiteral("&lt;img src=x&gt;.pdf")));
}

void TestResourceManager::suffixCompletion()
{
    pgr::test::TempDataRoot root;
    const QString base = root.path() + QStringLiteral("/cover");
    QFile jpg(base + QStringLiteral(".jpg"));
    QVERIFY(jpg.open(QIODevice::WriteOnly));
    jpg.close();
    const ResourceManager rm;
    // Suffixes are tried in the given order: there is no cover.png, so the second one, cover.jpg,
    // is returned.
    QCOMPARE(rm.getExistingFileWithSuffix(base, {QStringLiteral("png"), QStringLiteral("jpg")}).absoluteFilePath(), base + QStringLiteral(".jpg"));
    // When no candidate is found the path comes back unchanged, here and in the two checks below.
    // The result can therefore name a file that does not exist, and callers have to ask.
    QCOMPARE(rm.getExistingFileWithSuffix(base + QStringLiteral(".gif"), {QStringLiteral("jpg")}).absoluteFilePath(), base + QStringLiteral(".gif"));
    QCOMPARE(rm.getExistingFileWithSuffix(base, {}).absoluteFilePath(), base);
    QCOMPARE(rm.getExistingFileWithSuffix(base, {QStringLiteral("png")}).absoluteFilePath(), base);
}

void TestResourceManager::removeUserFolderAndCommonFiles()
{
    pgr::test::TempDataRoot root;
    const ResourceManager rm;
    // Removing a user without a folder counts as success and must not create the folder on the
    // way, which the next line checks.
    QVERIFY(rm.removeUserFolder(QStringLiteral("nobody")));
    QVERIFY(!QDir(root.workingDir() + QStringLiteral("/bm9ib2R5")).exists());
    const QDir home = rm.getPagoraUserHome(QStringLiteral("luca"));
    // Nested content, so the removal has to be recursive: a plain rmdir fails on a folder that is
    // not empty.
    QVERIFY(QDir(home).mkpath(QStringLiteral("978/u1")));
    QVERIFY(rm.removeUserFolder(QStringLiteral("luca")));
    QVERIFY(!home.exists());
    QVERIFY(QDir(root.workingDir()).exists());

    // Four names belong to the program and are to go; keep.txt stands for a file it does not know.
    // The removal works by name and must not empty the folder.
    for (const char* name : {"app_state", "debuglog.txt", "metadata.json", "anconf.json", "keep.txt"}) {
        QFile f(root.workingDir() + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    rm.removeCommonFiles();
    QCOMPARE(QDir(root.workingDir()).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
}

// The code under test reads application properties through qApp, a QGuiApplication
// pointer, as the program always runs one: a guiless application would make that cast
// undefined.
QTEST_MAIN(TestResourceManager)
#include "tst_resourcemanager.moc"
