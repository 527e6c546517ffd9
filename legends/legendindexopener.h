#pragma once

#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointer>

class LegendHost;
class LegendWidget;
class QWidget;

// Opens, places, refreshes and closes the one floating legend window. The window is a
// child of the reading area (the registered LegendHost), laid over the page; it
// belongs to the opener until it is closed or its parent goes.
class LegendIndexOpener : public QObject
{
    Q_OBJECT
public:
    static LegendIndexOpener& getInstance();
    ~LegendIndexOpener() override;

    // The reading area the windows lie over; the last one registered is used.
    void setup(LegendHost* host);
    // The window of that entry, centred over the reading area and draggable.
    void create(int legendId);
    // The window of that entry at a point of the reading area, not draggable.
    LegendWidget* create(int legendId, QPoint at);
    // Closes the open window, unless it is the redraw of a save asking.
    void destroy();
    // The user saved or deleted a text of that entry: the passages-panel buttons and
    // the page's legend icons take their new look; the window stays open.
    void doRefresh(int legendId);
    // The source page numbers on show, left and right; (-1, -1) without a reading area.
    QPair<int, int> getPage();

    // The open window, null when none.
    LegendWidget* window() const;
    QWidget* hostWidget() const;

private:
    LegendIndexOpener() = default;
    LegendWidget* open(int legendId);
    // Closes the open window, whatever the mark.
    void closeWindow();
    LegendHost* host() const;

    LegendHost* m_host = nullptr;
    // Guards m_host: the reading area may be deleted before the next setup().
    QPointer<QWidget> m_hostWidget;
    QPointer<LegendWidget> m_window;
    // Set while a save's redraw runs: the close requests that redraw makes keep the
    // window open.
    bool m_skipMark = false;
};
