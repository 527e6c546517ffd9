#pragma once

#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "foundation/deletehold.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Book;
class QTemporaryDir;
namespace pgr {
class DbWork;
}

// Decides what a click on a shelf book means, brings whole books of both formats
// into the user's book folder (the program's own format through the volume
// synchroniser, Kitaboo packages itself), registers what arrived in the
// catalogue, and removes books and the user data of units.
class BookDownloader : public QObject
{
    Q_OBJECT

public:
    // Codes of bookSelectAction().
    enum SelectAction { VersionUnsupported = 0, Offline = 1, AwaitingSync = 2, MigrationPending = 3, Open = 4,
                        Download = 5 };
    // Codes of downloadBookAction() (1 to 4 as above: offline, waiting, migration,
    // download the pages).
    enum PagesAction { PagesOffline = 1, PagesAwaitingSync = 2, PagesMigrationPending = 3, PagesDownload = 4 };

    explicit BookDownloader(QObject* parent = nullptr);
    BookDownloader(pgr::Volume volume, QObject* parent = nullptr);
    ~BookDownloader() override;

    void setup(pgr::Volume volume);
    const pgr::Volume& volume() const { return m_volume; }

    static int bookSelectAction(Book* book);
    static int downloadBookAction(Book* book);
    static bool needToDownload(pgr::Volume volume);

    void downloadBook(pgr::Volume volume);
    // The wait that covered the downloads of this downloader was given up (the
    // user was told they failed): each stops where it is, puts back what it had
    // set aside, and nothing more of it is reported.
    void giveUp();
    void downloadPagoraAssets();
    void parseBook(int volumeId);

    // Kitaboo packages.
    void downloadKitabooManifest();
    void downloadKitabooBase();
    void parseKitabooBookToc();
    void parseKitabooBookToc(const QString& path);
    void parseKitabooManifest();
    void loadKitabooToc();
    pgr::UnitResource updateOrCreateUnitResource(QHash<QString, pgr::UnitResource> stored, pgr::Volume volume,
                                                 pgr::Unit unit, QString name, QString title, QString file);

    // Removal.
    void removeBook(pgr::Volume volume, bool removeUserData);
    void removeBookData(pgr::Volume volume, bool removeUserData);
    static void removeUnitUserData(pgr::Unit unit);

Q_SIGNALS:
    void syncProgress(int value, int maximum);
    void volumeSyncFinished(int volumeId);
    // `readerMessage`: the first error when it is written for the reader, else empty.
    void volumeSyncFinishedWithErrors(int volumeId, QList<QString> errors, QString readerMessage);
    void bookRemoved();
    // The download went with the database it worked in (its user signed out,
    // another signed in): nothing more of it comes, nor is it reported otherwise.
    void downloadDropped();

public Q_SLOTS:
    void saveKitabooManifest(QNetworkReply* reply);
    void saveKitabooBase(QNetworkReply* reply);
    void parsePagora();
    void parseKitaboo();
    void parseKitabooContent();
    void showErrorMessage(QString text);

protected:
    bool event(QEvent* event) override;

private:
    // A Kitaboo request, watched for the client going offline.
    void requestKitaboo(const QString& name, void (BookDownloader::*onSuccess)(QNetworkReply*), bool withProgress);
    void endKitabooRoad(bool showError);
    // The database the Kitaboo road works in closes: the road stops without a word.
    void dropKitabooRoad();
    // The road stops where it is: its request aborted, its staging folder gone.
    void stopKitabooRoad();

    // A file of the book folder by its relative path; empty when the book has no
    // folder (an ISBN that is not one plain folder name).
    QString bookFile(const QString& relative) const;

    pgr::Volume m_volume;
    // The Kitaboo road's loops let events run: a deleteLater() given meanwhile waits
    // for them to return.
    pgr::DeleteHold m_deleteHold;
    // Absolute; empty for a refused ISBN.
    QString m_bookFolder;
    // The Kitaboo request in flight (one at a time per downloader).
    QPointer<QNetworkReply> m_kitabooReply;
    QMetaObject::Connection m_onlineWatch;
    bool m_kitabooRoadEnded = false;
    std::unique_ptr<QTemporaryDir> m_kitabooStaging;
    // The Kitaboo road goes with the database it began on.
    std::unique_ptr<pgr::DbWork> m_kitabooWork;
    // How each volume sync under way (by its address) is given up.
    QHash<QObject*, std::function<void()>> m_pagoraGiveUps;
};
