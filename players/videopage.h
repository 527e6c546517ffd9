#pragma once

#include "dialogs/pagorapage.h"

#include <QString>
#include <QVariantMap>

// The video page as the main window sees it.
class VideoPage : public PagoraPage
{
    Q_OBJECT

public:
    using PagoraPage::PagoraPage;

    // Opens the video `pgrid` of the unit `unitId`, described by `resource`.
    virtual void on_resourceSelected(int unitId, const QString& pgrid, QVariantMap resource) = 0;

Q_SIGNALS:
    void videoViewclosed();
    // Analytics fact.
    void playEvent(QVariantMap payload);
};
