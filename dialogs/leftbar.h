#pragma once

#include "catalog/volume.h"

#include <QList>
#include <QString>
#include <QWidget>

// The 50-pixel bar at the left edge of a page as the page sees it: what the page
// tells it and what it asks of the page. The panels' bar implements it; a page
// built without one gets a plain column.
class LeftBar : public QWidget
{
    Q_OBJECT

public:
    explicit LeftBar(QWidget* parent = nullptr);

    // The book on show (and the unit, -1 for none): the bar's buttons and panels
    // follow it.
    virtual void setVolume(const pgr::Volume& volume, int unitId) = 0;
    // Texts a concept map takes as new nodes.
    virtual void on_addNodeRequest(QList<QString> texts) = 0;
    // Closes the side panels the bar opened.
    virtual void closeAll() = 0;

Q_SIGNALS:
    void homeActionRequested();
    void closeSplitRequested();
    void backActionRequested();
    void toggleBlackboardActionRequested();
};
