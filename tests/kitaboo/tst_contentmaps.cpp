// The content maps of the links of a Kitaboo page, on the fixture book installed
// as a local book: the keys the content stack reads, the asset lookups, the paths
// that stay inside the book and the subtitles found beside a video.
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "kitaboo/contenthandler.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "tests/support/kitaboofixture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using pgr::test::KitabooFixtureFacts;

// Runs the static functions of ContentHandler on links of one chapter and compares the maps they
// return. initTestCase() sets up the user, the library and m_chapter once, the tests only read
// them, and cleanupTestCase() takes them down. The last bool of the image, video, book map and
// html calls is true when the link is already a whole path and false when it is relative. Expected
// paths are built as plain strings on assets() or book(), so a "./" kept or dropped makes a
// difference. subtitles() stands apart: it works in a temporary folder of its own.
class TestContentMaps : public QObject
{
    Q_OBJECT

private:
    // Outlives the library: made first and reset last, as the installed book lies under this
    // user's home.
    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<Library> m_library;
    // Reached through the library's book and never deleted here; not to be used once m_library is
    // reset.
    Chapter* m_chapter = nullptr;

    // The first unit's folder, as the maps build their paths from it.
    QString assets() const
    {
        // No slash at the end, so each expected path goes on with "/OPS/...".
        return QDir(m_user->home())
            .absoluteFilePath(KitabooFixtureFacts::isbn() + QLatin1Char('/') + KitabooFixtureFacts::units().at(0));
    }
    // The folder above assets(), for files that belong to the book but to no unit.
    QString book() const { return QDir(m_user->home()).absoluteFilePath(KitabooFixtureFacts::isbn()); }

private Q_SLOTS:
    // The order matters: the user's home must exist before the fixture is installed in it, and the
    // fixture must be there before generateBooks() looks for books. A QVERIFY that fails leaves
    // the function at once, and QtTest then runs none of the tests.
    void initTestCase()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(pgr::test::installKitabooFixture());
        m_library = std::make_unique<Library>();
        Globals::library = m_library.get();
        m_library->generateBooks();
        Book* book = m_library->getBook(KitabooFixtureFacts::isbn());
        QVERIFY(book);
        // Must be the unit that units().at(0) names, since assets() and the expected
        // "chapter_uuid" are built from that one.
        m_chapter = book->chapters().at(0);
    }
    void cleanupTestCase()
    {
        // Cleared before the library goes, so that the global never points at a deleted object.
        Globals::library = nullptr;
        m_library.reset();
        m_user.reset();
    }

    void images()
    {
        QVariantMap map = ContentHandler::imageContentParms(QStringLiteral("./images/foto.png"), m_chapter, false);
        // The whole map is compared, so a key too many, such as "outsideBook", fails as well. The
        // "./" of the link stays in the path, while the asset is still found.
        QCOMPARE(map, (QVariantMap{{"type", "sheet"},
                                   {"pgrid", "as-foto"},
                                   {"assetAbsolutePath", assets() + QStringLiteral("/OPS/./images/foto.png")}}));

        // A file inside the package, given whole: looked up by what follows "/OPS/".
        const QString inPackage = assets() + QStringLiteral("/OPS/images/foto.png");
        map = ContentHandler::imageContentParms(inPackage, m_chapter, true);
        QCOMPARE(map.value("pgrid").toString(), QStringLiteral("as-foto"));
        QCOMPARE(map.value("assetAbsolutePath").toString(), inPackage);
        QVERIFY(!map.contains("outsideBook"));

        // The book's additional resources are no asset of the package.
        const QString additional = book() + QStringLiteral("/resources/der/foto.png");
        map = ContentHandler::imageContentParms(additional, m_chapter, true);
        QCOMPARE(map.value("outsideBook"), QVariant(true));
        // An absent key and an empty text both pass here, as value() of an absent key reads as an
        // empty string.
        QCOMPARE(map.value("pgrid").toString(), QString());
        QCOMPARE(map.value("assetAbsolutePath").toString(), additional);
    }

    void bookMaps()
    {
        // The same relative path as a map file: "./" dropped.
        QVariantMap map = ContentHandler::bookMapContentParms(QStringLiteral("./images/foto.png"), m_chapter, false);
        // Unlike imageContentParms(), which leaves "/OPS/./images/foto.png", and with the asset's
        // id under "templateId" instead of "pgrid".
        QCOMPARE(map.value("absolutePath").toString(), assets() + QStringLiteral("/OPS/images/foto.png"));
        QCOMPARE(map.value("templateId").toString(), QStringLiteral("as-foto"));
        QCOMPARE(map.value("isbn").toString(), KitabooFixtureFacts::isbn());
        QCOMPARE(map.value("type").toString(), QStringLiteral("map"));
        QVERIFY(!map.contains("outsideBook"));

        map = ContentHandler::bookMapContentParms(QStringLiteral("./documents/mappa.sme"), m_chapter, false);
        QCOMPARE(map.value("templateId").toString(), QStringLiteral("as-mappa"));
        // Only what follows the last "./" is taken, so a climb never leaves the package.
        map = ContentHandler::bookMapContentParms(QStringLiteral("../../x.sme"), m_chapter, false);
        // Each "../" ends in "./", so of "../../x.sme" only "x.sme" is left and lands in OPS. An
        // image link that climbs the same way gets an empty path instead (see linksOutOfTheBook).
        QCOMPARE(map.value("absolutePath").toString(), assets() + QStringLiteral("/OPS/x.sme"));

        const QString additional = book() + QStringLiteral("/resources/der/m1.sme");
        map = ContentHandler::bookMapContentParms(additional, m_chapter, true);
        // With no asset to name it, the map's id is made of the ISBN, "_" and the file name, here
        // "m1.sme"; the path stays as given.
        QCOMPARE(map, (QVariantMap{{"type", "map"},
                                   {"templateId", KitabooFixtureFacts::isbn() + QStringLiteral("_m1.sme")},
                                   {"absolutePath", additional},
                                   {"isbn", KitabooFixtureFacts::isbn()},
                                   {"outsideBook", true}}));
    }

    void htmlPages_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("bookFolder");
        QTest::addColumn<QString>("page"); // below the book folder ("@" for the unit's)
        // An invalid QVariant means that the map has no "query" key at all, which an empty text
        // could not say.
        QTest::addColumn<QVariant>("query");
        QTest::newRow("query, book folder")
            << "/resources/page1.html?a=1" << true << "/OPS/resources/page1.html" << QVariant("a=1");
        // The path ends at the first "?" and the query starts after the last, so "a=1" is in
        // neither.
        QTest::newRow("two queries") << "/resources/page1.html?a=1?b=2" << true << "/OPS/resources/page1.html"
                                     << QVariant("b=2");
        QTest::newRow("no query") << "/pages/glossario.html" << true << "/OPS/pages/glossario.html" << QVariant();
        QTest::newRow("unit folder") << "/documents/attivita/index.html" << false
                                     << "@/OPS/documents/attivita/index.html" << QVariant();
    }
    void htmlPages()
    {
        QFETCH(QString, link);
        QFETCH(bool, bookFolder);
        QFETCH(QString, page);
        QFETCH(QVariant, query);
        const QVariantMap map = ContentHandler::htmlContentParms(link, bookFolder, m_chapter, false);
        QCOMPARE(map.value("type").toString(), QStringLiteral("browser"));
        // "@/OPS/documents/attivita/index.html" becomes assets() +
        // "/OPS/documents/attivita/index.html"; a page without "@" goes below book(). Both rests
        // start with a slash, so none is added.
        const QString expected = page.startsWith('@') ? assets() + page.mid(1) : book() + page;
        QCOMPARE(map.value("assetAbsolutePath").toString(), expected);
        // Needed beside the next comparison, which a key holding an invalid value would pass too.
        QCOMPARE(map.contains("query"), query.isValid());
        QCOMPARE(map.value("query"), query);
    }

    // A relative link that climbs out of the unit (or the book, for a popup's page)
    // gives no file at all.
    void linksOutOfTheBook_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("pathKey");
        // From the unit's OPS folder two steps up is the book folder: still inside the book, but
        // out of the unit, and that is enough to be refused.
        QTest::newRow("image") << "image"
                               << "../../x.png"
                               << "assetAbsolutePath";
        // "images" and the first ".." cancel out, which leaves the same two steps up; looking at
        // the start of the link alone would miss it.
        QTest::newRow("image, hidden climb") << "image"
                                             << "./images/../../../x.png"
                                             << "assetAbsolutePath";
        // Three steps up from OPS: past the unit and the book, into the user's home.
        QTest::newRow("video") << "video"
                               << "../../../x.mp4"
                               << "assetAbsolutePath";
        QTest::newRow("html, unit") << "html"
                                    << "/../../x.html"
                                    << "assetAbsolutePath";
        // Starts from the OPS folder of the book itself, so two steps already leave the book. The
        // query must not hide the climb.
        QTest::newRow("html, book") << "popup"
                                    << "/../../x.html?a=1"
                                    << "assetAbsolutePath";
    }
    void linksOutOfTheBook()
    {
        QFETCH(QString, kind);
        QFETCH(QString, link);
        QFETCH(QString, pathKey);
        QVariantMap map;
        if (kind == "image")
            map = ContentHandler::imageContentParms(link, m_chapter, false);
        else if (kind == "video")
            map = ContentHandler::videoContentParms(link, m_chapter, false);
        else
            map = ContentHandler::htmlContentParms(link, kind == "popup", m_chapter, false);
        // Checked first, because the next line would also pass if the key were absent.
        QVERIFY(map.contains(pathKey));
        QCOMPARE(map.value(pathKey).toString(), QString());
        // Nothing else may point at a file or an asset either. Keys that a kind of map does not
        // have read as empty, so one list serves all kinds.
        QCOMPARE(map.value("pgrid").toString(), QString());
        QCOMPARE(map.value("templateId").toString(), QString());
        QCOMPARE(map.value("kitaboovideo").toString(), QString());
        QCOMPARE(map.value("subtitles").toString(), QString());
    }

    void videos()
    {
        QVariantMap map = ContentHandler::videoContentParms(QStringLiteral("./video/v1.mp4"), m_chapter, false);
        const QString file = assets() + QStringLiteral("/OPS/./video/v1.mp4");
        // Both paths of the video keep the "./" of the link, while the subtitles' path comes
        // without it.
        QCOMPARE(map, (QVariantMap{{"type", "video"},
                                   {"assetAbsolutePath", file},
                                   {"kitaboovideo", file},
                                   {"pgrid", "as-video"},
                                   {"subtitles", assets() + QStringLiteral("/OPS/video/v1.vtt")},
                                   {"chapter_uuid", KitabooFixtureFacts::units().at(0)}}));
        // Given whole, it is looked up whole: no asset ends with a full path.
        map = ContentHandler::videoContentParms(assets() + QStringLiteral("/OPS/video/v1.mp4"), m_chapter, true);
        QCOMPARE(map.value("pgrid").toString(), QString());
        // The subtitles are found although the asset is not: they depend on the file's path, not
        // on the lookup.
        QCOMPARE(map.value("subtitles").toString(), assets() + QStringLiteral("/OPS/video/v1.vtt"));
    }

    void smallMaps()
    {
        QCOMPARE(ContentHandler::kitabooPDF(QStringLiteral("/a/b.pdf")),
                 (QVariantMap{{"type", "pdf"}, {"asset", "/a/b.pdf"}}));
        QVariantMap map = ContentHandler::userMapWithTextContentParms(QStringLiteral("m-1"), {});
        QVERIFY(map.contains("textForNewNodes"));
        // The type is checked because toStringList() gives an empty list for an invalid value too.
        QCOMPARE(map.value("textForNewNodes").typeId(), QMetaType::QStringList);
        QCOMPARE(map.value("textForNewNodes").toStringList(), QStringList());
        map = ContentHandler::userMapWithTextContentParms(QStringLiteral("m-1"), {"uno", "due"});
        QCOMPARE(map, (QVariantMap{{"type", "map"}, {"mapId", "m-1"}, {"textForNewNodes", QStringList{"uno", "due"}}}));
        // "asset" is the link as it came, relative, where the image and video maps give an
        // absolute path.
        QCOMPARE(ContentHandler::kitabooAudio(m_chapter, QStringLiteral("./audio/a1.mp3")),
                 (QVariantMap{{"type", "audio"}, {"pgrid", "as-a1"}, {"asset", "./audio/a1.mp3"}}));
        // A link ending in "./" names no asset (not the first one of the unit).
        QCOMPARE(ContentHandler::kitabooAudio(m_chapter, QStringLiteral("audio/./")).value("pgrid").toString(),
                 QString());
    }

    void subtitles_data()
    {
        // Names of the files made in the video's folder before the call.
        QTest::addColumn<QStringList>("beside");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("expected");
        QTest::newRow("srt only") << QStringList{"clip.srt"} << "OPS/./video/clip.mp4"
                                  << "OPS/video/clip.srt";
        // The srt is made first, so the order of creation does not decide.
        QTest::newRow("vtt wins") << QStringList{"clip.srt", "clip.vtt"} << "OPS/./video/clip.mp4"
                                  << "OPS/video/clip.vtt";
        QTest::newRow("neither") << QStringList{} << "OPS/./video/clip.mp4"
                                 << "";
        // Both files are there, yet a video that is not an mp4 gets no subtitles.
        QTest::newRow("no mp4") << QStringList{"clip.srt", "clip.vtt"} << "OPS/video/clip.webm"
                                << "";
    }
    void subtitles()
    {
        QFETCH(QStringList, beside);
        QFETCH(QString, video);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("OPS/video"));
        for (const QString& name : beside) {
            // Left empty, since only its being there counts; closed when `file` goes at the end of
            // each turn.
            QFile file(root.filePath("OPS/video/" + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The empty case is kept apart because filePath("") would give the folder's own path, not
        // an empty string.
        QCOMPARE(ContentHandler::getSubtitlePath(root.filePath(video)),
                 expected.isEmpty() ? QString() : root.filePath(expected));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below it.
QTEST_MAIN(TestContentMaps)
#include "tst_contentmaps.moc"
