#pragma once

// The sample book for tests: the small science book that the build writes
// (tools/samplebook, into build/samplebook/<ISBN>) with real PDF pages, page items
// of every common kind, legends, audio, worksheets, a glossary, a cover and
// thumbnails. It is the shared fixture of screen tests.
//
// Link the test with "samplebooksupport" (the build then writes the book before
// the test is built). In a test with a private data root and an open database:
//
//     pgr::test::TempUser user;                       // data root + database
//     pgr::Volume volume;
//     QVERIFY(pgr::test::installSampleBook(&volume)); // files + catalogue records
//     // volume.getIsbn() == pgr::test::SampleBookFacts::isbn(); its units are
//     // SampleBookFacts::units(), in book order.
//
// installSampleBook() copies the book into the user's folder and registers it as
// a book placed by hand (book id "local", format "pagora", version 3.1): its units
// with their "base" and "audio" resources ready, its glossary and its tools. To
// test what the program itself does with a book placed by hand, put it into
// "Local" instead:
//
//     pgr::test::TempDataRoot root;
//     const QString book = pgr::test::placeSampleBookInLocal(root.workingDir());
//
// What the book holds (see tools/samplebook/bookdata.cpp for every text):
// - ISBN 9788800000017, "Scienze in pratica", two spine sections: "s1" with the
//   units 1 "L'acqua" and 2 "L'aria", "s2" with unit 3 "Le piante";
// - each unit: 4 A4 pages (printed 1-4, 5-8, 9-12: opener, two lessons, review);
//   unit 1 also has its teacher's copy "u01-annotato";
// - page items: a glossary link on every opener, an audio reading on every first
//   lesson, a worksheet (external PDF) on every second lesson, and on every review
//   page a page link, a box over the answer key and the toggle that shows it;
// - on the first unit's review page also an interactive sheet (an answer field of
//   every kind) and a QTI exercise of coloured words;
// - legends "Definizioni", "Esempi", "Esercizi"; the tools' colours #ff0000, #0000ff,
//   #008000, #000000 (pen, shapes, lines) and #ffff00, #66ff66, #66ccff (highlighter);
// - the glossary "glossario" (folder "glossario" with "glossary.xml").

#include <QString>
#include <QStringList>

namespace pgr {
class Volume;
}

namespace pgr::test {

struct SampleBookFacts
{
    static QString isbn() { return QStringLiteral("9788800000017"); }
    static QString title() { return QStringLiteral("Scienze in pratica"); }
    // The unit pgrids, in book order (also the unit folders' names).
    static QStringList units();
    // The folder the build wrote.
    static QString source();
};

// The second sample book, "Geografia in pratica", in the Kitaboo package format
// (tools/samplebook/kitaboobook.cpp): two units "I fiumi" (pages 1-3) and "Le
// pianure" (pages 4-6), its covers in "OPS/images/thumbnails".
struct KitabooSampleFacts
{
    static QString isbn() { return QStringLiteral("9788800000024"); }
    static QString title() { return QStringLiteral("Geografia in pratica"); }
    static QString source();
};

// Copies the sample book into `workingDir`/Local/<ISBN>; answers the book's folder,
// or an empty text when the copy failed.
QString placeSampleBookInLocal(const QString& workingDir);
// The same for the Kitaboo sample book.
QString placeKitabooSampleInLocal(const QString& workingDir);

// Copies the sample book into the folder of the open user database and stores its
// catalogue records as a local book. False when anything failed.
bool installSampleBook(pgr::Volume* volume = nullptr);

} // namespace pgr::test
