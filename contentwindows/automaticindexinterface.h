#pragma once

#include "catalog/unit.h"
#include "content/pageinfo.h"
#include "contentwindows/contentwidget.h"
#include "contentwindows/contentwindowfactory.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The automatic-index window, as the content stack uses it. The indexes' folder
// derives its window from this class and registers it (ContentWindowFactory). Its
// object name is "AutomaticIndexView".
class AutomaticIndexInterface : public ContentWidget, public ContentWindowFactory<AutomaticIndexInterface>
{
    Q_OBJECT

public:
    explicit AutomaticIndexInterface(QWidget* parent = nullptr);
    ~AutomaticIndexInterface() override;

    // Shows the index `value` with the filter.
    virtual void init(const QString& value, const QString& filter) = 0;

public Q_SLOTS:
    // Shows the index again (after a download of what it lacked).
    virtual void doRefreshAction() = 0;

Q_SIGNALS:
    void openAudioRequested(QString path, QString name, QVariantMap info);
    void mapRequested(pgr::PageInfo page, QString mapPgrid);
    void openPageItemRequested(pgr::PageInfo page, QVariantMap item);
    void resource404NotFound(QList<QString> names, pgr::Unit unit);
    void cacheVariantMap(QVariantMap map);
};
