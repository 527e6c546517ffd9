/*
 * Qt Test cases that run pgr::VolumeSync against a temporary user's book folder and database. Data
 * goes one way: a test writes XML or JSON, or passes it in as a string, lets the sync turn it into
 * records, then queries those records again and compares them. The tests of the full sync write
 * volume.xml first, since that stored file is their input; others call a single parsing step
 * directly. Functions ending in _data supply the rows for the test of the same name, and the
 * expected columns there spell out the rules being held.
 */
#include "catalog/plusbook.h"
#include "catalog/toolconfig.h"
#include "catalog/volumeresource.h"
#include "foundation/version.h"
#include "sync/volumesync.h"
#include "tests/support/testsupport.h"
#include "tests/sync/syncfixtures.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>

using namespace pgr::test;

// The full volume sync over a stored description (no download: the book is
// synchronised as local, which queues only the covers), the manifest reader and
// the small rules of the pipeline.
class TestVolumeSyncFull : public QObject
{
    Q_OBJECT

private:
    // Reset after each test and built anew before the next, so a test must not keep anything that
    // depends on it.
    std::unique_ptr<TempUser> m_user;
    // The test's own copy of the volume record. Values that a sync has stored show up here after
    // reload(), so call that before checking them.
    pgr::Volume m_volume;

    // Puts the attributes on the root element and the body inside it. Both go through one arg()
    // call, which replaces the markers in a single pass, so a percent marker inside the body is
    // left alone. A failing QVERIFY here returns from the helper only; the calling test carries
    // on, though it is recorded as failed.
    void storeDescription(const QString& body, const QString& attributes = QStringLiteral("version=\"3.0\""))
    {
        const QString xml = QStringLiteral("<?xml version=\"1.0\"?><volumedata %1>%2</volumedata>").arg(attributes, body);
        QVERIFY(writeBytes(bookFolder() + QStringLiteral("/volume.xml"), xml.toUtf8()));
    }
    void runFullSync()
    {
        pgr::VolumeSync sync(m_volume);
        // Both spies are connected before the sync starts, because a spy records only the signals
        // emitted after its creation.
        QSignalSpy finished(&sync, &pgr::VolumeSync::volumeSyncFinished);
        QSignalSpy failed(&sync, &pgr::VolumeSync::volumeSyncFinishedWithErrors);
        sync.doSyncVolumeFull(true);
        // Zero signals pass too. The check rules out a sync that reports its end twice, or as both
        // success and failure.
        QVERIFY(finished.size() + failed.size() <= 1);
        m_volume.reload();
    }
    // Searches the volume's units one by one. With no match it returns a default Unit, whose id
    // the tests expect to be -1, so a comparison with -1 reads as "no such row".
    pgr::Unit unitByPgrid(const QString& pgrid)
    {
        for (const pgr::Unit& unit : pgr::Unit().findAllByVolumeISBN(m_volume.getIsbn())) {
            if (unit.getPgrid() == pgrid)
                return unit;
        }
        return {};
    }
    // Returns the first match, or a default UnitResource with id -1 when the unit has no resource
    // of that name.
    pgr::UnitResource resourceOf(const pgr::Unit& unit, const QString& name)
    {
        const QList<pgr::UnitResource> list = pgr::UnitResource().findByUnitIdName(unit.getId(), name);
        return list.isEmpty() ? pgr::UnitResource() : list.first();
    }
    // As the rows read back: the records call the ellipse "circle".
    QStringList toolNames()
    {
        QStringList names;
        // The order of the rows matters, since toolSettings compares the whole list and not just
        // its members.
        for (const pgr::ToolConfig& tool : pgr::ToolConfig().findByVolumeId(m_volume.getId()))
            names << tool.getName();
        return names;
    }

private Q_SLOTS:
    // QTest calls this before every test function and again for every data row, so rows of one
    // table do not share a user or a volume.
    void init()
    {
        m_user = std::make_unique<TempUser>();
        QVERIFY(m_user->opened());
        m_volume = makeVolume();
    }
    // Without this reset, the assignment in init would construct the next TempUser while the
    // previous one still existed.
    void cleanup() { m_user.reset(); }

