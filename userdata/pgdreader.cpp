// Reading the user-data export file back: check the whole file, then wipe and
// restore the user's data in one transaction.
#include "userdata/pgdformat.h"

#include "content/contentreference.h"
#include "foundation/asidejournal.h"
#include "foundation/bookfoldername.h"
#include "foundation/dbconfig.h"
#include "foundation/dbsavepoint.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/versionnumber.h"
#include "guards/outsidepicture.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/migrations.h"
#include "userdata/pgdscan.h"
#include "userdata/recordsql.h"
#include "userdata/sheetanswer.h"
#include "userdata/statemeta.h"
#include "userdata/toggle.h"
#include "userdata/userdatalog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QUrl>

namespace {

pgdFormat::LegendRestyler& restyler()
{
    static pgdFormat::LegendRestyler callback;
    return callback;
}

pgdFormat::StepWatcher& stepWatcher()
{
    static pgdFormat::StepWatcher watcher;
    return watcher;
}

void reachStep(pgdFormat::Step step)
{
    if (stepWatcher())
        stepWatcher()(step);
}

const QStringList kListKeys{
    QStringLiteral("annotations"), QStringLiteral("bookmarks"),      QStringLiteral("exercises"),
    QStringLiteral("dashboards"),  QStringLiteral("legends"),        QStringLiteral("toggles"),
    QStringLiteral("clippings"),   QStringLiteral("mediaclippings"), QStringLiteral("maps")};

// A file is taken only when it reads whole as a map whose known keys hold what
// an export puts there.
QString checkContent(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return QStringLiteral("the file holds no user data");
    const QVariantMap map = value.toMap();
    bool known = map.contains(QStringLiteral("pagoraVersion"));
    if (known && map.value(QStringLiteral("pagoraVersion")).typeId() != QMetaType::QString)
        return QStringLiteral("the file's version is not a text");
    for (const QString& key : kListKeys) {
        if (!map.contains(key))
            continue;
        known = true;
        const QVariant list = map.value(key);
        if (list.typeId() != QMetaType::QVariantList)
            return QStringLiteral("the entry \"%1\" is not a list").arg(key);
        for (const QVariant& item : list.toList()) {
            if (item.typeId() != QMetaType::QVariantMap)
                return QStringLiteral("an item of \"%1\" is not a map").arg(key);
        }
    }
    return known ? QString() : QStringLiteral("the file holds no user data");
}

QList<QVariantMap> items(const QVariantMap& all, const QString& key)
{
    QList<QVariantMap> result;
    for (const QVariant& item : all.value(key).toList())
        result.append(item.toMap());
    return result;
}

class Importer
{
public:
    explicit Importer(const QVariantMap& all) : m_all(all), m_home(pgr::records::userHomePath()) {}

    // Wipes and restores the records; false as soon as a statement fails.
    bool restore();
    // Writes the clip pictures through `journal`, which keeps the originals they
    // replace until the import is settled.
    void writePictures(pgr::AsideJournal& journal);
    void afterCommit();

private:
    bool bookPresent(const QString& isbn) const;
    bool restoreAnnotations();
    bool restoreBookmarks();
    bool restoreExercises();
    bool restoreToggles();
    bool restoreLegends();
    bool restoreBoards();
    bool restoreClips(const QString& key, const QString& warning);
    bool restoreMaps();
    void copyLinkedFile(const pgr::Annotation& annotation);

