/*
 * Runs UnitResourceSync::remove() against a temporary user's data folder and checks what is left.
 * A case builds volume, unit and resource records, lays out files in the book folder, removes a
 * resource, then compares the remaining files, the ready flags read back from the database and the
 * settings. One case needs a process that dies halfway: main() turns a run with --removal-child
 * into removalChild(), which arms the unlink() defined here, and the parent inspects the folder
 * and records afterwards. The counters behind unlink() are plain globals, armed only around the
 * removal itself.
 */
#include "foundation/dbconfig.h"
#include "foundation/pgconfig.h"
#include "sync/unitresourcesync.h"
#include "tests/support/testsupport.h"
#include "tests/sync/syncfixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <dlfcn.h>
#include <unistd.h>

using namespace pgr::test;

namespace {

// The child of removalKilledAtEachUnlink() ends its process right before its
// `removalKillAt`-th unlink (0: never), whoever asks for it (Qt's file removal
// among them): this program's own unlink stands before the C library's.
int removalKillAt = 0;
// Moves only while removalKillAt is above 0, so unlinks made while the child opens its database
// are not counted.
int removalUnlinks = 0;

} // namespace

// Stands outside the anonymous namespaces because it needs external C linkage under exactly this
// name to be found before the library's symbol. With removalKillAt at 3, two calls pass through
// and the third ends the process while its file is still there.
extern "C" int unlink(const char* path)
{
    using Unlink = int (*)(const char*);
    // RTLD_NEXT looks up the next definition after this one; calling unlink by name here would
    // only call this function again. The static keeps the lookup to one time.
    static const auto real = reinterpret_cast<Unlink>(::dlsym(RTLD_NEXT, "unlink"));
    // The test of removalKillAt comes first so that the count stands still when nothing is armed.
    // SIGKILL cannot be handled, so no destructor, buffer flush or database close tidies up after
    // it.
    if (removalKillAt > 0 && ++removalUnlinks == removalKillAt)
        ::kill(::getpid(), SIGKILL);
    return real(path);
}

namespace {

// The number of pages matters to removalKilledAtEachUnlink(): it expects at least one killed run
// for each of them.
const QStringList kRemovalPages{QStringLiteral("u1/pages/p1.pdf"), QStringLiteral("u1/pages/p2.pdf"),
                                QStringLiteral("u1/pages/p3.pdf"), QStringLiteral("u1/pages/p4.pdf"),
                                QStringLiteral("u1/pages/p5.pdf"), QStringLiteral("u1/pages/p6.pdf")};

// The child: the data root is the parent's (its environment); it removes the unit's
// base resource, ended at its `step`-th unlink.
int removalChild(int step)
{
    // QStandardPaths builds application folders from these two names, so they have to be set
    // before the database is opened.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    // Switches the standard locations to Qt's test folders, which also has to happen before any
    // path is asked for.
    QStandardPaths::setTestModeEnabled(true);
    // The exit codes keep setup failures apart from a completed removal: 2 for a database that
    // does not open, 3 for a resource that is not found, 0 for a removal that ran to its end.
    if (!pgr::DbConfig::getInstance()->open(QStringLiteral("anonymous")))
        return 2;
    // value(0) gives a default constructed Unit when the list is empty, where indexing would run
    // out of range.
    const QList<pgr::UnitResource> found =
        pgr::UnitResource().findByUnitId(pgr::Unit().findAllByVolumeISBN(BookSpec().isbn).value(0).getId());
    if (found.isEmpty())
        return 3;
    // Armed only now, so that step 1 means the first unlink of the removal and not one made while
    // opening or searching the database.
    removalKillAt = step;
    pgr::UnitResourceSync(found.first()).remove();
    // Disarmed before the close, so that an unlink made while closing cannot kill a child whose
    // removal is already complete.
    removalKillAt = 0;
    pgr::DbConfig::getInstance()->close();
    return 0;
}

// An empty list still gives well-formed JSON with an empty "resources" array, a different input
// from a missing or unreadable manifest.
QByteArray removalManifest(const QList<QJsonObject>& entries)
{
    QJsonArray array;
    for (const QJsonObject& entry : entries)
        array.append(entry);
    return QJsonDocument(QJsonObject{{QStringLiteral("resources"), array}}).toJson();
}

// Builds one archive's entry. Path "u1/base.zip" with the packed file "u1/p.pdf" becomes
// {"is_resource": true, "path": "u1/base.zip", "resources": [{"path": "u1/p.pdf"}]}.
QJsonObject removalEntry(const QVariant& path, const QStringList& packed, bool isResource = true)
{
    QJsonArray files;
    for (const QString& file : packed)
        files.append(QJsonObject{{QStringLiteral("path"), file}});
    QJsonObject entry{{QStringLiteral("is_resource"), isResource}, {QStringLiteral("resources"), files}};
    // An invalid QVariant leaves the key out altogether, which is not the same as an empty path;
    // the rows without a path depend on it.
    if (path.isValid())
        entry.insert(QStringLiteral("path"), path.toString());
    return entry;
}

} // namespace

