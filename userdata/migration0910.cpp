// Data 0.9 to 1.0: the volume ISBN of annotations, answers and bookmarks, taken
// from the catalogue unit their unit reference names.
#include "userdata/migrations.h"

#include "catalog/unit.h"
#include "foundation/bookfoldername.h"
#include "userdata/annotation.h"
#include "userdata/bookmark.h"
#include "userdata/recordsql.h"
#include "userdata/sheetanswer.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QDir>

namespace pgr {

namespace {

// Only the part before the first colon is looked up: "u1:cloud" and "u1" both search for "u1". An
// empty reference is no problem for first(), since split then returns one empty string.
QList<Unit> unitsOf(const QString& unitReference)
{
    return Unit().findListByPgrId(unitReference.split(QLatin1Char(':')).first());
}

// The book folder of an ISBN exists in the user's folder (an ISBN that names no
// book's own folder has none).
bool bookFolderExists(const QString& isbn)
{
    // The name test must come first: QDir::exists also accepts relative paths, so a string with
    // separators could otherwise match some other folder.
    return isBookFolderName(isbn) && QDir(records::userHomePath()).exists(isbn);
}

// Answers and bookmarks: the first unit gives the ISBN, every further unit a copy.
template <typename R> void backFill(const char* header)
{
    qCDebug(lcUserdata) << header;
    int counter = 0;
    // The list is read once before the loop, so copies saved inside it are not visited. Records
    // that already have an ISBN are skipped, which leaves them alone on a second run.
    for (R record : R().findAll()) {
        if (!record.getVolumeIsbn().isEmpty())
            continue;
        ++counter;
        const QList<Unit> units = unitsOf(record.getUnitPgrId());
        // Without a unit there is no ISBN to take. The record stays unchanged, though the counter
        // includes it.
        if (units.isEmpty())
            continue;
        record.setVolumeIsbn(units.first().getVolumeIsbn());
        record.save();
        // With units in books A, B and C, the record itself gets A and two new copies get B and C.
        for (qsizetype i = 1; i < units.size(); ++i) {
            R copy;
            copy.fromQMap(record.toQMap());
            copy.setVolumeIsbn(units.at(i).getVolumeIsbn());
            copy.save();
        }
    }
    qCDebug(lcUserdata) << " FOUND " << counter;
}

} // namespace

void migrateSheetAnswerFrom09to10()
{
    backFill<SheetAnswer>("########### ESERCIZI #######");
}

void migrateBookmarkFrom09to10()
{
    backFill<Bookmark>("########### Bookmark #######");
}

void migrateAnnotationFrom09to10()
{
    qCDebug(lcUserdata) << "##### ANNOTAZIONI ########################";
    int counter = 0;
    const QString home = records::userHomePath();
    // Unlike the other two record types, annotations can be deleted here: those left without an
    // ISBN and those whose book has no folder.
    for (Annotation annotation : Annotation().findAll()) {
        if (annotation.getIsbn().isEmpty()) {
            ++counter;
            const QList<Unit> units = unitsOf(annotation.getUnitPgrId());
            if (!units.isEmpty()) {
                const QString isbn = units.first().getVolumeIsbn();
                annotation.setVolumeIsbn(isbn);
                qCDebug(lcUserdata) << "   CHECK" << isbn;
                if (!bookFolderExists(isbn)) {
                    // Left as it is: its book may still come.
                    qCDebug(lcUserdata) << "can't save ImageCrop " << isbn;
                    // The ISBN was set only in memory, so the stored row still has none and a
                    // later run would look it up again. The jump also skips the removal at the end
                    // of the loop body.
                    continue;
                }
                annotation.save();
                if (units.size() > 1) {
                    qCDebug(lcUserdata) << "FOUND MULTIPLE UNITS" << annotation.getUnitPgrId() << isbn;
                    for (qsizetype i = 1; i < units.size(); ++i) {
                        Annotation copy;
                        copy.fromQMap(annotation.toQMap());
                        copy.setVolumeIsbn(units.at(i).getVolumeIsbn());
                        qCDebug(lcUserdata) << "SALVO A" << copy.getFill();
                        copy.save();
                        // A further unit may have no ISBN itself; the copy made for it belongs to
                        // no book and is deleted again.
                        if (copy.getIsbn().isEmpty())
                            copy.removeAnnotation();
                    }
                }
            }
        }
        // Reached by annotations that had an ISBN from the start, by those that just got one, and
        // by those for which no unit was found. The last still have an empty ISBN and are removed.
        const QString folder = home + QLatin1Char('/') + annotation.getIsbn();
        const bool exists = bookFolderExists(annotation.getIsbn());
        qCDebug(lcUserdata) << "Check dsajhfklld" << folder << exists;
        if (annotation.getIsbn().isEmpty()) {
            annotation.removeAnnotation();
        } else if (!exists) {
            qCDebug(lcUserdata) << "can't save Annotation " << annotation.getIsbn();
            annotation.removeAnnotation();
            --counter;
        }
    }
    qCDebug(lcUserdata) << " FOUND " << counter;
}

} // namespace pgr
