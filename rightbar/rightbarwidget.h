#pragma once

#include "catalog/toolconfig.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/infopopup.h"
#include "legends/legendindexmenu.h"
#include "legends/legendwidget.h"
#include "rightbar/clipswidget.h"
#include "rightbar/glossaryselectwidget.h"
#include "rightbar/infopopupwidget.h"
#include "rightbar/optionswidget.h"
#include "rightbar/searchwidget.h"
#include "rightbar/toolswidget.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class MediaNavigatorWidget;
class QPushButton;
class Ui_RightBarWidget;

// The 50-pixel column of buttons at the right edge of the reading screen (and of the
// boards, maps, content-stack and Kitaboo screens). The user picks the annotation
// tool and its options here, opens the clips panels and the other panels, and asks
// for the page's bookmark; the bar reports through its signals and the screen acts.
//
// The current tool lives in Globals: the bar sets it and follows every change of it
// (currentToolChanged), whoever made it. Options chosen here live only in the bar's
// tool settings and in the current tool; the next setVolume starts again from the
// book's own tools.
//
// Every panel the bar opens (a popup) is a hidden child of the bar's parent, placed
// against the bar's left edge; at most one is open at a time. A bar without a parent
// builds no popup; a button whose popup does not exist does nothing.
class RightBarWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RightBarWidget(QWidget* parent = nullptr);
    ~RightBarWidget() override;

    void refreshInfopopups(const pgr::Volume& volume);
    void hideUselessButton();
    void hideSearchButton();
    void showSearchButton();
    void doPopupPositioning();
    // Builds the media navigator (hidden) and hands it the bar's book.
    void initMediaNavigator();

    // Clip counter: each report refreshes the counter 220 ms later, one timer per
    // report (two reports refresh twice).
    void on_clipsUpdated();
    void on_clipDeleted(QString pgrid);

    ClipsWidget* clipsPanel() const { return m_clipsPanel; }
    ClipsWidget* mediaClipsPanel() const { return m_mediaClipsPanel; }
    ToolsWidget* toolPalette() const { return m_toolPalette; }
    LegendIndexMenu* legendIndexMenu() const { return m_legendIndexMenu; }
    GlossarySelectWidget* glossaryList() const { return m_glossaryList; }
    InfoPopupWidget* helpList() const { return m_helpList; }
    InfoPopupWidget* extraContentsList() const { return m_extraContentsList; }
    SearchWidget* searchPopup() const { return m_searchPopup; }
    // Null until its button is first clicked.
    MediaNavigatorWidget* mediaNavigator() const;
    // The floating legend window the passages panel opened last, null when gone.
    LegendWidget* legendWindow() const { return m_legendWindow; }
    // Option popup 1 to 4, null while closed.
    OptionsWidget* optionPopup(int n) const;
    QPushButton* optionButton(int n) const;
    QMap<QString, pgr::ToolConfig> toolSettings() const { return m_toolSettings; }
    QStringList optionGroups() const { return m_optionGroups; }
    const pgr::Volume& volume() const { return m_volume; }

public Q_SLOTS:
    void setVolume(const pgr::Volume& volume);
    void closePopups();
    void resetTool();
    void setBookmarkIcon(bool bookmarked);
    void configureForMaps();
    void hideBookshelfMapButtons();
    void updateCounter();
    void doOpenPageRequested(int unit, int page, int legend, bool flag);
    void doShowLegend(int legend, QPoint at);
    void on_mediaNavigatorClose();
    void on_mediaNavigatorMediaSelected(QString title, QString filePath, QString unitPgrid);
    void doRefreshAction();

Q_SIGNALS:
    void clipDeleted(QString pgrid);
    void searchActionRequested(QString text);
    void glossaryRequested(QString name);
    void openInfopopupActionRequest(InfoPopup popup);
    void autoMaticIndexActionRequest(QVariant value, QString name);
    void openPageRequested(int unit, int page, int legend);
    void updateView();
    void forceCloseCallout();
    void mediaNavigator_mediaSelected(QString title, QString filePath, QString unitPgrid);
    void resource404NotFound(QList<QString> files, pgr::Unit unit);
    void mediaNavigatorView(QString isbn);
    void startMediaLoading(QString message);
    void stopMediaLoading();
    void bookMarksChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    // Buttons of the form, connected by name.
    void on_toolsButton_clicked();
    void on_toolButton_clicked();
    void on_toolconf1Button_clicked();
    void on_toolconf2Button_clicked();
    void on_toolconf3Button_clicked();
    void on_toolconf4Button_clicked();
    void on_glossaryButton_clicked();
    void on_mediaNavigatorButton_clicked();
    void on_legendIndexButton_clicked();
    void on_helpButton_clicked();
    void on_extraContentButton_clicked();
    void on_bookmarkButton_clicked();
    void on_searchButton_clicked();

private:
    // Relays from the popups (plain functions: only the form's buttons are bound by
    // name).
    void on_optionChanged(QString group, int index);
    void on_currentToolChanged();
    void on_glossaryRequested(QString name);
    void on_closePanelButton();
    void on_searchActionRequested(QString text);
    void on_automatiIndexClicked(QVariant value, QString name);
    void on_itemClicked(InfoPopup popup);

    void showTool(pgr::ToolConfig tool);
    void hideOptionButtons();
    void toggleOptionPopup(int n);
    void toggleClipsPanel(ClipsWidget* panel, const QString& kind);
    void showClipCounter(ClipsWidget* panel, const QString& kind);
    void scheduleCounterUpdate();
    void placeOptionPopup(QWidget* popup, QPushButton* button, int parentWidth);
    // The legend window opened from the passages panel, beside the panel at `y` of the
    // bar's parent (its present height when `y` is none) and ending at least 20
    // pixels above the parent's bottom.
    void placeLegendWindow(std::optional<int> y = std::nullopt);

    std::unique_ptr<Ui_RightBarWidget> m_ui;
    QPointer<ClipsWidget> m_clipsPanel;
    QPointer<ClipsWidget> m_mediaClipsPanel;
    QPointer<ToolsWidget> m_toolPalette;
    std::array<QPointer<OptionsWidget>, 4> m_optionPopups;
    QPointer<GlossarySelectWidget> m_glossaryList;
    QPointer<LegendIndexMenu> m_legendIndexMenu;
    QPointer<LegendWidget> m_legendWindow;
    QPointer<MediaNavigatorWidget> m_mediaNavigator;
    QPointer<InfoPopupWidget> m_helpList;
    QPointer<InfoPopupWidget> m_extraContentsList;
    QPointer<SearchWidget> m_searchPopup;
    QMap<QString, pgr::ToolConfig> m_toolSettings;
    QStringList m_optionGroups;
    pgr::Volume m_volume;
};
