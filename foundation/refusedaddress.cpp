/*
 * Words the refusal of a local address as plain Italian strings, and leaves the full page to the
 * shared load-failure builder.
 */
#include "foundation/refusedaddress.h"

#include "foundation/loadfailure.h"

namespace pgr {

QString refusedAddressTitle()
{
    return QStringLiteral("Indirizzo non consentito");
}

QString refusedAddressText(const QUrl& url)
{
    // The adjacent literals join before arg() runs, so %1 is filled once, with loadFailureSite()'s
    // result.
    return QStringLiteral("PagoraX non apre «%1»: è un indirizzo di questo computer, dove potrebbe rispondere il "
                          "programma di un altro utente. Le pagine che PagoraX mostra raggiungono soltanto PagoraX "
                          "e i siti esterni.")
        .arg(loadFailureSite(url));
}

QString refusedAddressPage(const QUrl& url)
{
    return loadFailurePage(LoadFailure::ThisComputer, url);
}

} // namespace pgr
