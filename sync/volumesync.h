#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "foundation/deletehold.h"

#include <QByteArray>
#include <QDir>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QNetworkReply;

namespace pgr {

class AsideJournal;
class DbWork;

// Brings one book of the program's own format in line with the content service:
// the volume description ("volume.xml") is fetched, checked and applied; the full
// sync brings units, unit resources, edition levels, tool settings and glossary
// in line with it and fills the step queue; the steps then fetch the manifest,
// the spine, the posters, the asset archives and the chapter covers, one after
// the other. A run ends with exactly one volumeSyncFinished or
// volumeSyncFinishedWithErrors carrying every message recorded, and the first one
// when it is written for the reader (the book needs a newer program; the server
// cannot give the book now): the others are technical texts of the network or the
// parser, for the log. A run goes with the database it began on: when that closes
// (a sign-out, another user's sign-in), the run is abandoned there and
// volumeSyncDropped() is all that comes of it.
class VolumeSync : public QObject
{
    Q_OBJECT

public:
    enum QueueTokenType {
        VolumeResources = 0,
        VolumeToc = 1,
        Posters = 2,
        ChapterCovers = 3,
        InternalAssets = 4,
        OtherAssets = 5,
    };
    Q_ENUM(QueueTokenType)

    explicit VolumeSync(const Volume& volume, QObject* parent = nullptr);
    // A run still under way is abandoned (see abandon()).
    ~VolumeSync() override;

    // Ends a run under way without its end signal (its owner gave it up: the
    // client went offline, the download was dropped): what the run set aside is
    // put back, and answers still on their way are ignored.
    void abandon();
    bool isRunning() const { return m_running; }

    QDomElement getXmlFromVolume(Volume& volume);
    bool checkVolumeXmlVersion(QDomElement root);
    void parseVolumeXml(QDomElement root, bool takeMetadata);
    void doSyncTokenOperations();
    void operationStarted() {}
    void operationFinished();
    void operationFinishedWithError(const QString& message);

    // The unit fields a "unit" element of the description gives (the order too
    // when `withOrder`); not saved.
    void readUnitElement(const QDomElement& element, Unit& unit, bool withOrder) const;
    // The unit resources and dependencies of a "unit" element, for its desktop
    // "resource" elements.
    void createUnitResources(const QDomElement& element, const Unit& unit);
    void createLegacyResource(const QString& archive, const Unit& unit);
    void createV3Resource(QDomElement element, Unit unit);
    void resetBookAssets();
    void doDownloadPosters();
    void downloadChapterCovers();
    void doSyncOtherAssets();

    const Volume& volume() const { return m_volume; }
    QList<QueueTokenType> queue() const { return m_tokenQueue; }
    // The high-density name of a cover path: "@2x" before the last dot of its
    // file name; empty when the file name has no dot.
    static QString coverHighDensityName(const QString& path);
    // The text for a manifest the server answered with something else.
    static QString manifestUnreachableText();

Q_SIGNALS:
    void volumeSyncProgress(int volumeId, int done, int total);
    void volumeSyncFinished(int volumeId);
    // `readerMessage`: the first error when it is written for the reader, else empty.
    void volumeSyncFinishedWithErrors(int volumeId, QList<QString> errors, QString readerMessage);
    void syncProgress(int done, int total);
    // The run was abandoned because its database closed; no end signal follows.
    void volumeSyncDropped();

public Q_SLOTS:
    void doSyncVolume();
    void updateVolume();
    void updateVolumeFromString(QByteArray data, bool takeMetadata = false);
    void doSyncVolumeFull();
    void doSyncVolumeFull(bool local);
    void doSyncVolumeResources();
    void updateVolumeResources();
    bool updateVolumeResourcesFromString(const QString& json, const QString& isbn,
                                         const QString& isbnPlus = QString());
    bool updateVolumeResourcesFromFS(const QString& isbn, const QString& isbnPlus);
    void parseManifestJson(const QString& json);
    void doSyncVolumeTOC();
    void updateVolumeTOC();
    void doSyncInternalAssets();
    void updateInternalAssets();
    void debugProgress(qint64 received, qint64 total);
    void remove();

protected:
    bool event(QEvent* event) override;

private Q_SLOTS:
    void on_postersDownloaded();
    void thumbDownloaded(int id, QString isbn, QDir path);
    void thumbDownloadFailure();
    void fallImageTo1x();
    void on_AssetDownloaded();

private:
    // Dropped: the sync was deleted while the archive unpacked; nothing of it may
    // be touched any more.
    enum class AssetOutcome { Written, NotWritten, UnzipFailed, Dropped };

    QString bookFolder() const;
    QNetworkReply* requestResource(const QString& isbn, const QString& name);
    // Records a message without ending the run; the run reports it at its end.
    void recordError(const QString& message);
    // Records a text written for the reader, and ends the run unless `goOn`.
    void recordReaderError(const QString& text, bool goOn);
    void endRun();
    void reportProgress();
    void editionLevelUpdate(const QDomElement& root);
    void syncUnitElement(const QDomElement& element, const QList<Unit>& oldUnits, QStringList& seen,
                         QList<Unit>& processed);
    void removeUnlistedUnits(const QStringList& seen);
    void syncToolSettings(const QDomElement& root);
    void syncGlossary(const QDomElement& root);
    // Writes the finished reply's body to `asset` in the book folder and unpacks
    // it when it is an archive.
    AssetOutcome writeAsset(QNetworkReply* reply, const QString& asset);
    // The finished reply of an asset written (and unpacked), its failure
    // recorded; false when the sync was dropped meanwhile.
    bool takeAsset(QNetworkReply* reply);
    void coverEnded(QObject* download);
    // The reply's body streams to `target` while it arrives; false (nothing
    // requested further) when the file cannot be made.
    static bool streamReplyTo(QNetworkReply* reply, const QString& target);
    // Moves the streamed body onto its target; true when it is there whole.
    static bool finishStream(QNetworkReply* reply);
    void putBackHeldAssets();
    bool writeBookFile(const QString& name, const QByteArray& data);
    // The run is bound to the open database (once per run).
    void bindToDatabase();

    Volume m_volume;
    int m_operationCount = 0;
    int m_progressDone = 0;
    int m_progressTotal = 0;
    QList<QString> m_errors;
    QString m_readerMessage;
    bool m_plusManifestRequested = false;
    QDomDocument m_volumeDocument;
    QDomElement m_volumeXml;
    QList<QueueTokenType> m_tokenQueue;
    int m_pendingDownloads = 0;

    // A run is under way: one end is reported, then nothing until the next start.
    bool m_running = false;
    // The loops of the description's reading let events run: a deleteLater() given
    // meanwhile waits for them to return.
    DeleteHold m_deleteHold;
    bool m_queueDone = false;
    bool m_levelManifestPending = false;
    // What the reset set aside, through the journal of the run (settled at the next
    // start when the process ends first), put back at the end unless the run
    // replaced it: the spine with its posters, and the asset folders.
    std::unique_ptr<AsideJournal> m_held;
    QStringList m_heldSpine;
    QStringList m_heldAssets;
    bool m_descriptionApplied = false;
    QList<QObject*> m_endedCovers;
    std::unique_ptr<DbWork> m_work;
};

} // namespace pgr
