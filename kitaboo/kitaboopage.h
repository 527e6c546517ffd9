#pragma once

#include "content/pageinfo.h"
#include "library/chaptergroup.h"
#include "dialogs/ipagoraview.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class Chapter;

// The page of a Kitaboo-format unit as the main window sees it.
class KitabooPage : public IPagoraView
{
    Q_OBJECT

public:
    using IPagoraView::IPagoraView;

    // Opens the unit at the page.
    virtual void setup(int unitId, int page) = 0;
    virtual void setMaxCachedPages(int max) = 0;
    virtual void pauseAllVideos() = 0;
    // The shown pair: the current page and an empty page, or the spread.
    virtual pgr::PagePair currentPagePair() const = 0;
    // A map beside the page.
    virtual void openMap(QString path, QString side, Chapter* chapter, QVariantMap commonEventInfo,
                         bool openingFromEdi) = 0;
    virtual void openMapAndAddNodes(QString pgrid, QList<QString> textForNewNodes) = 0;
    virtual void openTokenedHttpLinkDownload(QString url, QString frameId) = 0;

Q_SIGNALS:
    void backPressed();
    void homePressed();
    void thumbsViewRequested(int unitId);
    void audioRequested(QString path, QVariantMap map);
    void kitabooResourceUpdateRequested(int volumeId, int unitId, QString resourceType);
    void diskSpaceError(qint64 freeeSpace);
    // The left bar's report button: the user wants to report a problem.
    void reportErrorFormRequested();

    // Analytics facts.
    void pageChanged(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo page);
    void infoPopupView(QString isbn, QString type);
    void glossaryView(QString isbn);
    void pageLinkClicked(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString pgrid,
                         QString type, QString bookFormat, QString bookVersion);
    void bookmarkClicked(QString isbn, ChapterEventInfo chapterEventInfo, QString pgrid, QString label, bool added);
    void printEvent(QString isbn, ChapterEventInfo chapterEventInfo, QString type, QString sheetpgr);
    void pdfViewing(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString assetId);
    // A board shown in the board window beside the page.
    void boardsView(QString isbn, QString unit, QString board);
};
