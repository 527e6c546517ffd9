#pragma once

#include <QString>
#include <QWidget>

// The base of every full-window page of the main window's stack: the requests a
// page makes of the main window's routes and the two calls every page takes. Each
// kind of page adds an interface of its own (the calls the main window makes on it,
// the requests and analytics facts it sends); the main window connects pages through
// these classes, so that a renamed or missing signal or slot fails to compile, and
// the tests' stand-in pages implement the same interfaces.
//
// A page emits only the requests its screen offers; the others stay unused.
class PagoraPage : public QWidget
{
    Q_OBJECT

public:
    explicit PagoraPage(QWidget* parent = nullptr);

    // Closes what the page has open before the main window releases it (the reading
    // screen, the boards and the Kitaboo page have something to close).
    virtual void tearDown() {}
    // Forgets the search hits the page shows.
    virtual void cleanSearch() {}
    // The user's data was replaced under the page (a cloud state loaded): the page
    // draws again what it shows of it, from the database as it is now.
    virtual void reloadUserData() {}
    // Before anything of the page is asked to close (an end of the user's session, the
    // page taken down): what the page's editors, layer and content windows can store
    // without asking or telling anyone is stored now, so that a question one of them
    // asks later (a map whose editor ended) stands before nobody's work. The page that
    // holds nothing stores nothing.
    virtual void storeWithoutAsking() {}
    // Before the user's session ends (pgr::SessionEnd): what was typed into the page's
    // own editors is stored and the page's content windows save and close, and the page
    // answers once with windowsClosed(): true when every window has saved and gone,
    // false when one stays open (it has told the user why). The page itself stays; a
    // page without windows answers true at once.
    virtual void closeWindows();
    // Before the user's data leave the program (an export, a cloud save): the page's
    // editors store and its windows save and stay; answered once by windowsSaved().
    virtual void saveWindows();

Q_SIGNALS:
    void bookshelfRequested();
    void bookSelected(int volumeId);
    void chapterSelected(int unitId, QString pgrid);
    void extraSelected(int unitId);
    void blackboardSelected(int volumeId);
    // The page's close button: back to the page shown before it.
    void viewClosed();
    // The answers to closeWindows() and saveWindows().
    void windowsClosed(bool closed);
    void windowsSaved();
};