    QVariantMap m_all;
    QString m_home;
    QList<QPair<QString, QByteArray>> m_pictures;
    QStringList m_clipIsbns;
    QList<int> m_legendIds;
};

bool Importer::bookPresent(const QString& isbn) const
{
    // Records of very old files have no ISBN yet: the migrations give it them.
    if (isbn.isEmpty())
        return true;
    return pgr::isBookFolderName(isbn) && QDir(m_home).exists(isbn);
}

bool Importer::restore()
{
    // Each step stops at its first failed statement; a transaction that the database
    // rolled back by itself meanwhile (a full disk) ends the import too, before any
    // statement after it commits alone.
    const pgr::DbConfig* db = pgr::DbConfig::getInstance();
    const auto step = [db](bool done) { return done && db->inTransaction(); };
    if (!step(pgr::Map().removeAll()) || !step(pgr::StateMeta().resetCurrentFlags()) ||
        !step(pgr::Blackboard().removeAll(true)) || !step(pgr::Annotation().removeAll(true)) ||
        !step(pgr::Bookmark().removeAll(true)) || !step(pgr::SheetAnswer().removeAll(true)) ||
        !step(pgr::Toggle().removeAll()) || !step(pgr::Legend().removeAll()))
        return false;
    return step(restoreAnnotations()) && step(restoreBookmarks()) && step(restoreExercises()) &&
           step(restoreToggles()) && step(restoreLegends()) && step(restoreBoards()) &&
           step(restoreClips(QStringLiteral("clippings"), QStringLiteral("can't save ImageCrop "))) &&
           step(restoreClips(QStringLiteral("mediaclippings"), QStringLiteral("can't save media crop "))) &&
           step(restoreMaps());
}

bool Importer::restoreAnnotations()
{
    const QList<QVariantMap> entries = items(m_all, QStringLiteral("annotations"));
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const QList<pgr::Annotation> found =
            pgr::Annotation().findByPgrId(it->value(QStringLiteral("pgrId")).toString());
        pgr::Annotation annotation = found.isEmpty() ? pgr::Annotation() : found.first();
        annotation.fromQMap(*it);
        if (annotation.getAnnotationType() == QLatin1String("linker"))
            copyLinkedFile(annotation);
        if (!bookPresent(annotation.getIsbn())) {
            qCWarning(lcUserdata).noquote() << "can't save annotation " + annotation.getIsbn();
            continue;
        }
        if (!annotation.save())
            return false;
    }
    return true;
}

