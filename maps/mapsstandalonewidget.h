#pragma once

#include "library/chaptergroup.h"
#include "maps/mapspage.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

class ClipsWidget;
class LeftBarWidget;
class MapsWebView;
class QFrame;
class QPushButton;
class RightBarWidget;

// The full-window maps page: the left bar, a top bar with the clips button and the
// close button, the map window and the right bar. The main window asks it to open a
// map of a volume, of a unit or one chosen in the user menu; leaving the page (home,
// back, boards, close) always stores the map on show first and then says where to go.
class MapsStandaloneWidget : public MapsPage
{
    Q_OBJECT

public:
    explicit MapsStandaloneWidget(QWidget* parent = nullptr);
    ~MapsStandaloneWidget() override;

    MapsWebView* mapView() const { return m_mapsWebView; }
    LeftBarWidget* leftBar() const { return m_leftBar; }
    RightBarWidget* rightBar() const { return m_rightBar; }
    ClipsWidget* clipsPanel() const;
    QPushButton* clipsButton() const { return m_clipsButton; }
    int volumeId() const { return m_volumeId; }
    int unitId() const { return m_unitId; }

    QVariantMap getViewInfo() override { return IPagoraView::getViewInfo(); }
    // While the map on show is being stored on the way out, the page stays until the
    // map window said it is saved.
    bool closesWindowsFirst() const override { return m_savePending; }

public Q_SLOTS:
    void openVolumeMap(int volumeId, QString mapId) override;
    void openUnitMap(int unitId, QString mapId) override;
    void openFlipbarMap(QString isbn, QString mapId, bool fromBookshelf) override;
    // Opens the map at once, or once the map on show is stored and closed; false when
    // the volume is unknown.
    bool openGeneric(int volumeId, int unitId, QString mapId);
    void contentSave() override;
    // The map on show stores itself and closes (windowsClosed(true)), or stays open with
    // its changes when it cannot be stored or its user keeps it (windowsClosed(false)).
    // A page that shows no map it was asked for (none opened yet, or closed since)
    // answers true at once: the editor's own empty map is nobody's.
    void closeWindows() override;
    // The map on show stores itself and stays (windowsSaved()), before an export or a
    // cloud save takes the user's data.
    void saveWindows() override;
    // A map whose editor answers is asked for its document.
    void storeWithoutAsking() override;
    void reload();

    bool openGenericMapInner();
    void do_homeAction();
    void do_backAction();
    void on_blackboardButton_clicked();
    void on_destroyButton_clicked();
    void on_contentSavedAndClose();
    void on_clipsButton_clicked();
    void on_mediaclipsButton_clicked();
    void mapMousePressEvent();

Q_SIGNALS:

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void togglePanel(ClipsWidget* panel, const QString& type);
    void placePanel(ClipsWidget* panel);
    void refillClipPanels();
    // The map window's save-before-close on the way out of the page.
    void saveBeforeLeaving();
    void onLeavingSaved();

    LeftBarWidget* m_leftBar = nullptr;
    RightBarWidget* m_rightBar = nullptr;
    QFrame* m_frame = nullptr;
    QFrame* m_topFrame = nullptr;
    QPushButton* m_clipsButton = nullptr;
    QPushButton* m_mediaclipsButton = nullptr;
    MapsWebView* m_mapsWebView = nullptr;
    QPointer<ClipsWidget> m_clips;
    QPointer<ClipsWidget> m_mediaClips;
    QMetaObject::Connection m_deferredOpen;
    QMetaObject::Connection m_savedAndClose;
    int m_volumeId = -1;
    int m_unitId = -1;
    QString m_mapId;
    bool m_savePending = false;
    // A map was opened on the page and has not been closed since.
    bool m_mapOpen = false;
};
