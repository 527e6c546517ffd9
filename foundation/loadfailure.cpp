#include "foundation/loadfailure.h"

#include "foundation/refusedaddress.h"

#include <QObject>
#include <QVariant>

namespace pgr {

namespace {

// The page's state of the program's page of a failed load: asked (its load not yet
// started), or shown.
constexpr char failureStateProperty[] = "pgrLoadFailureShown";
enum FailureState { NoFailurePage = 0, FailurePageAsked = 1, FailurePageShown = 2 };

int failureState(const QObject* page)
{
    // A page that was never marked has no such property: the invalid QVariant gives 0, so
    // NoFailurePage must stay 0.
    return page ? page->property(failureStateProperty).toInt() : NoFailurePage;
}

// The program's page is given as HTML: the engine loads it at a data: address (or none).
bool isShownAsHtml(const QUrl& url)
{
    return url.isEmpty() || url.scheme() == QLatin1String("data") || url.toString() == QLatin1String("about:blank");
}

} // namespace

bool showsLoadFailure(const QObject* page)
{
    return failureState(page) != NoFailurePage;
}

bool isLoadFailureNavigation(const QObject* page, const QUrl& url)
{
    // The engine may start the load before it asks about the navigation.
    return failureState(page) != NoFailurePage && isShownAsHtml(url);
}

void markLoadFailureShown(QObject* page)
{
    if (page)
        page->setProperty(failureStateProperty, int(FailurePageAsked));
}

void noteLoadStarted(QObject* page, const QUrl& url)
{
    if (!page || failureState(page) == NoFailurePage)
        return;
    // The load of the program's page itself keeps the mark; any other load ends it.
    const bool ours = failureState(page) == FailurePageAsked && isShownAsHtml(url);
    // Only the first HTML load after the mark counts as the program's page. Asked, then a data:
    // address gives shown; from shown, even another data: address gives NoFailurePage.
    page->setProperty(failureStateProperty, int(ours ? FailurePageShown : NoFailurePage));
}

QString loadFailureTitle(LoadFailure failure)
{
    switch (failure) {
    case LoadFailure::ThisComputer:
        return refusedAddressTitle();
    case LoadFailure::NameNotFound:
        return QStringLiteral("Sito non trovato");
    case LoadFailure::NotAnswering:
        return QStringLiteral("Il sito non risponde");
    case LoadFailure::ProxyRefused:
        return QStringLiteral("Il proxy ha rifiutato la connessione");
    case LoadFailure::Other:
        break;
    }
    // Reached by Other, and by a value without a case of its own.
    return QStringLiteral("Pagina non disponibile");
}

QString loadFailureText(LoadFailure failure, const QUrl& url)
{
    // The site goes into the sentence as plain text; loadFailurePage() escapes the finished
    // sentence.
    const QString site = loadFailureSite(url);
    switch (failure) {
    case LoadFailure::ThisComputer:
        return refusedAddressText(url);
    case LoadFailure::NameNotFound:
        return QStringLiteral("PagoraX non trova il sito «%1»: nessun server della rete conosce questo nome. "
                              "Controllare l'indirizzo e la connessione a Internet.")
            .arg(site);
    case LoadFailure::NotAnswering:
        return QStringLiteral("Il sito «%1» non risponde: potrebbe essere fuori servizio o irraggiungibile da "
                              "questa rete. Riprovare più tardi.")
            .arg(site);
    case LoadFailure::ProxyRefused:
        return QStringLiteral("Il proxy della rete non ha risposto o non ha permesso di raggiungere «%1». "
                              "Rivolgersi a chi gestisce la rete della scuola.")
            .arg(site);
    case LoadFailure::Other:
        break;
    }
    return QStringLiteral("PagoraX non è riuscito ad aprire «%1». Controllare la connessione a Internet e riprovare.")
        .arg(site);
}

QString loadFailurePage(LoadFailure failure, const QUrl& url)
{
    // One arg() call with all three texts fills the markers in a single pass, so a "%2" inside a
    // site's name stays as it is; chained calls would replace it. %3 is both the box's id and its
    // style selector, so the two cannot drift apart. In the style, a percent sign followed by a
    // digit would be taken for a marker.
    return QStringLiteral("<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title><style>"
                          "body{margin:0;padding:16px;background:#f2f2f2;color:#333;"
                          "font:15px/1.4 'IBM Plex Sans','DejaVu Sans',sans-serif}"
                          "#%3{box-sizing:border-box;margin:24px auto;max-width:40em;padding:18px 22px;"
                          "background:#fff;border:1px solid #d4d4d4;border-radius:6px;overflow-wrap:anywhere}"
                          "h1{font-size:18px;margin:0 0 10px}p{margin:0}</style></head>"
                          "<body><div id=\"%3\"><h1>%1</h1><p>%2</p></div></body></html>")
        .arg(loadFailureTitle(failure).toHtmlEscaped(), loadFailureText(failure, url).toHtmlEscaped(),
             failure == LoadFailure::ThisComputer ? QStringLiteral("refused-address") : QStringLiteral("failed-load"));
}

QString loadFailureSite(const QUrl& url)
{
    // A user name and password in the address are dropped before it is shown. An address without a
    // host, such as a data: one, is named by its scheme.
    QString shown = url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::PrettyDecoded);
    if (shown.isEmpty())
        shown = url.scheme();
    // 80 characters stay whole; 81 become the first 79 and an ellipsis, 80 again.
    if (shown.size() > 80)
        shown = shown.left(79) + QChar(0x2026);
    return shown;
}

} // namespace pgr
