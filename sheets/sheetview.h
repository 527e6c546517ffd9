#pragma once

#include "annotation/toolsview.h"
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/infopopup.h"
#include "content/pageinfo.h"
#include "content/videometadata.h"

#include <QDomElement>
#include <QGraphicsProxyWidget>
#include <QGraphicsTextItem>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QGraphicsItem;
class QComboBox;
class QFrame;
class QListWidget;
class QTimer;
class SheetController;
class VideoPlayer;

namespace pgr {
class SheetLinkItem;
class UnitConfig;
class UnitResourceSync;
} // namespace pgr

// The view of one exercise sheet: the sheet's background document (a PDF page, a
// picture, a blank page or an extra activity) with its answer items laid over it in
// document coordinates. It is an annotation layer, so the user annotates a sheet like
// any page. Each opening makes a new controller, which reads the sheet and builds its
// items anew at every page update; the view deletes the previous update's items first.
class SheetView : public ToolsView
{
    Q_OBJECT
public:
    explicit SheetView(QWidget* parent = nullptr);
    ~SheetView() override;

    QString getSheetPgrId() const { return sheetPgrId; }
    QDomElement getSheetConfig() const { return sheetElement; }
    bool noCorrection() const { return noCorrectionFlag; }
    bool noSolution() const { return noSolutionFlag; }
    bool noReset() const { return noResetFlag; }
    bool hiddenPDF() const { return pdfHidden; }
    // The window's last state of its PDF button; the next opening starts from it.
    void setLinkHiddenPDF(bool hidden) { pdfLinkHidden = hidden; }
    // The scene's size, truncated.
    QSize sizeHint();
    SheetController* getController() const;

    // Which commands the open sheet offers.
    bool iCanHazExercises();
    bool iCanHazOtherExercises();
    bool iCanHazSolutions();
    bool hasExtraActivities();
    bool parseHidden(QDomElement element);
    // Takes a tick-box picture of the controller, deleted at the next page update.
    void removeCheckBoxes(QGraphicsItem* item);
    // Deletes one of the items taken for the next page update at once.
    void discardSheetItem(QGraphicsItem* item);
    // The items the view deletes at the next page update.
    QList<QGraphicsItem*> getSheetItems() const { return sheetItems; }

    // The media check: names of the sheet's missing audio and video files.
    QStringList parseResources(const pgr::UnitConfig* config, const QDomElement& sheet);
    QStringList parseAudioResources(const pgr::UnitConfig* config, const QDomElement& audio);
    QStringList parseVideoResources(const pgr::UnitConfig* config, const QDomElement& video);
    void addMissingResources(QString name);
    void askFromMissingResourcesRequest();

    void beforeUpdatePage() override;
    void afterUpdatePage() override;
    void pagePictureSettled() override;

    // The size the controller recorded on the scene for a draggable, (-1, -1) when it
    // has none.
    QSize getDragSize(QString pgrid);
    // A text draggable being dragged: the view follows it to scroll the sheet.
    void setCurrentDraggableItem(QGraphicsTextItem* item);
    void resetCurrentDraggableItem();
    QGraphicsTextItem* getCurrentDraggableItem() const { return currentDraggableItem.data(); }
    // The sheet moved by `dy` pixels under the pointer while a word is dragged: the word
    // moves with the pointer, not with the sheet.
    void followScrollWhileDragging(int dy);
    // The choice list of the drop-down fields, null before the first one asked for it.
    QListWidget* getComboList() const;
    // A link of the page on show, pressed through its icon's pgrid until the next
    // page update, which deletes it (the view takes it; a link it replaces goes).
    void addSheetLink(const QString& pgrid, pgr::SheetLinkItem* link);