    // Covers which units get a row and how missing attributes are filled in. P1 carries the full
    // set of values, P2 to P4 are skipped for their features or plusbook value, and the last two
    // units lack an attribute or have an empty one.
    void unitsAndTheirFeatures()
    {
        storeDescription(QStringLiteral(
            "<volume>"
            "<unit id=\"u1\" href=\"u1.xml\" pgrid=\"P1\" features=\"pagegroup:2,flash\"><unittitle>Uno</unittitle>"
            "<displaytitle>Capitolo 1</displaytitle><thumb>thumbs/u1.png</thumb><unitorder>4</unitorder></unit>"
            "<unit id=\"u2\" href=\"u2.xml\" pgrid=\"P2\" features=\"pagegroup,video\"/>"
            "<unit id=\"u3\" href=\"u3.xml\" pgrid=\"P3\" features=\"pagegroup,\"/>"
            "<unit id=\"u4\" href=\"u4.xml\" pgrid=\"P4\" plusbook=\"-1\"/>"
            "<unit id=\"onlyid\"/>"
            "<unit id=\"emptyhref\" href=\"\" pgrid=\"P6\"/>"
            "</volume>"));
        // A unit the description skips keeps its row.
        pgr::Unit kept = makeUnit(m_volume, QStringLiteral("P4"));
        // P4 has no title in the description, so the old title surviving shows that the row was
        // not rewritten.
        kept.setTitle(QStringLiteral("vecchio"));
        kept.save();

        runFullSync();

        const pgr::Unit first = unitByPgrid(QStringLiteral("P1"));
        // Here the name fits both the id and the href without its suffix. The P6 unit below has
        // the id emptyhref but is named P6, so the id alone does not decide the name.
        QCOMPARE(first.getName(), QStringLiteral("u1"));
        QCOMPARE(first.getDirName(), QStringLiteral("P1"));
        QCOMPARE(first.getTitle(), QStringLiteral("Uno"));
        QCOMPARE(first.getDisplayTitle(), QStringLiteral("Capitolo 1"));
        QCOMPARE(first.getThumbnailUrl(), QStringLiteral("thumbs/u1.png"));
        QCOMPARE(first.getUnitOrder(), 4);
        QCOMPARE(first.getArchiveFileName(), QStringLiteral("u1.xml"));
        // A bare "pagegroup" in the features, followed by another feature or just a comma, leaves
        // the unit without a row, while "pagegroup:2" on P1 does not.
        QCOMPARE(unitByPgrid(QStringLiteral("P2")).getId(), -1);
        QCOMPARE(unitByPgrid(QStringLiteral("P3")).getId(), -1);
        QCOMPARE(unitByPgrid(QStringLiteral("P4")).getTitle(), QStringLiteral("vecchio"));
        // With neither pgrid nor href, the id stands in for both: the unit is found under it and
        // takes it as its archive name.
        const pgr::Unit onlyId = unitByPgrid(QStringLiteral("onlyid"));
        QCOMPARE(onlyId.getName(), QStringLiteral("onlyid"));
        QCOMPARE(onlyId.getArchiveFileName(), QStringLiteral("onlyid"));
        // An empty href differs from a missing one. The archive name stays empty instead of taking
        // the id, and the unit's name falls back to the pgrid.
        const pgr::Unit emptyHref = unitByPgrid(QStringLiteral("P6"));
        QCOMPARE(emptyHref.getName(), QStringLiteral("P6"));
        QCOMPARE(emptyHref.getArchiveFileName(), QString());
        // Without resource elements: one "base" named after the unit's folder.
        const pgr::UnitResource base = resourceOf(emptyHref, QStringLiteral("base"));
        QCOMPARE(base.getArchiveFileName(), QStringLiteral("P6"));
        QVERIFY(base.isEnabled());
        // Skipped units are no error, so the volume must not end up marked invalid.
        QVERIFY(!m_volume.getIsInvalid());
    }

