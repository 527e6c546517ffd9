/*
 * Checks how a unit's XML configuration is found, parsed and turned into versions, file paths,
 * pages, resources and package names, using a sample book in the folder of a temporary user. Each
 * test starts from a new user and a new installation, so it may rewrite config.xml, the manifest
 * or the volume's version without touching the next one. A reader made from a unit parses at its
 * first lookup and not in its constructor, which is why some tests call openConfig or a lookup
 * before they check the version. Expected warnings are registered before the call that logs them.
 */
#include "catalog/unitresource.h"
#include "content/unitconfig.h"
#include "foundation/resourcemanager.h"
#include "samplebook.h"
#include "tests/support/hangbound.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

using pgr::PageInfo;
using pgr::UnitConfig;
using pgr::test::SampleBook;
using Paths = QPair<QString, QString>;

class TestUnitConfig : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> user;
    // One object serves all the tests, and init installs it again for each. Its folder follows the
    // current user, so it must not be asked for paths while no user is set up.
    SampleBook book;

    // The folder is asked for at each call, so expected paths follow a change of user in the
    // middle of a test. An empty relative path gives the folder with a closing slash, which
    // hostileNames uses as a prefix.
    QString inA(const QString& relative) const { return book.unitFolder(SampleBook::unitA()) + '/' + relative; }
    QString inB(const QString& relative) const { return book.unitFolder(SampleBook::unitB()) + '/' + relative; }
    // Only the file's presence matters to the callers, so no content is given. A QVERIFY that
    // fails in a helper leaves the helper alone: the test is marked as failed, but its next lines
    // still run.
    void touchA(const QString& relative) { QVERIFY(book.write(SampleBook::unitA() + '/' + relative)); }
    // Registers an archive as belonging to the unit. The archive's file name is what a manifest
    // entry is matched by; the name given here is not what a package lookup returns. In
    // editionManifest the archive is registered as extra and the answer is maps, the type of the
    // manifest's entry.
    void addArchive(const pgr::Unit& unit, const QString& name, const QString& archive)
    {
        pgr::UnitResource resource;
        resource.setUnitId(unit.getId());
        resource.setVolumeIsbn(SampleBook::isbn());
        resource.setName(name);
        resource.setArchiveFileName(archive);
        QVERIFY(resource.save());
    }

    // A configuration of unit A with a sheet (its draggable sources and a video) inside
    // a link, the bottom of another sheet, and a video of the unit outside them.
    void writeSheets(const QByteArray& picture = "a.pdf")
    {
        // Video v1 lies inside sheet s1 and v0 outside it, so a test can tell a lookup that sees a
        // changed sheet from one that reads the rest of the file. The picture is the one part that
        // varies, which makes a later version of the file recognisable.
        const QByteArray xml =
            "<unit version='3.1' pgrid='" + SampleBook::unitA().toUtf8() +
            "'><filesMap><entry key='clip.mp4'>video/clip.mp4</entry></filesMap>"
            "<video pgrid='v0' width='10'>clip.mp4</video>"
            "<links><page pgrid='p1'><link pgrid='l1'>"
            "<sheet pgrid='s1' img='" +
            picture +
            "'><draggable><item pgrid='i1'><label>uno</label><target/></item></draggable>"
            "<video pgrid='v1' width='320' height='240'>clip.mp4</video></sheet></link>"
            "<link pgrid='l2'><bottom pgrid='s2'><label>due</label></bottom></link></page></links></unit>";
        QVERIFY(book.write(SampleBook::unitA() + QStringLiteral("/config.xml"), xml));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Warnings stay on: many tests wait for one with ignoreMessage, and a filtered message
        // would not arrive and would fail them.
        QLoggingCategory::setFilterRules(
            QStringLiteral("default.debug=false\ndefault.info=false\npgr.*.debug=false\npgr.*.info=false"));
    }

    void init()
    {
        // The user has to be open before the book is installed, because the installation goes into
        // that user's folder.
        user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(user->opened());
        QVERIFY(book.install());
    }

    // Qt Test calls this after a failed test too, so the old user is gone before init makes the
    // next one.
    void cleanup() { user.reset(); }

    void presence()
    {
        QVERIFY(UnitConfig::isPresent(book.a));
        QVERIFY(UnitConfig::isPresent(book.b.getId()));
        QVERIFY(!UnitConfig::isPresent(9999));
        pgr::Unit c = book.a;
        c = pgr::Unit();
        // Unit C is a new unit with a pgrid and a folder name, added to the volume but given no
        // configuration by this test. Being in the catalogue is not enough to count as present,
        // whether asked through the static method or through a reader.
        c.setPgrid(SampleBook::unitC());
        c.setDirName(SampleBook::unitC());
        QVERIFY(book.volume.addUnit(c));
        QVERIFY(!UnitConfig::isPresent(c));
        QVERIFY(!UnitConfig(c).isPresent());
    }

    // Path lookups answer a pair: the absolute path and the extension without its dot. The
    // extension is that of the file found, not of the name asked for, and is empty when the path
    // has none.
    void versionAndFilesMap()
    {
        UnitConfig a(book.a);
        QCOMPARE(a.getVersion(), 0.0); // nothing read yet
        // The argument is a fallback for a file without a pgrid. Unit A has one, so x is not used;
        // the call also makes the reader parse the file, and the version changes from 0 to 3.1.
        QCOMPARE(a.getUnitPgrid(QStringLiteral("x")), SampleBook::unitA());
        QCOMPARE(a.getVersion(), 3.1);
        // Later entries with the same key win; entries without key are ignored.
        QCOMPARE(a.getAssetAbsolutePath(QStringLiteral("thumb.jpg")),
                 Paths(inA(QStringLiteral("img/thumb_small.jpg")), QStringLiteral("jpg")));
        QCOMPARE(a.getAssetAbsolutePath(QStringLiteral("v.mp4")), Paths(inA(QStringLiteral("v.mp4")), "mp4"));
        QCOMPARE(a.getAssetAbsolutePath(QStringLiteral("clip.mp4")),
                 Paths(inA(QStringLiteral("media/clip_hd.mp4")), "mp4"));
        // This counts the entry elements in the XML and not the distinct keys, so repeated keys
        // add to the 9.
        QCOMPARE(a.getFileMap().toElement().elementsByTagName("entry").size(), 9);

        // The unit's own version is missing: the volume's counts.
        UnitConfig b(book.b);
        b.openConfig();
        QCOMPARE(b.getVersion(), 3.1);
        // Unit B's file gives no pgrid, so the fallback comes back as it was passed in.
        QCOMPARE(b.getUnitPgrid(QStringLiteral("fallback")), QStringLiteral("fallback"));

        // Opened from a path: no volume, so 0 unless the file says otherwise.
        UnitConfig byPath(inB(QStringLiteral("config.xml")));
        // No lookup comes before this, unlike with a reader made from a unit: a reader made from a
        // path has its version at once, as unit A's 3.1 on the next line shows.
        QCOMPARE(byPath.getVersion(), 0.0);
        QCOMPARE(UnitConfig(inA(QStringLiteral("config.xml"))).getVersion(), 3.1);
    }

    void rootVersionBeatsVolume()
    {
        // The volume starts at 3.1, the same as unit A's own version. Setting it to 2.0 makes the
        // two sources differ: A must still answer 3.1 from its file, and B, which has none, 2.0.
        book.volume.setVersion(2.0);
        QVERIFY(book.volume.save());
        UnitConfig a(book.a);
        a.openConfig();
        QCOMPARE(a.getVersion(), 3.1);
        UnitConfig b(book.b);
        b.openConfig();
        QCOMPARE(b.getVersion(), 2.0);
    }

    // One reader is asked again after each file is added and its answer changes, so presence on
    // disk is checked at each call and must not be remembered from an earlier one.
    void documentPath()
    {
        UnitConfig a(book.a);
        // Nothing on disk: the annotated variant does not count, nor does the
        // mapped plain document; the extension-less path remains.
        QVERIFY(!a.hasAnnotatedDocument());
        QCOMPARE(a.getDocumentAbsolutePath(), Paths(inA(QStringLiteral("u01")), QString()));
        touchA(QStringLiteral("doc/u01.pdf"));
        QCOMPARE(a.getDocumentAbsolutePath(), Paths(inA(QStringLiteral("doc/u01.pdf")), "pdf"));
        touchA(QStringLiteral("doc/u01_annotato.pdf"));
        QVERIFY(a.hasAnnotatedDocument());
        QCOMPARE(a.getDocumentAbsolutePath(), Paths(inA(QStringLiteral("doc/u01_annotato.pdf")), "pdf"));
        // Passing false leaves the annotated variant out, even though it is on disk and would
        // otherwise be preferred.
        QCOMPARE(a.getDocumentAbsolutePath(false), Paths(inA(QStringLiteral("doc/u01.pdf")), "pdf"));

        // Unit B: "u02.pdf" is looked up as u02, on disk.
        UnitConfig b(book.b);
        QCOMPARE(b.getDocumentAbsolutePath(), Paths(inB(QStringLiteral("u02")), QString()));
        QVERIFY(book.write(SampleBook::unitB() + QStringLiteral("/u02.swf")));
        QCOMPARE(b.getDocumentAbsolutePath(), Paths(inB(QStringLiteral("u02.swf")), "swf"));
        // With u02.swf and u02.pdf both on disk the PDF wins; the SWF counted as long as it was
        // alone.
        QVERIFY(book.write(SampleBook::unitB() + QStringLiteral("/u02.pdf")));
        QCOMPARE(b.getDocumentAbsolutePath(), Paths(inB(QStringLiteral("u02.pdf")), "pdf"));
    }

    void assetWithSuffix()
    {
        UnitConfig a(book.a);
        a.openConfig();
        touchA(QStringLiteral("media/clip_hd.mp4"));
        // The asked extension is dropped and the given ones are tried in order. For clip.xyz that
        // means clip.flv, which leads to no file, and then clip.mp4, which the files map turns
        // into media/clip_hd.mp4.
        QCOMPARE(a.getAssetAbsolutePathWithSuffix(QStringLiteral("clip.xyz"), {"flv", "mp4"}),
                 Paths(inA(QStringLiteral("media/clip_hd.mp4")), "mp4"));
        touchA(QStringLiteral("img/pic.png"));
        // The same works without a mapping: img/pic.jpg is not on disk, so img/pic.png is the
        // answer.
        QCOMPARE(a.getAssetAbsolutePathWithSuffix(QStringLiteral("img/pic.jpg"), {"jpg", "png"}),
                 Paths(inA(QStringLiteral("img/pic.png")), "png"));
        // When no candidate exists the answer is the path without an extension, not an empty pair.
        // A caller can tell a miss by the empty second part.
        QCOMPARE(a.getAssetAbsolutePathWithSuffix(QStringLiteral("img/none"), {"jpg"}),
                 Paths(inA(QStringLiteral("img/none")), QString()));
        // A name ending in assets/popup/ote/ote.pdf is not looked for in the unit, even with x/
        // before it; the answer is a shared file below the working directory.
        const QString guide =
            pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("common/ote.pdf"));
        QCOMPARE(a.getAssetAbsolutePathWithSuffix(QStringLiteral("x/assets/popup/ote/ote.pdf"), {"pdf"}),
                 Paths(guide, "pdf"));
    }

    void pageQueries()
    {
        UnitConfig a(book.a);
        const pgr::DocStructure s = a.getDocStructure();
        QCOMPARE(s.getGroups(), QList<QString>({"Lezione 1", "Lezione 2"}));
        QCOMPARE(s.getPageWithLabel(QStringLiteral("iii")).pgrId(), QStringLiteral("a-p3"));
        QCOMPARE(s.getUnitPgrId(), SampleBook::unitA());
        // Page positions count from 0. Those outside the unit, here 4 and -1, give an empty string
        // and no error.
        QCOMPARE(a.getPagePgr(0), QStringLiteral("a-p1"));
        QCOMPARE(a.getPagePgr(4), QString());
        QCOMPARE(a.getPagePgr(-1), QString());
        QCOMPARE(a.getPageXml(s.getPageWithPgrId("a-p2")).elementsByTagName("audio").size(), 1);
        QVERIFY(a.getPageXml(PageInfo()).isNull());
        // The cloud name is the unit's pgrid, a colon and a name: the group Lezione 1 appears as
        // lezione1, in lower case and without its space. An empty page leaves nothing after the
        // colon.
        QCOMPARE(a.getUnitCloudName(s.getPageWithPgrId("a-p1")), SampleBook::unitA() + ":lezione1");
        QCOMPARE(a.getUnitCloudName(PageInfo()), SampleBook::unitA() + ":");
        QCOMPARE(a.getNodeWithPgrId(QStringLiteral("video"), QStringLiteral("vid1")).toElement().text(),
                 QStringLiteral("clip.mp4"));
        // An empty pgrid matches nothing, even though unit A does have a filesMap element.
        QVERIFY(a.getNodeWithPgrId(QStringLiteral("filesMap"), QString()).isNull());

        // Unit B: display groups, a blank page; its cloud name uses the unit's name.
        UnitConfig b(book.b);
        const pgr::DocStructure sb = b.getDocStructure();
        QCOMPARE(sb.getGroups(), QList<QString>({"Parte A", "Parte B"}));
        QCOMPARE(sb.getPages().size(), 4);
        // The blank page keeps its place in the list, at index 1, so list positions and source
        // pages part ways after it: b-p4 is source page 2 here.
        QVERIFY(sb.getPages().at(1).isEmpty());
        QCOMPARE(sb.getPageWithPgrId("b-p4").sourcePageNumber(), 2);
        QCOMPARE(b.getUnitCloudName(sb.getPageWithPgrId("b-p4")), SampleBook::unitB() + ":u02");
    }

    void blanksOfHandPlacedBooks()
    {
        // Blank pages use up a source page in a 2.0 server book, not in a book
        // placed by hand.
        book.volume.setVersion(2.0);
        QVERIFY(book.volume.save());
        // The blank before b-p4 counts now, so its source page is 3 instead of 2. A new reader is
        // made for each check, after the volume is saved.
        QCOMPARE(UnitConfig(book.b).getDocStructure().getPageWithPgrId("b-p4").sourcePageNumber(), 3);
        // The value local is what marks the volume as placed by hand. The version stays at 2.0, so
        // the book's kind alone brings the number back to 2.
        book.volume.setBook(QStringLiteral("local"));
        QVERIFY(book.volume.save());
        QCOMPARE(UnitConfig(book.b).getDocStructure().getPageWithPgrId("b-p4").sourcePageNumber(), 2);
    }

    void missingFileIsRetried()
    {
        // The file is moved away instead of deleted, so the very same content can come back later
        // in the test.
        QVERIFY(QFile::rename(inA(QStringLiteral("config.xml")), inA(QStringLiteral("config.off"))));
        UnitConfig a(book.a);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open .*config.xml$")));
        QVERIFY(!a.isApplication());
        // Without a configuration these paths are empty pairs and not the unit's folder, so a
        // caller cannot take the folder for a document.
        QCOMPARE(a.getApplicationAbsolutePath(), Paths());
        QCOMPARE(a.getDocumentAbsolutePath(), Paths());
        QCOMPARE(a.getVersion(), 3.1); // the volume's
        QVERIFY(QFile::rename(inA(QStringLiteral("config.off")), inA(QStringLiteral("config.xml"))));
        // The same reader finds the file now: a failed read is not remembered, and the next lookup
        // tries again.
        QCOMPARE(a.getUnitPgrid(QString()), SampleBook::unitA());
        QVERIFY(a.getDocStructure().isLabelValid(QStringLiteral("iii")));

        // Opened from a path: a failed read is not retried.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open .*nothing.xml$")));
        // The warning is registered before this line because the reader may already open the file
        // while it is being made.
        UnitConfig byPath(inA(QStringLiteral("nothing.xml")));
        QVERIFY(byPath.getDocStructure().getPages().isEmpty());
    }

    void changedFileIsReadAgain()
    {
        const QString path = inA(QStringLiteral("config.xml"));
        UnitConfig first(book.a);
        QCOMPARE(first.getVersion(), 0.0);
        QCOMPARE(first.getUnitPgrid(QString()), SampleBook::unitA());
        QCOMPARE(first.getVersion(), 3.1);

        // Another reader of the same file has a document of its own: changes stay with
        // the reader that made them.
        first.getFileMap().toElement().setAttribute(QStringLiteral("changed"), QStringLiteral("yes"));
        UnitConfig second(book.a);
        QVERIFY(!second.getFileMap().toElement().hasAttribute(QStringLiteral("changed")));
        QCOMPARE(second.getVersion(), 3.1);

        // The file changes to the same length with the same time: the next reader
        // reads what it holds now.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
        file.close();
        QByteArray after = before;
        // Both replacements keep the length, 3.1 to 3.7 and u01 to u09, so neither size nor time
        // can give the change away; only the content can.
        after.replace("version=\"3.1\"", "version=\"3.7\"");
        after.replace("<content>u01</content>", "<content>u09</content>");
        QCOMPARE(after.size(), before.size());
        // Equal sizes alone would also hold if neither replacement had found its text, and the
        // rest of the test would then prove nothing.
        QVERIFY(after != before);
        QVERIFY(book.write(SampleBook::unitA() + QStringLiteral("/config.xml"), after));
        // Writing gave the file a new time, so the old one is put back afterwards. Setting it
        // needs an open file, and ReadWrite keeps the content, where WriteOnly would empty it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        UnitConfig third(book.a);
        QCOMPARE(third.getUnitPgrid(QString()), SampleBook::unitA());
        QCOMPARE(third.getVersion(), 3.7);
        QCOMPARE(UnitConfig(path).getVersion(), 3.7);
        // A reader that read the file before keeps what it read.
        QCOMPARE(second.getVersion(), 3.1);

        // Back to what it held at first: read as such again.
        QVERIFY(book.write(SampleBook::unitA() + QStringLiteral("/config.xml"), before));
        UnitConfig fourth(book.a);
        fourth.openConfig();
        QCOMPARE(fourth.getVersion(), 3.1);
        QVERIFY(!fourth.getFileMap().toElement().hasAttribute(QStringLiteral("changed")));
    }

    void sheetsStayWithTheirReader()
    {
        writeSheets();
        UnitConfig first(book.a);
        UnitConfig second(book.a);
        QDomElement mine = first.getSheetConfig(QStringLiteral("s1"));
        QCOMPARE(mine.attribute(QStringLiteral("img")), QStringLiteral("a.pdf"));
        // The sheet is handed out in its place in the tree and not as a loose copy, so its parent
        // link can be reached from it.
        QCOMPARE(mine.parentNode().toElement().attribute(QStringLiteral("pgrid")), QStringLiteral("l1"));
        QDomElement label = mine.elementsByTagName(QStringLiteral("label")).at(0).toElement();
        label.setAttribute(QStringLiteral("target"), QStringLiteral("0"));
        // The video inside the sheet is changed from 320 to 640. Which of the two a later lookup
        // answers tells whose document it was read from.
        mine.elementsByTagName(QStringLiteral("video")).at(0).toElement().setAttribute(QStringLiteral("width"), 640);

        // The other reader reads the file as it is.
        const QDomElement theirs = second.getSheetConfig(QStringLiteral("s1"));
        // Comparing two QDom nodes asks whether they are the same node, not whether they hold the
        // same text, so this shows that the readers' trees are separate.
        QVERIFY(theirs != mine);
        QVERIFY(!theirs.elementsByTagName(QStringLiteral("label"))
                     .at(0)
                     .toElement()
                     .hasAttribute(QStringLiteral("target")));
        QCOMPARE(second.videoMetadata(QStringLiteral("v1")).getWidth(), 320);
        // The first reads its own sheet as it changed it, and the rest as in the file.
        QCOMPARE(first.videoMetadata(QStringLiteral("v1")).getWidth(), 640);
        // Video v0 stands outside the sheet and was not touched, so it must still have the 10 of
        // the file.
        QCOMPARE(first.videoMetadata(QStringLiteral("v0")).getWidth(), 10);
        QCOMPARE(first.getAssetAbsolutePath(QStringLiteral("clip.mp4")).first, inA(QStringLiteral("video/clip.mp4")));

        // Whatever the first reader looks up next comes from one document that holds its
        // sheet, the very element it was given, with what it wrote.
        const QDomElement link = first.getNodeWithPgrId(QStringLiteral("link"), QStringLiteral("l1")).toElement();
        // Equality means the same node here too: the sheet below the link is the element handed
        // out earlier, so callers may keep it and go on changing it after other lookups.
        QVERIFY(link.firstChildElement(QStringLiteral("sheet")) == mine);
        QVERIFY(mine.parentNode() == link);
        QVERIFY(first.getSheetConfig(QStringLiteral("s1")) == mine);
        QCOMPARE(label.attribute(QStringLiteral("target")), QStringLiteral("0"));
        QCOMPARE(first.videoMetadata(QStringLiteral("v1")).getWidth(), 640);
        // A sheet may also be a bottom element: s2 is found by its pgrid, just as s1 is.
        QCOMPARE(first.getSheetConfig(QStringLiteral("s2")).text(), QStringLiteral("due"));
        QCOMPARE(first.getFileMap().toElement().elementsByTagName(QStringLiteral("entry")).size(), 1);
        QVERIFY(mine.ownerDocument() == link.ownerDocument());
        QVERIFY(first.getFileMap().ownerDocument() == link.ownerDocument());

        // A reader made after both still reads the file as it is; a sheet no element
        // describes is a null element.
        UnitConfig third(book.a);
        const QDomElement fresh = third.getSheetConfig(QStringLiteral("s1"));
        QVERIFY(
            !fresh.elementsByTagName(QStringLiteral("label")).at(0).toElement().hasAttribute(QStringLiteral("target")));
        QCOMPARE(fresh.elementsByTagName(QStringLiteral("video")).at(0).toElement().attribute(QStringLiteral("width")),
                 QStringLiteral("320"));
        QVERIFY(UnitConfig(book.a).getSheetConfig(QStringLiteral("none")).isNull());
        QCOMPARE(UnitConfig(book.a).getSheetConfig(QStringLiteral("s2")).tagName(), QStringLiteral("bottom"));

        // The file changes: the next reader's sheet is the new one, the earlier readers
        // keep what they read.
        writeSheets("b.pdf");
        QCOMPARE(UnitConfig(book.a).getSheetConfig(QStringLiteral("s1")).attribute(QStringLiteral("img")),
                 QStringLiteral("b.pdf"));
        QCOMPARE(third.getSheetConfig(QStringLiteral("s1")).attribute(QStringLiteral("img")), QStringLiteral("a.pdf"));
        QCOMPARE(mine.attribute(QStringLiteral("img")), QStringLiteral("a.pdf"));
    }

    void readersOnSeveralThreads()
    {
        writeSheets();
        UnitConfig here(book.a);
        QDomElement mine = here.getSheetConfig(QStringLiteral("s1"));
        mine.setAttribute(QStringLiteral("seen"), QStringLiteral("here"));

        // Readers on another thread, at the same time as this one's: one of its own, and
        // this thread's reader going on there.
        QString thereSaw;
        QString thereKept;
        int thereWidth = 0;
        bool herePartOfItsDocument = false;
        std::unique_ptr<QThread> other(QThread::create([&] {
            UnitConfig there(book.a);
            QDomElement sheet = there.getSheetConfig(QStringLiteral("s1"));
            // The default value tells an absent attribute from an empty one. Seeing here instead
            // would mean that the other thread got this thread's document.
            thereSaw = sheet.attribute(QStringLiteral("seen"), QStringLiteral("<none>"));
            sheet.setAttribute(QStringLiteral("seen"), QStringLiteral("there"));
            thereKept = there.getGenerigTagConfig(QStringLiteral("sheet"), QStringLiteral("s1"))
                            .attribute(QStringLiteral("seen"));
            // The other thread uses this thread's reader from here on, so this thread keeps its
            // hands off it until the wait is over and works with a reader of its own meanwhile. A
            // reader may move between threads but is not used by two at once.
            thereWidth = here.videoMetadata(QStringLiteral("v1")).getWidth();
            herePartOfItsDocument =
                here.getNodeWithPgrId(QStringLiteral("link"), QStringLiteral("l1")).firstChild() == mine;
        }));
        other->start();
        UnitConfig alongside(book.a);
        QVERIFY(!alongside.getSheetConfig(QStringLiteral("s1")).hasAttribute(QStringLiteral("seen")));
        // The wait is bounded at 20 seconds, so a deadlock between the readers shows as a failed
        // check instead of a test that does not end.
        QVERIFY(other->wait(20000));

        QCOMPARE(thereSaw, QStringLiteral("<none>"));
        QCOMPARE(thereKept, QStringLiteral("there"));
        QCOMPARE(thereWidth, 320);
        QVERIFY(herePartOfItsDocument);
        QCOMPARE(here.getSheetConfig(QStringLiteral("s1")).attribute(QStringLiteral("seen")), QStringLiteral("here"));
        QVERIFY(!UnitConfig(book.a).getSheetConfig(QStringLiteral("s1")).hasAttribute(QStringLiteral("seen")));
    }

    void assetsFollowTheCurrentUser()
    {
        UnitConfig a(book.a);
        // This lookup parses the configuration while the first user's files are still there. Later
        // only the folder has to be worked out again, and no book is installed for the second
        // user.
        QCOMPARE(a.getAssetAbsolutePath(QStringLiteral("img/x.png")).first, inA(QStringLiteral("img/x.png")));
        // Another user: the same reader finds the unit's files in that user's folder.
        const QString before = book.folder();
        // The old user is reset first because a plain assignment would build the new one while the
        // old one still existed.
        user.reset();
        user = std::make_unique<pgr::test::TempUser>(QStringLiteral("altro"));
        QVERIFY(user->opened());
        QVERIFY(book.folder() != before);
        QCOMPARE(a.getAssetAbsolutePath(QStringLiteral("img/x.png")).first, inA(QStringLiteral("img/x.png")));
        QVERIFY(a.getAssetAbsolutePath(QStringLiteral("img/x.png")).first.startsWith(book.folder() + '/'));
    }

    void brokenXml()
    {
        // The unit element is not closed, so the text breaks off after the content element.
        // Nothing read up to there may be used: there is no document path, although a content name
        // was given.
        QVERIFY(book.write(SampleBook::unitA() + "/config.xml", "<unit version='3.5'><content>u01</content>"));
        UnitConfig a(book.a);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot parse .*config.xml")));
        QCOMPARE(a.getDocumentAbsolutePath(), Paths());
        QVERIFY(a.getDocStructure().getPages().isEmpty());
        QCOMPARE(a.getResources(QStringLiteral("map")), QList<QVariant>());
        // With no files map the name stands for itself, directly in the unit's folder; an asset
        // path is still given, unlike the document's.
        QCOMPARE(a.getAssetAbsolutePath(QStringLiteral("clip.mp4")), Paths(inA(QStringLiteral("clip.mp4")), "mp4"));
    }

    // Entries of the files map nested in one another: 9,357 of them (290 KB) are not
    // read (each entry's text, all below it, was taken in turn); a configuration nested
    // as a book's may be is.
    void nestedEntries_data()
    {
        QTest::addColumn<int>("levels");
        QTest::newRow("9,357 levels") << 9357;
        QTest::newRow("50 levels") << 50;
    }
    void nestedEntries()
    {
        QFETCH(int, levels);
        const QString path = inA(QStringLiteral("config.xml"));
        QVERIFY(book.write(SampleBook::unitA() + "/config.xml",
                           "<unit version='3.5'><content>u01</content><filesMap>" +
                               QByteArray("<entry key='clip.mp4'>").repeated(levels) + "media/clip_hd.mp4" +
                               QByteArray("</entry>").repeated(levels) + "</filesMap></unit>"));
        // The capture is made before the reader, so it also covers whatever is logged while the
        // file is parsed.
        pgr::test::LogCapture log;
        UnitConfig a(book.a);
        // Both rows stay far from the limit of 64, so the unit and filesMap elements around the
        // entries do not matter: 50 + 2 = 52 is still below it.
        QCOMPARE(a.openConfig(path), levels <= 64);
        QCOMPARE(log.contains(QStringLiteral("nested deeper than 64 levels")), levels > 64);
        // Read, the entries' texts are all below each (one path here).
        QCOMPARE(a.getAssetAbsolutePath(QStringLiteral("clip.mp4")).first,
                 levels <= 64 ? inA(QStringLiteral("media/clip_hd.mp4")) : inA(QStringLiteral("clip.mp4")));
    }

    void applicationAndExplorer()
    {
        QVERIFY(book.write(SampleBook::unitA() + "/config.xml",
                           "<unit><application>app/index.html</application><explorer>exp.swf</explorer></unit>"));
        // Neither file is created, so these paths come from the configuration alone and say
        // nothing about presence on disk. getAppPath gives the text as written; the other two put
        // the unit's folder before it.
        UnitConfig a(book.a);
        QVERIFY(a.isApplication());
        QVERIFY(a.isExplorer());
        QCOMPARE(a.getAppPath(), QStringLiteral("app/index.html"));
        QCOMPARE(a.getApplicationAbsolutePath(), Paths(inA(QStringLiteral("app/index.html")), "html"));
        QCOMPARE(a.getExplorerAbsolutePath(), Paths(inA(QStringLiteral("exp.swf")), "swf"));
    }

    void cataloguePgridFollowsFile_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("inFile");
        QTest::addColumn<QString>("expected");
        const QString other = QStringLiteral("11111111-2222-3333-4444-555555555555");
        // The file's pgrid wins over the catalogue's, but only when it is an identifier; braces
        // around it are dropped before it is stored. An absent or unreadable one leaves the
        // catalogue's value in place.
        QTest::newRow("differs") << other << SampleBook::unitA() << SampleBook::unitA();
        QTest::newRow("braces") << other << "{" + SampleBook::unitA() + "}" << SampleBook::unitA();
        QTest::newRow("equal") << SampleBook::unitA() << SampleBook::unitA() << SampleBook::unitA();
        QTest::newRow("absent") << other << QString() << other;
        QTest::newRow("not an identifier") << other << QStringLiteral("x' OR 1=1") << other;
    }

    void cataloguePgridFollowsFile()
    {
        QFETCH(QString, stored);
        QFETCH(QString, inFile);
        QFETCH(QString, expected);
        pgr::Unit unit = book.a;
        unit.setPgrid(stored);
        QVERIFY(unit.save());
        // A change made elsewhere: a save from the configuration's old copy
        // would undo it.
        pgr::Unit elsewhere = unit;
        elsewhere.setTitle(QStringLiteral("changed elsewhere"));
        QVERIFY(elsewhere.save());

        // A null string stands for a file without the attribute, which is not the same as an empty
        // attribute.
        const QString root = inFile.isNull() ? QStringLiteral("<unit/>")
                                             : QStringLiteral("<unit pgrid=\"%1\"/>").arg(inFile.toHtmlEscaped());
        QVERIFY(book.write(SampleBook::unitA() + "/config.xml", root.toUtf8()));
        if (inFile.startsWith('x'))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not an identifier")));
        UnitConfig config(unit);
        config.openConfig();
        // The unit is loaded again from the catalogue, because the local copy would not show what
        // the reader saved.
        const pgr::Unit reloaded = pgr::Unit().findById(unit.getId());
        QCOMPARE(reloaded.getPgrid(), expected);
        // The title tells whether the reader saved. A corrected pgrid is saved with the reader's
        // whole copy, so the older title returns; when the pgrid stays as it was, nothing is saved
        // and the title set elsewhere remains.
        QCOMPARE(reloaded.getTitle(), expected != stored ? unit.getTitle() : QStringLiteral("changed elsewhere"));
    }

    void hostileNames_data()
    {
        QTest::addColumn<QString>("name");
        // The first two names look harmless and lead out of the unit's folder through the files
        // map; the last two do so by themselves.
        QTest::newRow("mapped upwards") << QStringLiteral("up.pdf");
        QTest::newRow("mapped absolute") << QStringLiteral("abs.pdf");
        QTest::newRow("name upwards") << QStringLiteral("../x.pdf");
        QTest::newRow("name absolute") << QStringLiteral("/etc/passwd");
    }

    void hostileNames()
    {
        QFETCH(QString, name);
        QVERIFY(book.write(SampleBook::unitA() + "/config.xml",
                           "<unit><content>../../escape</content><filesMap>"
                           "<entry key='up.pdf'>../../x.pdf</entry><entry key='abs.pdf'>/etc/passwd</entry>"
                           "<entry key='doc-annotato.pdf'>../../../etc/passwd</entry></filesMap></unit>"));
        // The file lies in the book's folder, just where ../x.pdf leads from the unit's folder, so
        // the empty answer for that name cannot come from a file that is not there.
        QVERIFY(book.write(QStringLiteral("x.pdf")));
        UnitConfig a(book.a);
        a.openConfig();
        // One expected message is used up by one warning, so the calls below that must refuse a
        // path each register their own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
        QCOMPARE(a.getAssetAbsolutePath(name), Paths());
        // A refused mapping leaves only the name itself inside the unit folder.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
        // The extension is taken off so that the lookup adds it again: up becomes up.pdf, which is
        // mapped upwards. The answer may be empty or lie inside the unit's folder, but nowhere
        // else.
        const Paths withSuffix = a.getAssetAbsolutePathWithSuffix(QString(name).remove(".pdf"), {"pdf"});
        QVERIFY2(withSuffix.first.isEmpty() || withSuffix.first.startsWith(inA(QString())),
                 qPrintable(withSuffix.first));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
        // Here the document's own name, ../../escape, leads out of the folder, so the plain
        // document is refused as well.
        QCOMPARE(a.getDocumentAbsolutePath(false), Paths());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
        QCOMPARE(a.getMappedFileWithSuffix(QStringLiteral("doc-annotato"), {"pdf"}), Paths());
    }

    void resources()
    {
        // Only the map and its preview picture are put on disk. No video is, which is why the map
        // is reported as present and the video is not.
        touchA(QStringLiteral("maps/mappa.sme"));
        touchA(QStringLiteral("img/thumb_small.jpg"));
        UnitConfig a(book.a);
        const QList<QVariant> maps = a.getResources(QStringLiteral("maps"));
        QCOMPARE(maps.size(), 1); // map2 shares map1's asset
        const QVariantMap map = maps.first().toMap();
        QCOMPARE(map.value("type").toString(), QStringLiteral("map"));
        QCOMPARE(map.value("pgrid").toString(), QStringLiteral("map1"));
        QCOMPARE(map.value("unitpgrid").toString(), SampleBook::unitA());
        QCOMPARE(map.value("chapter_title").toString(), QStringLiteral("Unità 1"));
        QCOMPARE(map.value("title").toString(), QStringLiteral("La mappa"));
        QCOMPARE(map.value("assetPath").toString(), inA(QStringLiteral("maps/mappa.sme")));
        QCOMPARE(map.value("present").toString(), QStringLiteral("true"));
        QCOMPARE(map.value("isDownloaded").toBool(), true);
        QCOMPARE(map.value("pagetitle").toString(), QStringLiteral("Pagina 2"));
        QCOMPARE(map.value("pagepgrid").toString(), QStringLiteral("a-p2"));
        // The preview is a file URL in encoded form and not a path, so the expected value is built
        // the same way; a folder name with special characters would otherwise differ.
        QCOMPARE(map.value("preview").toString(),
                 QString::fromUtf8(QUrl::fromLocalFile(inA("img/thumb_small.jpg")).toEncoded()));

        const QList<QVariant> videos = a.getResources(QStringLiteral("videos"));
        QCOMPARE(videos.size(), 2);
        const QVariantMap video = videos.at(1).toMap();
        QCOMPARE(video.value("pgrid").toString(), QStringLiteral("vid1"));
        QCOMPARE(video.value("present").toString(), QStringLiteral("false"));
        QCOMPARE(video.value("isDownloaded").toBool(), false);
        // Video vid1 is on no page. The page keys are then left out altogether, so a caller has to
        // test for them instead of expecting empty values.
        QVERIFY(!video.contains("pagetitle"));
        QVERIFY(!video.contains("pagenumber"));
        QCOMPARE(videos.at(0).toMap().value("pagepgrid").toString(), QStringLiteral("a-p1"));

        QCOMPARE(a.getResources(QStringLiteral("animation")).size(), 1);
        QVERIFY(a.getResources(QStringLiteral("audio")).isEmpty());

        // A title without a CDATA section reads as empty.
        QDomElement map2 = a.getNodeWithPgrId(QStringLiteral("map"), QStringLiteral("map2")).toElement();
        QCOMPARE(a.resToQMap(map2).value("title").toString(), QString());
    }

    // A long unit: 800 maps on 800 pages, each file in a manifest of 40,000 files. Every
    // map's page and package come as the lookups one by one give them, from one reading
    // of the manifest and one walk of the pages (many seconds when each map read the
    // manifest again and compared every file of it).
    void manyResources()
    {
        // Page and map i carry the names qi and mi, and the printed page number is i + 1, so the
        // right answer for a position can be worked out from the position alone.
        constexpr int count = 800;
        QByteArray xml = "<unit version='3.1' pgrid='" + SampleBook::unitA().toUtf8() +
                         "'><content>u01</content><pages>1-" + QByteArray::number(count) + "</pages><links>";
        QJsonArray files;
        for (int i = 0; i < count; ++i) {
            const QByteArray n = QByteArray::number(i);
            xml += "<page pgrid='q" + n + "'><map pgrid='m" + n + "' href='maps/m" + n + ".sme'/></page>";
            touchA(QStringLiteral("maps/m%1.sme").arg(i));
            // The manifest's paths have a folder before the unit's pgrid, while the entry for map
            // 5 further down has none. Both forms must match a file of the unit.
            files.append(QJsonObject{{"path", QStringLiteral("x/%1/maps/m%2.sme").arg(SampleBook::unitA()).arg(i)}});
        }
        xml += "</links></unit>";
        QVERIFY(book.write(SampleBook::unitA() + QStringLiteral("/config.xml"), xml));
        addArchive(book.a, QStringLiteral("maps"), QStringLiteral("u01/maps.zip"));
        addArchive(book.a, QStringLiteral("extra"), QStringLiteral("u01/extra.zip"));
        // An entry of an archive the unit does not have decides nothing; before the maps'
        // entry come a hundred entries of the unit's other files (40,000 of them), then an
        // entry that names map 5 and so decides for that map.
        QJsonArray entries{
            QJsonObject{{"path", "other.zip"}, {"is_resource", true}, {"type", "other"}, {"resources", files}}};
        for (int e = 0; e < 100; ++e) {
            QJsonArray others;
            for (int f = 0; f < 400; ++f)
                others.append(QJsonObject{
                    {"path", QStringLiteral("x/%1/img/f%2_%3.png").arg(SampleBook::unitA()).arg(e).arg(f)}});
            entries.append(QJsonObject{
                {"path", "u01/extra.zip"}, {"is_resource", true}, {"type", "images"}, {"resources", others}});
        }
        // Map 5 is also listed by the maps entry added after this one. The earlier entry decides,
        // so its package is extra while its neighbours get maps.
        entries.append(QJsonObject{
            {"path", "u01/extra.zip"},
            {"is_resource", true},
            {"type", "extra"},
            {"resources",
             QJsonArray{QJsonObject{{"path", QStringLiteral("%1/maps/m5.sme").arg(SampleBook::unitA())}}}}});
        entries.append(
            QJsonObject{{"path", "u01/maps.zip"}, {"is_resource", true}, {"type", "maps"}, {"resources", files}});
        QVERIFY(book.write(QStringLiteral("manifest.json"),
                           QJsonDocument(QJsonObject{{"resources", entries}}).toJson(QJsonDocument::Compact)));

        UnitConfig a(book.a);
        // The reader has not parsed anything yet, so the time covers the parsing, the walk of the
        // pages and the reading of the manifest. It is taken before the single lookups below,
        // whose cost must not count.
        pgr::test::WorkClock timer;
        const QList<QVariant> maps = a.getResources(QStringLiteral("maps"));
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(maps.size(), count);
        // The first and last positions and the one with a package of its own are enough to show a
        // shift between maps, pages and packages.
        for (const int i : {0, 5, 799}) {
            const QVariantMap map = maps.at(i).toMap();
            QCOMPARE(map.value("pgrid").toString(), QStringLiteral("m%1").arg(i));
            QCOMPARE(map.value("pagepgrid").toString(), QStringLiteral("q%1").arg(i));
            QCOMPARE(map.value("pagetitle").toString(), QStringLiteral("Pagina %1").arg(i + 1));
            QCOMPARE(map.value("packageName").toString(), i == 5 ? QStringLiteral("extra") : QStringLiteral("maps"));
            // The same as each lookup alone answers.
            QDomElement element = a.getNodeWithPgrId(QStringLiteral("map"), QStringLiteral("m%1").arg(i)).toElement();
            // The whole maps are compared, so a key that only one of the two ways fills in is
            // noticed too.
            QCOMPARE(a.resToQMap(element), map);
        }
        QVERIFY2(elapsed < pgr::test::hangBoundMs(15000), qPrintable(QString::number(elapsed)));
    }

    void resourcePages()
    {
        UnitConfig a(book.a);
        QCOMPARE(a.findResourcePage(QStringLiteral("lettura")).pgrId(), QStringLiteral("a-p2"));
        // A resource can be asked for with its extension, as here, or without it, as clip below.
        QCOMPARE(a.findResourcePage(QStringLiteral("scheda.pdf")).label(), QStringLiteral("iii"));
        QCOMPARE(a.findResourcePage(QStringLiteral("clip")).pgrId(), QStringLiteral("a-p1"));
        // No match is an exception and not an empty page, so callers have to catch it.
        QVERIFY_THROWS_EXCEPTION(pgr::PageNotFound, a.findResourcePage(QStringLiteral("none")));
        QCOMPARE(a.findResourcePageByPgrId(QStringLiteral("aud1"), QStringLiteral("audio")).pgrId(),
                 QStringLiteral("a-p2"));
        // The unit does have video vid1, but outside its pages, and that counts as not found as
        // well.
        QVERIFY_THROWS_EXCEPTION(pgr::PageNotFound, a.findResourcePageByPgrId("vid1", "video"));
    }

    void assetPackages_data()
    {
        QTest::addColumn<double>("version");
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QStringList>("suffixes");
        QTest::addColumn<QString>("package");
        // Below version 3 the name does not matter: a name that matches nothing still belongs to
        // base in this 2.0 volume.
        QTest::newRow("2.0 volume: base") << 2.0 << "nothing" << QStringList() << "base";
        QTest::newRow("candidates in key order") << 3.1 << "clip" << QStringList() << "videos";
        QTest::newRow("by suffix") << 3.1 << "u01" << QStringList{"pdf"} << "base";
        // The archive videos.zip is registered as the second of two joined by a colon, so both
        // parts have to be compared with the manifest.
        QTest::newRow("second archive of a:b") << 3.1 << "myclip" << QStringList{"mp4"} << "videos";
        // The test registers base.zip, other.zip and videos.zip for the unit; a file found in an
        // archive beyond these gets no package.
        QTest::newRow("not among the unit's archives") << 3.1 << "mappa" << QStringList{"sme"} << "";
        QTest::newRow("no candidate") << 3.1 << "none" << QStringList{"pdf"} << "";
        // The rows are built before init has made a user, when the unit's folder is not known yet.
        // The prefix ABS: marks a path that the test completes itself.
        QTest::newRow("absolute path inside the unit") << 3.1 << "ABS:doc/u01.pdf" << QStringList() << "base";
        QTest::newRow("absolute path elsewhere") << 3.1 << "/etc/passwd" << QStringList() << "";
    }

    void assetPackages()
    {
        QFETCH(double, version);
        QFETCH(QString, asset);
        QFETCH(QStringList, suffixes);
        QFETCH(QString, package);
        // The version is saved before the reader is made, because it decides whether the manifest
        // is consulted at all.
        book.volume.setVersion(version);
        QVERIFY(book.volume.save());
        addArchive(book.a, QStringLiteral("base"), QStringLiteral("u01/base.zip"));
        addArchive(book.a, QStringLiteral("videos"), QStringLiteral("u01/other.zip:u01/videos.zip"));
        // The four characters of the prefix are cut off and the rest is placed in the unit's
        // folder, now that the user exists.
        if (asset.startsWith("ABS:"))
            asset = inA(asset.mid(4));
        if (asset.startsWith("/etc"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
        UnitConfig a(book.a);
        QCOMPARE(a.getAssetResource(asset, suffixes), package);
    }

    void editionManifest()
    {
        addArchive(book.a, QStringLiteral("extra"), QStringLiteral("u01/extra.zip"));
        const QString edition = QStringLiteral("9788800000099");
        book.volume.setPlusBook(QStringLiteral("1"));
        // The edition's ISBN becomes part of the manifest's file name, so it must be the one used
        // when the file is written below.
        book.volume.setPlusBookIsbn(edition);
        QVERIFY(book.volume.save());
        const QString json =
            QStringLiteral("{\"resources\":[{\"path\":\"u01/extra.zip\",\"is_resource\":true,\"type\":\"maps\","
                           "\"resources\":[{\"path\":\"%1/maps/mappa.sme\"}]}]}")
                .arg(SampleBook::unitA());
        // manifest.json names the archive of "volume.zip" only, which is not a
        // package: the edition's manifest decides.
        QVERIFY(book.write(QStringLiteral("manifest.json"), "{\"resources\":[]}"));
        QVERIFY(book.write(QStringLiteral("manifest_%1.json").arg(edition), json.toUtf8()));
        UnitConfig a(book.a);
        // The answer is maps, the type given in the manifest, although the archive was registered
        // under the name extra.
        QCOMPARE(a.getAssetResource(QStringLiteral("mappa"), {"sme"}), QStringLiteral("maps"));

        // Broken manifests give no package.
        QVERIFY(book.write(QStringLiteral("manifest_%1.json").arg(edition), "{\"resources\": ["));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot parse manifest")));
        QCOMPARE(a.getAssetResource(QStringLiteral("mappa"), {"sme"}), QString());
        // This is valid JSON, but its top level is an array and not an object, and it counts as a
        // manifest that cannot be parsed.
        QVERIFY(book.write(QStringLiteral("manifest_%1.json").arg(edition), "[1,2]"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot parse manifest")));
        QCOMPARE(a.getAssetResourceFromFile(book.folder() + "/manifest_" + edition + ".json", {"maps/mappa.sme"}),
                 QString());
        // A manifest that does not exist gives the same empty answer as a broken one.
        QCOMPARE(a.getAssetResourceFromFile(book.folder() + "/missing.json", {"maps/mappa.sme"}), QString());

        // An edition level without an ISBN of its own has no manifest of its
        // own: nothing more is read and nothing is refused.
        book.volume.setPlusBookIsbn(QString());
        QVERIFY(book.volume.save());
        // From here to the end of the test a warning with this text is a failure, so the lookup
        // has to pass over the edition's manifest without trying a path for it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("refused")));
        // The ordinary manifest.json is left to decide, and its list of resources is empty, so
        // there is no package.
        QCOMPARE(UnitConfig(book.a).getAssetResource(QStringLiteral("mappa"), {"sme"}), QString());
    }
};

QTEST_GUILESS_MAIN(TestUnitConfig)
#include "tst_unitconfig.moc"