void Importer::copyLinkedFile(const pgr::Annotation& annotation)
{
    const QString link = annotation.getLink();
    if (link.contains(QLatin1String("http://")) || link.contains(QLatin1String("https://")) || QFileInfo::exists(link))
        return;
    // An entry names only a file the export itself carries: one of its clip pictures,
    // by the name it has in a clips folder ("clips/<pgrId>.png"), whichever computer
    // wrote it. Its bytes come from the export; nothing of this computer is read for
    // an entry, so none can put a file of the user's folder (the database, say) where
    // the loopback server or a screen reads it.
    const QString text = annotation.getText();
    const QFileInfo named(text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(text).toLocalFile()
                                                                                       : text);
    bool carried = false;
    QByteArray bytes;
    if (named.dir().dirName() == QLatin1String("clips") && named.fileName().endsWith(QLatin1String(".png"))) {
        const QString pgrId = named.fileName().chopped(4);
        for (const QString& key : {QStringLiteral("clippings"), QStringLiteral("mediaclippings")}) {
            for (const QVariant& item : m_all.value(key).toList()) {
                const QVariantMap clip = item.toMap();
                if (!carried && clip.value(QStringLiteral("pgrId")).toString() == pgrId) {
                    bytes = clip.value(QStringLiteral("data")).toByteArray();
                    carried = true;
                }
            }
        }
    }
    const QString name = link.section(QLatin1Char('/'), -1);
    if (!carried || !pgr::isSafeName(name)) {
        if (!text.isEmpty())
            qCWarning(lcUserdata).noquote() << "linked file not copied, the export does not carry it:" << text;
        return;
    }
    // Never over a file of that name, nor through a link put in its place.
    QFile target(QDir(pgr::records::userTmpPath()).absoluteFilePath(name));
    if (target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        target.write(bytes);
}

bool Importer::restoreBookmarks()
{
    for (const QVariantMap& entry : items(m_all, QStringLiteral("bookmarks"))) {
        pgr::Bookmark bookmark;
        try {
            bookmark = pgr::Bookmark().findByPgrId(entry.value(QStringLiteral("pgrId")).toString());
        } catch (const QString&) {
        }
        bookmark.fromQMap(entry);
        if (!bookPresent(bookmark.getVolumeIsbn())) {
            qCWarning(lcUserdata).noquote() << "can't save bookmark " + bookmark.getVolumeIsbn();
            continue;
        }
        if (!bookmark.save())
            return false;
    }
    return true;
}

bool Importer::restoreExercises()
{
    for (const QVariantMap& entry : items(m_all, QStringLiteral("exercises"))) {
        // Books that share a unit share its sheets' pgrids: an entry updates only a
        // row of exactly its own book (the header its items' saves made, or an earlier
        // entry of the same pgrid), the empty book meaning the rows naming none.
        const QList<pgr::SheetAnswer> found = pgr::SheetAnswer().findByPgrIdOfBookOnly(
            entry.value(QStringLiteral("pgrId")).toString(), entry.value(QStringLiteral("volumeIsbn")).toString());
        pgr::SheetAnswer answer = found.isEmpty() ? pgr::SheetAnswer() : found.first();
        answer.fromQMap(entry);
        if (!bookPresent(answer.getVolumeIsbn())) {
            qCWarning(lcUserdata).noquote() << "can't save sheet answer " + answer.getVolumeIsbn();
            continue;
        }
        if (!answer.save())
            return false;
    }
    return true;
}

bool Importer::restoreToggles()
{
    for (const QVariantMap& entry : items(m_all, QStringLiteral("toggles"))) {
        pgr::Toggle toggle;
        toggle.fromQMap(entry);
        if (!bookPresent(toggle.getVolumeIsbn())) {
            qCWarning(lcUserdata).noquote() << "can't save toggle " + toggle.getVolumeIsbn();
            continue;
        }
        if (!toggle.save())
            return false;
    }
    return true;
}

bool Importer::restoreLegends()
{
    for (const QVariantMap& entry : items(m_all, QStringLiteral("legends"))) {
        pgr::Legend legend;
        legend.fromQMap(entry);
        if (!bookPresent(legend.getIsbn())) {
            qCWarning(lcUserdata).noquote() << "can't save legends " + legend.getIsbn();
            continue;
        }
        if (!legend.save())
            return false;
        m_legendIds.append(legend.getLegendId().toInt());
    }
    return true;
}

bool Importer::restoreBoards()
{
    for (const QVariantMap& entry : items(m_all, QStringLiteral("dashboards"))) {
        pgr::Blackboard board;
        try {
            board = pgr::Blackboard().findByPgrId(entry.value(QStringLiteral("pgrid")).toString());
        } catch (const QString&) {
        }
        board.setPgrId(entry.value(QStringLiteral("pgrid")).toString());
        board.setVolumeIsbn(entry.value(QStringLiteral("isbn")).toString());
        board.setBackground(entry.value(QStringLiteral("background")).toString());
        if (!bookPresent(board.getVolumeIsbn())) {
            qCWarning(lcUserdata).noquote() << "can't save dashboards " + board.getVolumeIsbn();
            continue;
        }
        if (!board.save())
            return false;
    }
    return true;
}

bool Importer::restoreClips(const QString& key, const QString& warning)
{
    const QDir clips = pgr::ResourceManager().getClipDir();
    for (const QVariantMap& entry : items(m_all, key)) {
        const QString pgrId = entry.value(QStringLiteral("pgrId")).toString();
        if (!pgr::isSafeName(pgrId)) {
            qCWarning(lcUserdata).noquote() << "clip skipped, its name cannot name a file:" << pgrId;
            continue;
        }
        m_pictures.append({clips.absoluteFilePath(pgrId + QStringLiteral(".png")),
                           entry.value(QStringLiteral("data")).toByteArray()});
        const QList<pgr::Annotation> found = pgr::Annotation().findByPgrId(pgrId);
        if (found.isEmpty()) {
            // The picture is kept; there is no clip record to give it a book.
            qCWarning(lcUserdata).noquote() << "no clip record for the picture" << pgrId;
            continue;
        }
        pgr::Annotation annotation = found.first();
        const QString isbn = entry.value(QStringLiteral("isbn")).toString();
        annotation.setFill(isbn);
        if (!bookPresent(annotation.getIsbn())) {
            qCWarning(lcUserdata).noquote() << warning + annotation.getIsbn();
            continue;
        }
        if (!m_clipIsbns.contains(isbn))
            m_clipIsbns.append(isbn);
        if (!annotation.save())
            return false;
    }
    return true;
}

bool Importer::restoreMaps()
{
    const QDir mapsDir = pgr::ResourceManager().getMapsDir();
    for (const QVariantMap& entry : items(m_all, QStringLiteral("maps"))) {
        const QString id = entry.value(QStringLiteral("id")).toString();
        if (!pgr::isSafeName(id) || !pgr::Map::isValidPgrId(id)) {
            qCWarning(lcUserdata).noquote() << "map skipped, its id cannot name a folder:" << id;
            continue;
        }
        const QList<pgr::Map> found = pgr::Map().findByPgrId(id);
        pgr::Map map = found.isEmpty() ? pgr::Map() : found.first();
        const QVariantMap content = entry.value(QStringLiteral("content")).toMap();
        map.setPgrId(id);
        map.setTemplateName(entry.value(QStringLiteral("ref")).toString());
        map.setVolumeIsbn(entry.value(QStringLiteral("isbn")).toString());
        map.setTitle(content.value(QStringLiteral("mapProps")).toMap().value(QStringLiteral("mapName")).toString());
        map.setCreationTime(entry.value(QStringLiteral("created_at")).toDateTime());
        map.setUpdateTime(entry.value(QStringLiteral("updated_at")).toDateTime());
        if (!bookPresent(map.getVolumeIsbn())) {
            qCWarning(lcUserdata).noquote() << "can't save Map " + map.getVolumeIsbn();
            continue;
        }
        QDir folder(mapsDir.absoluteFilePath(id));
        folder.mkpath(QStringLiteral("."));
        QFile json(folder.absoluteFilePath(QStringLiteral("map.json")));
        if (json.open(QIODevice::WriteOnly | QIODevice::Truncate))
            json.write(QJsonDocument(QJsonObject::fromVariantMap(content)).toJson(QJsonDocument::Indented));
        json.close();
        if (!map.save(map.getUpdateTime()))
            return false;
        folder.mkpath(QStringLiteral("resources"));
        for (const QVariantMap& resource : items(entry, QStringLiteral("resources"))) {
            const QString mapId = resource.value(QStringLiteral("mapId")).toString();
            if (mapId.isEmpty() || !pgr::isSafeName(mapId))
                continue;
            const QString pictureFolder = folder.absoluteFilePath(QStringLiteral("resources/") + mapId);
            if (QFileInfo::exists(pictureFolder))
                continue;
            QDir().mkpath(pictureFolder);
            // The export file's bytes, read only as a PNG, JPEG, GIF or BMP: an SVG drawing
            // would read the files it names into the user's map.
            const QImage image = pgr::decodeOutsidePicture(resource.value(QStringLiteral("data")).toByteArray());
            if (!image.isNull())
                image.save(pictureFolder + QStringLiteral("/image.png"), "PNG");
            else
                qCWarning(lcUserdata) << "map picture of the export file is no PNG, JPEG, GIF or BMP, left out:"
                                      << mapId;
        }
    }
    return true;
}

void Importer::writePictures(pgr::AsideJournal& journal)
{
    QSet<QString> written;
    for (const auto& [path, bytes] : std::as_const(m_pictures)) {
        // A picture named twice keeps its original, not what the import wrote first.
        if (!journal.writeFile(path, bytes, !written.contains(path))) {
            qCWarning(lcUserdata).noquote() << "cannot write image to " + path;
            continue;
        }
        written.insert(path);
    }
}

void Importer::afterCommit()
{
    auto& reference = pgr::ContentReference::getInstance();
    for (const QString& isbn : std::as_const(m_clipIsbns)) {
        if (!reference.contains(isbn))
            reference.addIsbn(isbn);
    }
    if (restyler()) {
        for (int id : std::as_const(m_legendIds))
            restyler()(id);
    }
}

// Brings the restored entries of a file of an older version up to date; false
// when a step fails.
bool migrateOlderFile(const QString& version)
{
    const VersionNumber fileVersion(version);
    try {
        if (fileVersion < VersionNumber(QStringLiteral("1.0"))) {
            pgr::migrateAnnotationFrom09to10();
            pgr::migrateSheetAnswerFrom09to10();
            pgr::migrateBookmarkFrom09to10();
        }
        if (fileVersion < VersionNumber(QStringLiteral("1.1")))
            pgr::migrateAllFrom10to11(true);
    } catch (...) {
        qCWarning(lcUserdata).noquote() << "the imported data of version" << version << "could not be migrated";
        return false;
    }
    return true;
}

} // namespace

