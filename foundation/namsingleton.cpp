/*
 * Hands out one shared network access manager which, while offline, answers requests for anything
 * but local files, qrc and data URLs with a reply that has already failed. The offline switch is
 * held by the singleton and copied into the manager when that is made and whenever the switch is
 * set, so it may be set before a manager exists. The manager is made on first use; once the
 * application's post routine has deleted it, the QPointer reads null and the next call makes
 * another.
 */
#include "foundation/namsingleton.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace pgr {

namespace {
// The reply to a request made while offline: it reports its error and finishes as
// soon as the event loop runs, like any failed request.
class DisabledNetworkReply : public QNetworkReply
{
public:
    DisabledNetworkReply(QObject* parent, const QNetworkRequest& request, QNetworkAccessManager::Operation op)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly);
        setError(UnknownNetworkError, QStringLiteral("Network access is disabled."));
        setFinished(true);
        // Queued because the caller can connect to the signals only after the constructor returns.
        // With the reply as context, the call is dropped if the reply is deleted first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                Q_EMIT errorOccurred(UnknownNetworkError);
                Q_EMIT finished();
            },
            Qt::QueuedConnection);
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};
} // namespace

QNetworkReply* OfflineNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                          QIODevice* outgoingData)
{
    const QString scheme = request.url().scheme();
    const bool local = request.url().isLocalFile() || scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
    if (m_offline && !local)
        return new DisabledNetworkReply(this, request, op);
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

NAMSingleton* NAMSingleton::getInstance()
{
    static NAMSingleton instance;
    return &instance;
}

NAMSingleton::NAMSingleton() = default;

NAMSingleton::~NAMSingleton()
{
    // Null if releaseManager() ran already, and deleting null does nothing.
    delete m_manager.data();
}

OfflineNetworkAccessManager* NAMSingleton::manager() const
{
    if (!m_manager) {
        m_manager = new OfflineNetworkAccessManager;
        m_manager->setOffline(m_offline);
        if (QCoreApplication::instance())
            qAddPostRoutine(&NAMSingleton::releaseManager);
    }
    return m_manager;
}

void NAMSingleton::releaseManager()
{
    delete getInstance()->m_manager.data();
}

QNetworkAccessManager* NAMSingleton::get() const
{
    return manager();
}

void NAMSingleton::setOfflineMode(bool offline)
{
    m_offline = offline;
    if (m_manager)
        m_manager->setOffline(offline);
}

bool NAMSingleton::isOfflineMode() const
{
    return m_offline;
}

} // namespace pgr