    // The media and links of a sheet, its video page and its info popups.
    void parseAudio(QDomElement audio);
    void parseNestedLinks(QDomElement link);
    void parseVideo(VideoMetadata video);
    void parse32BitVideo(VideoMetadata video);
    QUrl getVideoUrl();
    void on_openAudioRequested(QString first, QString second);
    // Shows page `pageIndex` of an info popup (outside the pages: the first) and
    // answers one (background path, "") pair per page; none when the answers of the
    // sheet on show could not be stored, which then stays on show as it is.
    QList<QPair<QString, QString>> openInfoPopup(pgr::Volume volume, InfoPopup popup, int pageIndex);
    static bool canHazPeriodicTable(QString name);
    // The note a help page shows in place of its guide when the guide is not on this
    // computer, null while none is on show.
    QFrame* missingGuideNote() const { return missingGuide.data(); }
    QString getViewMode() const { return viewMode; }
    // The video players and placeholders on the sheet, by video pgrid.
    QList<VideoPlayer*> getVideoPlayers() const;
    QList<QWidget*> getVideoPlaceholders() const;
    // The links of the page on show, by pgrid.
    QStringList getSheetLinkIds() const { return sheetLinks.keys(); }
    // The processor architecture the videos are chosen by ("i386" plays none inline);
    // empty: the system's. Tests set it.
    static void setCpuArchitecture(const QString& name);

    // The path of an asset of a Kitaboo-format book by its id (the Kitaboo folder,
    // built after this one, installs it at start-up); empty when unknown.
    using KitabooAssetLookup = std::function<QString(const QString& isbn, const QString& id)>;
    static void setKitabooAssetLookup(KitabooAssetLookup lookup);

Q_SIGNALS:
    void sheetNotFoundError(QString path);
    void showWaitLoadProgress(pgr::UnitResourceSync* sync);
    void doResetItem();
    void doCorrectItem();
    void doResolveItem();
    void scrollToY(int y);
    void doShowSolution(QString pgrid, QImage* image);
    void openAudioRequested(QString path, QString name, QVariantMap info);
    void openSheetItemRequested(pgr::PageInfo page, QVariantMap item);
    void openPageItemRequested(pgr::PageInfo page, QVariantMap item);
    void openSheetPageRequested(int page);
    void comboItemselected(QString pgrid, int index);
    void comboListHidden(QString pgrid);
    void resource404NotFound(QList<QString> names, pgr::Unit unit);
    void cacheVariantMap(QVariantMap map);
    // A word is dragged: its rectangle in the viewport at every move, for the window to
    // scroll the sheet a step while the word nears an edge of what shows.
    void updateScollContent(QRect dragged);
    void closeAudioRequested();

public Q_SLOTS:
    // Both leave the sheet on show as it is when its answers could not be stored
    // (openSheet() then answers false).
    bool openSheet(const pgr::Unit& unit, const QString& sheetPgrId, pgr::PageInfo page, QString path = QString());
    void openVideo(const pgr::Unit& unit, const QString& videoPgrId);
    void on_videoClicked();
    void doCorrect();
    void doResolve();
    void doReset();
    void setZoom(int zoom);
    // Throws the QString "Not defined" before the first opening.
    const pgr::Unit& getUnit() const;
    void doPrint() {}
    void doScrollToY(int y);
    // A drop-down field asks for its choice list.
    void on_boxClicked(const QString& pgrid, const QStringList& options, int currentIndex, int fontSize);
    // An action box asks for a content.
    void on_openSheetItemRequested(QVariantMap item);
    // Hides the choice list and says so, also when it was not shown.
    void hideComboListWidget();
    // A row of the choice list was clicked.
    void on_comboItemSelected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    // The wheel over a multi-line answer field scrolls the sheet, as over any field.
    void wheelEvent(QWheelEvent* event) override;
    // The open choice list takes the keys: Return chooses its row, Escape closes it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool openOwnFormatSheet(const pgr::Unit& unit);
    bool openExtraActivity(const pgr::Unit& unit);
    bool openKitabooSheet(const pgr::Unit& unit, const QString& path);
    void createController(const pgr::Unit& unit, bool followScroll);
    // Stores the answers of the sheet on show and hands its controller to the event
    // loop, which deletes it. False when they could not be stored: the controller
    // stays, and the opening that asked leaves the sheet on show as it is.
    bool retireController();
    // Hands the unit configuration on show to the event loop, which deletes it.
    void retireUnitConfig();
    // Writes "filemap.xml" and "sheet.xml" for the extra-activity web app.
    void writeExtraActivityFiles();
    // The press of a locally placed book's author: the page coordinates note.
    void showLocalNote(QPoint at);
    // The media-clipping tool's press on an audio hot spot.
    void clipAudioAt(QPoint at);
    void updateLinkCursor(const QString& pgrid);
    // Takes the pointing hand of a link back, if the view set it.
    void dropLinkCursor();
    // The keys go back from the open choice list to the field it was opened for.
    void giveKeysBackToField();
    // The view's own items of the sheet: hidden texts, audio hot spots, videos and links.
    void setupSheetItems(QDomElement sheet);
    // The icon of an audio or link child, 29 units wide at any zoom.
    QGraphicsItem* drawMediaIcon(const QString& file, QPoint at, const QString& pgrid);
    // Schedules the video players (and placeholders) for deletion.
    void dropVideoPlayers(bool placeholders);
    // Loads the media of the players laid while the page's picture was being rendered.
    void loadWaitingVideos();
    // The background path of an info popup page: below the help folder or the book
    // folder, empty when the name leaves it.
    static QString infoPopupBackground(const QDomElement& page, bool help, const QString& name);
    // A help page whose guide `name` is missing: no page, the note in the whole view.
    void showMissingGuide(const QString& name);
    void dropMissingGuide();
    bool hasDescendant(const QStringList& tags) const;
    // Takes every item of the last drawing off the scene and deletes it.
    void clearSheetItems();
    // Deletes the links of the page on show.
    void clearSheetLinks();

