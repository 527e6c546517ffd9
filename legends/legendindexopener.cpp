#include "legends/legendindexopener.h"

#include "legends/legendslog.h"
#include "legends/legendcontroller.h"
#include "legends/legendhost.h"
#include "legends/legendwidget.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QWidget>

LegendIndexOpener& LegendIndexOpener::getInstance()
{
    static LegendIndexOpener opener;
    return opener;
}

LegendIndexOpener::~LegendIndexOpener()
{
    // At exit the window went with its parent, unless the application is still there.
    if (QCoreApplication::instance())
        destroy();
}

LegendWidget* LegendIndexOpener::window() const
{
    return m_window;
}

QWidget* LegendIndexOpener::hostWidget() const
{
    return m_hostWidget;
}

void LegendIndexOpener::setup(LegendHost* host)
{
    m_host = host;
    m_hostWidget = host ? host->legendParent() : nullptr;
}

LegendHost* LegendIndexOpener::host() const
{
    return m_hostWidget ? m_host : nullptr;
}

LegendWidget* LegendIndexOpener::open(int legendId)
{
    // A new window replaces the open one, redraw mark or not.
    closeWindow();
    LegendHost* reading = host();
    if (!reading) {
        qCWarning(lcLegends) << "legend window" << legendId << "not opened: no reading area";
        return nullptr;
    }
    m_window = new LegendWidget(reading->legendParent());
    m_window->setup(legendId);
    return m_window;
}

void LegendIndexOpener::create(int legendId)
{
    LegendWidget* window = open(legendId);
    if (!window)
        return;
    const QWidget* parent = m_hostWidget;
    window->move(parent->width() / 2 - window->width() / 2, parent->height() / 2 - window->height() / 2);
    window->show();
}

LegendWidget* LegendIndexOpener::create(int legendId, QPoint at)
{
    LegendWidget* window = open(legendId);
    if (!window)
        return nullptr;
    window->disableDrag();
    window->move(at);
    window->show();
    return window;
}

void LegendIndexOpener::destroy()
{
    if (!m_skipMark)
        closeWindow();
}

void LegendIndexOpener::closeWindow()
{
    if (!m_window)
        return;
    // Deferred: the request may come from the window's own close button.
    m_window->hide();
    m_window->deleteLater();
    m_window.clear();
}

void LegendIndexOpener::doRefresh(int legendId)
{
    // The redraw runs before this returns and the mark goes with it: whether the redraw
    // asks for a close or not (single-page modes do not), the next real close request
    // (the close button's) is not swallowed.
    const QScopedValueRollback<bool> mark(m_skipMark, true);
    LegendController::getInstance().updateLegendButtonStatus(legendId);
    if (LegendHost* reading = host())
        reading->refreshLegendButtons(legendId);
}

QPair<int, int> LegendIndexOpener::getPage()
{
    if (LegendHost* reading = host())
        return reading->getCurrentPages();
    return {-1, -1};
}
