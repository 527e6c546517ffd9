// The entries that the index view and the resources panel show, built from the
// automatic-index store.
#include "content/automaticindexes.h"

#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "content/contentlog.h"
#include "content/contentreference.h"
#include "foundation/resourcemanager.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

namespace pgr {

namespace {

// An entry of the index view with every common key; the header entry, unit
// entries and resource entries fill in their own.
QVariantMap viewEntry(const QString& title, const QString& unitTitle, const QString& unitPgrid)
{
    // Every entry gets the same common keys, empty where they do not apply, so a view can read
    // them without asking what kind of entry it has. "icon" and "subtitles" are not among them:
    // resource entries alone carry those.
    QVariantMap entry{{QStringLiteral("title"), title},
                      {QStringLiteral("unitTitle"), unitTitle},
                      {QStringLiteral("unitPgrid"), unitPgrid},
                      {QStringLiteral("header"), false}};
    for (const QString& key : {QStringLiteral("resourceType"), QStringLiteral("resourcePgrid"),
                              QStringLiteral("pagePgrid"), QStringLiteral("pageLabel"), QStringLiteral("assetPath"),
                              QStringLiteral("poster"), QStringLiteral("packageName")})
        entry.insert(key, QString());
    return entry;
}

} // namespace

// Gives one flat list: a header, then for each unit its title entry followed by its resources. Two
// units with 2 and 3 items make 1 + (1 + 2) + (1 + 3) = 8 entries.
QList<QVariant> AutoMaticIndexes::toModel(QString type, QString title) const
{
    // Empty for a book whose ISBN names no book's own folder: its entries show no poster.
    const QString book = ResourceManager().getBookFolderFromIsbn(ContentReference::getInstance().getSelectedBook());
    // An empty base also serves below as the sign that no poster can be located; without that test
    // a path would start at the unit's folder name.
    const QString base = book.isEmpty() ? QString() : book + QLatin1Char('/');
    const QList<Indexes::AutoMaticIndex> units = getAutomaticIndexesForType(type);
    QList<QVariant> entries;
    // No unit of this type means an empty list, without even a header.
    if (units.isEmpty())
        return entries;
    QVariantMap header = viewEntry(title.trimmed(), QString(), QString());
    header.insert(QStringLiteral("header"), true);
    entries.append(header);
    for (const Indexes::AutoMaticIndex& unit : units) {
        const QList<Indexes::ResourceItem> items = getResourceItemForType(type, unit);
        // A unit without items gets no title entry. The header is already in the list by then, so
        // a list with the header alone is possible.
        if (items.isEmpty())
            continue;
        const QString unitFolder = base + unit.unitPgrid + QLatin1Char('/');
        entries.append(viewEntry(unit.unitTitle.trimmed(), unit.unitTitle.trimmed(), unit.unitPgrid));
        for (const Indexes::ResourceItem& item : items) {
            // A title that is blank after trimming is replaced by the type of the index, so a
            // resource is not listed without a name.
            QVariantMap entry = viewEntry(item.title.trimmed().isEmpty() ? type.trimmed() : item.title.trimmed(),
                                          QString(), unit.unitPgrid);
            entry.insert(QStringLiteral("resourceType"), item.resourceType);
            entry.insert(QStringLiteral("resourcePgrid"), item.pgrid);
            entry.insert(QStringLiteral("pagePgrid"), item.pagePgrid);
            entry.insert(QStringLiteral("pageLabel"), item.pageLabel);
            entry.insert(QStringLiteral("assetPath"), item.assetPath);
            // The poster is stored as a QUrl; otherwise the empty text set by viewEntry() remains.
            if (!item.poster.isEmpty() && !base.isEmpty())
                entry.insert(QStringLiteral("poster"), QUrl::fromLocalFile(unitFolder + item.poster));
            entry.insert(QStringLiteral("packageName"), item.zipResources);
            entry.insert(QStringLiteral("icon"), item.icon);
            entry.insert(QStringLiteral("subtitles"), item.subtitles);
            entries.append(entry);
        }
    }
    return entries;
}

// The pgrid only chooses which index types are listed. toModel() then gives the entries of all
// units that have such a type, under a header with an empty title. Appending a list to a list
// joins them, so "units" is flat and not a list of lists.
QVariantMap AutoMaticIndexes::toTocModel(QString pgrid) const
{
    QList<QVariant> entries;
    for (const Indexes::ResourceIndexType& index : resourceIndexTypeList) {
        if (index.automaticIndex.unitPgrid == pgrid)
            entries.append(toModel(index.type, QString()));
    }
    const QVariantMap map{{QStringLiteral("units"), entries}};
    qCDebug(lcContent) << map;
    qCDebug(lcContent) << "#####################";
    return map;
}

QList<QVariant> AutoMaticIndexes::getResources(QString type, QString unitPgrid, QString isbn) const
{
    QList<QVariant> entries;
    // A new Unit has the id -1, which marks it below as not looked up yet. When no item matches,
    // the catalogue is not asked at all.
    Unit unit;
    for (const Indexes::ResourceItem& item : resourceItemList) {
        // Units are matched by pgrid here, not by the unit index that getResourceItemForType()
        // compares.
        if (item.resourceIndexType.type != type || item.resourceIndexType.automaticIndex.unitPgrid != unitPgrid)
            continue;
        qCDebug(lcContent) << "searching " << type << "in" << item.resourceIndexType.type << item.resourceType;
        // The unit is looked up once, with the first entry of the type.
        if (unit.getId() == -1) {
            try {
                unit = Unit().findByPgrIdAndVolumeISBN(unitPgrid, isbn);
            } catch (...) {
                // A unit of the spine that the catalogue does not hold lists nothing.
                qCWarning(lcContent) << "automatic indexes: no unit" << unitPgrid << "in book" << isbn;
                return {};
            }
        }
        qCDebug(lcContent) << "unit title" << unit.getTitle() << "u.getid" << unit.getId();

        // Downloaded only when every listed archive is known and ready.
        qint64 size = 0;
        // For "a,b" where a is recorded with size 10 and ready, and b has no record, the loop ends
        // with size 10, anyArchive true and ready false, so the entry shows size 10 and is not
        // downloaded.
        bool ready = true;
        bool anyArchive = false;
        for (const QString& name : item.zipResources.split(QLatin1Char(','))) {
            const QList<UnitResource> records = UnitResource().findByUnitIdName(unit.getId(), name);
            qCDebug(lcContent) << "ressourcescount " << records.size();
            // An unknown archive rules out "downloaded", but the loop goes on so that the sizes of
            // the others are still added.
            if (records.isEmpty()) {
                ready = false;
                continue;
            }
            anyArchive = true;
            // Only the first record of a name counts, for the size and for the readiness alike.
            size += records.first().getSize();
            // Once false, ready stays false whatever the later archives say.
            ready = ready && records.first().isReady();
        }

        QString preview;
        const QString& poster = item.poster;
        const QString book =
            poster.isEmpty() ? QString() : ResourceManager().getBookFolderFromIsbn(unit.getVolumeIsbn());
        // The folder is empty when the item has no poster or when the ISBN gives no book folder;
        // the preview then stays empty.
        if (!book.isEmpty()) {
            const QString path = book + QLatin1Char('/') + unitPgrid + QLatin1Char('/') + poster;
            // Whether the picture exists is only logged: the preview is given even for a file that
            // is not there yet.
            qCInfo(lcContent) << "PosterPath" << path << (QFileInfo::exists(path) ? "true" : "false");
            // Unlike toModel(), this gives the address as percent-encoded text, so a space in the
            // path becomes "%20".
            preview = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded));
        }
        // "type" is the index type asked for, while "resourceType" is the item's own. "title" and
        // "pagetitle" hold the same text.
        entries.append(QVariantMap{
            {QStringLiteral("pgrid"), item.pgrid},
            {QStringLiteral("unitpgrid"), unitPgrid},
            {QStringLiteral("type"), type},
            {QStringLiteral("chapter_title"), item.resourceIndexType.automaticIndex.unitTitle},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("pagetitle"), item.title},
            {QStringLiteral("pagenumber"), item.pageLabel},
            {QStringLiteral("pagepgrid"), item.pagePgrid},
            {QStringLiteral("assetPath"), item.assetPath},
            {QStringLiteral("packageName"), item.zipResources},
            {QStringLiteral("resourceType"), item.resourceType},
            {QStringLiteral("mapResourceLabel"), item.resourceIndexType.label.toUpper()},
            {QStringLiteral("isDownloaded"), anyArchive && ready},
            {QStringLiteral("size"), size},
            {QStringLiteral("preview"), preview},
            {QStringLiteral("present"), true},
        });
    }
    qCDebug(lcContent) << " Resources found:" << entries.size();
    return entries;
}

} // namespace pgr
