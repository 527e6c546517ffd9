#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The checks the content stack makes before it hands anything to the system or
// writes outside the program: which addresses may be opened signed in, what the
// system's URL handler may open, which files it must never run, where copies of
// files go, and where relative book paths may lead.
namespace pgr::reader {

// The publisher's domain of this build.
QString publisherDomain();
// The domain of the publisher's imprint, the base address (https) of the publisher's
// concept-map site and the address prefix of the outside forms service of this build.
QString imprintDomain();
QString mapSiteUrl();
QString formsUrl();
// Whether an address may be exchanged for a signed-in one (which carries the user's
// session): one of the publisher's listed portals (http or https), or an https
// address whose host is the publisher's, the imprint's or the map site's domain or
// lies below one of them. Hosts are compared whole, never by containment.
bool mayCarrySignIn(const QUrl& url);
// An address as the log may show it: no query, fragment or user part (they may carry
// tokens or a session).
QString loggableUrl(const QUrl& url);
// Hands the address to the system's URL handler when it is an http or https address
// or an existing local file; anything else is refused (false, and a log line).
bool openWithSystem(const QUrl& url);
// True for a file that the system would run: an executable content type (programs,
// libraries, scripts, desktop entries, installers) or an execute permission bit.
bool isExecutableFile(const QString& path);
// Hands the local file `path` to the system's program for it, unless the system would
// run it: then the user is told that the content cannot be opened (a log line too)
// and nothing is handed over. `agreed`, when given, is asked between the check and the
// opening (a question to the user); nothing opens unless it answers true. True once
// the file was handed over.
bool openFileWithSystem(const QString& path, const std::function<bool()>& agreed = {});
// The private folder for copies of files opened outside the program: "PagoraX", a
// private temporary folder of the user's (privateTempRoot), made when missing, owned by
// this user and readable by nobody else (0700). Empty when it cannot be made so.
QString privateTempFolder();
// `relative` below the selected book's folder in the current user's folder, cleaned;
// empty (and a log line) when it would lead out of the book folder.
QString bookFolderPath(const QString& relative);

} // namespace pgr::reader
