#pragma once

#include "shell/pagebuilders.h"

#include <QPointer>

#include <array>
#include <functional>

class QStackedWidget;

// The main window's pages of the stack: at most one of each kind, built through the
// page builders as children of the window and released when the user leaves them
// (the reading screen, maps and Kitaboo pages 2000 ms later, the others at once).
class PageStack
{
public:
    // Connects a page just built.
    using Wiring = std::function<void(PageKind kind, PagoraPage* page)>;

    PageStack(QWidget* window, QStackedWidget* stack, Wiring wiring);

    PagoraPage* page(PageKind kind) const { return m_pages[size_t(kind)]; }
    bool isShown(PageKind kind) const;
    // Builds a page of the kind (releasing the one there was), adds it to the stack
    // without showing it and wires it. False when the kind has no builder.
    bool build(PageKind kind, int id);
    // Releases the page of the kind: every connection it sends is removed, its own
    // tear-down runs (reading screen, boards, Kitaboo), it leaves the stack and is
    // deleted.
    void release(PageKind kind);
    // Releases `page` when it is one of the stack's.
    void releasePage(const QObject* page);
    // The boards, maps, video and content stack pages, in that order.
    void releaseMediaPages();
    // The media pages, then the extra, Kitaboo, reading screen, chapters, bookshelf
    // and thumbnails pages.
    void releaseAll();
    // The kind of `page` when it is one of the stack's, else -1.
    int kindOf(const QObject* page) const;

private:
    QWidget* m_window = nullptr;
    QStackedWidget* m_stack = nullptr;
    Wiring m_wiring;
    std::array<QPointer<PagoraPage>, pageKindCount> m_pages;
};
