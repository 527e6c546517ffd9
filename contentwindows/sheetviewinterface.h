#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/infopopup.h"
#include "content/pageinfo.h"
#include "library/chaptergroup.h"
#include "contentwindows/contentwidget.h"
#include "contentwindows/contentwindowfactory.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

// The content window of exercise sheets, QTI documents, exercise popups and info
// popups, as the content stack uses it. The exercise-sheet folder derives its window
// from this class and registers it (ContentWindowFactory).
//
// A content is a pair (item pgrid, content type): "sheet" opens an exercise sheet,
// "video" a video page, any other type a QTI document. The window reports
// openDocumentOk() once the content's document has opened; only then does the stack
// show it.
class SheetViewInterface : public ContentWidget, public ContentWindowFactory<SheetViewInterface>
{
    Q_OBJECT

public:
    explicit SheetViewInterface(QWidget* parent = nullptr);
    ~SheetViewInterface() override;

    // Opens one content of `unit`; `path` is the content's full path (may be empty).
    virtual void openContent(const pgr::Unit& unit, const QPair<QString, QString>& content, QString path) = 0;
    // Keeps the list of contents of the unit and opens the first one ...
    virtual void openContents(const pgr::Unit& unit, const QList<QPair<QString, QString>>& contents) = 0;
    // ... or the one at `index`.
    virtual void openContents(const pgr::Unit& unit, const QList<QPair<QString, QString>>& contents, int& index) = 0;
    // Shows the pages of an info popup, from page `page`.
    virtual void openInfopopup(pgr::Volume volume, InfoPopup popup, int page) = 0;
    // True when the window holds a non-empty list of contents.
    virtual bool opened() const = 0;
    // The kind of content on show ("qti" for a QTI document).
    virtual QString getSheetType() const = 0;
    // The page the content was opened from.
    virtual void setPageInfo(pgr::PageInfo page) = 0;
    // Hides (true) or shows (false) the window's PDF export button.
    virtual void handlePDFButton(bool hide) = 0;
    // Shows the current content again and refreshes its page.
    virtual void on_currentPage_clicked() = 0;

Q_SIGNALS:
    void sheetNotFoundError(QString path);
    void openDocumentError(QString message);
    void openDocumentOk();
    void pageChanged(pgr::PageInfo page);
    void pagePairChanged(QPair<pgr::PageInfo, pgr::PageInfo> pair);
    void openSheetItemRequested(pgr::PageInfo page, QVariantMap item);
    void openPageItemRequested(pgr::PageInfo page, QVariantMap item);
    void automaticIndexRequest(QVariant value, QString type);
    void cacheVariantMap(QVariantMap map);
    void openPageContentReady(int unitId, int page);
    void setupExternal(QUrl url, QString type);
    void resource404NotFound(QList<QString> names, pgr::Unit unit);
    void openAudioRequested(QString path, QString name, QVariantMap info);
    void closeAudioRequested();
    void printEvent(QString isbn, ChapterEventInfo chapterEventInfo, QString type, QString sheetpgr);
    void sheetView(QString isbn, ChapterEventInfo chapterEventInfo, QString sheet);
    void clipsUpdated();
    void performClipAnimation();
};