void pgdFormat::setLegendRestyler(LegendRestyler callback)
{
    restyler() = std::move(callback);
}

void pgdFormat::setStepWatcher(StepWatcher watcher)
{
    stepWatcher() = std::move(watcher);
}

bool pgdFormat::readAll()
{
    m_error.clear();
    m_notRestored = false;
    // The file's shape is checked before Qt reads it: its reader recurses once per
    // level of nested maps and lists, and a small file nesting far deeper than an
    // export ends the program. An export nests three levels around a concept
    // map's content, which reading it as JSON bounds at 1024 levels.
    constexpr int deepestExport = 3 + 1024;
    const QByteArray bytes = m_stream.device() ? m_stream.device()->readAll() : QByteArray();
    m_error = pgr::checkVariantStream(bytes, m_stream.version(), deepestExport);
    QVariant value;
    if (m_error.isEmpty()) {
        QDataStream in(bytes);
        in.setVersion(m_stream.version());
        in >> value;
        m_error =
            in.status() == QDataStream::Ok ? checkContent(value) : QStringLiteral("the file is empty or cut short");
    }
    if (!m_error.isEmpty()) {
        qCWarning(lcUserdata).noquote() << "import refused:" << m_error;
        return false;
    }
    const QVariantMap all = value.toMap();
    const QString version = all.value(QStringLiteral("pagoraVersion")).toString();

    auto db = pgr::DbConfig::getInstance()->getDb();
    Importer importer(all);
    // What the import changes outside the database (the maps and boards folders,
    // the clip pictures) is written down before it is changed, so that a failure,
    // or a process ended before the commit, puts it back (at the next start for
    // the latter).
    pgr::AsideJournal journal(QStringLiteral("import"), pgr::AsideJournal::Commit::InDatabase);
    bool ok = false;
    try {
        const pgr::ResourceManager folders;
        ok = journal.begin() && journal.setAside(folders.getMapsDir().absolutePath()) &&
             journal.setAside(folders.getBoardsDir().absolutePath());
    } catch (const QString&) {
        qCWarning(lcUserdata) << "the user's folders are not known: nothing is imported";
    }
    reachStep(Step::FoldersSetAside);
    // Entries of older files are brought up to date before the commit: a step
    // that fails leaves the user's data as it was and the import refused, never
    // half migrated. The clip pictures are written first (the migrations read
    // them). The transaction is the connection's nested one, so that the pairs of
    // the steps join it; the savepoint lets a failure undo the import alone.
    pgr::DbTransaction transaction;
    pgr::DbSavepoint savepoint(QStringLiteral("pgr_import"), pgr::DbSavepoint::Nesting::NestsOnly);
    ok = ok && savepoint.ok() && importer.restore();
    if (ok)
        importer.writePictures(journal);
    reachStep(Step::PicturesWritten);
    // The commit's token goes into the import's own transaction, or nowhere.
    ok = ok && migrateOlderFile(version) && savepoint.holds() && journal.markCommitted() && savepoint.release();
    if (!ok)
        savepoint.rollback();
    if (!transaction.end()) {
        ok = false;
        db.rollback();
    }
    if (!ok) {
        journal.undo();
        m_error = QStringLiteral("the data could not be restored");
        m_notRestored = true;
        qCWarning(lcUserdata).noquote() << "import failed:" << db.lastError().text();
        return false;
    }
    reachStep(Step::Committed);
    journal.finish();
    importer.afterCommit();
    return true;
}
