// The user menu's cloud tab: the states list, the operations it asks of the
// cloud-states service and the header that follows the service's progress.

#include "account/apiv5manager.h"
#include "cloud/cloudsync.h"
#include "foundation/globals.h"
#include "foundation/userstrings.h"
#include "library/chaptersviewmodel.h"
#include "panels/flipbarqml.h"
#include "panels/panelslog.h"
#include "panels/usermenuhost.h"
#include "dialogs/alertmanager.h"
#include "userdata/statemeta.h"

#include <QDebug>

namespace {

// Shown as the header message for uploads and downloads alike; the progress text set beside it
// tells which one is running.
const QString kOperationRunning = QStringLiteral("Operazione in corso...");

// A question of the cloud tab: Yes labelled "Si", No the default.
bool cloudQuestion(QWidget* parent, const QString& operation, const QString& text)
{
    MessageBoxRequest box = AlertManager::question(operation, text, QStringLiteral("Si"));
    box.parent = parent;
    // Only an explicit Yes counts; whatever else the box returns makes load and delete take their
    // cancel branch.
    return AlertManager::showBox(box) == QMessageBox::Yes;
}

} // namespace

void FlipbarQml::buildCloudStatesData()
{
    qCDebug(lcPanels) << "Building cloud states data.";
    // The list is gathered in full and handed to the model in one call, so finding no states
    // passes an empty list rather than skipping the update.
    QList<QVariant> states;
    for (const pgr::StateMeta& state : pgr::StateMeta().findAll()) {
        const QVariantMap entry = state.toQMap();
        qCDebug(lcPanels) << "states____" << entry;
        states.append(entry);
    }
    m_model->setUserCloudStates(states);
}

void FlipbarQml::onjs_syncStates()
{
    qCInfo(lcPanels) << "Calling Sync";
    if (Globals::apiManager && Globals::apiManager->online()) {
        // While m_cloudSyncDone is set, an online request ends silently at the return below,
        // without reaching the offline notice. A missing apiManager is treated like being offline.
        if (!m_cloudSyncDone)
            pgr::CloudSync::getInstance()->syncStates();
        return;
    }
    qCInfo(lcPanels) << "Can't sync cloud states while offline!";
    AlertManager::showBox(AlertManager::request(QStringLiteral("cloudOffline"), UserStrings::OPERATION_OFFLINE_MESSAGE));
}

void FlipbarQml::createNewState()
{
    // The header goes up before the name is asked for; onNewStateCanceled() takes it down if the
    // user gives up.
    m_model->setToShowCloudHeader(true);
    if (UserMenuHost* window = host())
        window->requestNewStateName();
}

void FlipbarQml::saveState(QString pgrid)
{
    qCInfo(lcPanels) << "User ask to save state: " << pgrid;
    // Saving asks no confirmation, unlike loading and deleting, so the request goes straight to
    // the service.
    m_model->setToShowCloudHeader(true);
    pgr::CloudSync::getInstance()->saveState(pgrid);
}

void FlipbarQml::loadState(QString pgrid)
{
    // Raised before the question is answered, which is why the cancel branch has to lower it
    // again. After a Yes it stays up for the service's progress.
    m_model->setToShowCloudHeader(true);
    qCInfo(lcPanels) << "User asks to load a state from a server" << pgrid;
    if (cloudQuestion(this, QStringLiteral("cloudLoadState"),
                      QStringLiteral("Attenzione, caricando lo stato cloud sovrascriverai il tuo stato corrente.\n"
                                     "Vuoi procedere?"))) {
        qCInfo(lcPanels) << "User Confirmed Loading State.";
        pgr::CloudSync::getInstance()->loadState(pgrid);
    } else {
        qCInfo(lcPanels) << "User Cancelled Loading State.";
        m_model->setToShowCloudHeader(false);
    }
}

void FlipbarQml::deleteState(QString pgrid)
{
    m_model->setToShowCloudHeader(true);
    qCInfo(lcPanels) << "User asks to delete _pgrid state from both server and local " << pgrid;
    if (cloudQuestion(this, QStringLiteral("cloudDeleteState"),
                      QStringLiteral("Attenzione, stai per cancellare lo stato cloud dal server.\nVuoi procedere?"))) {
        qCInfo(lcPanels) << "User Confirmed State Deletion.";
        pgr::CloudSync::getInstance()->deleteState(pgrid);
    } else {
        qCInfo(lcPanels) << "User Cancelled State Deletion.";
        // Nothing was sent to the service, so no progress will follow and the header is lowered
        // here.
        m_model->setToShowCloudHeader(false);
    }
}

void FlipbarQml::onNewStateCanceled()
{
    m_model->setToShowCloudHeader(false);
}

void FlipbarQml::onCloudSyncFinished()
{
    qCDebug(lcPanels) << "refresh asked on flibpar";
    // Set before doRefresh(), so code run by the refresh already finds the sync done.
    m_cloudSyncDone = true;
    doRefresh();
}

void FlipbarQml::startWindowModal()
{
    m_model->setCloudHeaderMessage(kOperationRunning);
}

void FlipbarQml::showWindowUploadModal()
{
    startWindowModal();
    // The state itself counts as one item, hence the fixed 0/1. Resources are counted separately:
    // on_uploadResources(3, 12) replaces this text with "Caricamento risorse: 3/12".
    on_startInfoProgress(QStringLiteral("Caricamento stato: 0/1"));
}

void FlipbarQml::showWindowDownloadModal()
{
    startWindowModal();
    on_startInfoProgress(QStringLiteral("Scaricamento stato: 0/1"));
}

void FlipbarQml::on_startInfoProgress(QString text)
{
    m_model->setCloudProgressInfo(text);
}

void FlipbarQml::on_updateInfoProgress(QString text)
{
    m_model->setCloudProgressInfo(text);
}

void FlipbarQml::on_uploadResources(int done, int total)
{
    on_updateInfoProgress(QStringLiteral("Caricamento risorse: %1/%2").arg(done).arg(total));
}

void FlipbarQml::on_downloadResources(int done, int total)
{
    // Built once because both the log and the header use it. The first arg() fills %1 with the
    // finished count, the second fills %2 with the total.
    const QString text = QStringLiteral("Scaricamento risorse: %1/%2").arg(done).arg(total);
    qCInfo(lcPanels) << text;
    on_updateInfoProgress(text);
}
