#pragma once

#include "library/chaptergroup.h"
#include "contentwindows/contentwidget.h"
#include "contentwindows/contentwindowfactory.h"

#include <QString>

// The concept-map window, as the content stack uses it. The maps' folder derives
// its window from this class and registers it (ContentWindowFactory). Its object
// name is "MapsWebView"; it saves itself when asked to close.
class MapViewInterface : public ContentWidget, public ContentWindowFactory<MapViewInterface>
{
    Q_OBJECT

public:
    explicit MapViewInterface(QWidget* parent = nullptr);
    ~MapViewInterface() override;

    // Opens the map `mapId` of the book `isbn` (an empty map when its folder is missing).
    virtual void openMap(const QString& mapId, const QString& isbn) = 0;
    // Adds a node with the text to the map.
    virtual void insertNode(const QString& text) = 0;

public Q_SLOTS:
    // A clip is being dragged from a clips panel: the map accepts it.
    virtual void on_startClipDrag() = 0;

Q_SIGNALS:
    void stopClipDrag();
    void printEvent(QString isbn, ChapterEventInfo chapterEventInfo, QString type, QString sheetpgr);
};
