#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/pageinfo.h"
#include "library/chaptergroup.h"
#include "reader/contentstackpage.h"

#include <QString>
#include <QVariantMap>

class ContentStack;
class LeftBar;
class RightBarWidget;

// A full-window page with a content stack on its own, between a left bar and a
// narrow right bar, for contents picked outside the reading screen (a book's
// resources panel, the links of a Kitaboo page). It relays the stack's analytics and
// download signals under its own name.
//
// Leaving the page never drops unsaved content: the left bar's back and tearDown()
// run the stack's close protocol; contentStackClosed() and tearDownFinished() follow
// once every window has saved and gone.
class ContentStackView : public ContentStackPage
{
    Q_OBJECT

public:
    explicit ContentStackView(QWidget* parent = nullptr);
    ~ContentStackView() override;

    QVariantMap getViewInfo() override;
    bool closesWindowsFirst() const override { return true; }

    // Binds the stack to the page's right bar and the unit (once, after construction).
    void setup(const pgr::Unit& unit) override;
    void openContent(const pgr::Unit& unit, pgr::PageInfo page, QVariantMap map) override;
    void hideRightBar() override;

    LeftBar* leftBar() const { return m_leftBar; }
    ContentStack* contentStack() const { return m_contentStack; }
    RightBarWidget* rightBar() const { return m_rightBar; }

public Q_SLOTS:
    // Called by name from the download overlay's stop button.
    void stopDownload() override;
    void on_blackboardSelected();
    // Runs the stack's close protocol; tearDownFinished() once it has closed.
    void tearDown() override;
    void closeWindows() override;
    void saveWindows() override;
    void storeWithoutAsking() override;

Q_SIGNALS:
    void openAudioRequested(QString path, QString name, QVariantMap info);
    void printEvent(QString isbn, ChapterEventInfo chapterEventInfo, QString type, QString sheetpgr);
    void boardsView(QString isbn, QString unit, QString board);

private Q_SLOTS:
    void on_leftBar_backActionRequested();
    void on_contentStack_contentStackClosed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The side panels the left bar opens leave the bottom bar of the window on show free.
    void keepPanelsAboveTheWindowsBar();

    LeftBar* m_leftBar = nullptr;
    ContentStack* m_contentStack = nullptr;
    RightBarWidget* m_rightBar = nullptr;
    pgr::Volume m_volume;
    bool m_tearingDown = false;
};
