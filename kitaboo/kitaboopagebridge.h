#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class KitabooPageWidget;

// "plugin", the object the Kitaboo page app calls on its web channel. It offers the
// page app exactly its operations and nothing else of the page (no properties, no
// widget slots): each checks its texts and hands them to the page that owns it.
class KitabooPageBridge : public QObject
{
    Q_OBJECT

public:
    explicit KitabooPageBridge(KitabooPageWidget* page);

    // Longest text accepted from the page app; longer ones are refused and logged.
    static constexpr int maxArgumentLength = 4096;

public Q_SLOTS:
    void openAudio(const QString& path, const QString& side);
    void openVideo(const QString& path, const QString& side);
    void openImage(const QString& path, const QString& side, const QString& caption);
    void openHtml(const QString& path, const QString& side, const QString& type = QString());
    void openExternalDocument(const QString& path, const QString& side);
    void openHttpLink(const QString& url, const QString& frameId);
    void openTokenedHttpLink(const QString& url, const QString& frameId);
    void openTokenedHttpLinkDownload(const QString& url, const QString& frameId);
    void openYoutubeVideo(const QString& videoId, const QString& side);
    void openUnsupportedContent(const QString& type);
    void openMap(const QString& path, const QString& frameId);
    void openMapAndAddNodes(const QString& pgrid, const QList<QString>& textForNewNodes = {});
    void openLaOMappe(const QString& mapUuid, const QString& side);
    void jumpToPage(const QString& pageName);
    void domChanged(const QString& pageKey, const QString& mode);
    void openSupportLink();

private:
    // The page, when it is still there and every text is acceptable; logs otherwise.
    KitabooPageWidget* target(const char* operation, const QStringList& texts) const;

    QPointer<KitabooPageWidget> m_page;
};
