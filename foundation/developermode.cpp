/*
 * Keeps three flags in memory and mirrors them in the settings. Loading replaces them and emits
 * configChanged(); each setter changes them, emits the signal and then writes all three back, so
 * directly connected listeners run before the settings are updated.
 */
#include "foundation/developermode.h"

#include "foundation/foundationlog.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"

#include <QDebug>

namespace pgr {

namespace {

QString text(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

DeveloperMode* DeveloperMode::getInstance(QObject* parent)
{
    // The parent counts only on the first call, which creates the object.
    static DeveloperMode* instance = new DeveloperMode(parent);
    return instance;
}

DeveloperMode::DeveloperMode(QObject* parent) : QObject(parent) {}

void DeveloperMode::init()
{
    loadFromDb();
    loadFromNet();
}

void DeveloperMode::loadFromDb()
{
    PgConfig* config = PgConfig::getInstance();
    // The current flag is passed as the fallback, while the md5 flag below falls back to false;
    // any text other than exactly "true" turns a flag off.
    m_modeEnabled = config->findOne(keys::developerMode, text(m_modeEnabled)) == QLatin1String("true");
    m_clickCoordsEnabled =
        config->findOne(keys::developerModeClickCoords, text(m_clickCoordsEnabled)) == QLatin1String("true");
    m_md5PwdEnabled = config->findOne(keys::developerModeMd5Password, QStringLiteral("false")) == QLatin1String("true");
    Q_EMIT configChanged();
}

void DeveloperMode::SaveToDb()
{
    PgConfig* config = PgConfig::getInstance();
    config->setConfig(keys::developerMode, text(m_modeEnabled));
    config->setConfig(keys::developerModeClickCoords, text(m_clickCoordsEnabled));
    config->setConfig(keys::developerModeMd5Password, text(m_md5PwdEnabled));
}

void DeveloperMode::loadFromNet() {}

void DeveloperMode::setModeEnabled(bool on)
{
    m_modeEnabled = on;
    // Turning the mode on leaves this flag as it was, whereas the click coordinates follow the
    // mode both ways.
    if (!on)
        m_md5PwdEnabled = false;
    m_clickCoordsEnabled = on;
    Q_EMIT configChanged();
    SaveToDb();
}

void DeveloperMode::setMd5PwdEnabled(bool on)
{
    m_md5PwdEnabled = on;
    qCInfo(lcFoundation) << "DEVELOPERMODE md5pwd: " << text(on);
    Q_EMIT configChanged();
    SaveToDb();
}

} // namespace pgr
