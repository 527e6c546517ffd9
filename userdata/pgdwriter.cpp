// Writing the user-data export file.
#include "userdata/pgdformat.h"

#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/version.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/bookmark.h"
#include "userdata/legend.h"
#include "userdata/map.h"
#include "userdata/sheetanswer.h"
#include "userdata/toggle.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so the entry built
// around it is still exported, with empty data.
QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// R needs a toQMap() whose result goes into a QVariantList. The order of the records is kept, and
// it matters on import: restoreAnnotations walks its list from last to first.
template <typename R> QVariantList mapForms(const QList<R>& records)
{
    QVariantList list;
    for (const R& record : records)
        list.append(record.toQMap());
    return list;
}

// `type` both selects the clips and is written into each entry. An entry carries the picture and
// the book rather than the whole record: restoreClips looks up the annotation by pgrId and adds
// these to it.
QVariantList clipEntries(const QString& type)
{
    QVariantList list;
    const QDir clips = pgr::ResourceManager().getClipDir();
    for (const pgr::Annotation& clip : pgr::Annotation().findAllClips(type)) {
        QVariantMap entry;
        entry.insert(QStringLiteral("type"), type);
        entry.insert(QStringLiteral("unit"), clip.getUnitPgrId());
        entry.insert(QStringLiteral("pgrId"), clip.getPgrId());
        const QString name = clip.getPgrId() + QStringLiteral(".png");
        // The id becomes part of a path, so it is checked before any file is read: "abc" reads
        // abc.png in the clips folder, while an id that is no safe name keeps its entry with empty
        // data.
        entry.insert(QStringLiteral("data"),
                     pgr::isSafeName(clip.getPgrId()) ? readFileBytes(clips.absoluteFilePath(name)) : QByteArray());
        // A clip's book is kept in its fill field; restoreClips puts it back with setFill.
        entry.insert(QStringLiteral("isbn"), clip.getFill());
        if (type == QLatin1String("mediaclipping")) {
            entry.insert(QStringLiteral("link"), clip.getLink());
            entry.insert(QStringLiteral("flag"), clip.getFlag());
        }
        list.append(entry);
    }
    return list;
}

QVariantList mapEntries()
{
    QVariantList list;
    const QDir mapsDir = pgr::ResourceManager().getMapsDir();
    for (const pgr::Map& map : pgr::Map().findAll()) {
        if (!pgr::isSafeName(map.getPgrId()))
            continue;
        const QDir folder(mapsDir.absoluteFilePath(map.getPgrId()));
        QFile json(folder.absoluteFilePath(QStringLiteral("map.json")));
        // Without a readable map.json the map is left out whole, its pictures included.
        if (!json.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = json.readAll();
        // Text after a NUL byte would make the JSON parser reject the whole document, so the bytes
        // are cut there: "{}", a NUL and "xy" become "{}".
        const qsizetype nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), map.getPgrId());
        entry.insert(QStringLiteral("isbn"), map.getVolumeIsbn());
        entry.insert(QStringLiteral("ref"), map.getTemplateName());
        entry.insert(QStringLiteral("unit"), QString());
        entry.insert(QStringLiteral("created_at"), map.getCreationTime());
        entry.insert(QStringLiteral("updated_at"), map.getUpdateTime());
        // JSON that does not parse, or whose top level is not an object, becomes an empty map. The
        // title has no key of its own in the entry, as restoreMaps takes it from mapProps/mapName
        // inside this content.
        entry.insert(QStringLiteral("content"), doc.isObject() ? doc.object().toVariantMap() : QVariantMap());
        QVariantList resources;
        const QDir resourcesDir(folder.absoluteFilePath(QStringLiteral("resources")));
        // Each subfolder's name serves as the picture's mapId, and restoreMaps makes a folder of
        // that name again. One without an image.png adds no resource.
        const QStringList pictures =
            resourcesDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString& picture : pictures) {
            const QString path = resourcesDir.absoluteFilePath(picture + QStringLiteral("/image.png"));
            qCDebug(lcUserdata) << "image_path" << path;
            if (QFileInfo::exists(path))
                resources.append(
                    QVariantMap{{QStringLiteral("mapId"), picture}, {QStringLiteral("data"), readFileBytes(path)}});
        }
        entry.insert(QStringLiteral("resources"), resources);
        list.append(entry);
    }
    return list;
}

