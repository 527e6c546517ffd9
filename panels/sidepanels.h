#pragma once

#include "catalog/volume.h"

#include <QObject>
#include <QPointer>
#include <QString>

class FlipbarQml;
class QmlToc;
class QWidget;
class ResourceViewQml;

// The side panels of a main window (table of contents, resources and maps, user
// menu), which every left bar of the window opens beside itself. Besides the bars'
// own buttons, the panels themselves, the pages with a bar of their own kind and
// the main window close or switch them here. The bars' buttons keep their checked
// state: this object has none.
//
// The main window owns its one, made with it; a window that has none (a test's
// window) gets one on first use. The panels are built on the first call that
// needs them.
class SidePanels : public QObject
{
    Q_OBJECT

public:
    explicit SidePanels(QWidget* window);
    ~SidePanels() override;

    // The side panels of `widget`'s window.
    static SidePanels* of(QWidget* widget);

    void closeAll();
    void closeToc();
    // From the resources of a unit back to the table of contents.
    void backToToc();
    // From the resources of a unit to every map of the book `isbn`.
    void backToAllMaps(const QString& isbn);
    // Shows the resources of one kind of a unit, or closes them when on show.
    void toggleUnitResources(int unitId, const QString& resourceType);

    // The panels stop above `bar` (the bottom bar of the page on show, with its zoom and
    // paging), which they would cover, while it is on show; they follow it as it moves.
    void keepClearOf(QWidget* bar);
    // Shortens `panel` so that it ends above that bar when it is on show.
    void keepAboveTheBar(QWidget* panel) const;

Q_SIGNALS:
    // The user signed out while a page other than the bookshelf was on show.
    void homeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void onSessionChanged();

    QWidget* m_window = nullptr;
    QPointer<QmlToc> m_toc;
    QPointer<ResourceViewQml> m_resources;
    QPointer<FlipbarQml> m_userMenu;
    // The book whose maps the resources panel went back to last.
    pgr::Volume m_volume;
    QPointer<QWidget> m_bar;
};
