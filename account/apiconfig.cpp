// The server configuration: which sign-in methods and notices are on, copied
// into the signed-in user's settings.
#include "account/accountlog.h"
#include "account/apiv5manager.h"

#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"

#include <QDebug>

void ApiV5Manager::downloadConfig()
{
    qCInfo(lcAccount) << "Start downloading config...";
    startTiming(Family::Config, QStringLiteral("api/config timer"));
    // A failure comes back through networkRequestFinished as configError.
    send("GET", generateRequest(QStringLiteral("config"), false, 0));
}

// Missing keys read as false or empty text, since an absent entry converts to an empty map: an
// answer without "authentication" turns both sign-in methods off. The settings are written before
// a signal goes out, so a receiver that calls vorsaDigitaleURL() builds it from the new start
// address.
void ApiV5Manager::parseConfig(const QVariantMap& map)
{
    // The whole answer is kept too, entries not copied to the settings included.
    m_config = map;
    const QVariantMap authentication = map.value(QStringLiteral("authentication")).toMap();
    const QVariantMap school = authentication.value(QStringLiteral("vorsadigitale")).toMap();
    const QString startUrl = school.value(QStringLiteral("startURL")).toString();
    bool schoolEnabled = school.value(QStringLiteral("enabled")).toBool();
    const bool googleEnabled =
        authentication.value(QStringLiteral("orvessa")).toMap().value(QStringLiteral("googleEnabled")).toBool();
    const bool ediModal = map.value(QStringLiteral("show_edi_modal")).toBool();
    const bool adoptionsModal = map.value(QStringLiteral("show_adozioni_modal")).toBool();
    const QString critical = map.value(QStringLiteral("error_message_critical")).toString();

    pgr::PgConfig* settings = pgr::PgConfig::getInstance();
    // The stored text carries the prefix in either case: an empty message gives "globalThis", the
    // message "Closed" gives "globalThis|Closed".
    QString criticalText = QStringLiteral("globalThis");
    if (!critical.isEmpty())
        criticalText += QLatin1Char('|') + critical;
    settings->setConfig(pgr::keys::consoleErrorMessageCritical, criticalText);
    // Without a start address there is nothing to open, so the server's "enabled" is overruled and
    // 0 is stored.
    if (startUrl.isEmpty()) {
        qCWarning(lcAccount) << "vorsaDigitaleUrl is Empty - Vorsa Digitale Login is disabled.";
        schoolEnabled = false;
    }
    settings->setConfig(pgr::keys::vorsadigitaleEnabled, schoolEnabled ? 1 : 0);
    settings->setConfig(pgr::keys::googleEnabled, googleEnabled ? 1 : 0);
    settings->setConfig(pgr::keys::showEdiModal, ediModal ? 1 : 0);
    settings->updateAdoptionsModalStatus(adoptionsModal);
    settings->setConfig(pgr::keys::vorsadigitaleStartUrl, startUrl);
    // Ends the timing that downloadConfig() started under the same family.
    endTiming(Family::Config, true);

    Q_EMIT configAchieved();
    Q_EMIT configChanged();
    Q_EMIT vorsaDigitaleURLChanged();
}
