// The online flag: a ping of the product site at start-up and after every change
// of the network's reachability, re-checked while offline.
#include "account/accountlog.h"
#include "account/apiv5manager.h"

#include "account/syncbridge.h"
#include "foundation/globals.h"
#include "foundation/timeit.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>

void ApiV5Manager::checkOnlineStatus()
{
    qCInfo(lcAccount) << "checkOnlineStatus => looking for online status . . .";
    TimeIt stopwatch(QStringLiteral("Online check:"));
    if (m_pingRunning) {
        qCDebug(lcAccount) << "Ping request already active. Returning.";
        return;
    }
    qCDebug(lcAccount) << "Ping server...";
    m_pingRunning = true;
    bool result = false;
    QPointer<ApiV5Manager> self(this);
    {
        QNetworkAccessManager network;
        QEventLoop loop;
        QNetworkRequest request(m_settings.pingUrl);
        // Without it a site that accepts the connection and never answers
        // would hold the caller (start-up among them) for good.
        request.setTransferTimeout(m_pingTimeout);
        QNetworkReply* reply = network.get(request);
        connect(reply, &QNetworkReply::finished, &loop, [&] {
            result = reply->isFinished() && reply->error() == QNetworkReply::NoError;
            loop.quit();
        });
        loop.exec();
        delete reply;
    }
    if (!self)
        return;
    m_pingRunning = false;
    qCInfo(lcAccount) << "checkOnlineStatus => actual online status: " << (result ? "true" : "false");
    setOnline(result);
}

void ApiV5Manager::notifyNetworkChanged(QNetworkInformation::Reachability reachability)
{
    qCInfo(lcAccount) << "notifyNetworkChanged => network is changed to: " << int(reachability);
    m_recheckCounter = 1;
    // The ping waits in a local event loop, during which anything may happen,
    // this object's end included.
    QPointer<ApiV5Manager> self(this);
    checkOnlineStatus();
    if (!self)
        return;
    if (m_online) {
        qCInfo(lcAccount) << "notifyNetworkChanged => WE ARE ONLINE!";
        return;
    }
    qCInfo(lcAccount) << "notifyNetworkChanged => we are not online, online verification under 2 minutes starts ";
    auto* timer = new QTimer(this);
    timer->setInterval(m_recheckInterval);
    connect(timer, &QTimer::timeout, this, [this, timer] { onlineRecheckTick(timer); });
    timer->start();
}

void ApiV5Manager::onlineRecheckTick(QTimer* timer)
{
    if (!m_online) {
        QPointer<ApiV5Manager> self(this);
        checkOnlineStatus();
        if (!self)
            return;
        ++m_recheckCounter;
    }
    if (m_online) {
        if (!m_backOnlineSyncStarted && !Globals::dvdMode) {
            qCInfo(lcAccount) << "notifyNetworkChanged => Running Database Sync...";
            SyncBridge::instance()->refreshSync(false);
            m_backOnlineSyncStarted = true;
        }
        qCInfo(lcAccount) << "notifyNetworkChanged => exit from loop: WE BACK ONLINE!";
        timer->stop();
        timer->deleteLater();
    } else if (m_recheckCounter > maximumRechecks) {
        qCInfo(lcAccount) << "notifyNetworkChanged => exit from loop: time passed away... TIMEOUT!!";
        timer->stop();
        timer->deleteLater();
    }
}
