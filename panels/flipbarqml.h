#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QQuickWidget;
class QShowEvent;
class UserMenuHost;
namespace pgr {
class flipbarModel;
} // namespace pgr

// The user menu: the side panel that opens beside the left bar for a signed-in
// user, one for the whole run, shared by every left bar. Its QML view
// ("qrc:/qml/flipbar/flipbar.qml") has five tabs: the account (sign-out, the
// developer switch), the cloud states, the bookmarks, the boards and the maps.
// Picks go to the window that hosts the menu (UserMenuHost); the cloud work is
// the cloud-states service's, which the menu asks and follows.
//
// The cloud tab's slots are in usermenucloud.cpp.
class FlipbarQml : public QWidget
{
    Q_OBJECT

public:
    // The one panel, built on first use with `parent` (the main window); built
    // again when that parent went away.
    static FlipbarQml* getInstance(QWidget* parent = nullptr);

    QQuickWidget* view() const { return m_view; }
    pgr::flipbarModel* model() const { return m_model; }
    bool cloudSyncDone() const { return m_cloudSyncDone; }

    // Clicks on the user name that switch the developer mode, and the time they
    // must fall in (from the first).
    static constexpr int developerClicks = 8;
    static constexpr int developerClickWindow = 2000;

    // The sign-out, which the main window's resets share. As every end of the user's
    // session (pgr::SessionEnd), the screens' windows save and close first; then the
    // local user row signs out, the anonymous database opens, the REST client signs
    // out, and `after` runs. When a window stays open nothing of it happens: `kept` runs.
    static void signOut(std::function<void()> after = {}, std::function<void()> kept = {});

public Q_SLOTS:
    void doClose();
    // Rebuilds the cloud states, boards and maps lists and shows the states.
    void doRefresh();
    void doPagoraLogout();
    void toggleDM();
    void goToLaOMappe();
    QStringList getHiddenBooks();
    void onBookmarkSelected(int volumeId, int unitId, int pageIndex);
    void onBlackboardSelected(int volumeId);
    void onMapSelected(int volumeId, QString mapPgrid);
    void wrongData(QString kind);

    // The cloud tab.
    void onjs_syncStates();
    void createNewState();
    void saveState(QString pgrid);
    void loadState(QString pgrid);
    void deleteState(QString pgrid);
    void onNewStateCanceled();
    void onCloudSyncFinished();
    void startWindowModal();
    void showWindowUploadModal();
    void showWindowDownloadModal();
    void on_startInfoProgress(QString text);
    void on_updateInfoProgress(QString text);
    void on_uploadResources(int done, int total);
    void on_downloadResources(int done, int total);

Q_SIGNALS:
    // The menu asks its bar to close it.
    void close();

protected:
    void showEvent(QShowEvent* event) override;

private:
    explicit FlipbarQml(QWidget* parent);

    // Loads the view's source anew: a fresh tree, on the account tab.
    void loadView();
    // The signed-in user's name; empty without a REST client.
    static QString sessionUser();
    void buildCloudStatesData();
    void buildBlackboardsData();
    void buildMapsData();
    void doLogout();
    void confirmLogoutAndDeleteData();
    void showResetUserWindow();
    // The window that hosts the menu; null (logged) when it is none.
    UserMenuHost* host() const;
    // The book id when the volume has units stored; else -1.
    static bool volumeHasUnits(int volumeId);

    QHBoxLayout* m_layout = nullptr;
    QQuickWidget* m_view = nullptr;
    pgr::flipbarModel* m_model = nullptr;
    bool m_cloudSyncDone = false;
    // The user whose menu the view holds (its tab, the book picked in a list):
    // another user's menu starts afresh.
    QString m_viewUser;
};
