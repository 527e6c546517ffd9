// The Kitaboo description reader on the fixture package and on small variants
// of its files: description, tables of contents, extra contents.
#include "foundation/filehelpers.h"
#include "kitaboo/kitabootocparser.h"
#include "tests/support/hangbound.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The uuids of the fixture's two chapters, which the reader returns as "pgrid" of the chapters and
// of the resource groups that belong to them.
const QString kUnit1 = QStringLiteral("3f6e1c20-7a51-4b8e-9d02-5c4b00000001");
const QString kUnit2 = QStringLiteral("3f6e1c20-7a51-4b8e-9d02-5c4b00000002");
// The uuid of page n in the fixture, with n padded to two digits: pagePgrid(4) ends in
// "5c4b00000104".
QString pagePgrid(int n)
{
    return QStringLiteral("3f6e1c20-7a51-4b8e-9d02-5c4b000001%1").arg(n, 2, 10, QLatin1Char('0'));
}

// An index past the end gives an empty map, so a list that is too short shows up as a failed
// comparison and does not stop the program.
QVariantMap at(const QVariant& list, int i)
{
    return list.toList().value(i).toMap();
}

// The entries the library builds from a chapter list: the chapters, their pages, and
// each section with its entries once for every chapter that lists it.
qsizetype entriesOf(const QVariantList& units)
{
    // A chapter with two pages and one section of one entry counts 1 + 2 + (1 + 1) = 5. A section
    // of a nested chapter is counted again in each chapter around it, as it is in their "h1" lists
    // too.
    qsizetype n = units.size();
    for (const QVariant& unit : units) {
        n += unit.toMap().value(QStringLiteral("pages")).toList().size();
        for (const QVariant& section : unit.toMap().value(QStringLiteral("h1")).toList())
            n += 1 + section.toMap().value(QStringLiteral("h2")).toList().size();
    }
    return n;
}

// A chapter tree of `chapters` chapters nested one in the other, each holding
// `sections` sections of one entry before the chapter nested in it, and the
// innermost chapter `innermost` more.
QByteArray nestedChapters(int chapters, int sections, int innermost = 0)
{
    // Each section is two levels deep, itself and its entry. The chapters are opened in one loop
    // and closed in another, so chapter i + 1 lies inside chapter i, after the sections of i.
    const QByteArray section = "<node type=\"section\" title=\"S\" href=\"p1\"><node title=\"E\" href=\"p1\"/></node>";
    QByteArray xml = "<bookToc><toc>";
    for (int i = 0; i < chapters; ++i) {
        xml += "<node type=\"chapter\" id=\"c" + QByteArray::number(i) + "\" uuid=\"u" + QByteArray::number(i) +
               "\" title=\"C\" href=\"p1\">";
        for (int j = 0; j < sections; ++j)
            xml += section;
    }
    for (int j = 0; j < innermost; ++j)
        xml += section;
    for (int i = 0; i < chapters; ++i)
        xml += "</node>";
    return xml + "</toc><pages><page src=\"p1\" uuid=\"pg1\"/></pages></bookToc>";
}
} // namespace

// Each test gets a fresh copy of the fixture package, rewrites or removes files in it, and then
// builds a reader on the folder. The reader keeps what it has read, so the order matters: a file
// changed after a reader has used it shows whether the reader looks at it again, and a test that
// wants the new contents makes a new reader or asks for a reload.
class TestPackageReader : public QObject
{
    Q_OBJECT

private:
    // Assigning a new folder in init() destroys the previous one and its files, so no change to
    // the package carries over to the next test.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString book() const { return m_dir->filePath(QStringLiteral("9788800000031")); }
    // Replaces the whole file, making its folders if needed, since opening a file does not create
    // them. The file is closed when the function returns, so the bytes are on disk before a reader
    // opens it.
    void write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = QDir(book()).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Fails the test if the file was not there to begin with: a case about a missing file would
    // otherwise pass without having taken anything away.
    void remove(const QString& relative) { QVERIFY(QFile::remove(QDir(book()).filePath(relative))); }
    // A content.opf with the given metadata and manifest elements.
    static QByteArray opf(const QByteArray& metadata, const QByteArray& manifest = {})
    {
        // Both arguments are pasted in unescaped, so the caller must give well-formed elements.
        // The dc prefix is declared on the metadata element, which lets the tests write dc:title
        // without a declaration of their own.
        return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\"><metadata "
               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
               metadata + "</metadata><manifest>" + manifest + "</manifest></package>";
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(copyRecursively(pgr::test::dataPath(QStringLiteral("kitaboo/9788800000031")), book(), true));
    }

