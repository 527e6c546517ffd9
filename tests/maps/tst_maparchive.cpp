// Map archives (".sme"): export of a map folder, import into a fresh one, the round
// trip, and archives or folders that try to reach outside.
#include "foundation/zipmanager.h"
#include "maps/mapconverter.h"
#include "tests/support/testsupport.h"

#include "tests/foundation/scratchfiles.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QDirIterator>
#include <QTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The size is also the seed, so equal sizes give equal bytes on every run. Such bytes hardly
// compress, so an archive of them is about as large as the data, which the full-disk test relies
// on.
QByteArray noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// One entry to be written by makeArchive(). The name goes into the archive as it stands, so it may
// climb, be absolute or run through another entry.
struct Entry
{
    QString name;
    QByteArray data;
    // When set, "data" is the path the link points to, not the contents of a file.
    bool link = false;
};

// Writes the entries in the order given, which matters when a later one runs through an earlier
// one. Returns false as soon as the archive or an entry cannot be opened, so callers wrap it in
// QVERIFY.
bool makeArchive(const QString& path, const QList<Entry>& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const Entry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        // The upper 16 bits of the external attributes hold the Unix file mode; octal 0120777 is a
        // symbolic link with all permissions. An unpacker that honours it would make a link.
        if (entry.link)
            info.externalAttr = 0120777u << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info))
            return false;
        file.write(entry.data);
        file.close();
    }
    zip.close();
    // Closing writes the archive's directory and can fail on its own, so the error is asked for
    // only afterwards.
    return zip.getZipError() == 0;
}

// Sorted, so the tests compare what an archive holds and not the order in which it was written.
QStringList archiveEntries(const QString& path)
{
    ZipManager zip(path);
    QStringList names = zip.fileListInfo();
    names.sort();
    return names;
}

// Every path below `folder` (links included, not followed), relative to it.
QStringList treeOf(const QString& folder)
{
    QStringList paths;
    // Hidden adds dot files and System adds links whose target does not exist, so nothing left
    // behind escapes the list.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

// isSymLink() asks about the link itself and not its target, so a link that leads nowhere counts
// as well; the System filter makes the iterator report those.
bool containsLink(const QString& folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (QFileInfo(it.next()).isSymLink())
            return true;
    }
    return false;
}

// A missing or broken file gives an empty object, so a test that compares its values fails in the
// comparison.
QJsonObject mapDocument(const QString& folder)
{
    return QJsonDocument::fromJson(pgr::test::readBytes(folder + "/map.json")).object();
}

// A small document that imports: a map name and one titled node. importPastLimit_data() takes its
// size in bytes for the limit, so its text may change without touching the numbers there.
const QString minimalGraphml = QStringLiteral("<?xml version=\"1.0\"?><graphml><graph id=\"map\">"
                                              "<mapprops><mapname>Small</mapname></mapprops>"
                                              "<node id=\"a\"><titletext>A</titletext></node>"
                                              "</graph></graphml>");

// Sets a limit to the size of files this process writes while it lives: a write past
// it fails as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored the write returns an error instead, and that is what the code under test has to
        // handle.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The copy keeps the hard limit and only the soft one is lowered. A process without
        // privileges may raise its soft limit again up to the hard one, so the destructor can
        // restore the old value.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    // A constructor cannot report failure here, so the test asks. Without the limit the export
    // would succeed and the test would blame the converter.
    bool isSet() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};

} // namespace

// Every test works below one temporary folder and names its files through path(), so whatever an
// export or import writes can be listed and compared.
class TestMapArchive : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void exportEntries();
    void exportPropertiesDefaults();
    void exportMissingFolder();
    // Qt calls the function ending in "_data" first and then runs the test of the same name once
    // for each row, with init() before every run.
    void exportFailureKeepsOlderArchive_data();
    void exportFailureKeepsOlderArchive();
    void exportFollowsNoLink();

    void importWritesMapDocument();
    void roundTrip();

    void importUnsafeEntries_data();
    void importUnsafeEntries();
    void importPastLimit_data();
    void importPastLimit();
    void importBadInput_data();
    void importBadInput();

private:
    // The fixture map folder: two titled nodes, an untitled one, an edge, both
    // pictures, a hidden file and a node picture.
    void makeMapFolder(const QString& folder);

    // Replaced by init(), so each test and each row starts with an empty folder; the old one is
    // deleted together with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
};

