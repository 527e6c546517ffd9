#include "rightbar/medianavigatorbridge.h"

#include "rightbar/medianavigatorwidget.h"

MediaNavigatorBridge::MediaNavigatorBridge(MediaNavigatorWidget* navigator) : QObject(navigator), m_navigator(navigator)
{
    connect(navigator, &MediaNavigatorWidget::mediaSelected, this, &MediaNavigatorBridge::mediaSelected);
    connect(navigator, &MediaNavigatorWidget::close, this, &MediaNavigatorBridge::close);
    connect(navigator, &MediaNavigatorWidget::resource404NotFound, this, &MediaNavigatorBridge::resource404NotFound);
    connect(navigator, &MediaNavigatorWidget::sendMediaList, this, &MediaNavigatorBridge::sendMediaList);
}

void MediaNavigatorBridge::onjs_appLoaded()
{
    if (m_navigator)
        m_navigator->onjs_appLoaded();
}

void MediaNavigatorBridge::onjs_mediaSelected(QString id)
{
    if (m_navigator)
        m_navigator->onjs_mediaSelected(id);
}

void MediaNavigatorBridge::onjs_keywordSearched(QString text, bool reopen)
{
    if (m_navigator)
        m_navigator->onjs_keywordSearched(text, reopen);
}

void MediaNavigatorBridge::onjs_close()
{
    if (m_navigator)
        m_navigator->onjs_close();
}

void MediaNavigatorBridge::doRefreshAction()
{
    if (m_navigator)
        m_navigator->doRefreshAction();
}
