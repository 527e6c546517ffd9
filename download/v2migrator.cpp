#include "download/v2migrator.h"

#include "catalog/bookpaths.h"
#include "content/bookxml.h"
#include "download/downloadlog.h"
#include "foundation/dbconfig.h"
#include "sync/volumesync.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>

void V2Migrator::migrate(bool fromChapters)
{
    // Callers run this from slots: a missing volume ends it here, before anything
    // is written, instead of throwing into the event loop.
    try {
        m_volume = pgr::Volume().findById(m_unit.getVolumeId());
    } catch (const QString&) {
        qCWarning(lcDownload) << "Cannot migrate unit" << m_unit.getId() << ": its volume" << m_unit.getVolumeId()
                              << "is not found";
        return;
    }
    const QString folder = pgr::bookFolderPath(m_unit.getVolumeIsbn());
    QFile file(folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("volume.xml")));
    if (folder.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCDebug(lcDownload) << "Cannot open volume config file";
        return;
    }
    QDomDocument document;
    pgr::BookXmlError error;
    if (!pgr::parseBookXml(document, file.readAll(), &error, true)) {
        qCDebug(lcDownload).noquote() << QStringLiteral("Cannot parse volume.xml file: '%1' at line:%2, column:%3")
                                             .arg(error.message, QString::number(error.line),
                                                  QString::number(error.column));
        return;
    }
    file.close();

    // The description's unit fields are read the way the volume sync reads them.
    pgr::VolumeSync reader(m_volume);
    const QDomElement volumeElement =
        document.documentElement().elementsByTagName(QStringLiteral("volume")).item(0).toElement();
    const QDomNodeList units = volumeElement.elementsByTagName(QStringLiteral("unit"));
    // One transaction for the unit, its resources and the volume's sizes: events
    // are handled on the way, and a migration cut short there must not leave
    // the unit marked migrated without its resources.
    pgr::DbTransaction transaction;
    for (int i = 0; i < units.size(); ++i) {
        const QDomElement element = units.item(i).toElement();
        if (element.attribute(QStringLiteral("id")) != m_unit.getName())
            continue;
        qCDebug(lcDownload) << "FOUND" << element.attribute(QStringLiteral("id"))
                            << element.attribute(QStringLiteral("pgrid"));
        reader.readUnitElement(element, m_unit, false);
        qCDebug(lcDownload) << ".... updating unit " << m_unit.getName();
        m_unit.save();
        migrateResources(element, fromChapters);
    }

    QFile manifest(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    for (pgr::UnitResource resource : pgr::UnitResource().findByVolumeIsbn(m_volume.getIsbn())) {
        resource.setSize(0);
        resource.save();
    }
    reader.parseManifestJson(QString::fromUtf8(manifest.readAll()));
}

void V2Migrator::migrateResources(QDomElement unitElement, bool fromChapters)
{
    Q_UNUSED(fromChapters);
    pgr::VolumeSync(m_volume).createUnitResources(unitElement, m_unit);
}
