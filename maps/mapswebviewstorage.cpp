// The map window's storing: the save round trip with the app, the save-before-close
// of a content window and its bounded wait for the editor, the template maps and the
// archive import.
#include "maps/mapswebview.h"

#include "dialogs/alertmanager.h"
#include "events/eventsink.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/sessionend.h"
#include "library/book.h"
#include "library/library.h"
#include "maps/mapslog.h"
#include "maps/mapstore.h"
#include "userdata/map.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

namespace {

// "1 secondo", "10 secondi": how long the editor was waited for.
QString waited(int milliseconds)
{
    const int seconds = qMax(1, (milliseconds + 500) / 1000);
    return seconds == 1 ? QStringLiteral("1 secondo") : QStringLiteral("%1 secondi").arg(seconds);
}

} // namespace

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
    // A document asked for before (stored as it comes) closes the map when it comes.
    askForDocument();
}

void MapsWebView::askForDocument()
{
    // The document the store asked for comes to this request too.
    if (std::exchange(m_storeAsked, false))
        return;
    save();
}

void MapsWebView::storeWithoutAsking()
{
    if (m_storeAsked || appLoading || m_editorEnded || Globals::dvdMode || !hazMaptoSave())
        return;
    m_storeAsked = true;
    save();
}

void MapsWebView::mapOpened()
{
    m_changedByTheUser = false;
}

void MapsWebView::onjs_toJson(QString json)
{
    if (!currentMapId.isEmpty())
        save(currentMapId, json);
}

void MapsWebView::save(QString mapId, QString json)
{
    editorAnswered();
    const pgr::MapStore::StoreResult result = pgr::MapStore::store(mapId, json, volumeIsbn);
    if (result.announceCreation)
        announceCreation = true;
    if (result.stored) {
        QVariantMap content = property("contentMap").toMap();
        content.insert(QStringLiteral("pgrid"), mapId);
        setProperty("contentMap", content);
    }
    answerSaves();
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
    changedByTheUser();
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
    // The editor's own empty map, which its user never touched, is nobody's work.
    if (!m_changedByTheUser && !currentMapId.isEmpty() && pgr::Map().findByPgrId(currentMapId).isEmpty())
        return false;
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
    if (m_editorEnded) {
        // The editor that held the changes is gone: nothing will send them.
        closeAfterSave = true;
        settleUnansweredClose();
        return;
    }
    awaitEditor();
    closeAndSaveMap();
}

void MapsWebView::saveContent()
{
    // Nothing to ask of an editor that is loading, gone, or holds nothing to store.
    if (appLoading || m_editorEnded || !hazMaptoSave()) {
        Q_EMIT contentSaveComplete();
        return;
    }
    ++m_savesAwaited;
    awaitEditor();
    askForDocument();
}

void MapsWebView::awaitEditor()
{
    // One wait at a time: a request asked again meanwhile waits with the first, and none
    // starts while the user is being asked about the last.
    if (m_askingUser || m_editorWait->isActive())
        return;
    m_editorWait->start(pgr::SessionEnd::answerWaitMs());
}

void MapsWebView::editorAnswered()
{
    m_editorWait->stop();
    m_storeAsked = false;
    ++m_waitNumber;
}

void MapsWebView::answerSaves()
{
    for (int waiting = std::exchange(m_savesAwaited, 0); waiting > 0; --waiting)
        Q_EMIT contentSaveComplete();
}

void MapsWebView::editorSilent()
{
    if (!awaitingEditor())
        return;
    qCWarning(pgr::lcMaps) << "the map editor sent no document of" << currentMapId << "within"
                           << pgr::SessionEnd::answerWaitMs() << "ms";
    // Given up on: a later save or close asks again.
    m_storeAsked = false;
    // A save that stays takes what was stored; a close asks the user.
    answerSaves();
    if (closeAfterSave)
        settleUnansweredClose();
}

void MapsWebView::onEditorEnded()
{
    m_editorEnded = true;
    m_storeAsked = false;
    if (!awaitingEditor())
        return;
    m_editorWait->stop();
    answerSaves();
    // The user being asked about an editor that did not answer hears of this after.
    if (closeAfterSave && !m_askingUser)
        settleUnansweredClose();
}

void MapsWebView::settleUnansweredClose()
{
    const bool ended = m_editorEnded;
    const quint64 number = ++m_waitNumber;
    MessageBoxRequest box =
        ended ? AlertManager::question(
                    QStringLiteral("mapEditorEnded"),
                    QStringLiteral("La mappa si è chiusa in modo inatteso e non è stato possibile salvarla: le "
                                   "modifiche fatte dopo l'ultimo salvataggio sono andate perse.\nPuoi tenerla aperta "
                                   "com'era all'ultimo salvataggio, oppure chiuderla senza salvare."),
                    QStringLiteral("Tieni aperta"), QStringLiteral("Chiudi senza salvare"))
              : AlertManager::question(
                    QStringLiteral("mapNotAnswering"),
                    QStringLiteral("La mappa non risponde da %1 e non è stato possibile salvarla.\nPuoi attendere "
                                   "ancora che risponda, oppure chiuderla senza salvare le ultime modifiche.")
                        .arg(waited(pgr::SessionEnd::answerWaitMs())),
                    QStringLiteral("Attendi"), QStringLiteral("Chiudi senza salvare"));
    box.parent = this;
    // Enter and Escape keep what the user made.
    box.defaultButton = QMessageBox::Yes;
    box.escapeButton = QMessageBox::Yes;
    const QPointer<MapsWebView> alive(this);
    m_askingUser = true;
    const QMessageBox::StandardButton answer = AlertManager::showBox(box);
    if (!alive)
        return;
    m_askingUser = false;
    // The editor sent the document while the user read the box, or the close went
    // another way: the close has its answer already.
    if (number != m_waitNumber || !closeAfterSave)
        return;
    if (answer == QMessageBox::No) {
        closeWithoutStoring();
        return;
    }
    if (ended) {
        keepAsStored();
        return;
    }
    // The page process ended while the user was asked to wait: waiting is no use now.
    if (m_editorEnded) {
        settleUnansweredClose();
        return;
    }
    qCInfo(pgr::lcMaps) << "the user waits for the map editor of" << currentMapId;
    awaitEditor();
    save();
}

void MapsWebView::closeWithoutStoring()
{
    qCWarning(pgr::lcMaps) << "map" << currentMapId << "closed without storing what its editor held";
    closeMap();
    Q_EMIT contentSaved();
}

void MapsWebView::keepAsStored()
{
    qCInfo(pgr::lcMaps) << "map" << currentMapId << "kept: its editor loads again with the map as last stored";
    closeAfterSave = false;
    m_editorEnded = false;
    // A map never stored opens as a new one.
    const bool stored =
        !currentMapId.isEmpty() &&
        QFileInfo::exists(pgr::ResourceManager().getMapsDir().filePath(currentMapId + QStringLiteral("/map.json")));
    appLoading = true;
    mapLoading = true;
    pendingMapId = stored ? currentMapId : QString();
    nodes2loaded.clear();
    m_webappView->reload();
    Q_EMIT closeDeclined();
}

void MapsWebView::cleanTemplateMaps()
{
    pgr::MapStore::dropUntouchedTemplate(currentMapId);
}

QString MapsWebView::importSME(const QString& path, const QString& volumeIsbn, const QString& templateName)
{
    return pgr::MapStore::importArchive(path, volumeIsbn, templateName);
}
