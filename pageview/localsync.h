#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace pgr {

// The small floating dialog that shows authors the page coordinates of a press (and
// the size of a drag from it), written as the attributes with which the unit
// configuration places a page item. One process-wide instance, never shown itself.
// A view whose presses are also answers (an exercise sheet) gets the coordinates in a
// note laid over itself instead: no window of its own, so it never takes the focus
// from the field being typed in, and it goes with its view.
class localSync : public QWidget
{
    Q_OBJECT
public:
    static localSync* getInstance();
    ~localSync() override;

    // The coordinates dialog while it is open, else null.
    QDialog* coordinatesDialog() const { return dialog; }
    QString coordinatesText() const;
    // The note over `host` (its object name "coordinatesNote"), or null.
    static QLabel* noteOver(const QWidget* host);
    // The attributes that place an item at `point`.
    static QString pointText(QPoint point);

public Q_SLOTS:
    void on_localShowNote(QPoint point);
    void on_localUpdateNote(QPoint point);
    // Shows `point` in the note over `host`, next to `place` (the host's coordinates).
    void showNoteOver(QWidget* host, QPoint place, QPoint point);
    void on_noteClosed(int result);

private:
    localSync();

    // Guarded: the dialog belongs to the window that was active when it was made.
    QPointer<QDialog> dialog;
    QPointer<QLabel> label;
    QPoint anchor;
};

} // namespace pgr
