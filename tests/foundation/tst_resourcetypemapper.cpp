/*
 * Checks how ResourceTypeMapper arrives at a link type from four sources: its alias table, the
 * attributes of a page item, the suffix of a file path, and a table-of-contents type with its
 * asset. Each test slot runs once per row of its _data slot and calls static members, with no
 * state carried between rows. Where several clues compete, the rows fix which one wins.
 */
#include "foundation/resourcetypemapper.h"

#include <QTest>

using Item = QMap<QString, QVariant>;
// The alias gives the macro a name without a comma; the one in QMap<QString, QVariant> would be
// read as a separator between macro arguments. The declaration lets whole items serve as test
// data.
Q_DECLARE_METATYPE(Item)

class TestResourceTypeMapper : public QObject
{
    Q_OBJECT
private slots:
    void aliases_data();
    void aliases();
    void pageItem_data();
    void pageItem();
    void resourcePath_data();
    void resourcePath();
    void tocContent_data();
    void tocContent();
};

void TestResourceTypeMapper::aliases_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("type");
    QTest::newRow("write") << "write"
                           << "exercise";
    QTest::newRow("reference") << "reference"
                               << "theory";
    QTest::newRow("maplab") << "maplab"
                            << "map-lab";
    QTest::newRow("browser") << "browser"
                             << "htmlActivity";
    QTest::newRow("external") << "external"
                              << "url";
    QTest::newRow("ote-plus") << "ote-plus"
                              << "ote";
    QTest::newRow("documents") << "documents"
                               << "document";
    QTest::newRow("pptx") << "pptx"
                          << "ppt";
    QTest::newRow("xlsx") << "xlsx"
                          << "xls";
    QTest::newRow("ggb") << "ggb"
                         << "geogebra";
    QTest::newRow("karaoke_audio") << "karaoke_audio"
                                   << "karaoke";
    QTest::newRow("in3min") << "in3min"
                            << "simulazione";
    QTest::newRow("maps") << "maps"
                          << "map";
    QTest::newRow("kitaboowidget") << "kitaboowidget"
                                   << "exercise";
}

void TestResourceTypeMapper::aliases()
{
    QFETCH(QString, alias);
    QFETCH(QString, type);
    // A missing alias gives an empty string from value(), so it shows as a mismatch and not as a
    // crash.
    QCOMPARE(ResourceTypeMapper::resourceTypeAliases.value(alias), type);
    // The rows cover a part of the table; the size pins the rest, so adding or dropping an alias
    // means changing this number.
    QCOMPARE(ResourceTypeMapper::resourceTypeAliases.size(), 43);
}

void TestResourceTypeMapper::pageItem_data()
{
    QTest::addColumn<Item>("item");
    QTest::addColumn<QString>("type");
    const QString type = QStringLiteral("type"), icon = QStringLiteral("iconName"), asset = QStringLiteral("asset");
    // The icon outranks the type: "ote-plus" is looked up among the aliases and gives "ote", and
    // "video" is ignored.
    QTest::newRow("aliased icon") << Item{{type, "video"}, {icon, "ote-plus"}} << "ote";
    // An http asset would normally turn the item into "url", as the next row shows, but an "ote"
    // icon holds against it.
    QTest::newRow("ote keeps an http asset")
        << Item{{type, "video"}, {icon, "ote-plus"}, {asset, "https://x.example/a"}} << "ote";
    QTest::newRow("http asset is a url") << Item{{type, "video"}, {asset, "http://x.example/a"}} << "url";
    // The strongest clue: "timeline" in the asset beats both the "ote" icon and the http address.
    QTest::newRow("timeline wins") << Item{{type, "video"}, {icon, "ote"}, {asset, "http://a/timeline/x"}}
                                   << "timeline";
    QTest::newRow("karaoke asset") << Item{{type, "audio"}, {asset, "media/karaoke_1.mp3"}} << "karaoke";
    QTest::newRow("geogebra asset") << Item{{type, "exercise"}, {asset, "res/geogebra/a.html"}} << "geogebra";
    // An item without attributes gives an empty type, not an error.
    QTest::newRow("no attributes") << Item{} << "";
    // Aliases are case-sensitive: "Movie" is not found, so the item's own type stays. In the next
    // row "video" can come from the icon alone, as the type is "generic".
    QTest::newRow("icon case differs: no alias") << Item{{type, "video"}, {icon, "Movie"}} << "video";
    QTest::newRow("icon alias") << Item{{type, "generic"}, {icon, "movie"}} << "video";
    QTest::newRow("plain type stays") << Item{{type, "gallery"}, {asset, "a.jpg"}} << "gallery";
}

void TestResourceTypeMapper::pageItem()
{
    QFETCH(Item, item);
    QFETCH(QString, type);
    QCOMPARE(ResourceTypeMapper::findLinkTypeFromPageGraphicItem(item), type);
}

void TestResourceTypeMapper::resourcePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::newRow("pptx") << "/books/1/slides.pptx"
                          << "ppt";
    // The suffix is what follows the first dot of the file name, "tar.gz" and not "gz"; it has no
    // alias and is returned as it is.
    QTest::newRow("two suffixes") << "/books/1/pack.tar.gz"
                                  << "tar.gz";
    QTest::newRow("no suffix") << "/books/1/README"
                               << "";
    QTest::newRow("unaliased") << "/books/1/a.mp4"
                               << "mp4";
    QTest::newRow("ggb") << "a.ggb"
                         << "geogebra";
}

void TestResourceTypeMapper::resourcePath()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    QCOMPARE(ResourceTypeMapper::findLinkTypeFromResourcePath(path), type);
}

void TestResourceTypeMapper::tocContent_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("asset");
    QTest::addColumn<QString>("result");
    // The asset's ending comes before the type: ".sme" makes this a map although "documents" would
    // give "document".
    QTest::newRow("map file") << "documents"
                              << "maps/a.sme"
                              << "map";
    QTest::newRow("other suffix") << "documents"
                                  << "a.txt"
                                  << "document";
    // This type is kept as it is, although a pdf asset decides the result in the next row.
    QTest::newRow("external stays") << "external_documents"
                                    << "a.pdf"
                                    << "external_documents";
    // The last letters are compared without requiring a dot, so "filepdf" counts as a pdf.
    QTest::newRow("pdf without dot") << "documents"
                                     << "filepdf"
                                     << "pdf";
    QTest::newRow("pptx") << "video"
                          << "a.pptx"
                          << "ppt";
    QTest::newRow("xlsx") << "video"
                          << "a.xlsx"
                          << "xls";
    QTest::newRow("docx") << "documents"
                          << "a.docx"
                          << "doc";
    // The comparison is case-sensitive: "PDF" does not match, so the result falls back to the
    // alias of "documents".
    QTest::newRow("case-sensitive end") << "documents"
                                        << "a.PDF"
                                        << "document";
    QTest::newRow("unaliased type") << "gallery"
                                    << "x"
                                    << "gallery";
}

void TestResourceTypeMapper::tocContent()
{
    QFETCH(QString, type);
    QFETCH(QString, asset);
    QFETCH(QString, result);
    QCOMPARE(ResourceTypeMapper::findLinkTypeFromTocContent(type, asset), result);
}

// The mapper works on strings and maps alone, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestResourceTypeMapper)
#include "tst_resourcetypemapper.moc"