    // --- Description ---------------------------------------------------------

    void descriptionOfThePackage()
    {
        // The braces are needed: with round brackets C++ would read the line as the declaration of
        // a function named reader, taking a function called book that returns a QDir.
        pgr::KitabooTocParser reader{QDir(book())};
        const QVariantMap info = reader.parseMetadataInfo();
        QCOMPARE(info.value(QStringLiteral("title")).toString(), QStringLiteral("Quaderno di prova"));
        QCOMPARE(info.value(QStringLiteral("authors")).toString(), QStringLiteral("Anna Neri, Luca Verdi"));
        QCOMPARE(info.value(QStringLiteral("formatVersionFromContentOpf")).toDouble(), 3.0);
        QCOMPARE(info.value(QStringLiteral("cover")).toString(),
                 QDir(book()).absoluteFilePath(QStringLiteral("OPS/images/thumbnails/coverPage.png")));
        QCOMPARE(info.value(QStringLiteral("cover2x")).toString(),
                 QDir(book()).absoluteFilePath(QStringLiteral("OPS/images/thumbnails/coverPageHD.png")));
        // The version can also be asked for directly, and must agree with the one in the
        // description.
        QCOMPARE(reader.parseKitabooDVDFormatVersion(), 3.0);
    }

    // With only one of the two pictures the manifest items name the covers; of
    // two items alike the later counts, and item paths are not checked on disk.
    void coversFromTheItems()
    {
        // The normal cover picture stays on disk, and still the manifest's item wins below: the
        // pictures in the thumbnails folder count as a pair or not at all. The last item differs
        // from the cover's id in its first letter alone, and although it comes latest it is passed
        // over, since ids are matched by case.
        remove(QStringLiteral("OPS/images/thumbnails/coverPageHD.png"));
        write(QStringLiteral("OPS/content.opf"),
              opf("<dc:title>T</dc:title>",
                  "<item id=\"imagesthumbnailscoverPagepng\" href=\"images/first.png\"/>"
                  "<item id=\"imagesthumbnailscoverPagepng\" href=\"images/second.png\"/>"
                  "<item id=\"imagesthumbnailscoverPageHDpng\" href=\"images/hd.png\"/>"
                  "<item id=\"ImagesthumbnailscoverPagepng\" href=\"images/wrongcase.png\"/>"));
        pgr::KitabooTocParser reader{QDir(book())};
        const QVariantMap info = reader.parseMetadataInfo();
        QCOMPARE(info.value(QStringLiteral("cover")).toString(),
                 QDir(book()).absoluteFilePath(QStringLiteral("OPS/images/second.png")));
        QCOMPARE(info.value(QStringLiteral("cover2x")).toString(),
                 QDir(book()).absoluteFilePath(QStringLiteral("OPS/images/hd.png")));

        // With one picture and no items the keys are absent from the map and not set to an empty
        // path. A new reader is needed, as the first one keeps the manifest it has read.
        write(QStringLiteral("OPS/content.opf"), opf("<dc:title>T</dc:title>"));
        const QVariantMap none = pgr::KitabooTocParser(QDir(book())).parseMetadataInfo();
        QVERIFY(!none.contains(QStringLiteral("cover")));
        QVERIFY(!none.contains(QStringLiteral("cover2x")));
    }

    void formatVersion_data()
    {
        QTest::addColumn<QByteArray>("metadata");
        QTest::addColumn<double>("version");
        // The version is 2.0 when no meta element has exactly the expected content attribute,
        // which the row with a capital K shows as well.
        QTest::newRow("none named") << QByteArray("<dc:title>T</dc:title>") << 2.0;
        QTest::newRow("other letter case") << QByteArray("<meta content=\"Kitaboo:format-version\">3.0</meta>") << 2.0;
        QTest::newRow("3.5") << QByteArray("<meta content=\"kitaboo:format-version\">3.5</meta>") << 3.5;
        // An element that matches but holds no number gives 0.0 and not the 2.0 of a missing one:
        // the default depends on the match, not on whether the text can be converted.
        QTest::newRow("not a number") << QByteArray("<meta content=\"kitaboo:format-version\">abc</meta>") << 0.0;
        // The 9 belongs to another name and is skipped, 4.1 is the first match and the later 1.0
        // is ignored. The manifest's cover items go the other way, where the later of two wins.
        QTest::newRow("first match decides")
            << QByteArray("<meta content=\"x\">9</meta><meta content=\"kitaboo:format-version\">4.1</meta>"
                          "<meta content=\"kitaboo:format-version\">1.0</meta>")
            << 4.1;
    }
    void formatVersion()
    {
        QFETCH(QByteArray, metadata);
        QFETCH(double, version);
        // Written before the reader is made, so each row starts with a reader that has seen no
        // other description.
        write(QStringLiteral("OPS/content.opf"), opf(metadata));
        pgr::KitabooTocParser reader{QDir(book())};
        QCOMPARE(reader.parseMetadataInfo().value(QStringLiteral("formatVersionFromContentOpf")).toDouble(), version);
    }

