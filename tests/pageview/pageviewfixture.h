#pragma once

#include "tests/content/samplebook.h"
#include "tests/support/testsupport.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace pgr::test {
struct FixturePage;
}

// A reading setup for the page view tests: a user with the sample book whose first
// unit has eight pages (labels 12 to 19, spreads 12-13 ... 18-19) of a generated PDF
// with page items, a toggle box and words to search; the library holds the book.
struct PageViewFixture
{
    // `version` is the unit configuration's version; `pageItems` replaces the items
    // of page 12 ("p12") when not empty; `pages` pages (at least 2) are made.
    explicit PageViewFixture(const QString& version = QStringLiteral("3.1"), const QString& pageItems = QString(),
                             int pages = 8);
    ~PageViewFixture();

    bool ok() const { return m_ok; }
    // Rewrites the volume description with `units` unit elements (the sample's two,
    // then more units made for the occasion) and `legends` as its legend links.
    bool writeVolume(int units, const QString& legends = QString());
    // Gives the second unit a document of its own with `pages` pages (labels 1 on) and
    // no page items, puts it in every edition level and installs the library again.
    bool giveUnitBPages(int pages);
    // The catalogue id of the unit at that position of the volume's unit list.
    int unitIdAt(int position) const;
    // Installs a library over the current catalogue (again after a change).
    void reloadLibrary();

    static QString defaultItems();

    std::unique_ptr<pgr::test::TempUser> user;
    pgr::test::SampleBook book;
    QList<pgr::Unit> extraUnits;

private:
    // The unit's configuration (`content` names its document "doc/<content>.pdf", made
    // of `pages`; `pageRange` its page labels, `links` its page elements) and document.
    bool writeUnit(const QString& unitPgrid, const QString& version, const QString& content, const QString& pageRange,
                   const QString& links, const QList<pgr::test::FixturePage>& pages);

    bool m_ok = false;
};
