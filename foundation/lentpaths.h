#pragma once

#include <QStringList>

class QObject;

// Files and folders of the user's that the program shows for a while in one of its
// own pages, beside what the loopback server always sends: the copy of a video a web
// player plays, the folder of the map a map window shows. The server sends what is
// lent at the moment of a request (kitaboo/servedfiles.h), and only the page it is lent
// to reaches it (web/webappload.h: confine()); once given back, nothing of it is sent.
//
// Every loan has an owner (the page that shows the paths): lending again replaces the
// owner's loan, and the loan ends when the owner goes. Safe from any thread.
namespace pgr::lent {

// Lends `paths` (absolute; empty ones are left out) for `owner`, in place of what it
// held; no paths give its loan back.
void lend(QObject* owner, const QStringList& paths);
// Gives back what `owner` holds.
void giveBack(const QObject* owner);
// Every path lent at this moment, each once.
QStringList paths();

} // namespace pgr::lent
