#pragma once

#include <QObject>

class QWidget;

// Deletes a page the main window took off its stack once the page may go: not
// before `minimumMs` have passed, and, for a page that closes its content
// windows first (IPagoraView::closesWindowsFirst()), not before it said that
// every window has saved and gone. A window that answers late (a map asking the
// user) keeps its page alive until it has answered.
//
// Made before the page's tearDown() runs (the page may finish at once), as a
// child of the page: it goes with it.
class PageRelease : public QObject
{
    Q_OBJECT

public:
    PageRelease(QWidget* page, int minimumMs);

private:
    void tornDown();
    void timeUp();
    void releaseWhenDone();

    QWidget* m_page = nullptr;
    bool m_tornDown = true;
    bool m_timeUp = false;
};
