#pragma once

#include "annotation/toolsview.h"
#include "catalog/unit.h"
#include "catalog/volume.h"

// The drawing surface of a board: the blank pages of one volume's board (one page per
// live board record, in the order they were made) in an annotation layer, where the
// user draws with the same tools as on the book's pages. Every unit of the volume
// shows the same board. The view adds a page and removes the page on show; drawing,
// erasing, clip drops and the saved annotations of the page on show are the layer's.
//
// The record finders throw "Not found" when the volume, the unit or the board record
// is missing; these operations pass it on to their caller.
class WhiteBoardsView : public ToolsView
{
    Q_OBJECT

public:
    explicit WhiteBoardsView(QWidget* parent = nullptr);
    ~WhiteBoardsView() override;

    // Opens the board of the unit's volume (making its first page when it has none)
    // and shows page 1.
    void openBlackboard(const pgr::Unit& unit);
    // The same through the first unit of the volume; nothing for a volume without units.
    void openBlackboard(int volumeId);
    // Builds the pages again from the records and shows the last one.
    virtual void doOpenBlackboard(const pgr::Unit& unit);
    // Appends a page and shows it.
    void addBlackboard();
    // Removes the page on show with its annotations and shows the page that took its
    // number (the new last page when it was the last). Asks nothing.
    void removeBlackboard();

    // The volume of the last opening, and the unit it was opened through.
    const pgr::Volume& volume() const { return m_volume; }
    const pgr::Unit& openedUnit() const { return m_unit; }
    // The number of pages of the board on show.
    int pageCount() const;

private:
    // The unit of the pages on show, found again by its pgrid and the volume's ISBN.
    pgr::Unit boardUnit() const;

    pgr::Volume m_volume;
    pgr::Unit m_unit;
};