    void missingOrBrokenDescription()
    {
        remove(QStringLiteral("OPS/content.opf"));
        pgr::test::LogCapture log;
        pgr::KitabooTocParser reader{QDir(book())};
        QVariantMap info = reader.parseMetadataInfo();
        QVERIFY(log.contains(QStringLiteral("Cannot open content.opf: ") +
                             QDir(book()).absoluteFilePath(QStringLiteral("OPS/content.opf"))));
        QVERIFY(info.value(QStringLiteral("title")).toString().isEmpty());
        // A description that cannot be opened counts like one that names no version.
        QCOMPARE(info.value(QStringLiteral("formatVersionFromContentOpf")).toDouble(), 2.0);
        // Both pictures are there: the covers still come.
        QVERIFY(info.contains(QStringLiteral("cover")));

        // Not read yet, so tried again at the next use.
        write(QStringLiteral("OPS/content.opf"), opf("<dc:title>Arrivato</dc:title>"));
        // The same reader is used on purpose: a failed opening is not remembered as a finished
        // read, while a successful one is, as descriptionReadOnce() shows.
        QCOMPARE(reader.parseMetadataInfo().value(QStringLiteral("title")).toString(), QStringLiteral("Arrivato"));

        // The text breaks off inside a closing tag. This needs a new reader, because the one above
        // now holds a description it read successfully and would not open the file again.
        write(QStringLiteral("OPS/content.opf"), "<package><metadata><dc:title>Rotto</dc");
        info = pgr::KitabooTocParser(QDir(book())).parseMetadataInfo();
        QCOMPARE(info.value(QStringLiteral("formatVersionFromContentOpf")).toDouble(), 2.0);
        QVERIFY(log.contains(QStringLiteral("not well-formed")));
    }

    // What a book whose ISBN names no folder gives: nothing of the working folder.
    void relativeFolderHasNoPackage()
    {
        const QString current = QDir::currentPath();
        // The book's folder becomes the working folder, so that a reader which resolved its paths
        // against it would find a complete package there and give a title.
        QVERIFY(QDir::setCurrent(book()));
        // A QDir made from an empty string stands for the working folder and has a relative path.
        pgr::KitabooTocParser reader{QDir(QString())};
        const QVariantMap info = reader.parseMetadataInfo();
        // Put back before the checks: a failed QVERIFY leaves the test at once, and the tests
        // after it would run with a working folder that is then deleted.
        QDir::setCurrent(current);
        QVERIFY(info.value(QStringLiteral("title")).toString().isEmpty());
        QVERIFY(!info.contains(QStringLiteral("cover")));
        QVERIFY(reader.parseToc().value(QStringLiteral("units")).toList().isEmpty());
        QVERIFY(reader.parseExtraContents().isEmpty());
    }

