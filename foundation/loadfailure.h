#pragma once

#include <QString>
#include <QUrl>

class QObject;

namespace pgr {

// Why a view of the program shows no page in place of the one it was asked: what the
// web engine's relay or the engine itself saw go wrong on the way.
enum class LoadFailure {
    ThisComputer, // an address of this computer the program does not open (refusedAddressPage)
    NameNotFound, // nobody knows the site's name
    NotAnswering, // the site refused the connection or did not answer in time
    ProxyRefused, // the network's proxy did not answer or refused to go there
    Other,        // any other failure of the connection
};

// What a view says in place of a page that failed for `failure`: a title, a short text
// naming the site by its host and port alone, and both as a small page without scripts.
QString loadFailureTitle(LoadFailure failure);
QString loadFailureText(LoadFailure failure, const QUrl& url);
QString loadFailurePage(LoadFailure failure, const QUrl& url);
// `url`'s host and port as these pages name the site to the user, bounded: a host may be
// a name of any length, and the path and query may carry a token.
QString loadFailureSite(const QUrl& url);

// A web page (any QWebEnginePage) that shows this program's page of a failed load in place
// of the one it was asked: the load of that page finishes well, yet nothing it was asked
// loaded. A view that takes a finished load for its content ready asks this first; from
// the next load the page starts it is false again.
bool showsLoadFailure(const QObject* page);
// The navigation of `page` to `url` is the one to this program's page of a failed load: no
// address the page went to (a sign-in answer, an address to show).
bool isLoadFailureNavigation(const QObject* page, const QUrl& url);
// The web engine's gate: just before it shows the page of a failed load on `page`, and at
// each load that `page` starts.
void markLoadFailureShown(QObject* page);
void noteLoadStarted(QObject* page, const QUrl& url);

} // namespace pgr
