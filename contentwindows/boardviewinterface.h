#pragma once

#include "catalog/unit.h"
#include "library/chaptergroup.h"
#include "contentwindows/contentwidget.h"
#include "contentwindows/contentwindowfactory.h"

#include <QString>

// The board window, as the content stack uses it. The boards' folder derives its
// window from this class and registers it (ContentWindowFactory). Its object name
// is "BoardsViewWidget"; it saves itself when asked to close.
class BoardViewInterface : public ContentWidget, public ContentWindowFactory<BoardViewInterface>
{
    Q_OBJECT

public:
    explicit BoardViewInterface(QWidget* parent = nullptr);
    ~BoardViewInterface() override;

    // Opens the board of the unit.
    virtual void openBlackboard(const pgr::Unit& unit) = 0;

Q_SIGNALS:
    void printEvent(QString isbn, ChapterEventInfo chapterEventInfo, QString type, QString sheetpgr);
    // Analytics: the board shown (ISBN, unit, board).
    void boardChanged(QString isbn, QString unit, QString board);
    void clipsUpdated();
    void performClipAnimation();
};
