/*
 * Keeps one process-wide GuiFacts value that current() copies out and the publish functions
 * overwrite, all under one mutex. GuiFactsPublisher::refresh() builds a complete new value from
 * the API client, the library and the application, then swaps it in with a single publish().
 * Signals of the API client and an event filter on the application trigger each later refresh.
 */
#include "analytics/guifacts.h"

#include "account/apiv5manager.h"
#include "account/session.h"
#include "library/library.h"

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QMutex>

namespace analytics {

namespace {
// Not recursive: refresh() calls current() and publish(), so it must not hold this lock itself.
QMutex factsMutex;
GuiFacts& publishedFacts()
{
    static GuiFacts facts;
    return facts;
}
} // namespace

GuiFacts GuiFacts::current()
{
    // The returned copy is made before the lock is released, so a reader gets one consistent set
    // of facts.
    QMutexLocker lock(&factsMutex);
    return publishedFacts();
}

void GuiFacts::publish(const GuiFacts& facts)
{
    QMutexLocker lock(&factsMutex);
    publishedFacts() = facts;
}

void GuiFacts::publishLibrary(const Library* library)
{
    if (!library)
        return;
    // Held across all three writes, so no reader sees a new view type with old layout labels.
    QMutexLocker lock(&factsMutex);
    GuiFacts& facts = publishedFacts();
    facts.viewType = int(library->getCurrentViewType());
    facts.pageLayout = library->currentPageLayoutLabel();
    facts.pageViewLayout = library->currentPageViewLayoutLabel();
}

GuiFactsPublisher::GuiFactsPublisher(ApiV5Manager* api, Library* library, QObject* parent)
    : QObject(parent), m_api(api), m_library(library)
{
    if (api) {
        connect(api, &ApiV5Manager::onlineChanged, this, &GuiFactsPublisher::refresh);
        connect(api, &ApiV5Manager::userSessionChanged, this, &GuiFactsPublisher::refresh);
    }
    // A filter on the application object sees the events of every object on its thread, hence the
    // test of the watched object in eventFilter().
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    refresh();
}

void GuiFactsPublisher::refresh()
{
    // Starts from the defaults, so without a session the roles become empty and the user id 0
    // instead of keeping old values.
    GuiFacts facts;
    if (m_api) {
        facts.online = m_api->online();
        if (Session* session = m_api->session()) {
            facts.role = session->role();
            facts.myoRole = session->getMyoRole();
            // Not a number (or missing): 0.
            facts.editorUserId = session->orvessaAccount().value(QStringLiteral("editor_user_id")).toString().toInt();
        }
    }
    if (m_library) {
        facts.viewType = int(m_library->getCurrentViewType());
        facts.pageLayout = m_library->currentPageLayoutLabel();
        facts.pageViewLayout = m_library->currentPageViewLayoutLabel();
    } else {
        // publish() replaces the whole value, so without a library the last known view and layouts
        // are carried over.
        const GuiFacts published = GuiFacts::current();
        facts.viewType = published.viewType;
        facts.pageLayout = published.pageLayout;
        facts.pageViewLayout = published.pageViewLayout;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        facts.loginOrigin = app->property("login_origin").toString();
    GuiFacts::publish(facts);
}

bool GuiFactsPublisher::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first because the cast is valid for this event type only.
    if (event->type() == QEvent::DynamicPropertyChange && watched == QCoreApplication::instance() &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "login_origin")
        refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace analytics
