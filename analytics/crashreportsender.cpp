/*
 * Sends a crash report as a chain of three uploads, driven by signals while sendReport holds its
 * caller in a local event loop. Each step registers its successor with onNextComplete, then hands
 * its data to put, and startUpload emits complete when the reply has finished. A missing file, a
 * network error or a timeout leads to endWait, which marks the chain as ended, cleans up and
 * leaves the loop. Nothing sets m_ended back, so one Report object carries one report.
 */
#include "analytics/crashreportsender.h"

#include "account/apiv5manager.h"
#include "account/session.h"
#include "analytics/analyticslog.h"
#include "analytics/errorformdialog.h"
#include "content/contentreference.h"
#include "foundation/dbconfig.h"
#include "foundation/deviceid.h"
#include "foundation/globals.h"
#include "foundation/model.h"
#include "foundation/namsingleton.h"
#include "foundation/resourcemanager.h"
#include "foundation/version.h"
#include "foundation/zipmanager.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QUuid>

Report::Report(ErrorFormDialog* dialog) : m_dialog(dialog), m_reportId(pgr::Model::newPgrId())
{
    if (ApiV5Manager* api = Globals::apiManager) {
        m_reportBase = api->getServerUrlFromEndPoint(QStringLiteral("report"));
        m_account = api->lastUser();
    } else {
        m_account = QStringLiteral("anonymous");
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        qCWarning(pgr::lcAnalytics) << "crash report: no answer within" << m_uploadTimeout << "ms";
        // Aborting normally makes the reply report an error, which already ends the chain; the
        // endWait below covers the case of no reply and otherwise does nothing.
        if (m_currentReply)
            m_currentReply->abort();
        endWait();
    });
    if (m_dialog) {
        if (m_account == QLatin1String("anonymous"))
            m_dialog->showEMailEdit();
        // With both objects on one thread the slot runs inside the dialog's emit, which therefore
        // returns only when the report has ended.
        connect(m_dialog, &ErrorFormDialog::confirmReport, this, &Report::sendReport);
    }
}

Report::~Report()
{
    if (m_currentReply) {
        m_currentReply->disconnect(this);
        m_currentReply->deleteLater();
    }
    removeTemporaries();
}

QString Report::logPath() const
{
    return pgr::ResourceManager().getLogFilePath();
}

QString Report::tracebackTail(const QString& logPath)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = log.readAll();
    int feeds = 0;
    qsizetype start = 0;
    // Scans backwards for the 101st line feed. In a log that ends with a line feed, that last one
    // is the first counted, which leaves 100 whole lines; otherwise the unfinished last line comes
    // on top of the 100. With fewer feeds start stays 0 and the whole log is taken.
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        if (bytes.at(i) == '\n' && ++feeds == 101) {
            start = i + 1;
            break;
        }
    }
    QByteArray tail = bytes.mid(start);
    // The text stops at the first zero byte in the tail; what follows it is not sent.
    const qsizetype nul = tail.indexOf('\0');
    if (nul >= 0)
        tail.truncate(nul);
    return QString::fromUtf8(tail);
}

void Report::sendReport(const QString& message, const QString& email)
{
    // Must be worked out before the next step: the home folder belongs to the account found at
    // construction, not to the address the user typed.
    const QString homeDir = pgr::ResourceManager().getPagoraUserHome(m_account).absolutePath();
    if (m_account == QLatin1String("anonymous") && !email.isEmpty())
        m_account = email;

    ApiV5Manager* api = Globals::apiManager;
    Session* session = api ? api->session() : nullptr;
    const QVariantMap portal = session ? session->orvessaAccount() : QVariantMap();
    const pgr::ContentReference& position = pgr::ContentReference::getInstance();
    const int accountType = session ? int(session->accountType()) : 0;

    const QJsonObject report{{QStringLiteral("version"), getPackageVersion()},
                             {QStringLiteral("message"), message},
                             {QStringLiteral("connectivity_type"), QStringLiteral("1")},
                             {QStringLiteral("platform"), QStringLiteral("PagoraX")},
                             {QStringLiteral("di"), getMachineId()},
                             {QStringLiteral("home_dir"), homeDir},
                             {QStringLiteral("account"), m_account},
                             {QStringLiteral("logged_with"), QString::number(accountType)},
                             {QStringLiteral("account_myo"), portal.value(QStringLiteral("username")).toString()},
                             {QStringLiteral("volumeId"), position.getSelectedBook()},
                             {QStringLiteral("unitID"), QString::number(position.getUnit())},
                             {QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch()},
                             {QStringLiteral("traceback_tail"), tracebackTail(logPath())}};
    QByteArray document = QJsonDocument(report).toJson(QJsonDocument::Compact);

    // Registered before the upload starts, so that its completion cannot be missed.
    onNextComplete([this] { sendTraceback(); });
    put(document);
    // An exit() issued before exec() has no effect, so entering the loop after the chain has
    // already ended would wait for ever.
    if (!m_ended)
        m_loop.exec();
}

