#include "shell/pagewindows.h"

#include "dialogs/pagorapage.h"
#include "shell/shelllog.h"

#include <QDebug>
#include <QWidget>

#include <utility>

namespace {

// Every page of the stack: those on show and those released that are still closing.
QList<PagoraPage*> pagesOf(QWidget* pageStack)
{
    return pageStack ? pageStack->findChildren<PagoraPage*>(Qt::FindDirectChildrenOnly) : QList<PagoraPage*>();
}

} // namespace

PageWindows::PageWindows(QWidget* pageStack, Request request) : QObject(pageStack), m_request(request) {}

void PageWindows::closeAll(QWidget* pageStack, std::function<void(bool)> answer)
{
    // The session's end has had every page store first (storeAll).
    askPagesToClose(pageStack, pagesOf(pageStack), std::move(answer));
}

void PageWindows::storeAll(QWidget* pageStack)
{
    storePages(pagesOf(pageStack));
}

void PageWindows::storePages(const QList<PagoraPage*>& pages)
{
    // Guarded: a page's store never takes pages down, but nothing here relies on it.
    QList<QPointer<PagoraPage>> asked(pages.cbegin(), pages.cend());
    for (const QPointer<PagoraPage>& page : std::as_const(asked)) {
        if (page)
            page->storeWithoutAsking();
    }
}

void PageWindows::closePages(QWidget* pageStack, const QList<PagoraPage*>& pages, std::function<void(bool)> answer)
{
    // A page switch: no page of those it takes down asks its user before all have stored.
    storePages(pages);
    askPagesToClose(pageStack, pages, std::move(answer));
}

void PageWindows::askPagesToClose(QWidget* pageStack, const QList<PagoraPage*>& pages, std::function<void(bool)> answer)
{
    auto* request = new PageWindows(pageStack, Request::Close);
    request->m_answer = std::move(answer);
    request->ask(pages);
}

void PageWindows::saveAll(QWidget* pageStack, std::function<void()> done)
{
    auto* request = new PageWindows(pageStack, Request::Save);
    request->m_answer = [done = std::move(done)](bool) {
        if (done)
            done();
    };
    request->ask(pagesOf(pageStack));
}

void PageWindows::ask(const QList<PagoraPage*>& pages)
{
    QList<QPointer<PagoraPage>> asked;
    for (PagoraPage* page : pages) {
        m_waiting.insert(page);
        asked.append(page);
        if (m_request == Request::Close)
            connect(page, &PagoraPage::windowsClosed, this, [this, page](bool closed) { answered(page, closed); });
        else
            connect(page, &PagoraPage::windowsSaved, this, [this, page] { answered(page, true); });
        connect(page, &QObject::destroyed, this, [this](QObject* gone) { answered(gone, true); });
    }
    // Pages may answer at once, inside the request: the answer waits for the last one asked.
    m_asking = true;
    for (const QPointer<PagoraPage>& page : std::as_const(asked)) {
        if (!page)
            continue;
        if (m_request == Request::Close)
            page->closeWindows();
        else
            page->saveWindows();
    }
    m_asking = false;
    answered(nullptr, true);
}

void PageWindows::answered(QObject* page, bool closed)
{
    if (page) {
        if (!m_waiting.remove(page))
            return;
        disconnect(page, nullptr, this, nullptr);
        if (!closed) {
            qCInfo(lcShell) << "the page" << page->objectName() << "keeps a window open";
            m_allClosed = false;
        }
    }
    if (m_asking || !m_waiting.isEmpty() || !m_answer)
        return;
    const std::function<void(bool)> answer = std::exchange(m_answer, {});
    const bool allClosed = m_allClosed;
    deleteLater();
    answer(allClosed);
}
