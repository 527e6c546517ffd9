/*
 * Copies sample books into the user's local folder in two stages, so that a half-made copy never
 * bears a book's name. placeSampleBooks offers each sample folder to placeSampleBook, which makes
 * its checks before it touches the disk and then copies, renames and logs.
 */
#include "foundation/samplebooks.h"

#include "foundation/filehelpers.h"
#include "foundation/foundationlog.h"

#include <QFileInfo>

namespace pgr {

SampleBookPlacement placeSampleBook(const QString& bookFolder, const QStringList& sampleIsbns, const QDir& local)
{
    const QFileInfo book(bookFolder);
    if (!book.isDir() || (!QFileInfo::exists(book.absoluteFilePath() + QStringLiteral("/volume.xml")) &&
                          !QFileInfo::exists(book.absoluteFilePath() + QStringLiteral("/OPS/content.opf"))))
        return SampleBookPlacement::NotABook;
    const QString target = local.absoluteFilePath(book.fileName());
    if (QFileInfo::exists(target))
        return SampleBookPlacement::AlreadyThere;
    // Hidden folders are not listed, so a ".part" folder left behind does not count as another
    // book.
    QStringList books = local.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& sample : sampleIsbns)
        books.removeAll(sample);
    if (!books.isEmpty())
        return SampleBookPlacement::OtherBooks;
    const QString partial = local.absoluteFilePath(QLatin1Char('.') + book.fileName() + QStringLiteral(".part"));
    // Clears what an interrupted run left, so that old files do not mix with the new copy.
    QDir(partial).removeRecursively();
    if (!local.mkpath(QStringLiteral(".")) || !copyRecursively(book.absoluteFilePath(), partial, true) ||
        !QDir().rename(partial, target)) {
        QDir(partial).removeRecursively();
        qCWarning(lcFoundation) << "cannot copy the sample book" << book.absoluteFilePath() << "to" << target;
        return SampleBookPlacement::Failed;
    }
    qCInfo(lcFoundation) << "sample book placed in" << target;
    return SampleBookPlacement::Placed;
}

int placeSampleBooks(const QDir& samples, const QDir& local)
{
    const QStringList isbns = samples.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int placed = 0;
    for (const QString& isbn : isbns) {
        // The whole list goes along, so that the first sample placed does not stop the second as
        // another book.
        if (placeSampleBook(samples.absoluteFilePath(isbn), isbns, local) == SampleBookPlacement::Placed)
            ++placed;
    }
    return placed;
}

} // namespace pgr
