#pragma once

#include <QString>
#include <QUrl>

namespace pgr {

// What a view of the program says in place of a page at an address of this computer
// that the program does not open (another account's listener may answer there): a
// title, and a short text that names the address by its host and port alone (its
// path and query may carry a token).
QString refusedAddressTitle();
QString refusedAddressText(const QUrl& url);
// The same as a small page of its own, without scripts, for a web view to show.
QString refusedAddressPage(const QUrl& url);

} // namespace pgr
