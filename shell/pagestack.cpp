#include "shell/pagestack.h"

#include "shell/pagerelease.h"
#include "shell/shelllog.h"
#include "sync/dbsync.h"

#include <QDebug>
#include <QStackedWidget>

namespace {

// Released pages are deleted later: at once, or after 2000 ms for the pages whose
// views may still be finishing work of their own.
bool pageDeletedLater(PageKind kind)
{
    return kind == PageKind::Reading || kind == PageKind::Maps || kind == PageKind::Kitaboo;
}

// Pages that tear their views down themselves before they are released.
bool pageHasOwnTearDown(PageKind kind)
{
    return kind == PageKind::Reading || kind == PageKind::Boards || kind == PageKind::Kitaboo;
}

} // namespace

PageStack::PageStack(QWidget* window, QStackedWidget* stack, Wiring wiring)
    : m_window(window), m_stack(stack), m_wiring(std::move(wiring))
{
}

bool PageStack::isShown(PageKind kind) const
{
    PagoraPage* shown = page(kind);
    return shown && m_stack->currentWidget() == shown;
}

bool PageStack::build(PageKind kind, int id)
{
    if (!PageBuilders::has(kind)) {
        qCInfo(lcShell) << PageBuilders::name(kind) << ": not available yet";
        return false;
    }
    // At most one page of each kind.
    if (page(kind))
        release(kind);
    PagoraPage* built = PageBuilders::build(kind, m_window, id);
    if (!built) {
        qCWarning(lcShell) << "the builder of the" << PageBuilders::name(kind) << "made no page";
        return false;
    }
    m_pages[size_t(kind)] = built;
    m_stack->addWidget(built);
    m_wiring(kind, built);
    return true;
}

void PageStack::release(PageKind kind)
{
    PagoraPage* released = page(kind);
    if (!released)
        return;
    QObject::disconnect(released, nullptr, nullptr, nullptr);
    QObject::disconnect(pgr::DbSync::getInstance(), nullptr, released, nullptr);
    // Watching before the tear-down starts: a page with nothing to close says it
    // has finished at once.
    if (pageDeletedLater(kind))
        new PageRelease(released, 2000);
    if (pageHasOwnTearDown(kind))
        released->tearDown();
    m_stack->removeWidget(released);
    m_pages[size_t(kind)] = nullptr;
    if (!pageDeletedLater(kind))
        released->deleteLater();
}

void PageStack::releasePage(const QObject* released)
{
    const int kind = kindOf(released);
    if (kind >= 0)
        release(PageKind(kind));
}

void PageStack::releaseMediaPages()
{
    for (PageKind kind : {PageKind::Boards, PageKind::Maps, PageKind::Video, PageKind::ContentStack})
        release(kind);
}

void PageStack::releaseAll()
{
    releaseMediaPages();
    for (PageKind kind : {PageKind::Extra, PageKind::Kitaboo, PageKind::Reading, PageKind::Chapters,
                          PageKind::Bookshelf, PageKind::Thumbnails})
        release(kind);
}

int PageStack::kindOf(const QObject* object) const
{
    if (!object)
        return -1;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == object)
            return int(i);
    }
    return -1;
}
