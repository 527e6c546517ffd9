#pragma once

// What the cloud tests share: a private user with its database, the REST API
// stood in by one local server answering the cloud endpoints, a REST client
// signed in with a token and held by Globals (as the program's is), and the
// service's message boxes recorded instead of shown.

#include "account/apisettings.h"
#include "account/apiv5manager.h"
#include "account/session.h"
#include "cloud/cloudsync.h"
#include "cloud/fsyncsingleton.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "tests/support/standincloud.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"
#include "userdata/statemeta.h"

#include <QBuffer>
#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <memory>

namespace pgr::test {

inline const QString cloudToken = QStringLiteral("T-cloud-7f3e-secret");

class CloudFixture
{
public:
    // `transferTimeout`: how long a transfer may stall before it fails (a test that
    // holds answers gives itself longer).
    explicit CloudFixture(int transferTimeout = 1500)
    {
        user = std::make_unique<TempUser>();
        api = std::make_unique<StandInServer>();
        cloud = std::make_unique<StandInCloud>(*api);
        ApiSettings settings;
        settings.mainRoot = api->url(QStringLiteral("/"));
        settings.fastRoot = api->url(QStringLiteral("/"));
        settings.pingUrl = api->url(QStringLiteral("/ping"));
        // A transfer that stalls fails soon.
        settings.transferTimeout = transferTimeout;
        client = std::make_unique<ApiV5Manager>(settings);
        client->session()->setID(cloudToken);
        Globals::apiManager = client.get();
        boxes().clear();
        pgr::CloudSync::setMessageBox([](const QString& text) { boxes().append(text); });
    }
    ~CloudFixture()
    {
        pgr::CloudSync::setMessageBox({});
        Globals::apiManager = nullptr;
    }

    static QStringList& boxes()
    {
        static QStringList texts;
        return texts;
    }

    QString home() const { return ResourceManager().getPagoraCurrentUserHome().absolutePath(); }
    QString clips() const { return ResourceManager().getClipDir().absolutePath(); }
    QString maps() const { return ResourceManager().getMapsDir().absolutePath(); }
    QString tmp() const { return ResourceManager().getTmpDir().absolutePath(); }
    QString boards() const { return ResourceManager().getBoardsDir().absolutePath(); }

    std::unique_ptr<TempUser> user;
    std::unique_ptr<StandInServer> api;
    std::unique_ptr<StandInCloud> cloud;
    std::unique_ptr<ApiV5Manager> client;
};

inline QByteArray cloudPng(QColor colour, QSize size = QSize(6, 4))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline bool cloudWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file below `folder`, hidden ones too (a half-written file would be one), sorted.
inline QStringList cloudFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

inline QByteArray cloudRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names of the signals a spy on the service saw, in order (for the plain
// signals: "syncFinished", "syncError:<reason>", ...).
class CloudSignals : public QObject
{
public:
    explicit CloudSignals(pgr::CloudSync* service)
    {
        using S = pgr::CloudSync;
        connect(service, qOverload<>(&S::syncFinished), this, [this] { seen << QStringLiteral("syncFinished"); });
        connect(service, qOverload<QString>(&S::syncFinished), this,
                [this](const QString& r) { seen << QStringLiteral("syncFinished:") + r; });
        connect(service, &S::syncError, this, [this](const QString& r) { seen << QStringLiteral("syncError:") + r; });
        connect(service, &S::syncCancelled, this, [this] { seen << QStringLiteral("syncCancelled"); });
        connect(service, &S::syncDownloadState, this, [this] { seen << QStringLiteral("syncDownloadState"); });
        connect(service, &S::cloudSyncProgress, this, [this] { seen << QStringLiteral("cloudSyncProgress"); });
        connect(service, &S::cloudSyncProgressDelete, this,
                [this] { seen << QStringLiteral("cloudSyncProgressDelete"); });
        connect(service, &S::cloudSyncDownloadProgress, this,
                [this] { seen << QStringLiteral("cloudSyncDownloadProgress"); });
        connect(service, &S::uploadProgressInfo, this,
                [this](int a, int b) { seen << QStringLiteral("upload:%1/%2").arg(a).arg(b); });
        connect(service, &S::downloadProgressInfo, this,
                [this](int a, int b) { seen << QStringLiteral("download:%1/%2").arg(a).arg(b); });
        // Every box shows between the signals.
        pgr::CloudSync::setMessageBox([this](const QString& text) {
            CloudFixture::boxes().append(text);
            seen << QStringLiteral("box");
        });
    }
    ~CloudSignals() override
    {
        pgr::CloudSync::setMessageBox([](const QString& text) { CloudFixture::boxes().append(text); });
    }
    QStringList seen;
};

// Every load ends with syncDownloadState() (and a download run, when one starts, with
// its own syncFinished()): waits for all of it.
inline void waitForTheLoad(CloudSignals& spy)
{
    QTRY_VERIFY2(spy.seen.contains(QStringLiteral("syncDownloadState")), qPrintable(spy.seen.join(QLatin1Char(' '))));
    QTRY_VERIFY(!pgr::CloudSync::getInstance()->isBusy());
    QTRY_VERIFY(!FSyncSingleton::getInstance()->isRunning());
}

// Saves the user's data into the current state "s1" (made here, on the server too) and
// waits for the end.
inline void saveAsTheCurrentState(CloudFixture& fixture, CloudSignals& spy)
{
    StateMeta row;
    row.setPgrId(QStringLiteral("s1"));
    row.setTitle(QStringLiteral("Compiti"));
    row.setCurrent(true);
    QVERIFY(row.save());
    fixture.cloud->addState(QStringLiteral("s1"), QStringLiteral("Compiti"));
    pgr::CloudSync::getInstance()->saveState(QStringLiteral("s1"));
    QTRY_VERIFY2(spy.seen.contains(QStringLiteral("syncFinished")), qPrintable(spy.seen.join(QLatin1Char(' '))));
    QTRY_VERIFY(!pgr::CloudSync::getInstance()->isBusy());
    QTRY_VERIFY(!FSyncSingleton::getInstance()->isRunning());
}

} // namespace pgr::test
