#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class ApiV5Manager;
class Library;

namespace analytics {

// What an event records of the objects that live on the GUI thread: the API
// client's connectivity and session, the library's view and page layouts, and how
// the user signed in. The analytics thread never reads those objects: the GUI
// thread publishes a copy whenever one of them changes, and events read the copy.
struct GuiFacts
{
    bool online = false;
    QString role;
    QString myoRole;
    int editorUserId = 0;
    int viewType = 0; // Library::ActualViewType
    QString pageLayout;
    QString pageViewLayout;
    QString loginOrigin;

    // The facts published last (thread-safe).
    static GuiFacts current();
    static void publish(const GuiFacts& facts);
    // Publishes the library's view and page layouts again, the other facts kept
    // (the GUI thread calls it before it reports an event that records them).
    static void publishLibrary(const Library* library);
};

// Lives on the GUI thread and publishes the facts again at every change of the
// connectivity, the session or the application property "login_origin". The
// library announces no change of its view or layouts: their reporters publish them
// (GuiFacts::publishLibrary). Start-up creates it beside the listener.
class GuiFactsPublisher : public QObject
{
    Q_OBJECT

public:
    GuiFactsPublisher(ApiV5Manager* api, Library* library, QObject* parent = nullptr);
    // Reads the facts now and publishes them.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<ApiV5Manager> m_api;
    QPointer<Library> m_library;
};

} // namespace analytics
