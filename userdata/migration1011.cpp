// Data 1.0 to 1.1: upload intents for clips and linked files, the units' cloud
// names on every record of a unit, answers' text answers and parents, and the
// toggles of 1.0 dropped.
#include "userdata/migrations.h"

#include "catalog/unit.h"
#include "content/domhelpers.h"
#include "content/unitconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "userdata/annotation.h"
#include "userdata/bookmark.h"
#include "userdata/intentresource.h"
#include "userdata/recordsql.h"
#include "userdata/sheetanswer.h"
#include "userdata/toggle.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <memory>

namespace pgr {

namespace {

// A reference counts as complete once it contains a colon: "u1" gives one part and false,
// "u1:cloud" gives two and true. The steps below use this to skip records that are already done.
bool hasCloudName(const QString& unitReference)
{
    return unitReference.split(QLatin1Char(':')).size() >= 2;
}

// Whether a link as stored is a web address, which stays as it is. A file URL or an
// absolute path names a local file, whatever its folders are called ("www",
// "www.esempio.it").
bool isWebLink(const QString& link)
{
    if (link.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) || QDir::isAbsolutePath(link))
        return false;
    return link.contains(QLatin1String("http://")) || link.contains(QLatin1String("https://")) ||
           link.contains(QLatin1String("www"));
}

// The intent is saved even when the picture cannot be measured; its size is then 0. The pgrid
// forms the file name, so it must pass the name test before the size is used. The MIME type comes
// from the clip's link, not from the PNG.
void queueClip(const Annotation& clip)
{
    const QFileInfo picture(ResourceManager().getClipDir().absoluteFilePath(clip.getPgrId() + QStringLiteral(".png")));
    IntentResource intent;
    intent.setPgrid(clip.getPgrId());
    intent.setIntentToUpload(true);
    intent.setMimeType(QMimeDatabase().mimeTypeForFile(clip.getLink()).name());
    intent.setSize(isSafeName(clip.getPgrId()) && picture.exists() ? int(picture.size()) : 0);
    intent.save();
}

// Copies the local file of a link annotation into the user's tmp folder and
// queues it; the link changes only when the copy is there.
void moveLinkedFile(Annotation& annotation, bool importedData)
{
    // Links of 1.0 are file URLs; later ones are paths kept relative to the user folder.
    const QString stored = annotation.internalGetLink();
    const QString link = stored.startsWith(QLatin1String("file:")) ? stored : annotation.getLink();
    const QFileInfo linked(link);
    qCDebug(lcUserdata) << "EXIST" << linked.exists();
    // Takes what follows the last dot of the file name: "notes.tar.gz" gives "gz", while "README"
    // gives an empty suffix.
    const QString suffix =
        linked.fileName().contains(QLatin1Char('.')) ? linked.fileName().section(QLatin1Char('.'), -1) : QString();
    const QUrl url(link, QUrl::TolerantMode);
    // A file URL is turned into a path and an absolute path is used as it is. Anything else gives
    // an empty source, which ends below with the link kept.
    const QString source = url.isLocalFile() ? url.toLocalFile() : (QDir::isAbsolutePath(link) ? link : QString());
    // Both strings become part of the new file's name, so they are tested before that path is
    // built. An empty suffix is allowed.
    if (!isSafeName(annotation.getPgrId()) || (!suffix.isEmpty() && !records::isSafeSuffix(suffix))) {
        qCWarning(lcUserdata).noquote() << "linked file of" << annotation.getPgrId() << "not copied: unusable name";
        return;
    }
    const QString home = records::userHomePath();
    // Imported records may name files anywhere on the disk, so their source must lie below the
    // user folder. With home /u/ann, the source /u/bob/a.pdf becomes "../bob/a.pdf", which leaves
    // the folder and is refused. Links from the user's own data are not limited this way.
    if (importedData && !source.isEmpty() &&
        safeChildPath(home, QDir(home).relativeFilePath(QFileInfo(source).absoluteFilePath())).isEmpty()) {
        qCWarning(lcUserdata).noquote() << "linked file of an imported annotation not copied: outside the user folder"
                                        << source;
        return;
    }
    const QString newPath = records::userTmpPath() + QLatin1Char('/') + annotation.getPgrId() +
                            (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    // QFile::copy does not overwrite and fails when the target exists. The second test therefore
    // accepts a copy that is already there, for instance from an interrupted earlier run.
    const bool copied =
        !source.isEmpty() && QFileInfo::exists(source) && (QFile::copy(source, newPath) || QFileInfo::exists(newPath));
    qCDebug(lcUserdata) << "NEW_PATH_EXIST" << QFileInfo::exists(newPath) << newPath;
    if (!copied) {
        qCWarning(lcUserdata).noquote() << "linked file of" << annotation.getPgrId()
                                        << "could not be copied; link kept:" << link;
        return;
    }
    IntentResource intent;
    intent.setPgrid(annotation.getPgrId());
    intent.setIntentToUpload(true);
    intent.setMimeType(QMimeDatabase().mimeTypeForFile(source).name());
    intent.setType(QStringLiteral("resources"));
    intent.setSize(int(QFileInfo(source).size()));
    intent.save();
    annotation.setLink(newPath);
    annotation.save();
}

} // namespace

// The order matters. Annotations marked as deleted go first, so nothing is queued for them. Units
// are migrated before the records that refer to them.
void migrateAllFrom10to11(bool importedData)
{
    removeDeletedAnnotationsFrom10To11();
    {
        // The units step has a cache of its own, which is gone before the next one is made, so the
        // later steps do not work with configurations opened before the units were changed.
        auto cache = std::make_unique<UnitCacheMigration>();
        unitCache = cache.get();
        try {
            migrateUnitsFrom10to11();
        } catch (...) {
            // unitCache is a shared plain pointer that owns nothing. It has to be cleared on the
            // error path as well, or it would point to a destroyed cache once the exception leaves
            // this scope.
            unitCache = nullptr;
            throw;
        }
        unitCache = nullptr;
    }
    auto cache = std::make_unique<UnitCacheMigration>();
    unitCache = cache.get();
    try {
        migrateAnnotationFrom10to11(importedData);
        migrateBookmarkFrom10to11();
        migrateToggleFrom10to11();
        migrateExercisesFrom10to11();
    } catch (...) {
        unitCache = nullptr;
        throw;
    }
    unitCache = nullptr;
}

void removeDeletedAnnotationsFrom10To11()
{
    // Only the first character is compared, so a status that has more text after the D is matched
    // too.
    for (Annotation annotation : Annotation().findAll(QStringLiteral("substr(ZRECSTATUS, 1, 1) = 'D'")))
        annotation.removeAnnotation();
}

void migrateAnnotationFrom10to11(bool importedData)
{
    for (Annotation annotation : Annotation().findAll()) {
        const QString type = annotation.getAnnotationType();
        if (type == QLatin1String("clipping") || type == QLatin1String("mediaclipping"))
            queueClip(annotation);
        else if (type == QLatin1String("linker") && !isWebLink(annotation.internalGetLink()))
            moveLinkedFile(annotation, importedData);
        // If moveLinkedFile changed the link, this object already holds the new one, so the second
        // save keeps it. An empty name means that none was found, and the reference stays as it
        // was.
        if (!hasCloudName(annotation.getUnitPgrId())) {
            const QString name =
                addCloudNameFromPage(annotation.getUnitPgrId(), annotation.getIsbn(), annotation.getRef());
            if (!name.isEmpty()) {
                annotation.setUnitPgrId(name);
                annotation.save();
            }
        }
    }
    // Comes after the loop, whose list was read beforehand. Annotations created from board files
    // thus skip the lookup above, which would not suit them, as their unit reference is a board's
    // pgrid.
    migrateOldBoardFiles();
}

void migrateBookmarkFrom10to11()
{
    qCDebug(lcUserdata) << "migrating bookmark";
    for (Bookmark bookmark : Bookmark().findAll()) {
        if (hasCloudName(bookmark.getUnitPgrId()))
            continue;
        // The bookmark's own pgrid serves as the page here, where annotations pass their ref.
        const QString name =
            addCloudNameFromPage(bookmark.getUnitPgrId(), bookmark.getVolumeIsbn(), bookmark.getPgrId());
        if (!name.isEmpty()) {
            bookmark.setUnitPgrId(name);
            bookmark.save();
        }
    }
    qCDebug(lcUserdata) << "Bookmark Migration finished";
}

// Toggles are not converted: all of them are deleted.
void migrateToggleFrom10to11()
{
    Toggle().removeAll();
}

void migrateExercisesFrom10to11()
{
    qCDebug(lcUserdata) << "##############  migrateExercisesFrom10to11()";
    for (SheetAnswer answer : SheetAnswer().findAll()) {
        // The try sits inside the loop, so a lookup that throws affects one answer and the
        // remaining ones are still processed.
        try {
            if (answer.getType() == QLatin1String("selectable") && !answer.getUserAnswer().isEmpty())
                answer.setTextAnswer(geSelectableCorrectAnswer(answer.getUnitPgrId(), answer.getVolumeIsbn(),
                                                               answer.getSheetPgrId(), answer.getPgrId()));
            if (answer.getType() == QLatin1String("hidden")) {
                const Unit unit = Unit().findByPgrId(answer.getUnitPgrId());
                // The configuration can be opened only when the unit is present; otherwise the
                // parent stays unset. unitCache must be set by then, which migrateAllFrom10to11
                // does.
                if (UnitConfig::isPresent(unit)) {
                    const QDomElement sheet = unitCache->openCfg(unit)->getSheetConfig(answer.getSheetPgrId());
                    for (const QDomElement& hidden : dom::elementsNamed(sheet, QStringLiteral("hidden"))) {
                        for (const QDomElement& item : dom::elementsNamed(hidden, QStringLiteral("item"))) {
                            // The parent is the "hidden" element that encloses the item with the
                            // answer's pgrid. It is saved at once, because the checks below can
                            // end this pass without another save.
                            if (item.attribute(QStringLiteral("pgrid")) == answer.getPgrId()) {
                                answer.setParentPgrId(hidden.attribute(QStringLiteral("pgrid")));
                                answer.save();
                            }
                        }
                    }
                }
            }
            if (hasCloudName(answer.getUnitPgrId()))
                continue;
            const bool hottext = answer.getType() == QLatin1String("hottext");
            // A hottext answer is looked up under "qti" only. The others try "sheet", then
            // "bottom", then "top", and stop at the first name found.
            QString name =
                addCloudNameFromElement(answer.getUnitPgrId(), answer.getVolumeIsbn(), answer.getSheetPgrId(),
                                        hottext ? QStringLiteral("qti") : QStringLiteral("sheet"));
            if (name.isEmpty() && !hottext) {
                for (const QString& tag : {QStringLiteral("bottom"), QStringLiteral("top")}) {
                    name = addCloudNameFromElement(answer.getUnitPgrId(), answer.getVolumeIsbn(),
                                                   answer.getSheetPgrId(), tag);
                    if (!name.isEmpty())
                        break;
                }
            }
            if (name.isEmpty())
                continue;
            answer.setUnitPgrId(name);
            answer.save();
            if (hottext) {
                // The record whose pgrid is the answer's sheet must carry the same unit reference,
                // so it is changed along with the answer. The comparison avoids a needless save
                // when several answers share that sheet.
                const QList<SheetAnswer> sheet = SheetAnswer().findByPgrId(answer.getSheetPgrId());
                if (!sheet.isEmpty() && sheet.first().getUnitPgrId() != name) {
                    SheetAnswer header = sheet.first();
                    header.setUnitPgrId(name);
                    header.save();
                }
            }
        } catch (...) {
            // A lookup that fails says nothing about the answer: it is kept as it is.
            qCDebug(lcUserdata) << "unable to migrate Exercises" << answer.getPgrId();
        }
    }
    qCDebug(lcUserdata) << "#################### migrateExercisesFrom10to11FINISHED()";
}

} // namespace pgr
