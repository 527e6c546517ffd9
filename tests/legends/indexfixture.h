/*
 * Fills the shared AutoMaticIndexes store and writes a sample book, so that tests of the index
 * model and window start from known rows. install() makes a new user, writes the book with unit
 * A's configuration, selects it and then refills the store; release() empties the store and drops
 * the user. addUnit() and addItem() are static and write straight to the store, so a test can
 * clear it and build a smaller index of its own.
 */
#pragma once

#include "content/automaticindexes.h"
#include "content/contentreference.h"
#include "tests/content/samplebook.h"
#include "tests/support/testsupport.h"

#include <memory>

namespace pgr::test {

// The sample book with automatic indexes: unit A carries an audio track, a video, a
// concept map and a link to two contents; unit B an audio track of its own; a third
// unit that the catalogue lacks carries one more audio track. Unit A's configuration
// describes the pages, the link and its contents.
struct IndexBook
{
    std::unique_ptr<TempUser> user;
    SampleBook book;

    // The link lists p1 twice and p2 once: three entries but two files, so a check over its
    // contents meets a duplicate.
    static QByteArray unitConfig()
    {
        return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<unit version="3.1" pgrid="%1">
  <content>u01</content>
  <pages>1-4</pages>
  <links>
    <page pgrid="a-p1"/>
    <page pgrid="a-p2"><link pgrid="lnk1" x="5" y="5"><sheet pgrid="p1" img="scheda1.pdf"/><sheet pgrid="p1" img="scheda1.pdf"/><qti pgrid="p2" href="test2.xml"/></link></page>
    <page pgrid="a-p3"/>
    <page pgrid="a-p4"/>
  </links>
  <sheet pgrid="p1" img="scheda1.pdf"/>
  <qti pgrid="p2" href="test2.xml"/>
</unit>)")
            .arg(SampleBook::unitA())
            .toUtf8();
    }

    // The type fills both names of the index type and the archive name as well: "audio" gives
    // "audio.zip". By default the entry sits on page a-p2 with the label 2.
    static void addItem(int unitIndex, const QString& unitPgrid, const QString& type, const QString& pgrid,
                        const QString& asset, const QString& title, const QString& icon, const QString& page = "a-p2",
                        const QString& subtitles = QString(), const QString& pageLabel = QStringLiteral("2"))
    {
        AutoMaticIndexes* store = AutoMaticIndexes::getInstance();
        Indexes::ResourceIndexType index{type, type, {unitIndex, unitPgrid, QString()}};
        Indexes::ResourceItem item;
        item.resourceType = type;
        item.pagePgrid = page;
        item.pageLabel = pageLabel;
        item.pgrid = pgrid;
        item.assetPath = asset;
        item.title = title;
        item.zipResources = type + QStringLiteral(".zip");
        item.resourceIndexType = index;
        item.icon = icon;
        item.subtitles = subtitles;
        store->addResourceItem(item);
    }

    static void addUnit(int unitIndex, const QString& unitPgrid, const QString& title, const QStringList& types)
    {
        AutoMaticIndexes* store = AutoMaticIndexes::getInstance();
        Indexes::AutoMaticIndex unit{unitIndex, unitPgrid, title};
        store->addAutomaticIndex(unit);
        for (const QString& type : types) {
            Indexes::ResourceIndexType index{type, type, unit};
            store->addResourceIndexType(index);
        }
    }

    bool install()
    {
        // Reset first: the assignment alone would construct the new user while the old one still
        // lived.
        user.reset();
        user = std::make_unique<TempUser>();
        if (!user->opened() || !book.install() ||
            !book.write(SampleBook::unitA() + QStringLiteral("/config.xml"), unitConfig()))
            return false;
        ContentReference::getInstance().setSelectedBook(SampleBook::isbn());
        AutoMaticIndexes* store = AutoMaticIndexes::getInstance();
        // The store outlives each test, and entries left from an earlier fill would shift the row
        // numbers the tests rely on.
        store->clear();
        addUnit(0, SampleBook::unitA(), QStringLiteral("  Unità 1  "), {"audio", "video", "map", "link"});
        addUnit(1, SampleBook::unitB(), QStringLiteral("Unità 2"), {"audio", "video"});
        addUnit(2, SampleBook::unitC(), QStringLiteral("Unità 3"), {"audio"});
        addItem(0, SampleBook::unitA(), "audio", "aud1", "lettura.mp3", " Lettura ", "audio");
        addItem(0, SampleBook::unitA(), "video", "vid1", "clip.mp4", "Il video", "video", "a-p3", "sottotitoli");
        addItem(0, SampleBook::unitA(), "map", "map1", "mappa.sme", "La mappa", "map");
        // No asset and no title: the link's contents stand in unitConfig() under the same pgrid,
        // lnk1.
        addItem(0, SampleBook::unitA(), "link", "lnk1", "", "", "link");
        addItem(1, SampleBook::unitB(), "audio", "aud2", "canzone.mp3", "", "karaoke", "b-p1");
        // The list has no picture for this icon name, yet the row must still show.
        addItem(2, SampleBook::unitC(), "audio", "aud3", "perso.mp3", "Perso", "boh");
        return true;
    }

    void release()
    {
        AutoMaticIndexes::getInstance()->clear();
        user.reset();
    }
};

} // namespace pgr::test
