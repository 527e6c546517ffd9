#include "panels/sidepanels.h"

#include "account/apiv5manager.h"
#include "foundation/globals.h"
#include "panels/flipbarqml.h"
#include "panels/leftbarwidget.h"
#include "panels/panelslog.h"
#include "panels/qmltoc.h"
#include "panels/resourceviewqml.h"

#include <QDebug>
#include <QWidget>

SidePanels::SidePanels(QWidget* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("sidePanels"));
    if (Globals::apiManager)
        connect(Globals::apiManager, &ApiV5Manager::userSessionChanged, this, &SidePanels::onSessionChanged);
}

SidePanels::~SidePanels() = default;

SidePanels* SidePanels::of(QWidget* widget)
{
    QWidget* window = widget ? widget->window() : nullptr;
    if (!window)
        return nullptr;
    if (auto* panels = window->findChild<SidePanels*>(QString(), Qt::FindDirectChildrenOnly))
        return panels;
    return new SidePanels(window);
}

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
    const bool shown = m_resources->isVisible();
    closeAll();
    if (shown)
        return;
    m_resources->showResources(QString::number(unitId), resourceType, true);
    m_resources->raise();
}

void SidePanels::onSessionChanged()
{
    // The panels built so far close on every change of session.
    if (m_toc && m_resources && m_userMenu)
        closeAll();
    if (Globals::apiManager && Globals::apiManager->userIsLoggedIn())
        return;
    if (LeftBarWidget::shownPageName() != QLatin1String("QmlBookshelf"))
        Q_EMIT homeRequested();
}