    // Checks both ways of writing a resource: title as element text with an href attribute, or as
    // a label element with download elements. In both, the archive path gets the unit's folder in
    // front, so a.zip becomes U1/a.zip.
    void resourcesOfAUnit()
    {
        storeDescription(QStringLiteral(
            "<volume><unit id=\"u1\" href=\"u1.xml\" pgrid=\"U1\">"
            "<resource type=\"base\" href=\"a.zip\">Base</resource>"
            "<resource type=\"extra\" plusbook=\"1,2,3\" dependencies=\"base\"><label>Extra</label>"
            "<download plusbook=\"1,2,9\">x.zip</download><download device=\"tablet\">t.zip</download>"
            "<download plusbook=\"3\">y.zip</download></resource>"
            "<resource type=\"videos\" device=\"Tablet\" href=\"v.zip\"/>"
            "<resource type=\"maps\"><label>Mappe</label><download>m.zip</download></resource>"
            "</unit></volume>"));

        runFullSync();

        const pgr::Unit unit = unitByPgrid(QStringLiteral("U1"));
        const pgr::UnitResource base = resourceOf(unit, QStringLiteral("base"));
        QCOMPARE(base.getTitle(), QStringLiteral("Base"));
        QCOMPARE(base.getArchiveFileName(), QStringLiteral("U1/a.zip"));
        QVERIFY(base.isEnabled());
        const pgr::UnitResource extra = resourceOf(unit, QStringLiteral("extra"));
        QCOMPARE(extra.getTitle(), QStringLiteral("Extra"));
        // Of the three downloads, t.zip is dropped for its device attribute. The other two are
        // joined with a colon in document order.
        QCOMPARE(extra.getArchiveFileName(), QStringLiteral("U1/x.zip:U1/y.zip"));
        // One group per archive, in the same order as the archive names. The download's levels are
        // cut down to those of the resource: 1,2,9 against 1,2,3 leaves 1,2 for x.zip, and y.zip
        // keeps 3.
        QCOMPARE(extra.getDownloadPlusBooks(), QStringLiteral("1,2:3"));
        QVERIFY(!extra.isEnabled());
        // The dependencies attribute on extra, which names base, is what makes it a child of base.
        QCOMPARE(pgr::UnitResource(base).findChildren().size(), 1);
        // The device is spelt "Tablet" here and "tablet" on the download above; both spellings
        // lead to the entry being left out.
        QCOMPARE(resourceOf(unit, QStringLiteral("videos")).getId(), -1);
        const pgr::UnitResource maps = resourceOf(unit, QStringLiteral("maps"));
        QCOMPARE(maps.getArchiveFileName(), QStringLiteral("U1/m.zip"));
        // A download without levels gives an empty string, not a list of all levels.
        QCOMPARE(maps.getDownloadPlusBooks(), QString());

        // A second sync keeps rows and flags.
        pgr::UnitResource ready = extra;
        // The first sync left this flag off, so turning it on makes an overwrite by the second
        // sync visible.
        ready.setEnabled(true);
        ready.save();
        runFullSync();
        // The same id shows that the row was updated in place and not deleted and inserted again,
        // which would break references to it.
        QCOMPARE(resourceOf(unit, QStringLiteral("extra")).getId(), extra.getId());
        QVERIFY(resourceOf(unit, QStringLiteral("extra")).isEnabled());
    }

    void unlistedUnits_data()
    {
        QTest::addColumn<double>("version");
        QTest::addColumn<bool>("removed");
        QTest::newRow("current format") << 3.0 << true;
        // The limit is inclusive: at 2.9 an unlisted unit is removed, at 2.5 it stays.
        QTest::newRow("2.9") << 2.9 << true;
        QTest::newRow("below 2.9") << 2.5 << false;
    }

    void unlistedUnits()
    {
        QFETCH(double, version);
        QFETCH(bool, removed);
        // The description says version 3.0 in all the rows, so the differing outcome comes from
        // the version stored on the volume, which must be saved before the sync.
        m_volume.setVersion(version);
        m_volume.save();
        makeUnit(m_volume, QStringLiteral("gone"));
        storeDescription(QStringLiteral("<volume><unit id=\"u1\" pgrid=\"U1\"/></volume>"));
        runFullSync();
        QCOMPARE(unitByPgrid(QStringLiteral("gone")).getId() == -1, removed);
        // Listed units are added whatever the version; only the removal depends on it.
        QVERIFY(unitByPgrid(QStringLiteral("U1")).getId() != -1);
    }

