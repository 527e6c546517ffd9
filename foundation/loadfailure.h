#pragma once

#include <QString>
#include <QUrl>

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

} // namespace pgr
