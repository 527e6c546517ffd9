#pragma once

#include "account/loginpagoraform.h"
#include "account/reminderwidget.h"
#include "catalog/volume.h"
#include "panels/flipbarqml.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"
#include "dialogs/leftbar.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QMainWindow;
namespace Ui {
class LeftBarWidget;
}

// The dark 50-pixel button bar at the left edge of every full-window page. Each
// page builds its own bar; the three side panels it opens (table of contents,
// resources and maps, user menu) are shared by all bars and are children of the
// main window, beside the bar and under the menu bar. The bar also asks its page
// to go home or back or to toggle the board (signals), starts a library sync,
// opens the support page and the problem report, and offers the sign-in form and
// the "LOGIN" reminder to a user who is not signed in.
//
// Only the checked state of the buttons is a bar's own; the panels are the same
// objects for every bar. Whatever else closes or switches them goes through the
// window's `SidePanels`.
//
// The sign-in parts are in leftbarlogin.cpp.
class LeftBarWidget : public LeftBar
{
    Q_OBJECT

public:
    // What the bar needs of the main window, which is built later: the object
    // name of the page on show ("QmlBookshelf" for the bookshelf) and the
    // problem-report dialog. The main window registers them; without them the
    // bar takes the bookshelf as shown and the report button only logs.
    struct MainWindowHooks
    {
        std::function<QString()> currentWidgetName;
        std::function<void()> sendErrorReport;
    };
    static void setMainWindowHooks(MainWindowHooks hooks);
    // The object name of the page on show, by the hook (the bookshelf's without it).
    static QString shownPageName();

    // A page that reaches its bar through a widget of its own marks that widget
    // as the bar's holder: the bar then takes the holder's parent as its page.
    static void markAsHolder(QWidget* holder);

    explicit LeftBarWidget(QWidget* parent = nullptr);
    ~LeftBarWidget() override;

    Ui::LeftBarWidget* form() const { return m_ui.get(); }
    const pgr::Volume& volume() const { return m_volume; }
    // The height of the main window's menu bar, 0 when it has none or hides it: the
    // top edge of every side panel. Read when a panel is placed, since the menu bar is
    // laid out (and its visibility settled) only once the window shows, after its
    // first page built its bar.
    int topOffset() const;
    LoginPagoraForm* loginForm() const { return m_loginForm; }
    ReminderWidget* reminder() const { return m_reminder; }
    QmlToc* tocPanel() const { return m_toc; }
    ResourceViewQml* resourcesPanel() const { return m_resources; }
    FlipbarQml* userMenu() const { return m_flipbar; }

    // Width of every side panel.
    static constexpr int panelWidth = 430;
    // Delay of the sign-in check after construction.
    static constexpr int loginCheckDelay = 2000;

public Q_SLOTS:
    void setVolume(const pgr::Volume& volume);
    void setVolume(const pgr::Volume& volume, int unused) override;
    void on_addNodeRequest(QList<QString> texts) override;
    void showLoginReminder();
    void closeAll() override;
    void backToToc();
    void backToAllMaps(QString isbn);
    void on_flipbarButton_clicked();
    void on_flipbarClose();
    void hideBookshelfMapButtons();
    void on_closeToc();
    void on_toggleUnitResources(int unitId, QString resourceType);

public:
    void positionLoginReminder();
    // closeAll(), but the sign-in form on show stays.
    void closeAllButSignIn();
    void initLoginform();
    void getDataAboutMaps(bool ofCurrentUnit);
    void resetTimeout();
    // Opens the sign-in form when nobody is signed in and the bookshelf is the page
    // on show; run once, a moment after the bar is built.
    void checkLoginWindow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void on_syncButton_clicked();
    void on_homeButton_clicked();
    void on_backButton_clicked();
    void on_tocButton_clicked();
    void on_blackboardButton_clicked();
    void on_mapsButton_clicked();
    void on_supportButton_clicked();
    void on_reportButton_clicked();
    void on_closeLoginWindow();
    void on_loginClosed();
    void on_sessionChanged();
    void on_closeExtraLoginWindowRequested();
    void on_vorsaDgtWindowRequested();
    void on_googleWindowRequested();

private:
    // The page the bar stands on: its parent, or its holder's parent.
    QWidget* page() const;
    // The parent of the sign-in windows: the page's parent, or the bar's window
    // when the page has none.
    QWidget* hostWidget() const;
    int barHeight() const;
    void placePanel(QWidget* panel) const;
    // Puts a panel at its place beside the bar, under the menu bar, as high as the bar.
    void fitPanel(QWidget* panel) const;
    // Closes the sign-in form and the reminder (the user menu's companions).
    void hideLoginParts();

    std::unique_ptr<Ui::LeftBarWidget> m_ui;
    QMainWindow* m_mainWindow = nullptr;
    bool m_reminderWanted = false;
    pgr::Volume m_volume;
    QPointer<QmlToc> m_toc;
    QPointer<ResourceViewQml> m_resources;
    QPointer<FlipbarQml> m_flipbar;
    QPointer<LoginPagoraForm> m_loginForm;
    QPointer<ReminderWidget> m_reminder;
    bool m_active = false;
};
