/*
 * Reads and writes the current user's settings as text rows keyed by name, and tells listeners
 * when one is set. Reads run a query on the database open at that moment, and the only values held
 * in memory are integers waiting for a deferred write. Those wait in a map under one shared timer,
 * and end up in the same immediate write as direct calls, so both paths raise the same signals.
 * The waiting values must be flushed before the open database changes, which the handlers
 * registered on first use take care of.
 */
#include "foundation/pgconfig.h"

#include "foundation/dbconfig.h"
#include "foundation/foundationlog.h"
#include "foundation/settingskeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace pgr {

namespace {
constexpr int kDeferredWriteMs = 500;
}

PgConfig* PgConfig::getInstance()
{
    static PgConfig* instance = [] {
        auto* config = new PgConfig;
        // Pending deferred writes belong to the database that is open now: write
        // them before it is closed, switched or reset, and before the program quits.
        DbConfig::getInstance()->addBeforeCloseHandler([config] { config->flush(); });
        // Without an application object at the first call this connection is not made, and the
        // before-close handler alone flushes.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, config, &PgConfig::flush);
        return config;
    }();
    return instance;
}

PgConfig::PgConfig() : m_tableName(QStringLiteral("ZCONFIG"))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PgConfig::applyPending);
}

// A null `key` reads the whole table. A failed query gives an empty map, which callers cannot tell
// from a missing key. Should a key have several rows, the last one read wins.
QMap<QString, QString> PgConfig::findRows(const QString* key)
{
    QMap<QString, QString> result;
    QSqlQuery query(DbConfig::getInstance()->getDb());
    QString sql = QStringLiteral("SELECT ZKEY, ZVALUE FROM ") + m_tableName;
    if (key)
        sql += QStringLiteral(" WHERE ZKEY=:KEY");
    query.prepare(sql);
    if (key)
        query.bindValue(QStringLiteral(":KEY"), *key);
    if (!query.exec()) {
        qCDebug(lcFoundation) << "error querying for config (" << DbConfig::getInstance()->getDb().lastError().text()
                              << ")";
        return result;
    }
    while (query.next())
        result.insert(query.value(0).toString(), query.value(1).toString());
    return result;
}

QMap<QString, QString> PgConfig::findAll()
{
    return findRows(nullptr);
}

// What is thrown is a plain QString, so a handler for std::exception does not catch it.
QString PgConfig::findOne(const QString& key)
{
    const auto rows = findRows(&key);
    if (rows.isEmpty()) {
        qCWarning(lcFoundation) << "Database configuration flag not found: " << key;
        throw QString(QStringLiteral("Not found"));
    }
    return rows.value(key);
}

QString PgConfig::findOne(const QString& key, const QString& defaultValue)
{
    const auto rows = findRows(&key);
    return rows.isEmpty() ? defaultValue : rows.value(key);
}

int PgConfig::findOne(const QString& key, int defaultValue)
{
    const auto rows = findRows(&key);
    if (rows.isEmpty())
        return defaultValue;
    // Text that is not entirely a decimal integer counts as missing: "42" gives 42, while "42px"
    // or an empty text gives the default.
    bool ok = false;
    const int value = rows.value(key).toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool PgConfig::setConfig(const QString& key, const QString& value)
{
    // An immediate write supersedes a deferred one of the same key, which would
    // otherwise overwrite it later with an older value.
    m_pending.remove(key);
    // Other keys still waiting keep their running countdown.
    if (m_pending.isEmpty())
        m_timer.stop();

    qCDebug(lcFoundation) << "Update config" << key << "=" << value;
    const QMap<QString, QString> stored = findRows(&key);
    // A value already stored is not written again: every write outside a
    // transaction is a commit, and a commit waits for the disk. (An empty text
    // is always written: a stored NULL reads as empty too.)
    const bool unchanged = !value.isEmpty() && stored.contains(key) && stored.value(key) == value;
    if (!unchanged) {
        QSqlQuery query(DbConfig::getInstance()->getDb());
        // The lookup above also decides between changing the key's row and adding one.
        if (!stored.isEmpty()) {
            query.prepare(QStringLiteral("UPDATE ") + m_tableName + QStringLiteral(" SET ZVALUE=:VALUE")
                          + QStringLiteral(" WHERE ZKEY=:KEY"));
        } else {
            query.prepare(QStringLiteral("INSERT INTO ") + m_tableName + QStringLiteral(" (ZKEY,ZVALUE)")
                          + QStringLiteral(" VALUES") + QStringLiteral(" (:KEY,:VALUE)"));
        }
        query.bindValue(QStringLiteral(":KEY"), key);
        query.bindValue(QStringLiteral(":VALUE"), value);
        if (!query.exec())
            return false;
    }

    // Reached also when the write was skipped as unchanged, so listeners hear of every successful
    // call; a failed write has already returned.
    Q_EMIT configChanged();
    if (key == keys::bookshelfBooklistFavorites)
        Q_EMIT favoritesChanged();
    if (key == keys::lastViewedVolume || key == keys::lastViewedPage)
        Q_EMIT lastViewedVolumeChanged(value);
    if (key == keys::pageCacheMaxSize)
        Q_EMIT pageCacheSizeChanged(value.toInt(nullptr, 10));
    return true;
}

bool PgConfig::setConfig(const QString& key, int value)
{
    return setConfig(key, QString::number(value));
}

void PgConfig::setConfigAsync(const QString& key, int value)
{
    // A later value for the same key replaces the waiting one, and each call restarts the
    // countdown for all keys. Page 10 at 0 ms and page 11 at 300 ms give one write, of 11, at
    // about 800 ms.
    m_pending.insert(key, value);
    m_timer.start(kDeferredWriteMs);
}

void PgConfig::applyChangeRequest(const QString& key, int value)
{
    setConfig(key, value);
}

void PgConfig::applyPending()
{
    m_timer.stop();
    // setConfig() removes keys from m_pending, and slots on its signals may queue new values.
    // Looping over a copy keeps the iterator valid through both.
    const QMap<QString, int> pending = m_pending;
    m_pending.clear();
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        applyChangeRequest(it.key(), it.value());
}

void PgConfig::flush()
{
    if (!m_pending.isEmpty())
        applyPending();
}

void PgConfig::updateAdoptionsModalStatus(bool show)
{
    // Once this value is stored, neither argument replaces it here. A missing row reads as an
    // empty text and goes on to the write.
    if (findOne(keys::showAdoptionsModal, QString()) == QLatin1String("USER_DONT_SHOW"))
        return;
    setConfig(keys::showAdoptionsModal, show ? QStringLiteral("CONFIG_SHOW") : QStringLiteral("CONFIG_DONT_SHOW"));
}

} // namespace pgr
