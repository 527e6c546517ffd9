#pragma once

#include <QString>

// What the user menu asks of the window that hosts it (the main window, built
// in a later folder): open a book, a page, a book's boards or a map, and open the
// dialogs it lays over the whole window. The main window implements it; the menu
// finds it as its top-level window.
class UserMenuHost
{
public:
    virtual ~UserMenuHost() = default;

    virtual void openBookFromMenu(int volumeId) = 0;
    // A bookmark: the unit of the book at the page (the book becomes the one open).
    virtual void openPageFromMenu(int volumeId, int unitId, int pageIndex) = 0;
    virtual void openBoardsFromMenu(int volumeId) = 0;
    virtual void openMapFromMenu(int volumeId, const QString& mapPgrid) = 0;
    // The sign-out that deletes the user's data (its typed confirmation).
    virtual void requestUserReset() = 0;
    // The dialog that names a new cloud state.
    virtual void requestNewStateName() = 0;
};