    void descriptionReadOnce()
    {
        pgr::KitabooTocParser reader{QDir(book())};
        QCOMPARE(reader.parseMetadataInfo().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Quaderno di prova"));
        // The new title must not appear: the second call answers from what the first one read.
        write(QStringLiteral("OPS/content.opf"), opf("<dc:title>Cambiato</dc:title>"));
        QCOMPARE(reader.parseMetadataInfo().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Quaderno di prova"));
    }

    // --- Tables of contents --------------------------------------------------

    void tableOfContents()
    {
        pgr::KitabooTocParser reader{QDir(book())};
        const QVariantMap toc = reader.parseToc();
        const QVariantList units = toc.value(QStringLiteral("units")).toList();
        QCOMPARE(units.size(), 2);
        const QVariantMap first = units.at(0).toMap();
        // The chapter's number and title are joined with " - ", and the same joined text names the
        // resource group of this chapter further down.
        QCOMPARE(first.value(QStringLiteral("title")).toString(), QStringLiteral("1 - Onde e luce"));
        QCOMPARE(first.value(QStringLiteral("pgrid")).toString(), kUnit1);
        QCOMPARE(first.value(QStringLiteral("chapter_id")).toString(), QStringLiteral("1"));
        // Its direct children, the sections among them.
        const QVariantList pages = first.value(QStringLiteral("pages")).toList();
        QCOMPARE(pages.size(), 2);
        QCOMPARE(at(pages, 1).value(QStringLiteral("title")).toString(), QStringLiteral("Esercizi"));
        // In a chapter's entries "page" and "pgrid" hold the same value, the uuid of the page
        // which the entry's href leads to.
        QCOMPARE(at(pages, 1).value(QStringLiteral("page")).toString(), pagePgrid(4));
        QCOMPARE(at(pages, 1).value(QStringLiteral("pgrid")).toString(), pagePgrid(4));
        const QVariantList h1 = first.value(QStringLiteral("h1")).toList();
        QCOMPARE(h1.size(), 2);
        QCOMPARE(at(h1, 0).value(QStringLiteral("title")).toString(), QStringLiteral("Le onde"));
        QCOMPARE(at(h1, 0).value(QStringLiteral("page")).toString(), pagePgrid(1));
        const QVariantList h2 = at(h1, 0).value(QStringLiteral("h2")).toList();
        QCOMPARE(h2.size(), 2);
        QCOMPARE(at(h2, 1).value(QStringLiteral("title")).toString(), QStringLiteral("La luce"));
        QCOMPARE(at(h2, 1).value(QStringLiteral("pgrid")).toString(), pagePgrid(3));

        const QVariantList groups = toc.value(QStringLiteral("resourceSection")).toList();
        QCOMPARE(groups.size(), 3);
        QCOMPARE(at(groups, 0).value(QStringLiteral("pgrid")).toString(), kUnit1);
        QCOMPARE(at(groups, 0).value(QStringLiteral("title")).toString(), QStringLiteral("1 - Onde e luce"));
        // Only "resource" entries shown under the table ("true" in any case).
        const QVariantList items = at(groups, 0).value(QStringLiteral("items")).toList();
        QCOMPARE(items.size(), 2);
        QCOMPARE(at(items, 0).value(QStringLiteral("pgrid")).toString(), QStringLiteral("as-scheda"));
        // Here "page" is the path of the resource's file, unlike in the chapter entries, where it
        // is the uuid of a page.
        QCOMPARE(at(items, 0).value(QStringLiteral("page")).toString(), QStringLiteral("documents/scheda.pdf"));
        QCOMPARE(at(items, 0).value(QStringLiteral("type")).toString(), QStringLiteral("pdf"));
        QCOMPARE(at(items, 0).value(QStringLiteral("title")).toString(), QStringLiteral("Scheda di lavoro"));
        QCOMPARE(at(items, 1).value(QStringLiteral("pgrid")).toString(), QStringLiteral("as-a1"));
        // The groups are tied to their chapters by uuid, and come in the order of the chapters
        // here, with the unclaimed one last.
        QCOMPARE(at(groups, 1).value(QStringLiteral("pgrid")).toString(), kUnit2);
        // A group no chapter claims keeps its own title.
        QVERIFY(at(groups, 2).value(QStringLiteral("pgrid")).toString().isEmpty());
        QCOMPARE(at(groups, 2).value(QStringLiteral("title")).toString(), QStringLiteral("Appendice"));
    }

    // Chapters in capitals count, a missing number leaves the bare title, and of
    // two chapters with one id the group takes the later uuid and the earlier name.
    void chapterRows()
    {
        // The number is left out both when the attribute is empty (Primo) and when it is absent
        // (Terzo), with no " - " left behind. Terzo leads to a page that the list does not have
        // and is still listed as a chapter.
        write(QStringLiteral("OPS/book_toc.xml"),
              "<bookToc><toc>"
              "<node type=\"CHAPTER\" id=\"a\" uuid=\"u-first\" chapterNumber=\"\" title=\"Primo\" href=\"p1\"/>"
              "<node type=\"chapter\" id=\"a\" uuid=\"u-second\" chapterNumber=\"7\" title=\"Atomi\" href=\"p2\"/>"
              "<node type=\"Chapter\" id=\"b\" uuid=\"u-third\" title=\"Terzo\" href=\"nowhere\"/>"
              "</toc><pages><page src=\"p1\" uuid=\"pg1\"/><page src=\"p2\" uuid=\"pg2\"/></pages></bookToc>");
        write(QStringLiteral("OPS/toc.xml"), "<toc><resources><group id=\"a\" title=\"Gruppo\"/></resources></toc>");
        pgr::KitabooTocParser reader{QDir(book())};
        const QVariantMap toc = reader.parseToc();
        const QVariantList units = toc.value(QStringLiteral("units")).toList();
        QCOMPARE(units.size(), 3);
        QCOMPARE(at(units, 0).value(QStringLiteral("title")).toString(), QStringLiteral("Primo"));
        QCOMPARE(at(units, 1).value(QStringLiteral("title")).toString(), QStringLiteral("7 - Atomi"));
        QCOMPARE(at(units, 2).value(QStringLiteral("title")).toString(), QStringLiteral("Terzo"));
        // The group's id "a" fits two chapters: the uuid comes from the second and the name from
        // the first. Its own title, Gruppo, gives way to the chapter's name.
        const QVariantMap group = at(toc.value(QStringLiteral("resourceSection")), 0);
        QCOMPARE(group.value(QStringLiteral("pgrid")).toString(), QStringLiteral("u-second"));
        QCOMPARE(group.value(QStringLiteral("title")).toString(), QStringLiteral("Primo"));
        // findPage() turns the src of a page into its uuid, and an unknown src into an empty
        // string.
        QCOMPARE(reader.findPage(QStringLiteral("p2")), QStringLiteral("pg2"));
        QVERIFY(reader.findPage(QStringLiteral("nowhere")).isEmpty());
    }

    // A chapter nested in another has an entry of its own, and its sections show in
    // the outer chapter's "h1" as well, after the outer chapter's own.
    void nestedChapterRows()
    {
        // Seconda sits inside an element that is not a node, and its type is written with a
        // capital: neither keeps it from being found as a section of the chapter.
        write(QStringLiteral("OPS/book_toc.xml"),
              "<bookToc><toc>"
              "<node type=\"chapter\" id=\"a\" uuid=\"u-a\" title=\"Esterno\" href=\"p1\">"
              "<node type=\"section\" title=\"Prima\" href=\"p1\"><node title=\"Voce\" href=\"p2\"/></node>"
              "<node type=\"chapter\" id=\"b\" uuid=\"u-b\" title=\"Interno\" href=\"p2\">"
              "<group><node type=\"Section\" title=\"Seconda\" href=\"p2\"/></group>"
              "</node>"
              "<node type=\"section\" title=\"Terza\" href=\"p2\"/>"
              "</node>"
              "<node type=\"chapter\" id=\"c\" uuid=\"u-c\" title=\"Dopo\" href=\"p1\"/>"
              "</toc><pages><page src=\"p1\" uuid=\"pg1\"/><page src=\"p2\" uuid=\"pg2\"/></pages></bookToc>");
        pgr::KitabooTocParser reader{QDir(book())};
        const QVariantList units = reader.parseToc().value(QStringLiteral("units")).toList();
        // The nested chapter is listed beside the others, right after the one that holds it, so
        // the list is flat and in the order of the file.
        QCOMPARE(units.size(), 3);
        const auto titles = [](const QVariant& sections) {
            QStringList found;
            for (const QVariant& section : sections.toList())
                found.append(section.toMap().value(QStringLiteral("title")).toString());
            return found;
        };
        QCOMPARE(at(units, 0).value(QStringLiteral("title")).toString(), QStringLiteral("Esterno"));
        // The sections come in the order of the file: Seconda, from the inner chapter, stands
        // between the outer chapter's two.
        QCOMPARE(titles(at(units, 0).value(QStringLiteral("h1"))), (QStringList{"Prima", "Seconda", "Terza"}));
        // Three direct children: two sections and the nested chapter itself. Voce lies one level
        // further down and is not counted.
        QCOMPARE(at(units, 0).value(QStringLiteral("pages")).toList().size(), 3);
        QCOMPARE(at(units, 1).value(QStringLiteral("title")).toString(), QStringLiteral("Interno"));
        QCOMPARE(titles(at(units, 1).value(QStringLiteral("h1"))), QStringList{"Seconda"});
        QCOMPARE(titles(at(units, 2).value(QStringLiteral("h1"))), QStringList());
        // The section leads to p1 and its entry to p2, so each must get the uuid of its own page.
        const QVariantMap first = at(at(units, 0).value(QStringLiteral("h1")), 0);
        QCOMPARE(first.value(QStringLiteral("page")).toString(), QStringLiteral("pg1"));
        QCOMPARE(at(first.value(QStringLiteral("h2")), 0).value(QStringLiteral("page")).toString(),
                 QStringLiteral("pg2"));
        QCOMPARE(at(at(units, 0).value(QStringLiteral("h1")), 1).value(QStringLiteral("page")).toString(),
                 QStringLiteral("pg2"));
    }

    // Chapter trees nested far deeper, or listing far more, than a book's: read at
    // once, cut at the depth and the number of entries a table of contents may hold;
    // a file nested deeper than any book's is not read at all.
    void hostileChapterTrees_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("refused");
        // The limit of 64 levels applies to the whole file: one that goes beyond it gives no
        // chapters at all, and the refused column tells these rows from those where the table is
        // merely shortened.
        QTest::newRow("2,000 nested chapters") << nestedChapters(2000, 0) << "nested deeper than 64 levels" << true;
        QTest::newRow("600 nested chapters, 3,000 sections")
            << nestedChapters(600, 5) << "nested deeper than 64 levels" << true;
        // With bookToc, toc, a section and its entry around and inside them, 50 chapters make 54
        // levels. The file is therefore read, and the limit on nested chapters is the one that
        // cuts the table.
        QTest::newRow("50 nested chapters, 250 sections")
            << nestedChapters(50, 5) << "left out of the table of contents" << false;
        // The 2,000 sections lie in the innermost chapter, so each of the 30 would list them with
        // their entries: 30 x 4,000 = 120,000, far beyond the 20,000 a table may hold.
        QTest::newRow("30 nested chapters over 2,000 sections")
            << nestedChapters(30, 0, 2000) << "the table of contents stops there" << false;
    }
    void hostileChapterTrees()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, warning);
        QFETCH(bool, refused);
        write(QStringLiteral("OPS/book_toc.xml"), file);
        pgr::test::LogCapture log;
        pgr::KitabooTocParser reader{QDir(book())};
        // Started after the file has been written, so the time is that of the parsing. On failure
        // the message gives the milliseconds it took.
        pgr::test::WorkClock clock;
        const QVariantList units = reader.parseToc().value(QStringLiteral("units")).toList();
        QVERIFY2(clock.elapsed() < pgr::test::hangBoundMs(15000), qPrintable(QString::number(clock.elapsed())));
        QVERIFY(log.contains(warning));
        if (refused) {
            // A refused file is empty in both forms, as a list of chapters and as text.
            QVERIFY(units.isEmpty());
            QVERIFY(reader.getBookTocXmlAsString().isEmpty());
            return;
        }
        // The lower bound matters as much as the upper: a reader that dropped the whole table
        // would keep within the limits too. One row has 30 chapters and keeps them all, the other
        // has 50 and is cut.
        QVERIFY(units.size() >= 30 && units.size() <= 32);
        QVERIFY(entriesOf(units) <= 20000);
        // What was read keeps its shape: the outer chapter lists what the inner ones do.
        const QVariantList outer = at(units, 0).value(QStringLiteral("h1")).toList();
        // The last unit is the innermost chapter that was kept. Its sections are in the outer
        // chapter's list as well and come last there, because each chapter's own sections precede
        // the chapter nested in it.
        const QVariantList inner = at(units, units.size() - 1).value(QStringLiteral("h1")).toList();
        QVERIFY(outer.size() >= inner.size());
        if (!inner.isEmpty())
            QCOMPARE(outer.last(), inner.last());
    }

    // Package files nested 8,000 levels deep (56 KB): not read, so nothing of them is
    // written out again for the teacher's edition (the tree's writing overflowed the
    // stack), and the rest of the package is read as before.
    void deeplyNestedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("book_toc.xml") << "OPS/book_toc.xml";
        QTest::newRow("toc.xml") << "OPS/toc.xml";
        QTest::newRow("content.opf") << "OPS/content.opf";
    }
    void deeplyNestedFiles()
    {
        QFETCH(QString, name);
        // The tags match, so the depth alone makes the reader refuse the file. The other files
        // stay as the fixture has them.
        write(name, "<toc>" + QByteArray("<n>").repeated(8000) + QByteArray("</n>").repeated(8000) + "</toc>");
        pgr::test::LogCapture log;
        pgr::KitabooTocParser reader{QDir(book())};
        const QString bookToc = reader.getBookTocXmlAsString();
        const QString toc = reader.getTocXmlAsString();
        const QVariantMap info = reader.parseMetadataInfo();
        const QVariantMap contents = reader.parseToc();
        QVERIFY(log.contains(QStringLiteral("Kitaboo package file not well-formed: ") +
                             QDir(book()).absoluteFilePath(name)));
        QVERIFY(log.contains(QStringLiteral("nested deeper than 64 levels")));
        // Each comparison works in both directions: the result is empty when its file is the one
        // replaced, and must not be empty in the other two rows.
        QCOMPARE(bookToc.isEmpty(), name.endsWith(QLatin1String("/book_toc.xml")));
        // The slash is needed, since "book_toc.xml" ends in "toc.xml" as well.
        QCOMPARE(toc.isEmpty(), name.endsWith(QLatin1String("/toc.xml")));
        QCOMPARE(info.value(QStringLiteral("title")).toString().isEmpty(), name.endsWith(QLatin1String(".opf")));
        // The chapters depend on book_toc.xml and the resource groups on toc.xml: losing one of
        // the files must not empty the list that comes from the other.
        QCOMPARE(contents.value(QStringLiteral("units")).toList().isEmpty(),
                 name.endsWith(QLatin1String("/book_toc.xml")));
        QCOMPARE(contents.value(QStringLiteral("resourceSection")).toList().isEmpty(),
                 name.endsWith(QLatin1String("/toc.xml")));
    }

    // 9,000 chapters and 26,000 resource groups (some 300 KB each): each group finds its
    // chapter's name in one index, and the groups stop at the number of entries a table
    // of contents may hold.
    void manyResourceGroups()
    {
        // The 9,000 chapters have no children and count one entry each, so they stay under the
        // limit of 20,000 and all come through.
        QByteArray bookToc = "<bookToc><toc>";
        for (int i = 0; i < 9000; ++i)
            bookToc += "<node type=\"chapter\" id=\"" + QByteArray::number(i) + "\" uuid=\"u" + QByteArray::number(i) +
                       "\" title=\"C" + QByteArray::number(i) + "\"/>";
        write(QStringLiteral("OPS/book_toc.xml"), bookToc + "</toc></bookToc>");
        // The ids run from 0 to 9499 and start over, so ids from 9000 up have no chapter, and many
        // groups share one chapter. The elements are called g here and group in chapterRows(): the
        // reader does not go by their name.
        QByteArray toc = "<toc><resources>";
        for (int i = 0; i < 26000; ++i)
            toc += "<g id=\"" + QByteArray::number(i % 9500) + "\"/>";
        write(QStringLiteral("OPS/toc.xml"), toc + "</resources></toc>");
        pgr::test::LogCapture log;
        pgr::KitabooTocParser reader{QDir(book())};
        const QVariantMap contents = reader.parseToc();
        QCOMPARE(contents.value(QStringLiteral("units")).toList().size(), 9000);
        const QVariant groups = contents.value(QStringLiteral("resourceSection"));
        QCOMPARE(groups.toList().size(), 20000);
        QVERIFY(log.contains(QStringLiteral("toc.xml holds more than 20000 entries")));
        QCOMPARE(at(groups, 8999).value(QStringLiteral("title")).toString(), QStringLiteral("C8999"));
        QCOMPARE(at(groups, 8999).value(QStringLiteral("pgrid")).toString(), QStringLiteral("u8999"));
        // A group no chapter claims keeps its own (empty) title.
        QCOMPARE(at(groups, 9000).value(QStringLiteral("title")).toString(), QString());
        // Group 9500 has id 0 again, hence C0, and the last one kept, 19999, has id 19999 - 2 x
        // 9500 = 999. Group 8999 above is the last of the first round that has a chapter.
        QCOMPARE(at(groups, 9500).value(QStringLiteral("title")).toString(), QStringLiteral("C0"));
        QCOMPARE(at(groups, 19999).value(QStringLiteral("title")).toString(), QStringLiteral("C999"));
    }

    void filesAsText()
    {
        pgr::KitabooTocParser reader{QDir(book())};
        const QString toc = reader.getTocXmlAsString();
        // The text is written out with one space for each level: one before resources, two before
        // the resource inside it.
        QVERIFY(toc.contains(QStringLiteral("\n <resources>\n  <resource ")));
        QVERIFY(reader.getBookTocXmlAsString().contains(QStringLiteral("\n  <node ")));

        remove(QStringLiteral("OPS/toc.xml"));
        remove(QStringLiteral("OPS/book_toc.xml"));
        pgr::test::LogCapture log;
        // A new reader, because the one above has already read both files. With neither on disk
        // the texts are empty, the log names the path, and parseToc() still returns without
        // chapters or groups.
        pgr::KitabooTocParser empty{QDir(book())};
        QVERIFY(empty.getTocXmlAsString().isEmpty());
        QVERIFY(empty.getBookTocXmlAsString().isEmpty());
        QVERIFY(log.contains(QStringLiteral("Cannot open book_toc: ") +
                             QDir(book()).absoluteFilePath(QStringLiteral("OPS/book_toc.xml"))));
        const QVariantMap toc2 = empty.parseToc();
        QVERIFY(toc2.value(QStringLiteral("units")).toList().isEmpty());
        QVERIFY(toc2.value(QStringLiteral("resourceSection")).toList().isEmpty());
    }

    // --- Extra contents ------------------------------------------------------

    void extraContents()
    {
        // Six elements, of which three stay: Glossario, Indice and Vuoto. The type must be "html"
        // in small letters, so Maiuscolo is left out along with the dashboard and the pdf.
        write(QStringLiteral("OPS/toc.xml"), "<toc><extraContents>"
                                             "<extraContent type=\"html\" label=\"Glossario\" src=\"pages/x.html\"/>"
                                             "<extraContent type=\"HTML\" label=\"Maiuscolo\" src=\"a.html\"/>"
                                             "<extraContent type=\"Dashboard\" label=\"Cruscotto\" src=\"b.html\"/>"
                                             "<extraContent type=\"pdf\" label=\"Crediti\" src=\"c.pdf\"/>"
                                             "<extraContent type=\"html\" label=\"Indice\" src=\"/pages/indice.html\"/>"
                                             "<extraContent type=\"html\" label=\"Vuoto\" src=\"\"/>"
                                             "</extraContents></toc>");
        pgr::KitabooTocParser reader{QDir(book())};
        const QList<InfoPopup> popups = reader.parseExtraContents();
        QCOMPARE(popups.size(), 3);
        QCOMPARE(popups.at(0).text(), QStringLiteral("Glossario"));
        QCOMPARE(popups.at(0).type(), QStringLiteral("html"));
        QCOMPARE(popups.at(0).format(), InfoPopup::BookPopup);
        // A leading slash is added to "pages/x.html", while "/pages/indice.html" already has one
        // and stays as it is. An empty src stays empty and does not become "/".
        QCOMPARE(popups.at(0).contents(), QStringList{QStringLiteral("/pages/x.html")});
        QCOMPARE(popups.at(0).id(), 0);
        QCOMPARE(popups.at(1).contents(), QStringList{QStringLiteral("/pages/indice.html")});
        // The ids count the popups that were kept and not the elements: Indice is the fifth
        // element in the file and gets id 1.
        QCOMPARE(popups.at(1).id(), 1);
        QCOMPARE(popups.at(2).contents(), QStringList{QString()});
        QCOMPARE(popups.at(2).id(), 2);
        QVERIFY(reader.mediaList().isEmpty());
    }

    void extraContentsReloaded()
    {
        pgr::KitabooTocParser reader{QDir(book())};
        QCOMPARE(reader.parseExtraContents().size(), 1);
        // The elements stand directly under toc, without the extraContents element around them
        // that the test above has, and are found all the same.
        write(QStringLiteral("OPS/toc.xml"), "<toc><extraContent type=\"html\" label=\"Uno\" src=\"1.html\"/>"
                                             "<extraContent type=\"html\" label=\"Due\" src=\"2.html\"/></toc>");
        // Still the fixture's single entry: a changed file has no effect until
        // reloadExtraContents() is called.
        QCOMPARE(reader.parseExtraContents().size(), 1);
        reader.reloadExtraContents();
        const QList<InfoPopup> popups = reader.parseExtraContents();
        QCOMPARE(popups.size(), 2);
        QCOMPARE(popups.at(1).text(), QStringLiteral("Due"));
        // A reload that finds no file keeps what was read.
        remove(QStringLiteral("OPS/toc.xml"));
        // The two entries from the last successful read must survive, so a failed reload may not
        // clear the list before it has the new contents.
        reader.reloadExtraContents();
        QCOMPARE(reader.parseExtraContents().size(), 2);
        QVERIFY(reader.mediaList().isEmpty());
    }
};

QTEST_MAIN(TestPackageReader)
#include "tst_packagereader.moc"
