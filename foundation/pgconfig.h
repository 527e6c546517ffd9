#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

namespace pgr {

// Key/value settings of the current user, one row of ZCONFIG per key. Reads go
// to the database every time, so switching the open database switches the
// settings. One deferred integer write gathers bursts (the page being read).
class PgConfig : public QObject
{
    Q_OBJECT
public:
    static PgConfig* getInstance();

    // Every stored setting.
    QMap<QString, QString> findAll();
    // The stored text; throws the QString "Not found" when the key has no row.
    QString findOne(const QString& key);
    QString findOne(const QString& key, const QString& defaultValue);
    int findOne(const QString& key, int defaultValue);
    // Reads with a default never log; spelled out so a literal default picks the text form.
    QString findOne(const QString& key, const char* defaultValue)
    {
        return findOne(key, QString::fromUtf8(defaultValue));
    }

    bool setConfig(const QString& key, const QString& value);
    bool setConfig(const QString& key, int value);
    bool setConfig(const QString& key, const char* value) { return setConfig(key, QString::fromUtf8(value)); }
    // Writes `value` 500 ms after the last call for any key; a burst writes once.
    void setConfigAsync(const QString& key, int value);
    // Writes the pending deferred values now (before the database closes).
    void flush();
    bool hasPendingWrites() const { return !m_pending.isEmpty(); }

    void updateAdoptionsModalStatus(bool show);

Q_SIGNALS:
    void configChanged();
    void favoritesChanged();
    void lastViewedVolumeChanged(QString value);
    void pageCacheSizeChanged(int size);

private Q_SLOTS:
    void applyChangeRequest(const QString& key, int value);
    void applyPending();

private:
    PgConfig();
    // Rows of ZCONFIG, all or the one of `key` (bound, never spliced).
    QMap<QString, QString> findRows(const QString* key);

    QString m_tableName;
    QTimer m_timer;
    QMap<QString, int> m_pending;
};

} // namespace pgr
