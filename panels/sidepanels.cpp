/*
 * Shows, hides and switches the table of contents, the resources panel and the user menu of one
 * window, and fits them above a bottom bar. The calls that show or hide a panel go through build()
 * first, directly or by closeAll(), so the panel pointers are set before they are used. Fitting is
 * separate: keepClearOf() picks the bar to watch, and its events then resize the visible panels.
 */
#include "panels/sidepanels.h"

#include "account/apiv5manager.h"
#include "foundation/globals.h"
#include "panels/flipbarqml.h"
#include "panels/leftbarwidget.h"
#include "panels/panelslog.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"

#include <QDebug>
#include <QEvent>
#include <QWidget>

SidePanels::SidePanels(QWidget* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("sidePanels"));
    if (Globals::apiManager)
        connect(Globals::apiManager, &ApiV5Manager::userSessionChanged, this, &SidePanels::onSessionChanged);
}

SidePanels::~SidePanels() = default;

// The constructor makes the new object a child of the window, so the next call from a widget of
// that window finds it by the child search. A null widget gives null.
SidePanels* SidePanels::of(QWidget* widget)
{
    QWidget* window = widget ? widget->window() : nullptr;
    if (!window)
        return nullptr;
    if (auto* panels = window->findChild<SidePanels*>(QString(), Qt::FindDirectChildrenOnly))
        return panels;
    return new SidePanels(window);
}

// Each pointer clears itself when its panel is destroyed, so only a lost panel is fetched again.
// The menu's signal is connected in the same branch, so repeated calls add no second connection.
void SidePanels::build()
{
    if (!m_toc) {
        m_toc = QmlToc::getInstance(m_window);
        if (!m_toc->isConnected())
            m_toc->setConnected(true);
    }
    if (!m_resources)
        m_resources = ResourceViewQml::getInstance(m_window);
    if (!m_userMenu) {
        m_userMenu = FlipbarQml::getInstance(m_window);
        connect(m_userMenu, &FlipbarQml::close, this, &SidePanels::closeAll);
    }
}

void SidePanels::closeAll()
{
    build();
    m_toc->hide();
    m_resources->hide();
    m_resources->clearNewNodeText();
    m_userMenu->hide();
}

void SidePanels::closeToc()
{
    qCInfo(lcPanels) << "User Closed \"TOC\".";
    build();
    m_toc->hide();
}

void SidePanels::backToToc()
{
    closeAll();
    m_toc->show();
}

void SidePanels::backToAllMaps(const QString& isbn)
{
    build();
    const QList<pgr::Volume> volumes = pgr::Volume().findByIsbn(isbn);
    if (!volumes.isEmpty()) {
        m_volume = volumes.first();
        if (!m_resources->isConnected())
            m_resources->setConnected(true);
        if (m_volume.getHasTOC())
            m_toc->setVolume(m_volume);
    } else {
        qCInfo(lcPanels) << "unable to go back to all map list";
    }
    m_resources->showMaps(m_volume.getIsbn(), QList<QString>(), QString());
    m_resources->raise();
}

void SidePanels::toggleUnitResources(int unitId, const QString& resourceType)
{
    build();
    qCDebug(lcPanels) << unitId << " _ " << resourceType << m_resources->isVisible();
    // Read before closeAll() hides the panel. If it is on show, even for another unit or kind,
    // this call only closes it.
    const bool shown = m_resources->isVisible();
    closeAll();
    if (shown)
        return;
    m_resources->showResources(QString::number(unitId), resourceType, true);
    m_resources->raise();
}

void SidePanels::keepClearOf(QWidget* bar)
{
    if (m_bar == bar)
        return;
    if (m_bar)
        m_bar->removeEventFilter(this);
    m_bar = bar;
    if (bar)
        bar->installEventFilter(this);
}

void SidePanels::keepAboveTheBar(QWidget* panel) const
{
    QWidget* host = panel ? panel->parentWidget() : nullptr;
    if (!host || !m_bar || !m_bar->isVisible() || m_bar->window() != host->window())
        return;
    // The bar and the panel may have different parents, so the bar's top goes through global
    // coordinates into those of the panel's parent.
    const int barTop = host->mapFromGlobal(m_bar->mapToGlobal(QPoint(0, 0))).y();
    // With a panel at y 0, 800 high, and a bar top at 740, the height becomes 740. A bar top at or
    // above the panel's own top would leave no height, so nothing changes.
    if (barTop > panel->y() && panel->y() + panel->height() > barTop)
        panel->resize(panel->width(), barTop - panel->y());
}

bool SidePanels::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bar) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            // The panels on show reach down to the window's bottom, and stop above the bar
            // where it is now (one opened later is fitted as it opens).
            for (QWidget* panel : m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!panel->isVisible() || !(qobject_cast<QmlToc*>(panel) || qobject_cast<ResourceViewQml*>(panel) ||
                                             qobject_cast<FlipbarQml*>(panel)))
                    continue;
                // Full height comes back first, since the next call only shortens: otherwise a
                // panel would stay short after the bar moved down or was hidden.
                panel->resize(panel->width(), m_window->height() - panel->y());
                keepAboveTheBar(panel);
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SidePanels::onSessionChanged()
{
    // The panels built so far close on every change of session.
    if (m_toc && m_resources && m_userMenu)
        closeAll();
    // A missing API manager counts as signed out.
    if (Globals::apiManager && Globals::apiManager->userIsLoggedIn())
        return;
    if (LeftBarWidget::shownPageName() != QLatin1String("QmlBookshelf"))
        Q_EMIT homeRequested();
}