    // Behaviours come from three places: the plusbook's own attribute, the shared elements beside
    // it, and a built-in value when neither is given.
    void editionLevels()
    {
        storeDescription(QStringLiteral(
            "<hasplusbooks><units>visible</units><sheet>sheetdefault</sheet><link>linkdefault</link>"
            "<plusbook id=\"1\" isbn=\"9788800000001\"/>"
            "<plusbook id=\"2\" isbn=\"9788800000002\" defaultSheet=\"open\"/>"
            "<plusbook id=\"3\"/></hasplusbooks><volume/>"));
        runFullSync();
        // Three levels are listed, but the third has no ISBN and gets no row.
        QCOMPARE(pgr::PlusBook().findByVolumeId(m_volume.getId()).size(), 2);
        const pgr::PlusBook second = pgr::PlusBook().findByVolumeIdLevel(m_volume.getId(), QStringLiteral("2")).first();
        QCOMPARE(second.getUnitBehavior(), QStringLiteral("visible"));
        // The description has no element for pages, so this is the built-in value.
        QCOMPARE(second.getPageBehavior(), QStringLiteral("hidden"));
        // defaultSheet on the level wins over the shared values, and it sets the link behaviour as
        // well as the sheet behaviour.
        QCOMPARE(second.getLinkBehavior(), QStringLiteral("open"));
        QCOMPARE(second.getSheetBehavior(), QStringLiteral("open"));
        const pgr::PlusBook first = pgr::PlusBook().findByVolumeIdLevel(m_volume.getId(), QStringLiteral("1")).first();
        QCOMPARE(first.getLinkBehavior(), QStringLiteral("linkdefault"));
        QCOMPARE(first.getSheetBehavior(), QStringLiteral("sheetdefault"));
    }

    void toolSettings_data()
    {
        QTest::addColumn<QString>("tools");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("ellipseColours");
        // Names and colours are trimmed and put in lower case. The colour text splits at its three
        // commas into four entries, and the two empty ones are kept. As no ellipse is listed, one
        // is inserted right after the box with the box's colours.
        QTest::newRow("box without ellipse")
            << "<tool>pen</tool><tool> Box </tool>"
            << "<box><colors> Red , #00FF00 ,,</colors></box>"
            << QStringList{"pen", "box", "circle", "image", "media", "audio"}
            << QStringList{"red", "#00ff00", "", ""};
        // A listed ellipse keeps its own place, here ahead of the box, and its own colours. In
        // every row image, media and audio follow at the end although no description lists them.
        QTest::newRow("ellipse listed")
            << "<tool>pen</tool><tool>ellipse</tool><tool>box</tool>"
            << "<ellipse><colors>blue</colors></ellipse>"
            << QStringList{"pen", "circle", "box", "image", "media", "audio"} << QStringList{"blue"};
        // Without colours for the box the ellipse gets a list holding one empty string, which is
        // not equal to an empty list.
        QTest::newRow("no box colours") << "<tool>box</tool>"
                                        << "<pen><colors>red</colors></pen>"
                                        << QStringList{"box", "circle", "image", "media", "audio"}
                                        << QStringList{""};
    }

    void toolSettings()
    {
        QFETCH(QString, tools);
        QFETCH(QString, settings);
        QFETCH(QStringList, names);
        QFETCH(QStringList, ellipseColours);
        // This row exists before the sync and is missing from the expected names, so the sync has
        // to replace the old tools and not add to them.
        m_volume.addToolConfig(QStringLiteral("obsolete"), {});
        // The tool in the menu "other" must not appear in the result; only the menu with the id
        // ToolsList counts.
        storeDescription(QStringLiteral("<settings><toolbar><menuWindows><menu id=\"other\"><tool>x</tool></menu>"
                                        "<menu id=\"ToolsList\">%1</menu></menuWindows></toolbar>"
                                        "<toolSettings>%2</toolSettings></settings><volume/>")
                             .arg(tools, settings));
        runFullSync();
        QCOMPARE(toolNames(), names);
        // One entry per ellipse row, so the comparison also fails when that row is missing or
        // present twice.
        QList<QStringList> colours;
        for (const pgr::ToolConfig& tool : pgr::ToolConfig().findByVolumeId(m_volume.getId())) {
            if (tool.getName() == QLatin1String("circle"))
                colours << tool.getColors();
        }
        QCOMPARE(colours, QList<QStringList>{ellipseColours});
    }