// The connection is dropped before its slot runs, so next can register the following link on the
// same signal without being called again itself. A failed upload also finishes and emits complete,
// but operationError has ended the chain by then and next is skipped.
void Report::onNextComplete(std::function<void()> next)
{
    connect(
        this, &Report::complete, this,
        [this, next = std::move(next)] {
            if (!m_ended)
                next();
        },
        Qt::SingleShotConnection);
}

void Report::sendTraceback()
{
    const QString log = logPath();
    if (!QFile::exists(log)) {
        qCDebug(pgr::lcAnalytics) << "Debuglog doesn't exist!!!";
        // Ending here also skips the database, which is sent only after the log has been uploaded.
        endWait();
        return;
    }
    const QString archive = pgr::ResourceManager().getTmpDir().filePath(QStringLiteral("debuglog_report.zip"));
    ZipManager zip;
    if (!zip.compressFile(log, archive, QString())) {
        qCInfo(pgr::lcAnalytics) << "Zipping debuglog Error";
        endWait();
        return;
    }
    // Kept in a member because the network manager reads from the open file while the upload runs,
    // after this function has returned.
    m_archive = std::make_unique<QFile>(archive);
    if (!m_archive->open(QIODevice::ReadOnly)) {
        qCInfo(pgr::lcAnalytics) << "Problem opening debuglog zip buffer.";
        endWait();
        return;
    }
    onNextComplete([this] { sendDatabase(); });
    put(m_archive.get(), QStringLiteral("traceback"));
}

