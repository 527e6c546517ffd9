#pragma once

#include <QJsonObject>

namespace pgr::cloud {

// The copy of each received state document, "state_downloaded.json" in the
// user's temporary folder: the whole object as indented JSON, replaced at every
// load and never read. Writing tens of megabytes takes about as long as the
// load itself, so a worker of its own writes the copies, in the order of the
// loads, while the load goes on; a copy that cannot be written is passed over.
void writeStateCopy(const QJsonObject& root);

// Waits until the copies asked for so far are written. The program's end waits
// for them too.
void waitForStateCopies();

} // namespace pgr::cloud
