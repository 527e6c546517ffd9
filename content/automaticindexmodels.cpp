// The entries that the index view and the resources panel show, built from the
// automatic-index store.
#include "content/automaticindexes.h"

#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "content/contentreference.h"
#include "foundation/resourcemanager.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

namespace pgr {

QList<QVariant> AutoMaticIndexes::toModel(QString type, QString title) const
{
    const QString base = ResourceManager().getPagoraCurrentUserHome().absolutePath() + QLatin1Char('/') +
                         ContentReference::getInstance().getSelectedBook() + QLatin1Char('/');
    const QList<Indexes::AutoMaticIndex> units = getAutomaticIndexesForType(type);
    QList<QVariant> entries;
    if (units.isEmpty())
        return entries;
    entries.append(QVariantMap{{QStringLiteral("title"), title.trimmed()},
                               {QStringLiteral("unitTitle"), QString()},
                               {QStringLiteral("unitPgrid"), QString()},
                               {QStringLiteral("resourceType"), QString()},
                               {QStringLiteral("resourcePgrid"), QString()},
                               {QStringLiteral("pagePgrid"), QString()},
                               {QStringLiteral("pageLabel"), QString()},
                               {QStringLiteral("assetPath"), QString()},
                               {QStringLiteral("poster"), QString()},
                               {QStringLiteral("packageName"), QString()},
                               {QStringLiteral("header"), true}});
    for (const Indexes::AutoMaticIndex& unit : units) {
        const QList<Indexes::ResourceItem> items = getResourceItemForType(type, unit);
        if (items.isEmpty())
            continue;
        const QString unitFolder = base + unit.unitPgrid + QLatin1Char('/');
        entries.append(QVariantMap{{QStringLiteral("title"), unit.unitTitle.trimmed()},
                                   {QStringLiteral("unitTitle"), unit.unitTitle.trimmed()},
                                   {QStringLiteral("unitPgrid"), unit.unitPgrid},
                                   {QStringLiteral("resourceType"), QString()},
                                   {QStringLiteral("resourcePgrid"), QString()},
                                   {QStringLiteral("pagePgrid"), QString()},
                                   {QStringLiteral("pageLabel"), QString()},
                                   {QStringLiteral("assetPath"), QString()},
                                   {QStringLiteral("poster"), QString()},
                                   {QStringLiteral("packageName"), QString()},
                                   {QStringLiteral("header"), false}});
        for (const Indexes::ResourceItem& item : items) {
            const QString itemTitle = item.title.trimmed().isEmpty() ? type.trimmed() : item.title.trimmed();
            const QString& poster = item.poster;
            entries.append(QVariantMap{
                {QStringLiteral("title"), itemTitle},
                {QStringLiteral("unitTitle"), QString()},
                {QStringLiteral("unitPgrid"), unit.unitPgrid},
                {QStringLiteral("resourceType"), item.resourceType},
                {QStringLiteral("resourcePgrid"), item.pgrid},
                {QStringLiteral("pagePgrid"), item.pagePgrid},
                {QStringLiteral("pageLabel"), item.pageLabel},
                {QStringLiteral("assetPath"), item.assetPath},
                {QStringLiteral("poster"),
                 poster.isEmpty() ? QVariant(QString()) : QVariant(QUrl::fromLocalFile(unitFolder + poster))},
                {QStringLiteral("packageName"), item.zipResources},
                {QStringLiteral("header"), false},
                {QStringLiteral("icon"), item.icon},
                {QStringLiteral("subtitles"), item.subtitles},
            });
        }
    }
    return entries;
}

QVariantMap AutoMaticIndexes::toTocModel(QString pgrid) const
{
    QList<QVariant> entries;
    for (const Indexes::ResourceIndexType& index : resourceIndexTypeList) {
        if (index.automaticIndex.unitPgrid == pgrid)
            entries.append(toModel(index.type, QString()));
    }
    const QVariantMap map{{QStringLiteral("units"), entries}};
    qDebug() << map;
    qDebug() << "#####################";
    return map;
}

QList<QVariant> AutoMaticIndexes::getResources(QString type, QString unitPgrid) const
{
    QList<QVariant> entries;
    const QString isbn = ContentReference::getInstance().getSelectedBook();
    const QString home = ResourceManager().getPagoraCurrentUserHome().absolutePath();
    for (const Indexes::ResourceItem& item : resourceItemList) {
        if (item.resourceIndexType.type != type || item.resourceIndexType.automaticIndex.unitPgrid != unitPgrid)
            continue;
        qDebug() << "searching " << type << "in" << item.resourceIndexType.type << item.resourceType;
        Unit unit;
        try {
            unit = Unit().findByPgrIdAndVolumeISBN(unitPgrid, isbn);
        } catch (...) {
            // A unit of the spine that the catalogue does not hold lists nothing.
            qWarning() << "automatic indexes: no unit" << unitPgrid << "in book" << isbn;
            return {};
        }
        qDebug() << "unit title" << unit.getTitle() << "u.getid" << unit.getId();

        // Downloaded only when every listed archive is known and ready.
        qint64 size = 0;
        bool ready = true;
        bool anyArchive = false;
        for (const QString& name : item.zipResources.split(QLatin1Char(','))) {
            const QList<UnitResource> records = UnitResource().findByUnitIdName(unit.getId(), name);
            qDebug() << "ressourcescount " << records.size();
            if (records.isEmpty()) {
                ready = false;
                continue;
            }
            anyArchive = true;
            size += records.first().getSize();
            ready = ready && records.first().isReady();
        }

        QString preview;
        const QString& poster = item.poster;
        if (!poster.isEmpty()) {
            const QString path = home + QLatin1Char('/') + unit.getVolumeIsbn() + QLatin1Char('/') + unitPgrid +
                                 QLatin1Char('/') + poster;
            qInfo() << "PosterPath" << path << (QFileInfo::exists(path) ? "true" : "false");
            preview = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded));
        }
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
            {QStringLiteral("size"), int(size)},
            {QStringLiteral("preview"), preview},
            {QStringLiteral("present"), true},
        });
    }
    qDebug() << " Resources found:" << entries.size();
    return entries;
}

} // namespace pgr