void TestMapArchive::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestMapArchive::makeMapFolder(const QString& folder)
{
    // Each node stands for a case of the export: "k" has a title and text properties, "n 2" a
    // space in its id and a line feed in its title, "u" a picture but no title.
    const QJsonObject document{
        {"mapProps", QJsonObject{{"mapName", "Mappa"}, {"author", "Anna"}, {"date", "1 marzo"}}},
        {"nodes", QJsonArray{QJsonObject{{"id", "k"},
                                         {"titleText", "Kappa"},
                                         {"geometry", QJsonObject{{"x", 10}, {"y", 20}, {"width", 4}, {"height", 2}}},
                                         {"nodeData", QJsonObject{{"textProperties", QJsonObject{{"bold", true}}}}}},
                             QJsonObject{{"id", "n 2"}, {"titleText", "Enne\ndue"}},
                             QJsonObject{{"id", "u"}, {"image", QJsonObject{{"name", "resources/m1/image.png"}}}}}},
        {"edges", QJsonArray{QJsonObject{{"id", "e"}, {"source", "k"}, {"target", "u"}}}}};
    QVERIFY(pgr::test::writeBytes(folder + "/map.json", QJsonDocument(document).toJson()));
    QVERIFY(pgr::test::writeBytes(folder + "/preview.jpg", "preview"));
    QVERIFY(pgr::test::writeBytes(folder + "/map.jpg", "map picture"));
    QVERIFY(pgr::test::writeBytes(folder + "/.hidden", "hidden"));
    // 3000 bytes of noise instead of a short text, so that a picture damaged on its way through
    // the archive is noticed in the comparison.
    QVERIFY(pgr::test::writeBytes(folder + "/resources/m1/image.png", noise(3000)));
}

void TestMapArchive::exportEntries()
{
    makeMapFolder(path("map"));
    MapConverter converter;
    QVERIFY(converter.exportSME(path("map"), path("out.sme")));

    // Fourteen entries. Folders have entries of their own, ending in a slash. The titled nodes "k"
    // and "n 2" get a title page each, the untitled "u" gets none, and ".hidden" stays out.
    QCOMPARE(
        archiveEntries(path("out.sme")),
        (QStringList{"maindoc.graphml", "map.jpg", "map.json", "preview.jpg", "properties.ini", "resources/k/",
                     "resources/k/title/", "resources/k/title/element.html", "resources/m1/", "resources/m1/image.png",
                     "resources/n 2/", "resources/n 2/title/", "resources/n 2/title/element.html", "text.txt"}));
    // The export writes its files into the map folder itself before packing it. The name, date and
    // user come from "mapProps"; the attachments are numbered from 0.
    QCOMPARE(pgr::test::readBytes(path("map/properties.ini")), QByteArray("[Info]\n"
                                                                          "version=2\n"
                                                                          "docname=Mappa\n"
                                                                          "maindoc=maindoc.graphml\n"
                                                                          "type=map/sme\n"
                                                                          "preview=preview.jpg\n"
                                                                          "date=1 marzo\n"
                                                                          "user=Anna\n"
                                                                          "[Contents]\n"
                                                                          "text=text.txt\n"
                                                                          "[Attachments]\n"
                                                                          "0=map.json\n"
                                                                          "1=map.jpg\n"));
    // The titles in the order of the nodes, each ended by a line feed. The line feed inside
    // "Enne\ndue" is kept, and the untitled node adds no empty line.
    QCOMPARE(pgr::test::readBytes(path("map/text.txt")), QByteArray("Kappa\nEnne\ndue\n"));

    // The archive holds the files as they are in the folder.
    ZipManager zip(path("out.sme"));
    // Unpacked next to the map folder, so each file can be compared byte by byte with its source;
    // the name given to QVERIFY2 tells which one differs.
    QVERIFY(zip.unzip(path("unpacked")));
    for (const char* name : {"map.json", "maindoc.graphml", "resources/m1/image.png", "resources/k/title/element.html"})
        QVERIFY2(pgr::test::readBytes(path("unpacked/") + name) == pgr::test::readBytes(path("map/") + name), name);
}