    QString sheetPgrId;
    pgr::UnitConfig* unitConfig = nullptr;
    // Configurations of sheets shown before, deleted by the event loop.
    std::vector<std::unique_ptr<pgr::UnitConfig>> retiredConfigs;
    pgr::Unit openedUnit;
    bool noCorrectionFlag = false;
    bool noSolutionFlag = false;
    bool noResetFlag = false;
    bool pdfHidden = false;
    bool pdfLinkHidden = false;
    QDomElement sheetElement;
    QList<QGraphicsItem*> sheetItems;
    QString viewMode;
    pgr::PageInfo pageInfo;
    QPointer<SheetController> controller;
    QPointer<QListWidget> comboList;
    // The drop-down field the choice list is open for; it has the keys back when the
    // list closes.
    QPointer<QComboBox> comboField;
    QPointer<QGraphicsProxyWidget> movingDraggable;
    QPointer<QGraphicsTextItem> currentDraggableItem;
    QMap<QString, pgr::SheetLinkItem*> sheetLinks;
    QMap<QString, QPointer<VideoPlayer>> videoPlayers;
    QMap<QString, QPointer<QWidget>> videoPlaceholders;
    // Players whose media load once the page shows: loading a video takes long, and the
    // page with its fields comes first. They load after the first paint of the page's
    // picture (or at once when the view is not on show).
    QList<QPair<QPointer<VideoPlayer>, VideoMetadata>> waitingVideos;
    bool pictureSettled = false;
    // After a page update whose picture is still on its way, the view is not painted
    // until the picture comes (fields over no page, or over the page of the sheet shown
    // before, would flash), but for a short while only: a slow or failed render still
    // lets the fields show.
    bool paintHeld();
    void releaseHeldPaint();
    QTimer* paintHoldLimit = nullptr;
    bool paintHoldSpent = false;
    bool paintSkipped = false;
    // Whether the view pushed the pointing hand over a link (it pops only its own).
    bool linkCursorShown = false;
    QStringList missingResources;
    QPointer<QFrame> missingGuide;
};
