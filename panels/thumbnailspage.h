#pragma once

#include "dialogs/pagorapage.h"

// The page thumbnails of a unit as the main window sees them.
class ThumbnailsPage : public PagoraPage
{
    Q_OBJECT

public:
    using PagoraPage::PagoraPage;

    virtual void showChapter(int unitId) = 0;
    virtual int getUnitId() const = 0;

Q_SIGNALS:
    void pageRequested(int unitId, int page);
    // The wait overlay's progress while the thumbnails are made.
    void thumbGenerationStarted();
    void thumbGenerationProgress(int done, int total);
    void thumbGenerationStopped();
};
