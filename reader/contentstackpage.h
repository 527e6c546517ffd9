#pragma once

#include "catalog/unit.h"
#include "content/pageinfo.h"
#include "library/chaptergroup.h"
#include "dialogs/ipagoraview.h"

#include <QString>
#include <QVariantMap>

// The stand-alone content stack page as the main window sees it.
class ContentStackPage : public IPagoraView
{
    Q_OBJECT

public:
    using IPagoraView::IPagoraView;

    // Binds the stack to the page's right bar and the unit (once, after construction).
    virtual void setup(const pgr::Unit& unit) = 0;
    virtual void openContent(const pgr::Unit& unit, pgr::PageInfo page, QVariantMap map) = 0;
    virtual void hideRightBar() = 0;
    // The download overlay's stop button.
    virtual void stopDownload() = 0;

Q_SIGNALS:
    void contentStackClosed();
    void contentLoaded();
    void externalDocumentDownloadEnded();
    void closeDownloadModalAndStack();
    void downloadRequestFinished(bool isFileSaved);
    // HTML content asks for the browser notice before it opens.
    void showBrowserAlert();

    // Analytics facts.
    void mapView(QString isbn, ChapterEventInfo chapterEventInfo, QString map);
    void sheetView(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString sheet);
    void PDFView(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString linkPgrid);
};
