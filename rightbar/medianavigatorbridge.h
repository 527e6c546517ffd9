#pragma once

#include "catalog/unit.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class MediaNavigatorWidget;

// What the media navigator's page sees as "nativeApp": the navigator's five slots
// and four signals and nothing else of the widget (whose many widget properties
// the web channel cannot follow). The results of a search name each medium's file by
// the program's server ("filePath"), where the page can read it.
class MediaNavigatorBridge : public QObject
{
    Q_OBJECT

public:
    explicit MediaNavigatorBridge(MediaNavigatorWidget* navigator);

    // The results as the page gets them: "filePath" is the server's address of the
    // medium's file (empty for one that is no local file).
    static QList<QVariant> servedResults(QList<QVariant> results);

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
    QPointer<MediaNavigatorWidget> m_navigator;
};
