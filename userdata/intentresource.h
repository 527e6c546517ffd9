#pragma once

#include "foundation/model.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace pgr {

// One user file waiting to go up to the cloud or come down from it (a row of
// ZINTENT): the work list of the transfer queue. No status, no times; every
// delete is physical.
class IntentResource : public Model
{
public:
    IntentResource();
    explicit IntentResource(int key);
    ~IntentResource() override;

    QString getPgrid() const { return m_pgrid; }
    void setPgrid(QString value) { m_pgrid = value; }
    int getSize() const { return m_size; }
    void setSize(int value) { m_size = value; }
    bool isIntentToUpload() const { return m_uploaded; }
    void setIntentToUpload(bool value) { m_uploaded = value; }
    bool isIntentToDownload() const { return m_downloaded; }
    void setIntentToDownload(bool value) { m_downloaded = value; }
    QString getMimeType() const { return m_mimeType; }
    void setMimeType(QString value) { m_mimeType = value; }
    QString getType() const { return m_type; }
    void setType(QString value) { m_type = value; }

    bool save();
    bool remove();
    bool removeIntent();
    bool removeAll();

    QList<IntentResource> findAll(const QString& where, const QVariantMap& binds = {}) const;
    QList<IntentResource> findById(const QString& pgrid) const;
    QList<IntentResource> getFilesToUpload() const;
    QList<IntentResource> getFilesToDownload() const;
    // Whether this row is still in the table, as it was read: a transfer run holds
    // the rows it read while a load or a reset may delete them.
    bool isStillWaiting() const;
    // Whether any row waits to go up (down), without reading the rows.
    bool hasFilesToUpload() const;
    bool hasFilesToDownload() const;

private:
    QString m_pgrid;
    int m_size = -1;
    bool m_downloaded = false;
    bool m_uploaded = false;
    QString m_mimeType;
    QString m_type;
};

} // namespace pgr
