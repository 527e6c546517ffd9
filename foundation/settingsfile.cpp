/*
 * Reads and writes single string values in one JSON file, with no copy kept in memory: each call
 * parses the file again. A write loads the whole object, changes one key and replaces the file,
 * holding the mutex throughout so that two writers cannot lose each other's keys.
 */
#include "foundation/settingsfile.h"

#include "foundation/foundationlog.h"
#include "foundation/resourcemanager.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>

namespace {
// The device id may be asked from the analytics thread while the GUI thread
// writes the scale keys: one lock serialises every read-modify-write.
QMutex settingsFileMutex;

QJsonObject parseObject(const QByteArray& bytes)
{
    // Parsing stops at the first zero byte: an object followed by zero padding still loads, where
    // fromJson would reject the trailing bytes.
    const int zero = bytes.indexOf('\0');
    const QByteArray text = zero >= 0 ? bytes.left(zero) : bytes;
    return QJsonDocument::fromJson(text).object();
}

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    return parseObject(file.readAll());
}
} // namespace

QString settingsJsonPath()
{
    return pgr::ResourceManager().getOrvessaSettingsDir().filePath(QStringLiteral("settings.json"));
}

QString getValueFromSettingsJSON(const QString& key)
{
    const QString path = settingsJsonPath();
    QMutexLocker lock(&settingsFileMutex);
    const QJsonValue value = readObject(path).value(key);
    return value.isString() ? value.toString() : QString();
}

bool setKeyValueInSettingsJSON(const QString& key, const QString& value)
{
    const QString path = settingsJsonPath();
    QMutexLocker lock(&settingsFileMutex);
    QJsonObject object = readObject(path);
    object.insert(key, value);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcFoundation) << "Cannot write" << path << file.errorString();
        return false;
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // Data goes to a temporary file until commit() succeeds, so returning early on a short write
    // leaves the old file untouched.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcFoundation) << "Cannot write" << path << file.errorString();
        return false;
    }
    return true;
}
