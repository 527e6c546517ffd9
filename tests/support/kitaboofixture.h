#pragma once

// The small Kitaboo book of tests/data/kitaboo/9788800000031: "Quaderno di
// prova" by Anna Neri and Luca Verdi, format 3.0, with both cover pictures.
// - book_toc.xml: chapter "1 - Onde e luce" (id "1", pages 1-4, starting left;
//   sections "Le onde" with entries "Il suono" and "La luce", and "Esercizi") and
//   chapter "2 - Le forze" (id "5", pages 5-6, starting right; section "Forze e
//   moto" with entry "Verifica"), both of the group "Fisica"; page files
//   "page0001.xhtml"... with thumbnails "images/thumbnails/page0001.png"...;
// - toc.xml: resource groups "1", "5" and "99" (no chapter), "answerOnOffPages",
//   the extra contents "Glossario" (html) and "Cruscotto" (dashboard);
// - asset_repository.xml and per unit "<uuid>/OPS/": the pages, a picture, audio,
//   a PDF, an HTML activity, a ".zip", a ".ggb", a ".sme", a video with its ".vtt"
//   (unit 1), audio and a video in "Video" (unit 2).
//
// Link the test with "kitaboofixture". With an open user database:
//
//     pgr::test::TempUser user;
//     pgr::Volume volume;
//     QVERIFY(pgr::test::installKitabooFixture(&volume));

#include <QString>
#include <QStringList>

#include <functional>

namespace pgr {
class Volume;
}

namespace pgr::test {

struct KitabooFixtureFacts
{
    static QString isbn() { return QStringLiteral("9788800000031"); }
    // The unit pgrids, in book order (also the unit folders' names).
    static QStringList units();
    // The pgrid of the page with sequence number `n` (1 to 6).
    static QString page(int n);
    static QString source();
};

// Places the book in "Local" of the working folder and runs the program's own
// local synchronisation: the book is copied into the user's folder and its
// records (volume, units, unit resources) come from its package as for any book
// placed by hand. Installs the book download services and, when none are, the
// Kitaboo readers. `edit`, when given, changes the placed copy (its folder in
// "Local") before the synchronisation. False when anything failed.
bool installKitabooFixture(pgr::Volume* volume = nullptr, const std::function<void(const QString& folder)>& edit = {});

} // namespace pgr::test