    void glossaryRowsStay()
    {
        storeDescription(QStringLiteral("<dictionaries><hasDictionary id=\"g1\" name=\"Glossario\">"
                                        "<dictionary src=\"glossary/g1.zip\"/></hasDictionary>"
                                        "<hasDictionary id=\"g2\" name=\"Due\"/></dictionaries><volume/>"));
        runFullSync();
        // The second description leaves out g1 and renames g2, which tests a vanished entry and a
        // changed one in a single sync.
        storeDescription(QStringLiteral("<dictionaries><hasDictionary id=\"g2\" name=\"Nuovo\"/></dictionaries>"
                                        "<volume/>"));
        runFullSync();
        const QList<pgr::VolumeResource> rows =
            pgr::VolumeResource().findByVolumeIdType(m_volume.getId(), QStringLiteral("glossary"));
        // Two rows mean that g1 was not removed and g2 was not added a second time.
        QCOMPARE(rows.size(), 2);
        const pgr::VolumeResource g1 =
            pgr::VolumeResource().findByVolumeIdTypeName(m_volume.getId(), "glossary", "g1").first();
        QCOMPARE(g1.getArchiveFileName(), QStringLiteral("glossary/g1.zip"));
        QCOMPARE(pgr::VolumeResource().findByVolumeIdTypeName(m_volume.getId(), "glossary", "g2").first().getTitle(),
                 QStringLiteral("Nuovo"));
    }

