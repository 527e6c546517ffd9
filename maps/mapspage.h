#pragma once

#include "library/chaptergroup.h"
#include "dialogs/ipagoraview.h"

#include <QString>

// The maps page as the main window sees it.
class MapsPage : public IPagoraView
{
    Q_OBJECT

public:
    using IPagoraView::IPagoraView;

    virtual void openVolumeMap(int volumeId, QString mapId) = 0;
    virtual void openUnitMap(int unitId, QString mapId) = 0;
    virtual void openFlipbarMap(QString isbn, QString mapId, bool fromBookshelf) = 0;
    // Stores the map on show.
    virtual void contentSave() = 0;

Q_SIGNALS:
    // Analytics fact.
    void printEvent(QString isbn, ChapterEventInfo info, QString kind, QString mapId);
};