void TestMapArchive::exportPropertiesDefaults()
{
    // The smallest map: no "mapProps", no titles and no pictures, so the values come from defaults
    // and the optional lines fall away.
    QVERIFY(pgr::test::writeBytes(path("map/map.json"), "{\"nodes\": [{\"id\": \"u\"}]}"));
    MapConverter converter;
    QVERIFY(converter.exportSME(path("map"), path("out.sme")));
    const QStringList lines = QString::fromUtf8(pgr::test::readBytes(path("map/properties.ini"))).split('\n');
    // The tenth item is the empty text that split() yields after the last line feed.
    QCOMPARE(lines.size(), 10); // nine lines, each ended by a line feed
    QCOMPARE(lines.mid(0, 5),
             (QStringList{"[Info]", "version=2", "docname=Title", "maindoc=maindoc.graphml", "type=map/sme"}));
    QVERIFY(lines.at(5).startsWith("date="));
    // "date=" is five characters long, so mid(5) is the date alone.
    const QDateTime written = QDateTime::fromString(lines.at(5).mid(5), Qt::TextDate);
    // The default is the time of the export. Two minutes either way allow for a slow machine and
    // for the text form having no fraction of a second.
    QVERIFY2(written.isValid() && qAbs(written.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(lines.at(5)));
    // Without "preview.jpg" and "text.txt" the preview line and the whole "[Contents]" part are
    // missing, and "map.json" is the only attachment.
    QCOMPARE(lines.mid(6), (QStringList{"user=PagoraX", "[Attachments]", "0=map.json", ""}));
    QVERIFY(!QFileInfo::exists(path("map/text.txt")));
    // No node has a title, so neither a text file nor a title page is made.
    QCOMPARE(archiveEntries(path("out.sme")), (QStringList{"maindoc.graphml", "map.json", "properties.ini"}));
}

void TestMapArchive::exportMissingFolder()
{
    MapConverter converter;
    // Announced before the call, because the message comes during it. The test also fails if the
    // announced warning never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ExportSme: no map folder"));
    QVERIFY(!converter.exportSME(path("nothing"), path("out.sme")));
    QVERIFY(!QFileInfo::exists(path("out.sme")));
    // The failed export must leave neither an archive nor a folder under the missing name.
    QVERIFY(!QFileInfo::exists(path("nothing")));

    // A name is looked up in the signed-in user's maps folder.
    pgr::test::TempUser user;
    QVERIFY(user.opened());
    // Each announcement covers one message, so the second failing export needs its own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ExportSme: no map folder"));
    QVERIFY(!converter.exportSME(QStringLiteral("no-such-map"), path("out.sme")));
    makeMapFolder(QDir(user.home()).filePath("maps/mine"));
    // "mine" is a bare name, not a path, and is found as maps/mine below the user's home. The
    // title page among the entries shows that this folder was the one packed.
    QVERIFY(converter.exportSME(QStringLiteral("mine"), path("out.sme")));
    QVERIFY(archiveEntries(path("out.sme")).contains("resources/k/title/element.html"));
}

void TestMapArchive::exportFailureKeepsOlderArchive_data()
{
    QTest::addColumn<QString>("failure");
    // This row also works for the superuser, since the limit on file size holds whatever the
    // permissions are.
    QTest::newRow("full disk") << "full disk";
    // The superuser reads and writes whatever the permissions say: these rows make
    // sense for other users only.
    if (geteuid() != 0) {
        QTest::newRow("unreadable file") << "unreadable file";
        QTest::newRow("read-only folder") << "read-only folder";
    }
}

void TestMapArchive::exportFailureKeepsOlderArchive()
{
    QFETCH(QString, failure);
    makeMapFolder(path("map"));
    // Known contents under the target name: the last checks compare them to see that a failed
    // export has not replaced or cut the file.
    QVERIFY(pgr::test::writeBytes(path("dest/out.sme"), "older archive"));
    MapConverter converter;
    if (failure == "full disk") {
        // The file is written before the limit is set, as the limit would stop this write too. Its
        // 300000 bytes hardly compress, so the archive must pass 100000 bytes, while the other
        // files of the map stay far below.
        QVERIFY(pgr::test::writeBytes(path("map/resources/m1/big.png"), noise(300000)));
        // Lives until the end of this branch, so the limit is lifted again before the final
        // checks.
        FileSizeLimit limit(100000);
        QVERIFY(limit.isSet());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ExportSme: cannot archive"));
        QVERIFY(!converter.exportSME(path("map"), path("dest/out.sme")));
    } else if (failure == "unreadable file") {
        QVERIFY(pgr::test::writeBytes(path("map/resources/m1/locked.png"), "x"));
        // Only writing is allowed: the file is listed with the folder, but opening it for reading
        // fails.
        QVERIFY(QFile::setPermissions(path("map/resources/m1/locked.png"), QFileDevice::WriteOwner));
        // Two warnings are expected in this case, one about the file that cannot be read and one
        // about the archive given up because of it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot read"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ExportSme: cannot archive"));
        QVERIFY(!converter.exportSME(path("map"), path("dest/out.sme")));
    } else {
        // Without write permission on the folder no file can be created in it, so this export
        // fails before anything is packed.
        QVERIFY(QFile::setPermissions(path("dest"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write an archive"));
        QVERIFY(!converter.exportSME(path("map"), path("dest/out.sme")));
        // The permission is given back so that the temporary folder can be deleted with its
        // contents.
        QFile::setPermissions(path("dest"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QCOMPARE(pgr::test::readBytes(path("dest/out.sme")), QByteArray("older archive"));
    // Hidden files are listed too, so a half-written archive left beside the older one would show
    // up.
    QCOMPARE(QDir(path("dest")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"out.sme"});
}

void TestMapArchive::exportFollowsNoLink()
{
    makeMapFolder(path("map"));
    QVERIFY(pgr::test::writeBytes(path("secret.txt"), "not part of the map"));
    // Three kinds of link: to a file outside the map, to the folder that holds the map, and back
    // to the map itself. Following either of the last two would lead into the map folder again and
    // again.
    QVERIFY(QFile::link(path("secret.txt"), path("map/secret.txt")));
    QVERIFY(QFile::link(path("."), path("map/parent")));
    QVERIFY(QFile::link(path("map"), path("map/resources/loop")));
    MapConverter converter;
    QVERIFY(converter.exportSME(path("map"), path("out.sme")));
    const QStringList entries = archiveEntries(path("out.sme"));
    QCOMPARE(entries.filter(QRegularExpression("secret|parent|loop")), QStringList());
    // The same number as in exportEntries(): the links add nothing, and their presence drops none
    // of the map's own entries.
    QCOMPARE(entries.size(), 14);
}

void TestMapArchive::importWritesMapDocument()
{
    // The archive's own "map.json" gives way to the conversion of its GraphML.
    QVERIFY(
        makeArchive(path("a.sme"), {{"maindoc.graphml", minimalGraphml.toUtf8()},
                                    {"map.json", "{\"mapProps\": {\"mapName\": \"Stale\"}}"},
                                    {"resources/a/title/element.html", "<html><body style=\"font-size:28px\"/></html>"},
                                    {"deep/er/picture.png", "png"}}));
    MapConverter converter;
    // A successful import returns "map", a failed one an empty text. The empty third argument
    // leaves the map's name to the GraphML, here "Small" and not the "Stale" of the packed
    // "map.json".
    QCOMPARE(converter.importSME(path("a.sme"), path("maps/new"), {}), QStringLiteral("map"));
    const QJsonObject map = mapDocument(path("maps/new"));
    QCOMPARE(map.value("mapProps").toObject().value("mapName"), QJsonValue("Small"));
    // The text size is not in the GraphML. It comes from the node's title page, whose font size of
    // 28px is read as size 5.
    QCOMPARE(map.value("nodes").toArray().at(0).toObject().value("nodeData").toObject().value("textProperties"),
             QJsonValue(QJsonObject{{"size", 5}}));
    // A file that no node refers to is unpacked all the same, together with its folders.
    QCOMPARE(pgr::test::readBytes(path("maps/new/deep/er/picture.png")), QByteArray("png"));
    QVERIFY(pgr::test::readBytes(path("maps/new/map.json")).contains("\n    \"edges\"")); // indented

    // A name given by the caller wins over the "mapname" of the GraphML. The archive is imported a
    // second time into another folder.
    QCOMPARE(converter.importSME(path("a.sme"), path("maps/named"), "Given"), QStringLiteral("map"));
    QCOMPARE(mapDocument(path("maps/named")).value("mapProps").toObject().value("mapName"), QJsonValue("Given"));
}

void TestMapArchive::roundTrip()
{
    // The map mixes values that survive the way through GraphML with others that come back changed
    // or as defaults; the checks below fix which is which. A change to the converter that alters
    // one of them changes what users get back from their archives.
    const QJsonObject original{
        {"mapProps", QJsonObject{{"mapName", "Giro"},
                                 {"author", "Anna"},
                                 {"className", "3B"},
                                 {"date", "oggi"},
                                 {"comments", "nota ]]> fine"}}},
        {"structure", QJsonObject{{"hasStructure", true},
                                  {"edited", true},
                                  {"readOrder", QJsonArray{QJsonObject{{"id", 1}, {"item", "a"}}}}}},
        {"nodes",
         QJsonArray{
             QJsonObject{{"id", "a"},
                         {"titleText", "Grassetto"},
                         {"deepText", "profondo"},
                         {"nodeData", QJsonObject{{"mode", false},
                                                  {"nodeType", "concept"},
                                                  {"frame", true},
                                                  {"textLayout", "center"},
                                                  {"penColor", "rgba(10,20,30,0.5)"},
                                                  {"brushColor", "rgba(0,0,0,0)"},
                                                  {"deepFillColor", "#80FF0000"},
                                                  {"penWidth", "2"},
                                                  {"children", 1},
                                                  {"language", "it"},
                                                  {"textProperties", QJsonObject{{"bold", true}, {"size", 7}}}}},
                         {"nodeTable", QJsonObject{{"tableId", "t"}, {"tableRow", 1}, {"tableCol", 2}}},
                         {"links", QJsonArray{QJsonObject{{"id", 1}, {"name", "n"}}}},
                         {"geometry", QJsonObject{{"x", 0.29},
                                                  {"y", 1.15},
                                                  {"width", 10.5},
                                                  {"height", 3},
                                                  {"x1", 99},
                                                  {"imgW", 1.15},
                                                  {"txtH", 0.29}}},
                         {"image", QJsonObject{{"name", "resources/m1/image.png"}, {"transparent", true}}},
                         {"extra", "lost"}},
             QJsonObject{{"id", "b"},
                         {"titleText", QStringLiteral("ctrl\u0002 ]]> <i>x</i>")},
                         {"nodeData", QJsonObject{{"mode", true},
                                                  {"penColor", "#00FF0000"},
                                                  {"textProperties", QJsonObject{{"italic", true}, {"size", 2}}}}}},
             QJsonObject{
                 {"id", "c"}, {"nodeData", QJsonObject{{"nodeType", 4}}}, {"image", QJsonObject{{"custom", true}}}}}},
        {"edges", QJsonArray{QJsonObject{{"id", "e"},
                                         {"directed", true},
                                         {"source", "a"},
                                         {"target", "b"},
                                         {"titleText", "arco"},
                                         {"edgeData", QJsonObject{{"type", "arrow"},
                                                                  {"ctrlPx", 0.29},
                                                                  {"ctrlPy", -1.15},
                                                                  {"penColor", "rgb(1,2,3)"},
                                                                  {"curve", true},
                                                                  {"textProperties", QJsonObject{{"bold", true}}}}}},
                             QJsonObject{{"id", "f"}, {"source", "b"}, {"target", "c"}}}}};
    QVERIFY(pgr::test::writeBytes(path("map/map.json"), QJsonDocument(original).toJson()));
    QVERIFY(pgr::test::writeBytes(path("map/resources/m1/image.png"), noise(500)));

    MapConverter converter;
    QVERIFY(converter.exportSME(path("map"), path("one.sme")));
    QCOMPARE(converter.importSME(path("one.sme"), path("back"), {}), QStringLiteral("map"));
    const QJsonObject back = mapDocument(path("back"));

    // All five properties survive. "]]>" in the comments would end a CDATA section early if it
    // were written unescaped.
    QCOMPARE(back.value("mapProps").toObject(), original.value("mapProps").toObject());
    // The reading order and its flags do not travel in the archive; the import writes an empty
    // structure.
    QCOMPARE(back.value("structure").toObject(),
             (QJsonObject{{"hasStructure", false}, {"edited", false}, {"readOrder", QJsonArray()}}));
    const QJsonArray nodes = back.value("nodes").toArray();
    QCOMPARE(nodes.size(), 3);
    const QJsonObject a = nodes.at(0).toObject();
    const QJsonObject aData = a.value("nodeData").toObject();
    // The stored "mode" does not come back as it was: "a" goes from false to true and "b" from
    // true to false. Both then stay as they are through the second trip.
    QCOMPARE(aData.value("mode"), QJsonValue(true));
    QCOMPARE(nodes.at(1).toObject().value("nodeData").toObject().value("mode"), QJsonValue(false));
    QCOMPARE(aData.value("language"), QJsonValue(""));
    // The alpha part of "rgba(" colours is lost: 0.5 and 0 both come back as 1.0. In "#80FF0000"
    // the first pair is the alpha, so the rest is pure red.
    QCOMPARE(aData.value("penColor"), QJsonValue("rgba(10,20,30,1.0)"));
    QCOMPARE(aData.value("brushColor"), QJsonValue("rgba(0,0,0,1.0)"));
    QCOMPARE(aData.value("deepFillColor"), QJsonValue("rgba(255,0,0,1.0)"));
    // The exception: a "#" colour whose alpha is 00 comes back as fully transparent, with its red
    // gone. The second trip below depends on this form.
    QCOMPARE(nodes.at(1).toObject().value("nodeData").toObject().value("penColor"), QJsonValue("rgba(0,0,0,0)"));
    // Size 7 comes back as 3, the value that a node without any text properties gets as well,
    // while the size 2 of "b" survives. Flags that were missing are written as false.
    QCOMPARE(aData.value("textProperties").toObject(), (QJsonObject{{"bold", true}, {"italic", false}, {"size", 3}}));
    QCOMPARE(nodes.at(1).toObject().value("nodeData").toObject().value("textProperties").toObject(),
             (QJsonObject{{"bold", false}, {"italic", true}, {"size", 2}}));
    // Table place and links come back as defaults, and a key the converter does not know, "extra",
    // is gone.
    QCOMPARE(a.value("nodeTable").toObject(), (QJsonObject{{"tableId", ""}, {"tableRow", 0}, {"tableCol", 0}}));
    QCOMPARE(a.value("links"), QJsonValue(QJsonArray()));
    QVERIFY(!a.contains("extra"));
    QCOMPARE(a.value("deepText"), QJsonValue("profondo"));
    const QJsonObject geometry = a.value("geometry").toObject();
    // 0.29 and 1.15 have no exact binary form: 0.29 * 100 gives 28.999999999999996, which cut to a
    // whole number would be 28. Equality here shows that no such loss happens.
    QCOMPARE(geometry.value("x"), QJsonValue(0.29));
    QCOMPARE(geometry.value("y"), QJsonValue(1.15));
    // The corners are worked out from centre and size, not taken over: x1 = 0.29 - 10.5 / 2, about
    // -4.96, in place of the stored 99, and y2 = 1.15 + 3 / 2 = 2.65.
    QCOMPARE(geometry.value("x1"), QJsonValue(0.29 - 10.5 / 2));
    QCOMPARE(geometry.value("y2"), QJsonValue(2.65));
    QCOMPARE(geometry.value("imgW"), QJsonValue(1.15));
    QCOMPARE(geometry.value("txtH"), QJsonValue(0.29));
    QCOMPARE(a.value("image").toObject(),
             (QJsonObject{{"name", "resources/m1/image.png"}, {"transparent", true}, {"custom", false}}));
    // XML 1.0 does not allow the control character U+0002, so it is dropped. "]]>" and the tags
    // come back as plain text.
    QCOMPARE(nodes.at(1).toObject().value("titleText"), QJsonValue("ctrl ]]> <i>x</i>"));
    const QJsonObject c = nodes.at(2).toObject();
    // The type of "c" was stored as the number 4 and not as a text; it comes back empty.
    QCOMPARE(c.value("nodeData").toObject().value("nodeType"), QJsonValue(""));
    QCOMPARE(c.value("nodeData").toObject().value("textProperties").toObject(),
             (QJsonObject{{"bold", false}, {"italic", false}, {"size", 3}}));
    // "custom" does not survive: it was true here and returns as false, with an empty name beside
    // it.
    QCOMPARE(c.value("image").toObject(), (QJsonObject{{"name", ""}, {"transparent", false}, {"custom", false}}));

    const QJsonArray edges = back.value("edges").toArray();
    const QJsonObject e = edges.at(0).toObject().value("edgeData").toObject();
    QCOMPARE(e.value("ctrlPx"), QJsonValue(0.29));
    QCOMPARE(e.value("ctrlPy"), QJsonValue(-1.15));
    // A colour without alpha gains an opaque one, so edges end up with the same "rgba(" form as
    // nodes.
    QCOMPARE(e.value("penColor"), QJsonValue("rgba(1,2,3,1.0)"));
    // An edge that had text properties gains a size of 3. The edge without "edgeData", compared
    // below, gets the two flags but no size at all.
    QCOMPARE(e.value("textProperties").toObject(), (QJsonObject{{"bold", true}, {"italic", false}, {"size", 3}}));
    QCOMPARE(edges.at(0).toObject().value("titleText"), QJsonValue("arco"));
    // An edge without "edgeData" gains every default.
    QCOMPARE(edges.at(1).toObject().value("edgeData").toObject(),
             (QJsonObject{{"type", ""},
                          {"penColor", "rgba(0,0,0,1.0)"},
                          {"penWidth", ""},
                          {"drawOver", false},
                          {"curve", false},
                          {"ctrlPx", 0},
                          {"ctrlPy", 0},
                          {"language", ""},
                          {"textProperties", QJsonObject{{"bold", false}, {"italic", false}}}}));
    QCOMPARE(pgr::test::readBytes(path("back/resources/m1/image.png")),
             pgr::test::readBytes(path("map/resources/m1/image.png")));

    // A second trip moves no place and changes no text; only the transparent colour,
    // written as an "rgba(" colour this time, becomes opaque black.
    MapConverter again;
    QVERIFY(again.exportSME(path("back"), path("two.sme")));
    QCOMPARE(again.importSME(path("two.sme"), path("again"), {}), QStringLiteral("map"));
    // The result of the first trip is the expectation for the second: after one trip the values
    // have taken their final form, apart from the one colour.
    QJsonObject expected = back;
    QJsonArray expectedNodes = expected.value("nodes").toArray();
    QJsonObject b = expectedNodes.at(1).toObject();
    QJsonObject bData = b.value("nodeData").toObject();
    // Qt's JSON values are copies, so the change has to be put back step by step: the data into
    // the node, the node into the array, the array into the document.
    bData.insert("penColor", "rgba(0,0,0,1.0)");
    b.insert("nodeData", bData);
    expectedNodes.replace(1, b);
    expected.insert("nodes", expectedNodes);
    QCOMPARE(mapDocument(path("again")), expected);
}

void TestMapArchive::importUnsafeEntries_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<bool>("imports");
    // Node ids serve as folder names below "resources", so an id can lead out of the map folder
    // just as an entry's name can.
    const QByteArray graphml = "<graphml><graph><node id=\"../../x\"><titletext>t</titletext></node>"
                               "<node id=\"/abs\"/></graph></graphml>";
    // The bad entries are left out and the rest is imported. The last entry is the title page that
    // the id "../../x" would lead to; its 28px would give size 5 if it were read.
    QTest::newRow("climbing, absolute, id leading out")
        << QList<Entry>{{"maindoc.graphml", graphml},
                        {"../x", "climbed"},
                        {"sub/../../../y", "climbed"},
                        {"/tmp/pgr-maps-absolute-entry", "absolute"},
                        {"resources/../../x/title/element.html", "<html><body style=\"font-size:28px\"/></html>"}}
        << true;
    // The link is unpacked as a plain file, so nothing can be written through it.
    QTest::newRow("link, then a file through it")
        << QList<Entry>{{"maindoc.graphml", graphml}, {"lnk", "..", true}, {"lnk/x", "through the link"}} << false;
    // Only the link itself is in the archive and no entry runs through it, so the import goes on
    // to the end; no link may be found on the disk afterwards.
    QTest::newRow("link to a file outside")
        << QList<Entry>{{"maindoc.graphml", graphml}, {"passwd", "/etc/passwd", true}} << true;
}

void TestMapArchive::importUnsafeEntries()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(bool, imports);
    QVERIFY(makeArchive(path("a.sme"), entries));
    // Two levels above the map folder lie inside the temporary one, so an escape can be seen: from
    // outer/maps/new the entry "../x" would land in outer/maps and "sub/../../../y" in outer.
    QVERIFY(QDir().mkpath(path("outer/maps")));
    MapConverter converter;
    // The rows end in different warnings, so one expression covers them all.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused path|Can't extract|holds no"));
    QCOMPARE(converter.importSME(path("a.sme"), path("outer/maps/new"), {}), imports ? "map" : QString());
    // Nothing next to the map folder or above it, nothing absolute, no link anywhere.
    QCOMPARE(QDir(path("outer")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"maps"});
    // A failed import does not even leave the folder "new" behind, although the archive had been
    // partly unpacked.
    QCOMPARE(QDir(path("outer/maps")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             imports ? QStringList{"new"} : QStringList());
    QCOMPARE(QDir(path(".")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"a.sme", "outer"}));
    QVERIFY(!QFileInfo::exists("/tmp/pgr-maps-absolute-entry"));
    QVERIFY(!containsLink(path("outer")));
    if (imports) {
        // The first node is the one with the id "../../x". Size 3 is the default, which shows that
        // no title page was read through that id; 28px would have given 5.
        const QJsonObject node = mapDocument(path("outer/maps/new")).value("nodes").toArray().at(0).toObject();
        QCOMPARE(node.value("nodeData").toObject().value("textProperties").toObject().value("size"), QJsonValue(3));
    }
}

void TestMapArchive::importPastLimit_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("imports");
    // The archive: "maindoc.graphml", a picture of 2000 bytes and two more small files.
    const qint64 total = minimalGraphml.toUtf8().size() + 2000 + 2;
    // Both limits are inclusive: an archive that reaches them exactly is still imported. The next
    // two rows each lower one limit by one and leave the other as it is, so each is tested alone.
    QTest::newRow("within both") << total << 4 << true;
    QTest::newRow("one byte past") << total - 1 << 4 << false;
    QTest::newRow("one entry past") << total << 3 << false;
}

void TestMapArchive::importPastLimit()
{
    QFETCH(qint64, bytes);
    QFETCH(int, entries);
    QFETCH(bool, imports);
    QVERIFY(makeArchive(path("a.sme"), {{"maindoc.graphml", minimalGraphml.toUtf8()},
                                        {"resources/m1/image.png", noise(2000)},
                                        {"a.txt", "a"},
                                        {"deep/b.txt", "b"}}));
    MapConverter converter;
    // The limits belong to the single converter, so lowering them here touches no other test and
    // spares it a huge archive.
    converter.importByteLimit = bytes;
    converter.importEntryLimit = entries;
    if (!imports)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unzip stopped: more than"));
    QCOMPARE(converter.importSME(path("a.sme"), path("maps/new"), {}), imports ? "map" : QString());
    if (imports)
        QVERIFY(QFileInfo::exists(path("maps/new/map.json")));
    else
        QVERIFY(!QFileInfo::exists(path("maps"))); // refused: nothing left
    // The tests run with lowered limits, so the real ones are fixed here: 256 MiB unpacked and
    // 10000 entries.
    QCOMPARE(MapConverter::MaxImportBytes, 256LL * 1024 * 1024);
    QCOMPARE(MapConverter::MaxImportEntries, 10000);
}

void TestMapArchive::importBadInput_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file named .sme") << "text";
    QTest::newRow("no maindoc.graphml") << "no main document";
    QTest::newRow("broken GraphML") << "broken";
    QTest::newRow("XML but no GraphML") << "not graphml";
    // No branch of the test knows this kind, so no archive is written and the import meets a path
    // that does not exist.
    QTest::newRow("missing archive") << "missing";
}

void TestMapArchive::importBadInput()
{
    QFETCH(QString, kind);
    // Each branch writes an "a.sme" that fails at a different stage: opening the archive, finding
    // the main document, parsing it, or recognising it as GraphML.
    if (kind == "text")
        QVERIFY(pgr::test::writeBytes(path("a.sme"), "just some text, not a zip\n"));
    else if (kind == "no main document")
        QVERIFY(makeArchive(path("a.sme"), {{"map.json", "{}"}, {"resources/m1/image.png", "png"}}));
    else if (kind == "broken")
        QVERIFY(
            makeArchive(path("a.sme"), {{"maindoc.graphml", "<graphml><graph><node id=\"a\">"}, {"map.json", "{}"}}));
    else if (kind == "not graphml")
        QVERIFY(makeArchive(path("a.sme"), {{"maindoc.graphml", "<html><body/></html>"}, {"map.json", "{}"}}));
    // The target folder is there and empty before the import, so whatever is found in it
    // afterwards was put there by the import.
    QVERIFY(QDir().mkpath(path("maps/new")));
    MapConverter converter;
    // One expression for every row, since each kind of input is refused with its own warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Can't open|fileLoad|cannot parse|holds no"));
    QCOMPARE(converter.importSME(path("a.sme"), path("maps/new"), {}), QString());
    // No map document, and nothing the import unpacked stays behind.
    QVERIFY(!QFileInfo::exists(path("maps/new/map.json")));
    // treeOf() lists hidden files, folders and links too, so an empty list means that not even an
    // empty "resources" folder is left.
    QCOMPARE(treeOf(path("maps/new")), QStringList());
}

QTEST_MAIN(TestMapArchive)
#include "tst_maparchive.moc"
