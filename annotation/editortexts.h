#pragma once

#include <QString>

class QWidget;

namespace pgr {

class Annotation;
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
// export) must not get this user's texts. False when a text could not be stored: the
// editor still counts as typed on (a later store tries again), and `unstored`, when
// given, receives the record as it should have been stored (its text the editor's).
bool storeTypedEditorText(const QString& pgrid, QWidget* editor, const DbGeneration& database,
                          Annotation* unstored = nullptr);

// The text a note or text-area editor shows, as its record keeps it; empty for any
// other widget.
QString editorText(QWidget* editor);
// Whether `widget` is a note's or a text area's editor.
bool isTextEditor(QWidget* widget);

// Tells the user, in a box over `parent`, that annotations on show (drawings, notes,
// text areas, links) could not be stored and stay as they are: the one message of every
// layer that holds such work, while it is drawn and when an end meets it.
void tellAnnotationsNotStored(QWidget* parent);

} // namespace pgr
