#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "web/webview.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// The right bar's media navigator: a web view whose local web app draws the panel.
// This side keeps the book's media table (media id to entry), answers the page's
// keyword searches, and turns a picked medium into its file and unit, or reports
// the file as missing. The page sees its slots and signals as "nativeApp"
// (MediaNavigatorBridge).
class MediaNavigatorWidget : public WebView
{
    Q_OBJECT

public:
    explicit MediaNavigatorWidget(QWidget* parent);
    ~MediaNavigatorWidget() override;

    void setVolume(const pgr::Volume& volume);
    bool hasMediaAvailable() const { return m_mediaAvailable; }
    void rebuildMediaList();
    // Opens the medium, or asks for its missing file; an id not in the table does
    // nothing.
    void loadMedia(const QString& id);
    void askMissingResourceDownload(const QString& filePath, const QString& unitPgrid);
    const QMap<QString, QVariant>& mediaTable() const { return m_media; }
    // The id of a medium's file ("U1/media/a.jpg" is "U1-media-a.jpg").
    static QString mediaId(const QString& file);

public Q_SLOTS:
    void onjs_appLoaded();
    void onjs_mediaSelected(QString id);
    void onjs_keywordSearched(QString text, bool reopen);
    void onjs_close();
    void doRefreshAction();

Q_SIGNALS:
    void mediaSelected(QString title, QString filePath, QString unitPgrid);
    void close();
    void resource404NotFound(QList<QString> files, pgr::Unit unit);
    void sendMediaList(QList<QVariant> results, bool reopen);

private:
    QString bookFolder() const;

    pgr::Volume m_volume;
    bool m_mediaAvailable = false;
    QMap<QString, QVariant> m_media;
    QString m_lastSelectedId;
};
