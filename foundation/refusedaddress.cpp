#include "foundation/refusedaddress.h"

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
    return QStringLiteral("<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title><style>"
                          "body{margin:0;padding:16px;background:#f2f2f2;color:#333;"
                          "font:15px/1.4 'IBM Plex Sans','DejaVu Sans',sans-serif}"
                          "#refused-address{box-sizing:border-box;margin:24px auto;max-width:40em;padding:18px 22px;"
                          "background:#fff;border:1px solid #d4d4d4;border-radius:6px;overflow-wrap:anywhere}"
                          "h1{font-size:18px;margin:0 0 10px}p{margin:0}</style></head>"
                          "<body><div id=\"refused-address\"><h1>%1</h1><p>%2</p></div></body></html>")
        .arg(refusedAddressTitle().toHtmlEscaped(), refusedAddressText(url).toHtmlEscaped());
}

} // namespace pgr
