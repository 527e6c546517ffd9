#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace pgr {

// What placing a sample book in "Local" of the working folder came to.
enum class SampleBookPlacement {
    Placed,       // copied
    AlreadyThere, // "Local" holds that book already: nothing copied
    OtherBooks,   // "Local" holds a book other than the samples: nothing copied
    NotABook,     // the folder holds no book
    Failed        // the copy failed; nothing is left half-copied
};

// Places the sample book of `bookFolder` (a book of the program's own format,
// "volume.xml", or of the Kitaboo package format, "OPS/content.opf") in `local`, so
// that a first start offline has a book to open. It copies only when the book is
// not there yet and `local` holds no other book than those named `sampleIsbns`, and
// then it neither overwrites nor deletes anything. The copy goes into a hidden folder
// first and is renamed at the end: an interrupted copy never looks like a book.
SampleBookPlacement placeSampleBook(const QString& bookFolder, const QStringList& sampleIsbns, const QDir& local);

// Places every sample book of `samples` (one folder per book, named by its ISBN, as the
// program's package installs them) in `local`; the number placed.
int placeSampleBooks(const QDir& samples, const QDir& local);

} // namespace pgr
