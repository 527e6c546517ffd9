// The map window's storing: the save round trip with the app, the save-before-close
// of a content window, the template maps and the archive import.
#include "maps/mapswebview.h"

#include "dialogs/alertmanager.h"
#include "events/eventsink.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/library.h"
#include "maps/mapslog.h"
#include "maps/mapstore.h"
#include "userdata/map.h"

#include <QDebug>
#include <QPointer>
#include <QVariantMap>

void MapsWebView::save()
{
    callJs(QStringLiteral("sendMapProps()"));
}

void MapsWebView::on_jsSave()
{
    save();
}

void MapsWebView::closeAndSaveMap()
{
    closeAfterSave = true;
    save();
}

void MapsWebView::onjs_toJson(QString json)
{
    if (!currentMapId.isEmpty())
        save(currentMapId, json);
}

void MapsWebView::save(QString mapId, QString json)
{
    const pgr::MapStore::StoreResult result = pgr::MapStore::store(mapId, json, volumeIsbn);
    if (result.announceCreation)
        announceCreation = true;
    if (result.stored) {
        QVariantMap content = property("contentMap").toMap();
        content.insert(QStringLiteral("pgrid"), mapId);
        setProperty("contentMap", content);
    }
    if (!closeAfterSave)
        return;
    closeAfterSave = false;
    if (!result.stored) {
        // Closing would throw the user's changes away: the map stays open, and the user
        // learns that it was not saved.
        qCWarning(pgr::lcMaps) << "map" << mapId << "not stored: its window stays open";
        MessageBoxRequest box = AlertManager::request(
            QStringLiteral("mapNotSaved"),
            QStringLiteral("Non è stato possibile salvare la mappa. La mappa resta aperta con le tue modifiche: "
                           "puoi riprovare più tardi o esportarla."));
        box.parent = this;
        const QPointer<MapsWebView> alive(this);
        AlertManager::showBox(box);
        // The close that asked is off: a later one asks again.
        if (alive)
            Q_EMIT closeDeclined();
        return;
    }
    closeMap();
    Q_EMIT mapSaved();
    if (announceCreation) {
        announceCreation = false;
        announceMapCreation();
    }
}

void MapsWebView::announceMapCreation()
{
    if (!analytics::reportingListener())
        return;
    // With no book open (a map opened from the bookshelf's user menu) the map's own
    // book stands in.
    QString isbn;
    ChapterEventInfo info;
    if (Globals::library) {
        if (Book* book = Globals::library->currentBook())
            isbn = book->isbn();
        info = ChapterEventInfo::createEventInfoFromUnit(Globals::library->currentUnit());
    }
    if (isbn.isEmpty()) {
        const QList<pgr::Map> records = pgr::Map().findByPgrId(currentMapId);
        if (!records.isEmpty())
            isbn = records.first().getVolumeIsbn();
    }
    analytics::post(
        [isbn, info, mapId = currentMapId](analytics::IEventListener& l) { l.mapCreation(isbn, info, mapId); });
}

void MapsWebView::setUpdateTime()
{
    if (pgr::MapStore::markChanged(currentMapId))
        save();
}

void MapsWebView::onjs_createVariant(QString)
{
    setUpdateTime();
}

void MapsWebView::onjs_updateVariant(QString, QString)
{
    setUpdateTime();
}

void MapsWebView::onjs_deleteVariant(QString)
{
    setUpdateTime();
}

bool MapsWebView::hazMaptoSave() const
{
    return pgr::MapStore::needsStore(currentMapId);
}

void MapsWebView::saveContentAndCloseWidget()
{
    // While the app is (re)loading it shows no map and would never answer a save
    // request: there is nothing to store, and the window must not wait for ever.
    if (appLoading) {
        Q_EMIT contentSaved();
        return;
    }
    if (!hazMaptoSave()) {
        closeMap();
        Q_EMIT contentSaved();
        return;
    }
    if (Globals::dvdMode) {
        MessageBoxRequest box = AlertManager::question(
            QStringLiteral("askSaveMapAs"),
            QStringLiteral(
                "Vuoi salvare la mappa con nome? Attenzione, se non salvi tutte le modifiche andranno perse."),
            QStringLiteral("Si"));
        box.parent = this;
        const QPointer<MapsWebView> alive(this);
        if (AlertManager::showBox(box) != QMessageBox::Yes) {
            if (!alive)
                return;
            closeMap();
            Q_EMIT contentSaved();
            return;
        }
        // Saved only by a written archive; a cancelled file dialog or a failed export
        // keeps the map open, and the close is off.
        const bool exported = alive && exportArchive();
        if (!alive)
            return;
        if (exported)
            Q_EMIT contentSaved();
        else
            Q_EMIT closeDeclined();
        return;
    }
    connect(this, &MapsWebView::mapSaved, this, &ContentWidget::contentSaved, Qt::UniqueConnection);
    closeAndSaveMap();
}

void MapsWebView::cleanTemplateMaps()
{
    pgr::MapStore::dropUntouchedTemplate(currentMapId);
}

QString MapsWebView::importSME(const QString& path, const QString& volumeIsbn, const QString& templateName)
{
    return pgr::MapStore::importArchive(path, volumeIsbn, templateName);
}
