#pragma once

#include <QObject>

namespace pgr {

// The cloud-states service of the process, as the bookshelf listens to it: it
// announces that a cloud state has been loaded into the local data. The service
// itself (listing, saving, loading states) grows here.
class CloudSync : public QObject
{
    Q_OBJECT

public:
    // Created on first use, without parent; lives until exit.
    static CloudSync* getInstance();

Q_SIGNALS:
    // A cloud state has been loaded into the local data.
    void syncDownloadState();

private:
    CloudSync() = default;
};

} // namespace pgr
