#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

#include <atomic>

namespace pgr {

// A network access manager that can be put offline: while offline every request
// (except for local files and resources) fails at once with "Network access is
// disabled.", as a network error that callers handle like any other.
class OfflineNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    void setOffline(bool offline) { m_offline = offline; }
    bool isOffline() const { return m_offline; }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    bool m_offline = false;
};

// The network access manager shared by the cloud transport, the reports and the
// external-document downloads, with the program's offline switch.
class NAMSingleton : public QObject
{
    Q_OBJECT
public:
    static NAMSingleton* getInstance();
    ~NAMSingleton() override;

    QNetworkAccessManager* get() const;
    void setOfflineMode(bool offline);
    bool isOfflineMode() const;

private:
    NAMSingleton();
    OfflineNetworkAccessManager* manager() const;
    static void releaseManager();

    // Made on first use and deleted while the application object still exists
    // (a network access manager outliving it crashes on its way out); a later
    // application makes a new one with the same offline switch.
    mutable QPointer<OfflineNetworkAccessManager> m_manager;
    // Read by the uploads of the analytics thread too.
    std::atomic<bool> m_offline{false};
};

} // namespace pgr
