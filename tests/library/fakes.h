#pragma once

#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "library/apiclient.h"
#include "library/librarysync.h"
#include "library/unitdownloader.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

// A unit downloader the tests drive by hand: it records what it was asked and
// reports progress and the end of a job when the test says so.
class FakeDownloader : public UnitDownloaderInterface
{
    Q_OBJECT

public:
    FakeDownloader() { all().append(this); }
    ~FakeDownloader() override { all().removeAll(this); }

    static QList<QPointer<FakeDownloader>>& all()
    {
        static QList<QPointer<FakeDownloader>> list;
        return list;
    }
    static void install()
    {
        all().clear();
        UnitDownloaderInterface::setFactory([] { return new FakeDownloader(); });
    }
    // The downloader asked most recently for the archive `name`.
    static FakeDownloader* forName(const QString& name)
    {
        for (int i = all().size() - 1; i >= 0; --i) {
            if (all().at(i) && all().at(i)->lastName == name)
                return all().at(i);
        }
        return nullptr;
    }

    // The downloader last asked for an archive of the unit `unitId`.
    static FakeDownloader* forUnit(int unitId)
    {
        for (int i = all().size() - 1; i >= 0; --i) {
            if (all().at(i) && all().at(i)->lastUnit == unitId)
                return all().at(i);
        }
        return nullptr;
    }

    void setVolume(pgr::Volume v) override { volume = v; }
    void downloadUnitResource(int unitId, QString, QString, QString resourceName) override
    {
        lastUnit = unitId;
        lastName = resourceName;
        ++starts;
    }
    void cancelUnitResourceDownload(int, QString) override { ++cancels; }
    bool removeUnitResource(int, QString) override { return true; }

    // Ends the job: marks the archive ready (and its update done) in the
    // database on success, as the real downloader does.
    void finish(const QString& error = QString())
    {
        if (error.isEmpty()) {
            for (pgr::UnitResource r : pgr::UnitResource().findByUnitIdName(lastUnit, lastName)) {
                r.setUpdated(false);
                r.setReadyAndUpdateDependencies(true);
            }
        }
        Q_EMIT unitResourceDownloadFinished(error);
    }
    void progress(int percent) { Q_EMIT unitResourceProgress(percent); }

    pgr::Volume volume;
    int lastUnit = -1;
    QString lastName;
    int starts = 0;
    int cancels = 0;
};

// A REST client stand-in that fetches resources from a local server.
class FakeApiClient : public ApiClient
{
    Q_OBJECT

public:
    bool online() const override { return m_online; }
    void setOnlineState(bool on)
    {
        m_online = on;
        Q_EMIT onlineChanged();
    }
    bool hasMetadata(const QString& isbn) const override { return metadata.contains(isbn); }
    QVariantMap metadataEntry(const QString& isbn) const override { return metadata.value(isbn); }
    QNetworkReply* downloadResource(QString isbn, QString name) override
    {
        requested.append(name);
        QUrl url = base;
        url.setPath(QStringLiteral("/books/%1/resource/%2").arg(isbn, name));
        QNetworkReply* reply = nam.get(QNetworkRequest(url));
        replies.append(reply);
        return reply;
    }
    // Every reply handed out has been answered (and handled: the book deletes it).
    bool allAnswered() const
    {
        return std::all_of(replies.cbegin(), replies.cend(), [](const auto& r) { return !r || r->isFinished(); });
    }

    QHash<QString, QVariantMap> metadata;
    QUrl base;
    QStringList requested;
    QList<QPointer<QNetworkReply>> replies;
    QNetworkAccessManager nam;
    bool m_online = true;
};

// Catalogue rows for one book of the program's own format.
struct BookFixture
{
    pgr::Volume volume;
    QList<pgr::Unit> units;

    explicit BookFixture(const QString& isbn = QStringLiteral("9788800000001"),
                         const QString& format = QStringLiteral("pagora"))
    {
        volume.setIsbn(isbn);
        volume.setTitle(QStringLiteral("Libro ") + isbn);
        volume.setIsHidden(false);
        volume.setBookFormat(format);
        volume.save();
    }
    pgr::Unit& addUnit(const QString& pgrid, const QString& group = QString())
    {
        pgr::Unit u;
        u.setPgrid(pgrid);
        u.setName(pgrid);
        u.setDirName(pgrid);
        u.setChapterGroupTitle(group);
        u.setUnitOrder(int(units.size()));
        volume.addUnit(u);
        units.append(u);
        return units.last();
    }
    pgr::UnitResource addResource(const pgr::Unit& unit, const QString& name, qint64 size, bool ready = false,
                                  bool updated = false, qint64 fullSize = 0)
    {
        pgr::UnitResource r;
        r.setUnitId(unit.getId());
        r.setVolumeIsbn(volume.getIsbn());
        r.setName(name);
        r.setSize(size);
        r.setFullSize(fullSize);
        r.setReady(ready);
        r.setUpdated(updated);
        r.setArchiveFileName(name + QStringLiteral(".zip"));
        r.save();
        return r;
    }
};
