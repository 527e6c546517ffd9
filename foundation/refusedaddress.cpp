#include "foundation/refusedaddress.h"

#include "foundation/loadfailure.h"

namespace pgr {

namespace {

// The host and port as the user would read them, bounded: a host may be a name of
// any length.
QString shownAddress(const QUrl& url)
{
    QString shown = url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::PrettyDecoded);
    if (shown.isEmpty())
        shown = url.scheme();
    if (shown.size() > 80)
        shown = shown.left(79) + QChar(0x2026);
    return shown;
}

} // namespace

QString refusedAddressTitle()
{
    return QStringLiteral("Indirizzo non consentito");
}

QString refusedAddressText(const QUrl& url)
{
    return QStringLiteral("PagoraX non apre «%1»: è un indirizzo di questo computer, dove potrebbe rispondere il "
                          "programma di un altro utente. Le pagine che PagoraX mostra raggiungono soltanto PagoraX "
                          "e i siti esterni.")
        .arg(shownAddress(url));
}

QString refusedAddressPage(const QUrl& url)
{
    return loadFailurePage(LoadFailure::ThisComputer, url);
}

} // namespace pgr
