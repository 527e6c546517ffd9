/*
 * Stands between the navigator's page and its widget. Calls from the page are handed to the
 * widget's slots of the same names, and the widget's signals are sent on to the page. Only
 * sendMediaList is changed on the way: its results pass through servedResults, which exchanges
 * each file address for one the page can load.
 */
#include "rightbar/medianavigatorbridge.h"

#include "rightbar/medianavigatorwidget.h"
#include "web/webappload.h"

#include <QUrl>

// The navigator is also the QObject parent, so it deletes the bridge with itself; the slots still
// test the QPointer before they forward.
MediaNavigatorBridge::MediaNavigatorBridge(MediaNavigatorWidget* navigator) : QObject(navigator), m_navigator(navigator)
{
    connect(navigator, &MediaNavigatorWidget::mediaSelected, this, &MediaNavigatorBridge::mediaSelected);
    connect(navigator, &MediaNavigatorWidget::close, this, &MediaNavigatorBridge::close);
    connect(navigator, &MediaNavigatorWidget::resource404NotFound, this, &MediaNavigatorBridge::resource404NotFound);
    connect(navigator, &MediaNavigatorWidget::sendMediaList, this,
            [this](QList<QVariant> results, bool reopen) { Q_EMIT sendMediaList(servedResults(results), reopen); });
}

QList<QVariant> MediaNavigatorBridge::servedResults(QList<QVariant> results)
{
    // The page comes from the program's server, where no local file's address loads:
    // it gets each medium's file at the server's address, which its reach lets it read.
    const QString key = QStringLiteral("filePath");
    for (QVariant& result : results) {
        QVariantMap entry = result.toMap();
        // The table stores the address percent-encoded, which is plain ASCII, so Latin-1 loses
        // nothing. It must be decoded the way rebuildMediaList encoded it.
        const QUrl file = QUrl::fromEncoded(entry.value(key).toString().toLatin1());
        entry.insert(key, file.isLocalFile() ? pgr::webapps::servedAddress(file.toLocalFile()) : QString());
        result = entry;
    }
    return results;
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
