#pragma once

#include "catalog/unit.h"
#include "catalog/unitresource.h"

#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>

namespace pgr {

class UnitResourceSync;
class UnitSyncManager;

// The one library synchroniser of the process. Every library sync, and every
// longer job that borrows its signals (a book download, a book reset, a volume
// sync), is announced and ended through it, so that the main window can show and
// remove its wait overlay. It also keeps the registry of unit downloads: one
// downloader per unit resource and one manager per unit, so that every screen
// asking for the same download gets the same object.
class DbSync : public QObject
{
    Q_OBJECT

public:
    static DbSync* getInstance();
    ~DbSync() override;

    void resetOpts();
    void forceStartSignal();
    void forceFinishedSignal();
    void forceMessageChange(QString message);

Q_SIGNALS:
    void syncProgress(int done, int last, int unused);
    void syncFinished();
    void syncStarted(bool showOverlay);
    void syncFinishedWithErrors(QList<QString> errors);
    void syncLibraryComplete();
    void messageChange(QString message);
    void refreshLibraryRequested();

public Q_SLOTS:
    // Drops the registered downloads that are idle; a running one (or one waiting
    // for a new session) goes on and stays registered.
    void cleanSyncRegistry();
    bool isWorking();
    bool registryWorking();
    void refreshSync(bool showOverlay);
    void loginSync();
    UnitResourceSync* getUnitResourceSync(const pgr::UnitResource& resource);
    UnitSyncManager* getUnitSyncManager(const pgr::Unit& unit);
    void operationFinishedWithError(const QString& error);
    void operationFinished();

private Q_SLOTS:
    void operationStarted();
    void operationFinishedWithError(QList<QString> errors);
    void operationFinishedWithError(QNetworkReply::NetworkError error);

private:
    DbSync();
    void dropRegistered(bool runningToo);

    int m_operations = 0;
    QList<QString> m_errors;
    QMap<int, UnitResourceSync*> m_resourceRegistry;
    QMap<int, UnitSyncManager*> m_unitRegistry;
};

} // namespace pgr