// QTest runs each private slot as a case between init() and cleanup(); a slot ending in _data
// supplies the rows for the slot of the same name, which reads them with QFETCH.
class TestUnitResourceRemoval : public QObject
{
    Q_OBJECT

private:
    // Owned for the length of one case. Its home() is the folder that holds pagora.sqlite.
    std::unique_ptr<TempUser> m_user;
    // Without an argument this is the book folder itself, with no slash at the end.
    QString book(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? bookFolder() : bookFolder() + QLatin1Char('/') + relative;
    }
    // A failing QVERIFY returns from this helper only: the failure is recorded, but the calling
    // case runs on.
    void touch(const QString& relative) { QVERIFY(writeBytes(book(relative), "x")); }

private Q_SLOTS:
    void init()
    {
        m_user = std::make_unique<TempUser>();
        QVERIFY(m_user->opened());
    }
    // Released here rather than by the assignment in init(), which would build the next user while
    // the old one still exists.
    void cleanup() { m_user.reset(); }

    // A resource that is not ready has no unpacked files to its name, so its removal may take its
    // archives and nothing else: no page, no dependant, no setting.
    void notReadyDeletesOnlyItsArchives()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        // One record can name several archives, separated by colons; both of these have to go.
        pgr::UnitResource base = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip:u1/b.zip")});
        pgr::UnitResource extra =
            makeResource(unit, {QStringLiteral("videos"), QStringLiteral("u1/v.zip"), 100, true, false});
        addDependency(base, extra);
        touch(QStringLiteral("u1/a.zip"));
        touch(QStringLiteral("u1/b.zip"));
        touch(QStringLiteral("u1/page.pdf"));
        // The unit is made the one viewed last, so that a wrongly made reset would show in the
        // last comparison.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("last_viewed_unit"), unit.getId());

        pgr::UnitResourceSync(base).remove();