// A variant in the layout the older program's library gave it: maps from the
// greatest key to the smallest.
void writeVariant(QDataStream& stream, const QVariant& value)
{
    // The header is written by hand as kind, null flag and count, the order in which
    // checkVariantStream reads it. A map with keys "a" and "b" gives 8, 0, 2, then "b" with its
    // value, then "a" with its value.
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        stream << quint32(8) << qint8(0) << quint32(map.size());
        // The end iterator points at no entry, so it is stepped back before each read; an empty
        // map writes its header alone.
        for (auto it = map.constEnd(); it != map.constBegin();) {
            --it;
            stream << it.key();
            writeVariant(stream, it.value());
        }
        return;
    }
    // Lists are unrolled here too, since Qt's own operator would write the maps inside them in
    // ascending key order.
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        stream << quint32(9) << qint8(0) << quint32(list.size());
        for (const QVariant& item : list)
            writeVariant(stream, item);
        return;
    }
    // Qt writes the kind and null flag itself here. A new kind of value in an entry must also be
    // one checkVariantStream accepts, or the export is refused when read back.
    stream << value;
}

} // namespace

// The stream only borrows the device, which must stay alive as long as this object. The version is
// set before anything is read or written, and readAll passes the same one to its check and its
// second stream.
pgdFormat::pgdFormat(QIODevice* device) : m_stream(device)
{
    m_stream.setVersion(streamVersion);
}

// Gathers everything in memory, pictures included, before writeAll writes the first byte. The keys
// must match those the import looks up, and checkContent requires a list under each of them except
// the version.
QVariantMap pgdFormat::collect()
{
    QVariantMap all;
    // On import this decides which migrations run: a file below 1.0 gets both steps, one from 1.0
    // up to but not including 1.1 only the second.
    all.insert(QStringLiteral("pagoraVersion"), getPackageVersion());
    all.insert(QStringLiteral("annotations"), mapForms(pgr::Annotation().findAll()));
    all.insert(QStringLiteral("bookmarks"), mapForms(pgr::Bookmark().findAll()));
    all.insert(QStringLiteral("exercises"), mapForms(pgr::SheetAnswer().findAll()));
    // Live boards only: a board's entry carries no status, and a deleted one read
    // back would come back as an empty page.
    all.insert(QStringLiteral("dashboards"), mapForms(pgr::Blackboard().findAll()));
    const QList<pgr::Legend> legends = pgr::Legend().findAll(QString());
    for (const pgr::Legend& legend : legends)
        qCDebug(lcUserdata) << legend.toQMap();
    all.insert(QStringLiteral("legends"), mapForms(legends));
    all.insert(QStringLiteral("toggles"), mapForms(pgr::Toggle().findAll()));
    all.insert(QStringLiteral("clippings"), clipEntries(QStringLiteral("clipping")));
    all.insert(QStringLiteral("mediaclippings"), clipEntries(QStringLiteral("mediaclipping")));
    all.insert(QStringLiteral("maps"), mapEntries());
    return all;
}

bool pgdFormat::writeAll()
{
    m_error.clear();
    writeVariant(m_stream, collect());
    // One check at the end is enough, because QDataStream keeps its first error through later
    // writes. Bytes still buffered in the device are not covered, hence the flush in exportToFile.
    if (m_stream.status() != QDataStream::Ok) {
        m_error = QStringLiteral("the export could not be written");
        qCWarning(lcUserdata).noquote() << m_error;
        return false;
    }
    return true;
}

// QSaveFile collects the data in a temporary file and replaces `path` only at commit, so a failure
// before that leaves an earlier export there untouched.
bool pgdFormat::exportToFile(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcUserdata).noquote() << "cannot write the export" << path << file.errorString();
        return false;
    }
    pgdFormat format(&file);
    if (!format.writeAll()) {
        file.cancelWriting();
        return false;
    }
    // The last buffered bytes reach the disk here; QSaveFile's commit does not
    // report a failure of this final write and would replace the earlier file
    // with a cut one.
    if (!file.flush()) {
        qCWarning(lcUserdata).noquote() << "cannot write the export" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcUserdata).noquote() << "cannot write the export" << path << file.errorString();
        return false;
    }
    return true;
}