    void brokenStoredDescription_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // Empty content stands for no file at all: the test then skips the write.
        QTest::newRow("missing") << QByteArray() << "Cannot open volume config file";
        // The quoted part is the wording of Qt's XML parser, so a different Qt may need another
        // text. Column 33 is the end of the closing tag: 12 characters for the root tag, 8 for
        // volume and 13 for the closing tag.
        QTest::newRow("malformed") << QByteArray("<volumedata><volume></volumedata>")
                                   << "Cannot parse volume.xml file: 'Opening and ending tag mismatch.' at line:1, column:33";
    }

    void brokenStoredDescription()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        if (!content.isEmpty())
            QVERIFY(writeBytes(bookFolder() + QStringLiteral("/volume.xml"), content));
        // A unit stored beforehand shows that a description which cannot be read is not taken for
        // an empty one, which would remove the unlisted units.
        const pgr::Unit unit = makeUnit(m_volume, QStringLiteral("U1"));
        // Built here instead of through runFullSync, since the test needs the error arguments and
        // the queue after the run.
        pgr::VolumeSync sync(m_volume);
        QSignalSpy failed(&sync, &pgr::VolumeSync::volumeSyncFinishedWithErrors);
        sync.doSyncVolumeFull(true);
        QCOMPARE(failed.size(), 1);
        // The second signal argument carries the list of messages, and exactly one is expected.
        QCOMPARE(failed.first().at(1).value<QList<QString>>(), QList<QString>{message});
        QVERIFY(unitByPgrid(QStringLiteral("U1")).getId() == unit.getId());
        QVERIFY(sync.queue().isEmpty());
    }

    void versionGate_data()
    {
        QTest::addColumn<QString>("required");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none") << QString() << true;
        // The package's own version is accepted, so the upper limit is inclusive. Taking it from
        // getPackageVersion keeps this row valid after a version bump.
        QTest::newRow("equal") << getPackageVersion() << true;
        QTest::newRow("older") << "1.0.0" << true;
        QTest::newRow("newer") << "99.0.0" << false;
    }

    void versionGate()
    {
        QFETCH(QString, required);
        QFETCH(bool, accepted);
        QDomDocument document;
        // The version element sits inside another element, so the check has to find it deeper than
        // the root's direct children.
        document.setContent(required.isEmpty()
                                ? QStringLiteral("<volumedata/>")
                                : QStringLiteral("<volumedata><a><version_o>%1</version_o></a></volumedata>")
                                      .arg(required));
        QCOMPARE(pgr::VolumeSync(m_volume).checkVolumeXmlVersion(document.documentElement()), accepted);
    }

    void metadata_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("take");
        QTest::addColumn<QString>("cover");
        // The settings also hold a plain cover, yet coverO is the one taken. With version 2.0 both
        // are passed over for the cover in the book element.
        QTest::newRow("3.0 takes coverO") << "3.0" << true << "settings-coverO.png";
        QTest::newRow("2.0 takes the book's cover") << "2.0" << true << "book-cover.png";
        QTest::newRow("download leaves it") << "3.0" << false << "old.png";
    }

    void metadata()
    {
        QFETCH(QString, version);
        QFETCH(bool, take);
        QFETCH(QString, cover);
        // Old values are stored first, so that with take set to false the test can tell "left
        // alone" from "cleared".
        m_volume.setCoverUrl(QStringLiteral("old.png"));
        m_volume.setAuthor(QStringLiteral("old"));
        m_volume.save();
        QDomDocument document;
        document.setContent(QStringLiteral("<volumedata version=\"%1\"><book><cover>book-cover.png</cover>"
                                           "<copyright>C</copyright><publisher>P</publisher></book>"
                                           "<volume><settings><author>A</author><cover>settings-cover.png</cover>"
                                           "<coverO>settings-coverO.png</coverO><volumetitle>T</volumetitle>"
                                           "</settings></volume></volumedata>")
                                .arg(version));
        pgr::VolumeSync sync(m_volume);
        sync.parseVolumeXml(document.documentElement(), take);
        m_volume.reload();
        QCOMPARE(m_volume.getCoverUrl(), cover);
        QCOMPARE(m_volume.getAuthor(), take ? QStringLiteral("A") : QStringLiteral("old"));
        // The publisher comes from the book element and the author from the settings. No old
        // publisher was stored, hence the empty string when nothing is taken.
        QCOMPARE(m_volume.getPublisher(), take ? QStringLiteral("P") : QString());
    }

    void manifest_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("archives");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("fullSize");
        // Sizes of entries for the same path add up, 100 + 50 = 150. Full sizes do not: the result
        // is 3500, with the fraction of 3500.9 cut off.
        QTest::newRow("listed twice") << QByteArray(R"({"resources":[{"path":"u1/a.zip","size":100},)"
                                                    R"({"path":"u1/a.zip","size":50,"full_size":3500.9}]})")
                                      << "u1/a.zip" << qint64(150) << qint64(3500);
        // Without a full size, twice the size is shown: 2 * 1000 = 2000.
        QTest::newRow("no full size") << QByteArray(R"({"resources":[{"path":"u1/a.zip","size":1000}]})")
                                      << "u1/a.zip" << qint64(1000) << qint64(2000);
        // 3000000000 does not fit a signed 32-bit integer and its double does not fit an unsigned
        // one, so the sizes must stay 64-bit from the JSON to the record.
        QTest::newRow("above 2 GiB") << QByteArray(R"({"resources":[{"path":"u1/a.zip","size":3000000000}]})")
                                     << "u1/a.zip" << qint64(3000000000) << qint64(6000000000);
        // One resource with two archives: the sizes are summed to 30, while the full size is 2 and
        // not 1 + 2.
        QTest::newRow("two archives")
            << QByteArray(R"({"resources":[{"path":"u1/a.zip","size":10,"full_size":1},)"
                          R"({"path":"u1/b.zip","size":20,"full_size":2}]})")
            << "u1/a.zip:u1/b.zip" << qint64(30) << qint64(2);
        QTest::newRow("not listed") << QByteArray(R"({"resources":[{"path":"x.zip","size":10}]})") << "u1/a.zip"
                                    << qint64(0) << qint64(0);
        // Text after a NUL is ignored. The value is put together from parts because a QByteArray
        // made from a plain literal would itself end at the NUL.
        QTest::newRow("cut at a NUL") << QByteArray(R"({"resources":[{"path":"u1/a.zip","size":7}]})") +
                                             QByteArray(1, '\0') + QByteArray("garbage")
                                      << "u1/a.zip" << qint64(7) << qint64(14);
    }

    void manifest()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, archives);
        QFETCH(qint64, size);
        QFETCH(qint64, fullSize);
        const pgr::Unit unit = makeUnit(m_volume, QStringLiteral("u1"));
        const pgr::UnitResource resource = makeResource(unit, {QStringLiteral("base"), archives, 0});
        pgr::VolumeSync sync(m_volume);
        QVERIFY(sync.updateVolumeResourcesFromString(QString::fromUtf8(manifest), m_volume.getIsbn()));
        QCOMPARE(reloaded(resource).getSize(), size);
        QCOMPARE(reloaded(resource).getShownFullSize(), fullSize);
        // The file keeps just the part before the NUL. A manifest without one comes back whole
        // from the split.
        QCOMPARE(readBytes(bookFolder() + QStringLiteral("/manifest.json")), manifest.split('\0').first());
        m_volume.reload();
        QVERIFY(!m_volume.getIsInvalid());
    }

    void manifestTimes_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<qint64>("known");
        QTest::addColumn<bool>("updated");
        QTest::addColumn<qint64>("expected");
        // A known time of -1 means that none was stored. The resource then takes the manifest's
        // 2000 without being marked, as there is no earlier state it could be newer than.
        QTest::newRow("never updated takes the time unmarked") << true << true << qint64(-1) << false << qint64(2000);
        // The mark needs both a stored time older than the manifest's and a ready resource. In the
        // next row the resource is not ready, so the time moves on to 2000 but no mark is set.
        QTest::newRow("older one of a ready resource is marked") << true << true << qint64(1000) << true
                                                                 << qint64(2000);
        QTest::newRow("older one of a resource not ready") << true << false << qint64(1000) << false << qint64(2000);
        QTest::newRow("equal time changes nothing") << true << true << qint64(2000) << false << qint64(2000);
        // The stored time does not go back: 3000 stays against the manifest's 2000.
        QTest::newRow("newer stored time stays") << true << true << qint64(3000) << false << qint64(3000);
    }

    void manifestTimes()
    {
        QFETCH(bool, ready);
        QFETCH(qint64, known);
        QFETCH(bool, updated);
        QFETCH(qint64, expected);
        const pgr::Unit unit = makeUnit(m_volume, QStringLiteral("u1"));
        pgr::UnitResource resource = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip"), 0, ready});
        if (known >= 0) {
            resource.setLastUpdate(QDateTime::fromSecsSinceEpoch(known, Qt::UTC));
            // Cleared explicitly, so a mark found afterwards must come from the manifest.
            resource.setUpdated(false);
            resource.save();
        }
        pgr::VolumeSync(m_volume).parseManifestJson(
            QStringLiteral(R"({"resources":[{"path":"u1/a.zip","size":1,"last_modified":2000}]})"));
        const pgr::UnitResource after = reloaded(resource);
        QCOMPARE(after.getLastUpdate().toSecsSinceEpoch(), expected);
        QCOMPARE(after.isUpdated(), updated);
    }

    // Three kinds of body that are not a JSON object: nothing, text that is not JSON, and valid
    // JSON of another type.
    void manifestThatIsNoObjectChangesNothing_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("empty") << QString();
        QTest::newRow("html") << QStringLiteral("<html>busy</html>");
        QTest::newRow("array") << QStringLiteral("[1,2]");
    }

    void manifestThatIsNoObjectChangesNothing()
    {
        QFETCH(QString, body);
        const pgr::Unit unit = makeUnit(m_volume, QStringLiteral("u1"));
        // A size other than zero, so that a reset to zero would be noticed.
        const pgr::UnitResource resource = makeResource(unit, {QStringLiteral("base"), QStringLiteral("u1/a.zip"), 42});
        // An earlier manifest is on disk. The body has to be judged before the file is written, or
        // the rejected text would replace it.
        QVERIFY(writeBytes(bookFolder() + QStringLiteral("/manifest.json"), "{\"resources\":[]}"));
        QVERIFY(!pgr::VolumeSync(m_volume).updateVolumeResourcesFromString(body, m_volume.getIsbn()));
        QCOMPARE(readBytes(bookFolder() + QStringLiteral("/manifest.json")), QByteArray("{\"resources\":[]}"));
        QCOMPARE(reloaded(resource).getSize(), qint64(42));
    }

    void levelManifestLandsInTheBookFolder()
    {
        pgr::VolumeSync sync(m_volume);
        // An empty object is accepted, unlike the array above: no resources is a valid answer. The
        // third argument becomes part of the file name, which keeps this manifest apart from the
        // book's own manifest.json.
        QVERIFY(sync.updateVolumeResourcesFromString(QStringLiteral("{}"), m_volume.getIsbn(),
                                                     QStringLiteral("9788800000002")));
        QCOMPARE(readBytes(bookFolder() + QStringLiteral("/manifest_9788800000002.json")), QByteArray("{}"));
        // A level ISBN with a path separator is refused, and no file may appear under the name it
        // would form.
        QVERIFY(!sync.updateVolumeResourcesFromString(QStringLiteral("{}"), m_volume.getIsbn(),
                                                      QStringLiteral("../evil")));
        QVERIFY(!QFileInfo::exists(bookFolder() + QStringLiteral("/manifest_../evil.json")));
    }

    void coverNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("twice");
        QTest::newRow("one dot") << "thumbs/cover.png"
                                 << "thumbs/cover@2x.png";
        // The suffix goes before the last dot, so the earlier one stays part of the name.
        QTest::newRow("two dots") << "pics/cover.big.png"
                                  << "pics/cover.big@2x.png";
        // Only a dot in the file name counts. Splitting at the last dot of the whole path would
        // change the folder's name instead; with no usable dot the result is empty.
        QTest::newRow("dot in a folder only") << "pics.v2/cover" << QString();
        QTest::newRow("no dot") << "cover" << QString();
    }

    void coverNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, twice);
        QCOMPARE(pgr::VolumeSync::coverHighDensityName(path), twice);
    }

    // Bytes are reported as whole units of 1024, rounded down: 1023 gives 0, 2047 gives 1 and 5000
    // gives 4. Qt reports an unknown total as -1, which has to come out as 0.
    void byteProgress()
    {
        pgr::VolumeSync sync(m_volume);
        QSignalSpy progress(&sync, &pgr::VolumeSync::syncProgress);
        sync.debugProgress(1023, 2047);
        sync.debugProgress(5000, -1);
        QCOMPARE(progress.at(0), (QList<QVariant>{0, 1}));
        QCOMPARE(progress.at(1), (QList<QVariant>{4, 0}));
    }

    void removeDeletesOnlyTheBookFolder_data()
    {
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("the book") << "9788800000001" << true;
        // Joined to a path, an empty name means the parent folder itself and ".." the one above
        // it, so with either value the removal must do nothing.
        QTest::newRow("empty ISBN") << QString() << false;
        QTest::newRow("climbing ISBN") << ".." << false;
    }

    void removeDeletesOnlyTheBookFolder()
    {
        QFETCH(QString, isbn);
        QFETCH(bool, deleted);
        QVERIFY(writeBytes(bookFolder() + QStringLiteral("/volume.xml"), "x"));
        // The ISBN is changed on an unsaved copy, leaving m_volume and its stored row as they
        // were.
        pgr::Volume volume = m_volume;
        volume.setIsbn(isbn);
        pgr::VolumeSync(volume).remove();
        QCOMPARE(QFileInfo::exists(bookFolder()), !deleted);
        // Checked for every row, the successful removal included: the user's database must outlive
        // the book folder.
        QVERIFY(QFileInfo::exists(m_user->home() + QStringLiteral("/pagora.sqlite")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestVolumeSyncFull)
#include "tst_volumesyncfull.moc"
