#pragma once

#include "library/chaptergroup.h"
#include "dialogs/ipagoraview.h"

#include <QString>

// The chapters page of a book as the main window sees it.
class ChaptersPage : public IPagoraView
{
    Q_OBJECT

public:
    using IPagoraView::IPagoraView;

    virtual void showChapters(int volumeId) = 0;
    // The volume's legends and automatic indexes, prepared when the book opens.
    virtual void setupBookFeatures(int volumeId) = 0;
    virtual int getVolumeId() = 0;
    // Drops the connections to the book's objects (the user signed out).
    virtual void resetConnections() = 0;

    using PagoraPage::chapterSelected;

Q_SIGNALS:
    // A unit opened at a page of its own.
    void chapterSelected(int unitId, int sourcePage);
    // Analytics fact.
    void resourceDeleted(QString isbn, ChapterEventInfo unit, QString resourceName);
};