QString Report::makeDatabaseCopy()
{
    pgr::DbConfig* config = pgr::DbConfig::getInstance();
    QSqlDatabase source = config->getDb();
    if (!source.isOpen())
        return QString();
    // The report id gives each report its own folder; VACUUM INTO refuses a target file that
    // already has content.
    m_workFolder = pgr::ResourceManager().getTmpDir().filePath(QStringLiteral("crashreport-") + m_reportId);
    if (!QDir().mkpath(m_workFolder))
        return QString();
    const QString copy = QDir(m_workFolder).filePath(pgr::DbConfig::databaseFileName());
    // A consistent snapshot of the open database, whatever its journal holds.
    QString quoted = copy;
    // The path goes into the SQL as a quoted literal, so a quote in it is doubled: d'arte becomes
    // d''arte.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    QSqlQuery snapshot(source);
    if (!snapshot.exec(QStringLiteral("VACUUM INTO '%1'").arg(quoted))) {
        qCWarning(pgr::lcAnalytics) << "crash report: the database could not be copied:" << snapshot.lastError().text();
        return QString();
    }
    // The copy loses the session token and any stored password; the freed pages are
    // overwritten and dropped, so no trace of either stays in the file.
    bool cleaned = false;
    const QString name = QStringLiteral("crash-report-copy-") + m_reportId;
    {
        // The enclosing block destroys the handles before removeDatabase, which expects no
        // QSqlDatabase or QSqlQuery to be using the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(copy);
        if (db.open()) {
            QSqlQuery query(db);
            // The setting belongs to this connection and must come before the updates, whose old
            // content it overwrites with zeros.
            cleaned = query.exec(QStringLiteral("PRAGMA secure_delete = ON"));
            const QSqlRecord user = db.record(QStringLiteral("ZUSER"));
            // A column the table does not have is skipped and not counted as a failure; after a
            // real failure the remaining statements are not run.
            for (const char* column : {"ZCURR_SESSION", "ZCREDPASSWORD"}) {
                if (user.contains(QLatin1String(column)))
                    cleaned =
                        cleaned && query.exec(QStringLiteral("UPDATE ZUSER SET %1 = ''").arg(QLatin1String(column)));
            }
            cleaned = cleaned && query.exec(QStringLiteral("VACUUM"));
            if (!cleaned)
                qCWarning(pgr::lcAnalytics)
                    << "crash report: the copy could not be cleaned:" << query.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!cleaned) {
        // A copy that could not be opened or fully cleaned is deleted, and the empty result makes
        // sendDatabase end the chain without uploading it.
        QFile::remove(copy);
        return QString();
    }
    return copy;
}

void Report::sendDatabase()
{
    const QString database =
        pgr::DbConfig::getInstance()->getBaseDirectory().filePath(pgr::DbConfig::databaseFileName());
    if (!QFile::exists(database)) {
        qCInfo(pgr::lcAnalytics) << "Database doesn't exist!!!";
        endWait();
        return;
    }
    const QString copy = makeDatabaseCopy();
    // Set before the compression, so that removeTemporaries finds the archive even if zipping
    // fails half way.
    m_databaseArchive = pgr::ResourceManager().getTmpDir().filePath(QStringLiteral("pagora_report.zip"));
    ZipManager zip;
    if (copy.isEmpty() || !zip.compressFile(copy, m_databaseArchive, QString())) {
        qCInfo(pgr::lcAnalytics) << "Zipping Database Error";
        endWait();
        return;
    }
    // Only the archive goes: the copy is not needed any more.
    QFile::remove(copy);
    m_archive = std::make_unique<QFile>(m_databaseArchive);
    if (!m_archive->open(QIODevice::ReadOnly)) {
        qCInfo(pgr::lcAnalytics) << "Problem opening database zip buffer.";
        endWait();
        return;
    }
    onNextComplete([this] { operationSuccess(); });
    put(m_archive.get(), QStringLiteral("db"));
}

void Report::put(QByteArray& document)
{
    const QUrl address(QStringLiteral("%1/%2/%3").arg(m_reportBase, QStringLiteral("report"), m_reportId));
    qCDebug(pgr::lcAnalytics) << "Sending report to:" << address;
    QNetworkRequest request(address);
    request.setRawHeader("User-Agent", "PagoraX");
    startUpload(pgr::NAMSingleton::getInstance()->get()->put(request, document));
}

void Report::put(QFile* archive, const QString& kind)
{
    const QUrl address(QStringLiteral("%1/%2/%3/%4").arg(m_reportBase, QStringLiteral("report"), m_reportId, kind));
    QNetworkRequest request(address);
    request.setRawHeader("User-Agent", "PagoraX");
    startUpload(pgr::NAMSingleton::getInstance()->get()->put(request, archive));
}

void Report::startUpload(QNetworkReply* reply)
{
    if (m_currentReply) {
        m_currentReply->disconnect(this);
        // Not deleted at once: the next upload is started from inside the previous reply's
        // finished signal, and that reply must outlive its own emission.
        m_currentReply->deleteLater();
    }
    m_currentReply = reply;
    connect(reply, &QNetworkReply::errorOccurred, this, &Report::operationError);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Stopped before complete is emitted, because the next link starts the timer again for its
        // own upload.
        if (reply == m_currentReply)
            m_timer->stop();
        Q_EMIT complete();
    });
    // The limit covers the whole upload, not the silence between packets; at the default of 30000
    // ms the three uploads may take 90 seconds together.
    m_timer->start(m_uploadTimeout);
}

void Report::operationSuccess()
{
    qCDebug(pgr::lcAnalytics) << "Report::postmessage.ok()";
    endWait();
}

void Report::operationError(QNetworkReply::NetworkError code)
{
    qCDebug(pgr::lcAnalytics).noquote() << "QNetworkReply::NetworkError"
                                        << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    endWait();
}

void Report::endWait()
{
    // One failure can arrive here more than once, such as an abort's error followed by the timeout
    // handler's own call; only the first acts.
    if (m_ended)
        return;
    m_ended = true;
    m_timer->stop();
    removeTemporaries();
    m_loop.exit(0);
}

void Report::removeTemporaries()
{
    // Closed first, as Windows does not delete a file that is still open.
    m_archive.reset();
    if (!m_databaseArchive.isEmpty())
        QFile::remove(m_databaseArchive);
    // An empty path must not get past this test: QDir takes it as the current folder, whose
    // contents would then be deleted.
    if (!m_workFolder.isEmpty())
        QDir(m_workFolder).removeRecursively();
}
