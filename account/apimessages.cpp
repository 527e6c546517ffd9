// Bookshelf messages: a time-limited alert or a note about the program's
// version, polled from "messages" and kept in the signed-in user's settings.
#include "account/accountlog.h"
#include "account/apiv5manager.h"

#include "account/session.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/version.h"
#include "foundation/versionnumber.h"

#include <QDebug>
#include <QUrlQuery>

namespace {
const QString kNotification = QString::fromLatin1(pgr::keys::bookshelfNotification);
const QString kNotificationStart = QString::fromLatin1(pgr::keys::bookshelfNotificationTs);
const QString kNotificationEnd = QString::fromLatin1(pgr::keys::bookshelfNotificationEts);
const QString kVersionMessageTime = QString::fromLatin1(pgr::keys::bookshelfVersionMessageTs);
const QString kVersionMessage = QString::fromLatin1(pgr::keys::bookshelfVersionMessage);
const QString kNewInstall = QString::fromLatin1(pgr::keys::bookshelfNewInstall);
const QString kVersionNumber = QString::fromLatin1(pgr::keys::bookshelfVersionNumber);

// Read as text and converted here, so that 64-bit times survive; a text that is no number counts
// as 0.
qint64 messagesSetting(const QString& key)
{
    return pgr::PgConfig::getInstance()->findOne(key, QStringLiteral("0")).toLongLong();
}
} // namespace

void ApiV5Manager::downloadMessages()
{
    if (!online()) {
        // Nothing is fetched offline, but receivers can still ask message() again: a stored alert
        // may have started or run out since.
        Q_EMIT messageChanged();
        return;
    }
    qCInfo(lcAccount) << "Start downloading messages";
    QNetworkRequest request = generateRequest(QStringLiteral("messages"), false, 0);
    QUrl address = request.url();
    // setQuery() replaces the query, so "filter" is the only parameter sent.
    address.setQuery(QUrlQuery{{QStringLiteral("filter"), QStringLiteral("all")}});
    request.setUrl(address);
    send("GET", request);
}

void ApiV5Manager::parseMessages(const QVariantMap& map)
{
    pgr::PgConfig* settings = pgr::PgConfig::getInstance();
    const qint64 serverTime = map.value(QStringLiteral("timestamp")).toLongLong();
    // A cleared alert leaves its end time behind. Once the text is empty, that time is the bar a
    // new alert must pass, or the next poll would bring the cleared one back. While a text is
    // stored the bar stays 0.
    qint64 lastEnd = 0;
    if (settings->findOne(kNotification, QString()).isEmpty())
        lastEnd = messagesSetting(kNotificationEnd);
    qint64 lastVersionTime = settings->findOne(kVersionMessageTime, 0);
    qCDebug(lcAccount) << "messages completed" << serverTime;

    bool changed = false;
    const QVariantList messages = map.value(QStringLiteral("messages")).toList();
    for (const QVariant& element : messages) {
        const QVariantMap message = element.toMap();
        const QString type = message.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("alert")) {
            const qint64 end = message.value(QStringLiteral("end_date")).toLongLong();
            const qint64 start = message.value(QStringLiteral("time")).toLongLong();
            // With server time 1500 and a cleared alert whose end was 2000, an alert from 1000 to
            // 2000 is passed over (2000 < 2000 fails) and one from 1000 to 2500 is stored. Of
            // several that pass, the last in the list remains, as each overwrites the one before.
            if (std::max(serverTime, lastEnd) < end && start < serverTime) {
                settings->setConfig(kNotification, message.value(QStringLiteral("message")).toString());
                settings->setConfig(kNotificationStart, QString::number(start));
                settings->setConfig(kNotificationEnd, QString::number(end));
                changed = true;
            }
        } else if (type == QLatin1String("version")) {
            const qint64 time = message.value(QStringLiteral("time")).toLongLong();
            // Raising the mark inside the loop leaves the newest note stored, whatever the order:
            // times 5, 9, 7 store 5, then 9, and skip 7.
            if (time > lastVersionTime) {
                lastVersionTime = time;
                settings->setConfig(kVersionMessageTime, QString::number(time));
                settings->setConfig(kVersionMessage, message.value(QStringLiteral("message")).toString());
                settings->setConfig(kNewInstall, message.value(QStringLiteral("new_install_message")).toString());
                settings->setConfig(kVersionNumber, message.value(QStringLiteral("version")).toString());
                changed = true;
            }
        }
    }
    if (changed)
        Q_EMIT messageChanged();
}

QString ApiV5Manager::message() const
{
    pgr::PgConfig* settings = pgr::PgConfig::getInstance();
    const QString alert = settings->findOne(kNotification, QString());
    const qint64 start = messagesSetting(kNotificationStart);
    const qint64 end = messagesSetting(kNotificationEnd);
    // Without a stored number the running version stands in, so the comparison ends in the equal
    // case.
    const QString versionNumber = settings->findOne(kVersionNumber, getPackageVersion());
    const qint64 current = now();

    if (m_session->id().isEmpty() || m_session->userName() == QLatin1String("anonymous"))
        return {};
    // The alert goes before the version notes. Both bounds are exclusive, so at the end time
    // itself it is gone.
    if (!alert.isEmpty() && start < current && current < end)
        return alert;
    const VersionNumber stored(versionNumber);
    const VersionNumber running(getPackageVersion());
    // A stored version above the running one gives the version message, an equal one the
    // new-install text, a lower one nothing.
    if (stored > running)
        return settings->findOne(kVersionMessage, QString());
    if (stored == running)
        return settings->findOne(kNewInstall, QString());
    return {};
}

// Clears what message() would pick by the same time and version tests: an alert in its time
// window, otherwise the new-install text. The message about a higher version is left in place. The
// alert's end time stays stored, for parseMessages() to compare with.
void ApiV5Manager::clearMessage()
{
    pgr::PgConfig* settings = pgr::PgConfig::getInstance();
    const QString alert = settings->findOne(kNotification, QString());
    const QString versionNumber = settings->findOne(kVersionNumber, getPackageVersion());
    const qint64 current = now();
    const qint64 start = messagesSetting(kNotificationStart);
    const qint64 end = messagesSetting(kNotificationEnd);
    if (!alert.isEmpty() && start < current && current < end)
        settings->setConfig(kNotification, QString());
    else if (VersionNumber(versionNumber) == VersionNumber(getPackageVersion()))
        settings->setConfig(kNewInstall, QString());
    Q_EMIT messageChanged();
}
