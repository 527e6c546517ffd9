#pragma once

#include <QJsonObject>
#include <QString>

namespace pgr::cloud {

// Whether a received document is a state a load may replace the user's data with,
// checked whole before anything is wiped. Empty when it is; else what is wrong
// with it, for the log.
//
// A state has the current layout (a non-empty "save" object) or the older one (at
// least one of the "_annotations", "_bookmarks", "_dashboards", "_crops" and
// "_exercises" arrays at the top level, a missing one being empty). Every value
// the load reads must have the JSON type the load reads it as: a missing value
// (or null) reads as empty, while a list given as a text, a text given as an
// object and the like refuse the whole document, since its data would load as
// nothing over the data it replaces.
QString stateDocumentFault(const QJsonObject& root);

} // namespace pgr::cloud