        QCOMPARE(filesBelow(book()), QStringList{QStringLiteral("u1/page.pdf")});
        // The dependant keeps its ready flag, in contrast to dependantsFollow(), where the removed
        // resource was ready.
        QVERIFY(reloaded(extra).isReady());
        QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("last_viewed_unit")),
                 QString::number(unit.getId()));
    }

    // A version 2.0 book unpacks beside the archive, u1/base.zip into u1/base. There is no
    // manifest in this case: the folder alone decides what is deleted.
    void versionTwoEmptiesTheUnpackFolder()
    {
        BookSpec spec;
        spec.version = 2.0;
        const pgr::Volume volume = makeVolume(spec);
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        touch(QStringLiteral("u1/base.zip"));
        touch(QStringLiteral("u1/base/page.pdf"));
        touch(QStringLiteral("u1/base/.hidden"));
        touch(QStringLiteral("u1/base/img/deep/a.png"));
        // A neighbouring folder of the same unit, to show that the deletion stays within u1/base.
        touch(QStringLiteral("u1/other/keep.pdf"));
        // A link inside the folder goes, what it points to stays.
        QTemporaryDir outside;
        QVERIFY(writeBytes(outside.filePath(QStringLiteral("precious.txt")), "keep"));
        // A recursive deletion that followed this link would empty the folder outside the book.
        QVERIFY(QFile::link(outside.path(), book(QStringLiteral("u1/base/link"))));

        pgr::UnitResourceSync(base).remove();

        QCOMPARE(filesBelow(book()), QStringList{QStringLiteral("u1/other/keep.pdf")});
        // The folder itself stays here, unlike in the current layout, where folders left empty are
        // deleted.
        QVERIFY(QFileInfo(book(QStringLiteral("u1/base"))).isDir());
        // By default QDir::isEmpty() passes over hidden and system entries, so .hidden or a
        // dangling link could remain unnoticed without these filters.
        QVERIFY(QDir(book(QStringLiteral("u1/base")))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        QCOMPARE(readBytes(outside.filePath(QStringLiteral("precious.txt"))), QByteArray("keep"));
        QVERIFY(!reloaded(base).isReady());
    }

    // Each row gives the book's manifest, the selected edition level's manifest (empty for none)
    // and the files expected afterwards.
    void currentLayoutDeletesTheListedFiles_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QByteArray>("levelManifest");
        QTest::addColumn<QStringList>("remaining");

        const QStringList packed{QStringLiteral("u1/pages/p1.pdf"), QStringLiteral("u1/pages/img/a.png")};
        // The archive u1/base.zip is missing even from this list: it is deleted in every row,
        // whether a manifest entry matches or not.
        const QStringList all{QStringLiteral("manifest.json"), QStringLiteral("pagora.keep"),
                              QStringLiteral("u1/config.xml"), QStringLiteral("u1/pages/img/a.png"),
                              QStringLiteral("u1/pages/p1.pdf")};
        const QStringList afterMatch{QStringLiteral("manifest.json"), QStringLiteral("pagora.keep"),
                                     QStringLiteral("u1/config.xml")};
        QTest::newRow("matching entry") << removalManifest({removalEntry(QStringLiteral("u1/base.zip"), packed)})
                                        << QByteArray() << afterMatch;
        // The leading "./" has to be normalised away, since "./u1/base.zip" does not occur
        // literally in "u1/base.zip".
        QTest::newRow("./ written path") << removalManifest({removalEntry(QStringLiteral("./u1/base.zip"), packed)})
                                         << QByteArray() << afterMatch;
        // An entry matches when its path is contained in the archive's path: "base.zip" occurs in
        // "u1/base.zip".
        QTest::newRow("path occurring in the archive's path")
            << removalManifest({removalEntry(QStringLiteral("base.zip"), packed)}) << QByteArray() << afterMatch;
        // Containment counts in that direction only: "xu1/base.zip" contains the archive's path
        // but is not contained in it.
        QTest::newRow("longer path does not match")
            << removalManifest({removalEntry(QStringLiteral("xu1/base.zip"), packed)}) << QByteArray() << all;
        // In the book's own manifest a missing path matches nothing; in a level manifest it
        // matches every archive, as the last row shows. The two must not be treated alike.
        QTest::newRow("no path matches nothing")
            << removalManifest({removalEntry(QVariant(), packed)}) << QByteArray() << all;
        QTest::newRow("not a resource") << removalManifest({removalEntry(QStringLiteral("u1/base.zip"), packed, false)})
                                        << QByteArray() << all;
        // The three forms are a relative climb, an absolute path and a path that starts inside the
        // book: "u1/../../x" cleans to "../x", one level above the book folder.
        QTest::newRow("packed paths leaving the book")
            << removalManifest({removalEntry(QStringLiteral("u1/base.zip"),
                                             {QStringLiteral("../../pagora.sqlite"), QStringLiteral("/etc/hostname"),
                                              QStringLiteral("u1/../../x")})})
            << QByteArray() << all;
        // A manifest that cannot be parsed does not stop the removal: the archive goes and the
        // resource is no longer ready, while the unpacked files stay.
        QTest::newRow("not json") << QByteArray("{nope") << QByteArray() << all;
        // The book's manifest is valid but lists nothing, so the deletions can only come from the
        // level's manifest.
        QTest::newRow("level manifest") << removalManifest({})
                                        << removalManifest({removalEntry(QStringLiteral("u1/base.zip"), packed)})
                                        << afterMatch;
        QTest::newRow("level entry without path matches every archive")
            << removalManifest({}) << removalManifest({removalEntry(QVariant(), packed)}) << afterMatch;
    }

    void currentLayoutDeletesTheListedFiles()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QByteArray, levelManifest);
        QFETCH(QStringList, remaining);

        BookSpec spec;
        spec.plusBook = QStringLiteral("plus");
        // The selected level's ISBN names the second manifest, manifest_9788800000002.json,
        // written below.
        spec.plusBookIsbn = QStringLiteral("9788800000002");
        const pgr::Volume volume = makeVolume(spec);
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        QVERIFY(writeBytes(book(QStringLiteral("manifest.json")), manifest));
        // No file is written for an empty column, so those rows also cover a selected level whose
        // manifest is absent.
        if (!levelManifest.isEmpty())
            QVERIFY(writeBytes(book(QStringLiteral("manifest_9788800000002.json")), levelManifest));
        touch(QStringLiteral("u1/base.zip"));
        touch(QStringLiteral("u1/config.xml"));
        touch(QStringLiteral("u1/pages/p1.pdf"));
        touch(QStringLiteral("u1/pages/img/a.png"));
        touch(QStringLiteral("pagora.keep"));
        QVERIFY(writeBytes(m_user->home() + QStringLiteral("/x"), "outside"));

        pgr::UnitResourceSync(base).remove();

        QStringList files = filesBelow(book());
        // The level manifest exists in some rows only, so it is taken out before the comparison
        // with the expected files.
        files.removeAll(QStringLiteral("manifest_9788800000002.json"));
        QCOMPARE(files, remaining);
        // Folders left empty go, deepest first; the database beside the books stays.
        QCOMPARE(QFileInfo::exists(book(QStringLiteral("u1/pages"))), remaining.contains("u1/pages/p1.pdf"));
        // Checked in every row, since the rows with climbing paths are not the only ones that
        // could reach outside the book.
        QVERIFY(QFileInfo::exists(m_user->home() + QStringLiteral("/pagora.sqlite")));
        QVERIFY(QFileInfo::exists(m_user->home() + QStringLiteral("/x")));
        QVERIFY(!reloaded(base).isReady());
    }

    // Two books with a unit of the same pgrid: removing one book's resource
    // deletes the packed files its manifests list, matched anywhere in the
    // archive's path, in that book only.
    void aBookSharingAUnitPgridKeepsItsFiles()
    {
        const QString otherIsbn = QStringLiteral("9788800000009");
        BookSpec spec;
        spec.plusBook = QStringLiteral("plus");
        spec.plusBookIsbn = QStringLiteral("9788800000002");
        const pgr::Volume volume = makeVolume(spec);
        const pgr::UnitResource base = makeResource(makeUnit(volume, QStringLiteral("u1")),
                                                    {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        const pgr::UnitResource otherBase =
            makeResource(makeUnit(makeVolume(BookSpec(otherIsbn)), QStringLiteral("u1")),
                         {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        // Both manifests match in both books, so only the choice of book folder keeps the other
        // book's files.
        const QByteArray manifest =
            removalManifest({removalEntry(QStringLiteral("base.zip"), {QStringLiteral("u1/pages/p1.pdf")})});
        const QByteArray levelManifest = removalManifest({removalEntry(QVariant(), {QStringLiteral("u1/plus.pdf")})});
        // Both books get identical files: a deletion in the wrong folder cannot pass unnoticed.
        for (const QString& isbn : {BookSpec().isbn, otherIsbn}) {
            const QString folder = bookFolder(isbn) + QLatin1Char('/');
            QVERIFY(writeBytes(folder + QStringLiteral("manifest.json"), manifest));
            QVERIFY(writeBytes(folder + QStringLiteral("manifest_9788800000002.json"), levelManifest));
            for (const char* file : {"u1/base.zip", "u1/config.xml", "u1/pages/p1.pdf", "u1/plus.pdf"})
                QVERIFY(writeBytes(folder + QLatin1String(file), "x"));
        }
        const QStringList everything{QStringLiteral("manifest.json"),   QStringLiteral("manifest_9788800000002.json"),
                                     QStringLiteral("u1/base.zip"),     QStringLiteral("u1/config.xml"),
                                     QStringLiteral("u1/pages/p1.pdf"), QStringLiteral("u1/plus.pdf")};

        pgr::UnitResourceSync(base).remove();

        QCOMPARE(filesBelow(book()),
                 (QStringList{QStringLiteral("manifest.json"), QStringLiteral("manifest_9788800000002.json"),
                              QStringLiteral("u1/config.xml")}));
        // p1.pdf was the only file in u1/pages, so the emptied folder goes as well.
        QVERIFY(!QFileInfo::exists(book(QStringLiteral("u1/pages"))));
        QCOMPARE(filesBelow(bookFolder(otherIsbn)), everything);
        QVERIFY(!reloaded(base).isReady());
        // The record is checked besides the files: two units with the same pgrid must not be taken
        // for one when the ready flag is cleared.
        QVERIFY(reloaded(otherBase).isReady());
    }

    // The packed path u1/link/precious.txt lies within the book by its text and leaves it only
    // when the link is resolved, so a check on the text alone would let the file be deleted.
    void packedFileThroughALinkStays()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        QTemporaryDir outside;
        QVERIFY(writeBytes(outside.filePath(QStringLiteral("precious.txt")), "keep"));
        // The folder has to exist first, because QFile::link() does not create the parents of the
        // link.
        QDir().mkpath(book(QStringLiteral("u1")));
        QVERIFY(QFile::link(outside.path(), book(QStringLiteral("u1/link"))));
        QVERIFY(writeBytes(
            book(QStringLiteral("manifest.json")),
            removalManifest({removalEntry(QStringLiteral("u1/base.zip"), {QStringLiteral("u1/link/precious.txt")})})));

        pgr::UnitResourceSync(base).remove();

        QCOMPARE(readBytes(outside.filePath(QStringLiteral("precious.txt"))), QByteArray("keep"));
    }

    // Joined to the book folder, an empty archive name gives the book folder itself, so emptying
    // the folder it names would take the whole book.
    void emptyArchiveNameDeletesNothing()
    {
        BookSpec spec;
        spec.version = 2.0;
        const pgr::Volume volume = makeVolume(spec);
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource ready = makeResource(unit, {QStringLiteral("base"), QString(), 100, true});
        // Splitting ":" gives two empty names, the same hazard for a resource that is not ready.
        const pgr::UnitResource notReady = makeResource(unit, {QStringLiteral("docs"), QStringLiteral(":"), 100});
        touch(QStringLiteral("u1/page.pdf"));
        // The file that an empty name with the archive extension added would hit.
        touch(QStringLiteral(".zip"));

        pgr::UnitResourceSync(ready).remove();
        pgr::UnitResourceSync(notReady).remove();

        QCOMPARE(filesBelow(book()), (QStringList{QStringLiteral(".zip"), QStringLiteral("u1/page.pdf")}));
    }

    // In this format the resource's name decides which folder under the unit goes, and the archive
    // u1.zip is kept in every row.
    void kitabooFolders_data()
    {
        QTest::addColumn<QString>("pgrid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("remaining");
        const QStringList all{QStringLiteral("keep.txt"),
                              QStringLiteral("u1.zip"),
                              QStringLiteral("u1/OPS/activity/a.html"),
                              QStringLiteral("u1/OPS/documents/d.pdf"),
                              QStringLiteral("u1/OPS/page.xhtml"),
                              QStringLiteral("u1/OPS/videos/v.mp4")};
        QTest::newRow("base") << "u1"
                              << "base" << QStringList{QStringLiteral("keep.txt"), QStringLiteral("u1.zip")};
        // Removing "documents" takes two folders, OPS/documents and OPS/activity; "videos" takes
        // OPS/videos alone, and "base" the whole unit folder.
        QTest::newRow("documents") << "u1"
                                   << "documents"
                                   << QStringList{QStringLiteral("keep.txt"), QStringLiteral("u1.zip"),
                                                  QStringLiteral("u1/OPS/page.xhtml"),
                                                  QStringLiteral("u1/OPS/videos/v.mp4")};
        QTest::newRow("videos") << "u1"
                                << "videos"
                                << QStringList{QStringLiteral("keep.txt"), QStringLiteral("u1.zip"),
                                               QStringLiteral("u1/OPS/activity/a.html"),
                                               QStringLiteral("u1/OPS/documents/d.pdf"),
                                               QStringLiteral("u1/OPS/page.xhtml")};
        // The unit's folder is named by its pgrid, so ".." would point at the parent of the book
        // folder. Nothing at all may be deleted then.
        QTest::newRow("pgrid climbing out") << ".."
                                            << "base" << all;
    }

    void kitabooFolders()
    {
        QFETCH(QString, pgrid);
        QFETCH(QString, name);
        QFETCH(QStringList, remaining);
        BookSpec spec;
        spec.format = QStringLiteral("kitaboo");
        const pgr::Volume volume = makeVolume(spec);
        pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        // Changed after the unit was made, so the files below stay under u1 whatever pgrid the row
        // gives.
        unit.setPgrid(pgrid);
        unit.save();
        const pgr::UnitResource resource = makeResource(unit, {name, QStringLiteral("u1.zip"), 100, true});
        for (const QString& file : {QStringLiteral("keep.txt"), QStringLiteral("u1.zip"),
                                    QStringLiteral("u1/OPS/activity/a.html"), QStringLiteral("u1/OPS/documents/d.pdf"),
                                    QStringLiteral("u1/OPS/page.xhtml"), QStringLiteral("u1/OPS/videos/v.mp4")})
            touch(file);

        pgr::UnitResourceSync(resource).remove();

        QCOMPARE(filesBelow(book()), remaining);
        QVERIFY(QFileInfo::exists(m_user->home() + QStringLiteral("/pagora.sqlite")));
    }

    // Removing a resource also removes those that depend on it, each by its own manifest entry,
    // and a dependant ends up neither ready nor enabled.
    void dependantsFollow()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        pgr::UnitResource videos =
            makeResource(unit, {QStringLiteral("videos"), QStringLiteral("u1/videos.zip"), 100, true});
        // The first argument is the resource depended on, the second the one that follows it.
        addDependency(base, videos);
        QVERIFY(writeBytes(
            book(QStringLiteral("manifest.json")),
            removalManifest({removalEntry(QStringLiteral("u1/base.zip"), {QStringLiteral("u1/p.pdf")}),
                             removalEntry(QStringLiteral("u1/videos.zip"), {QStringLiteral("u1/v/clip.mp4")})})));
        // The two archives are never created here, so the removal also has to cope with archives
        // that are already gone.
        touch(QStringLiteral("u1/p.pdf"));
        touch(QStringLiteral("u1/v/clip.mp4"));

        pgr::UnitResourceSync(base).remove();

        QCOMPARE(filesBelow(book()), QStringList{QStringLiteral("manifest.json")});
        QVERIFY(!reloaded(base).isReady());
        QVERIFY(!reloaded(videos).isReady());
        QVERIFY(!reloaded(videos).isEnabled());
    }

    // Each resource depends on the other, so following dependants without noting those already
    // handled would never end. Returning from remove() at all is part of the check.
    void dependencyCycleEnds()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        pgr::UnitResource a = makeResource(unit, {QStringLiteral("a"), QStringLiteral("u1/a.zip"), 100, true});
        pgr::UnitResource b = makeResource(unit, {QStringLiteral("b"), QStringLiteral("u1/b.zip"), 100, true});
        addDependency(a, b);
        addDependency(b, a);

        pgr::UnitResourceSync(a).remove();

        QVERIFY(!reloaded(a).isReady());
        QVERIFY(!reloaded(b).isReady());
    }

    // The settings are reset only when the unit is the one viewed last and none of its resources
    // is still ready; the second and third rows each break one of the two conditions.
    void lastViewedUnit_data()
    {
        QTest::addColumn<bool>("viewedThisUnit");
        QTest::addColumn<bool>("otherStillReady");
        QTest::addColumn<bool>("reset");
        QTest::newRow("last ready resource of the unit viewed last") << true << false << true;
        QTest::newRow("another resource still ready") << true << true << false;
        QTest::newRow("another unit viewed last") << false << false << false;
    }

    void lastViewedUnit()
    {
        QFETCH(bool, viewedThisUnit);
        QFETCH(bool, otherStillReady);
        QFETCH(bool, reset);
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::Unit other = makeUnit(volume, QStringLiteral("u2"));
        const pgr::UnitResource base =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        // The unit's second resource, whose ready flag decides whether anything of the unit is
        // left to view.
        makeResource(unit, {QStringLiteral("docs"), QStringLiteral("u1/docs.zip"), 100, otherStillReady});
        pgr::PgConfig* settings = pgr::PgConfig::getInstance();
        settings->setConfig(QStringLiteral("last_viewed_unit"), (viewedThisUnit ? unit : other).getId());
        settings->setConfig(QStringLiteral("last_viewed_page"), QStringLiteral("7"));

        pgr::UnitResourceSync(base).remove();

        // A reset writes "-1" into both settings; without one, the page keeps its 7.
        QCOMPARE(settings->findOne(QStringLiteral("last_viewed_page")), reset ? QStringLiteral("-1") : "7");
        // Comparing the equality with the flag covers both directions: "-1" where a reset is due,
        // anything else where it is not.
        QCOMPARE(settings->findOne(QStringLiteral("last_viewed_unit")) == QLatin1String("-1"), reset);
    }

    // A removal whose process ends before each of its unlinks in turn: at the next
    // start the unit is whole and shown as downloaded, or shown as not downloaded;
    // never shown as downloaded with pages gone.
    void removalKilledAtEachUnlink()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});
        // Each round starts from the whole state again, since the previous child may have deleted
        // pages and cleared the flag.
        const auto prepare = [this, &base] {
            for (const QString& page : kRemovalPages)
                touch(page);
            touch(QStringLiteral("u1/base.zip"));
            QVERIFY(writeBytes(book(QStringLiteral("manifest.json")),
                               removalManifest({removalEntry(QStringLiteral("u1/base.zip"), kRemovalPages)})));
            // Read afresh because a child process changed the database; base still holds the
            // values from when it was made.
            pgr::UnitResource ready = reloaded(base);
            ready.setReady(true);
            QVERIFY(ready.save());
        };
        int whole = 0;
        int notReady = 0;
        int step = 1;
        // The limit only stops a removal that never completes. If the removal makes seven unlinks,
        // steps 1 to 7 are killed and step 8 runs through and breaks out.
        for (; step < 40; ++step) {
            prepare();
            const int outcome = runChildThenReopen({QStringLiteral("--removal-child"), QString::number(step)});
            QVERIFY2(outcome >= 0, qPrintable(QString::number(step)));
            // Outcome 1 stands for a killed child. A child that ended by itself leaves the loop
            // further down.
            const bool killed = outcome == 1;
            int pages = 0;
            for (const QString& page : kRemovalPages)
                pages += QFileInfo::exists(book(page)) ? 1 : 0;
            const bool ready = reloaded(base).isReady();
            // The rule under test: the flag may still be set only if no page is gone, so the
            // removal has to clear it in the database before its first page is deleted.
            QVERIFY2(!ready || pages == kRemovalPages.size(),
                     qPrintable(QStringLiteral("step %1: shown as downloaded with %2 of %3 pages")
                                    .arg(step)
                                    .arg(pages)
                                    .arg(kRemovalPages.size())));
            // Counts the round on one side or the other, so the two sums together are the number
            // of rounds run.
            ++(ready ? whole : notReady);
            if (!killed)
                break;
        }
        // Each page, the archive: a step each, and the removal completed.
        QVERIFY2(step > kRemovalPages.size(), qPrintable(QString::number(step)));
        // From the first page's unlink on, the unit already has to show as not downloaded, which
        // gives at least one such round per page.
        QVERIFY(notReady >= kRemovalPages.size());
        QVERIFY(!reloaded(base).isReady());
        // Holds only if the loop ended by its break. Run to the limit, step would be 40 after 39
        // counted rounds.
        QCOMPARE(whole + notReady, step);
    }

    // Neither setting was ever written here. The fallback "none" coming back shows that the
    // removal did not create last_viewed_page either.
    void missingLastViewedSettingIsQuiet()
    {
        const pgr::Volume volume = makeVolume();
        const pgr::Unit unit = makeUnit(volume, QStringLiteral("u1"));
        const pgr::UnitResource base =
            makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/base.zip"), 100, true});

        pgr::UnitResourceSync(base).remove();

        QVERIFY(!reloaded(base).isReady());
        QCOMPARE(pgr::PgConfig::getInstance()->findOne(QStringLiteral("last_viewed_page"), "none"), "none");
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Decided before QTest sees the arguments, as it would reject an option it does not know. A
    // step that is not a number becomes 0, which kills nothing.
    if (argc == 3 && qstrcmp(argv[1], "--removal-child") == 0)
        return removalChild(QByteArray(argv[2]).toInt());
    TestUnitResourceRemoval test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_unitresourceremoval.moc"
