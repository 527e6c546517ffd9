#pragma once

#include <QString>

class QWidget;

namespace pgr {

class DbGeneration;

// What was typed into an open note or text-area editor, stored into its annotation's
// record. An editor reports its text itself only when the pointer leaves it, it
// closes or it moves; the layers that hold editors (the page, a board, a Kitaboo
// page) store the rest with this before their page changes and before the user's
// session ends.
//
// `editor` is the editor widget of the annotation `pgrid` (any other widget stores
// nothing). Only what the user typed is stored: an editor whose text was only set
// from its record stores nothing, and once its record holds the text the editor
// counts as stored, so that a later store (another page change, the layer's end)
// does not write it again. Nothing is written while `database` is no longer the
// open one: a database opened since (another user's, sharing pgrids through an
// export) must not get this user's texts. False when a text could not be stored.
bool storeTypedEditorText(const QString& pgrid, QWidget* editor, const DbGeneration& database);

} // namespace pgr
