#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class PagoraPage;
class QWidget;

// The content windows of the main window's pages, closed or saved together: before the
// user's session ends (pgr::SessionEnd) every page under the page stack, on show or
// released and still closing its windows, is asked to close its windows
// (PagoraPage::closeWindows()), and the answer comes once all of them have answered:
// true when every window has saved and gone, false when one stays open. A page that
// goes before it answers has nothing more to close. The same for saving
// (PagoraPage::saveWindows()), before an export or a cloud save. The main window's
// page switches close the windows of the pages they take down the same way, and every
// page they take down stores what it can without asking (PagoraPage::storeWithoutAsking())
// before any of them is asked to close; an end of the session asks that of the pages
// itself, through storeAll(), before it closes them.
class PageWindows : public QObject
{
    Q_OBJECT

public:
    static void closeAll(QWidget* pageStack, std::function<void(bool closed)> answer);
    // The same for `pages` alone (the pages a switch of the main window takes down).
    static void closePages(QWidget* pageStack, const QList<PagoraPage*>& pages,
                           std::function<void(bool closed)> answer);
    static void saveAll(QWidget* pageStack, std::function<void()> done);
    // Every page of the stack stores what it can without asking, at once.
    static void storeAll(QWidget* pageStack);

private:
    static void storePages(const QList<PagoraPage*>& pages);
    static void askPagesToClose(QWidget* pageStack, const QList<PagoraPage*>& pages,
                                std::function<void(bool closed)> answer);
    enum class Request { Close, Save };
    PageWindows(QWidget* pageStack, Request request);
    void ask(const QList<PagoraPage*>& pages);
    void answered(QObject* page, bool closed);

    Request m_request;
    QSet<QObject*> m_waiting;
    bool m_asking = false;
    bool m_allClosed = true;
    std::function<void(bool)> m_answer;
};
