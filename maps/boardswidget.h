#pragma once

#include "maps/boardspage.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class BoardsViewWidget;
class ClipsWidget;
class LeftBarWidget;
class QFrame;
class QPushButton;
class RightBarWidget;

// The full-window boards page: the left bar, a top bar with the buttons of the two
// clips panels and the close button, the board window and the right bar with the
// annotation tools. The main window opens a unit's board on it; the page remembers
// whether the left bar's back action returns to the book or to that unit.
class BoardsWidget : public BoardsPage
{
    Q_OBJECT

public:
    explicit BoardsWidget(QWidget* parent = nullptr);
    ~BoardsWidget() override;

    BoardsViewWidget* boardWindow() const { return m_boards; }
    LeftBarWidget* leftBar() const { return m_leftBar; }
    RightBarWidget* rightBar() const { return m_rightBar; }
    ClipsWidget* clipsPanel() const;
    ClipsWidget* mediaClipsPanel() const;
    int volumeId() const { return m_volumeId; }
    int unitId() const { return m_unitId; }

public Q_SLOTS:
    // Opens the board of the unit's volume; a unit or volume that cannot be found
    // changes nothing.
    void openUnitBoard(int unitId) override;
    // The back action returns to the book rather than to the unit.
    void returnToBook() override;
    void tearDown() override;
    // The board's own layer holds the page's work: what was typed into its notes and
    // text areas, and what it could not store before, is stored (the page has no content
    // windows); when it cannot be, the user is told why and windowsClosed(false).
    void closeWindows() override;
    void saveWindows() override;
    void storeWithoutAsking() override;
    // The boards and the clips may be others now: the board and the panels are read again.
    void reloadUserData() override;

Q_SIGNALS:

private Q_SLOTS:
    void do_backAction();
    void on_clipsButton_clicked();
    void on_mediaclipsButton_clicked();
    void on_boardPageChanged(QString isbn, QString pagePgrid, QString boardType);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void togglePanel(ClipsWidget* panel, const QString& type);
    // Hidden, refilled with the book's clips, its button shown only when it holds any.
    void refillPanel(ClipsWidget* panel, QPushButton* button);

    LeftBarWidget* m_leftBar = nullptr;
    QFrame* m_frame = nullptr;
    QFrame* m_topFrame = nullptr;
    QPushButton* m_clipsButton = nullptr;
    QPushButton* m_mediaclipsButton = nullptr;
    BoardsViewWidget* m_boards = nullptr;
    RightBarWidget* m_rightBar = nullptr;
    QPointer<ClipsWidget> m_clips;
    int m_volumeId = -1;
    int m_unitId = -1;
    QPointer<ClipsWidget> m_mediaClips;
};
