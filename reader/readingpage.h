#pragma once

#include "catalog/unit.h"
#include "content/pageinfo.h"
#include "dialogs/ipagoraview.h"
#include "dialogs/readingrequests.h"
#include "library/chaptergroup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The reading screen as the main window sees it: the unit it opens, and what it
// asks of the main window (the wait overlay, missing archives, the floating audio
// player, the browser notice, the clip animation) with its analytics facts.
//
// Missing archives, audio and the clip animation reach the main window through the
// screen's one `requests()` object, which the screen's parts send on directly; the
// screen's own signals of those requests go into it as well.
class ReadingPage : public IPagoraView
{
    Q_OBJECT

public:
    explicit ReadingPage(QWidget* parent = nullptr);
    ~ReadingPage() override;

    ReadingRequests* requests() const { return m_requests; }

    // Opens the unit at the page; false when its base is not on disk (the screen has
    // asked for the missing archive).
    virtual bool openUnit(int unitId, int page) = 0;
    // Repeats the last request once the wait overlay has downloaded what it lacked.
    virtual void on_pageView_openPageItemRequested(bool refreshing) = 0;

Q_SIGNALS:
    void performClipAnimation();
    void startMediaLoading(QString message);
    void stopMediaLoading();
    void resource404NotFound(QList<QString> names, pgr::Unit unit);
    void resource404NotFound(QList<QString> names, pgr::Unit unit, bool refreshing);
    void resource404NotFound(QList<QString> names, pgr::Unit unit, bool refreshing, QStringList suffixes);
    void showBrowserAlert();
    void openAudioRequested(QString path, QString name, QVariantMap info);
    void openGlossaryAudioRequested(QString path, QString name, QString isbn, QString title);
    void closeAudioRequested();
    void movePlayerToPageView();
    void movePlayerBack();

    // Analytics facts.
    void pageLinkClicked(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString pgrid,
                         QString type, QString bookFormat, QString bookVersion);
    void pageChanged(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo page);
    void printEvent(QString isbn, ChapterEventInfo chapterEventInfo, QString type, QString sheetpgr);
    void boardsView(QString isbn, QString unit, QString board);
    void mapView(QString isbn, ChapterEventInfo chapterEventInfo, QString map);
    void calloutView(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString pgrid);
    void sheetView(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString sheet);
    void PDFView(QString isbn, ChapterEventInfo chapterEventInfo, pgr::PageInfo pageInfo, QString linkPgrid);
    void glossaryView(QString isbn);
    void mediaNavigatorView(QString isbn);
    void automaticIndexView(QString isbn, QString value);
    void infoPopupView(QString isbn, QString type);

private:
    ReadingRequests* m_requests = nullptr;
};
