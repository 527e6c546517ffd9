// Maps mode of the resources and maps panel: the user's concept maps, new maps,
// ".sme" imports, removals, previews and the web concept-map service.

#include "account/apiv5manager.h"
#include "content/resourceindex.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "legends/mapimporter.h"
#include "library/chaptersviewmodel.h"
#include "panels/panelfiledialog.h"
#include "panels/panelslog.h"
#include "panels/panelssettings.h"
#include "panels/resourceviewqml.h"
#include "panels/sidepanels.h"
#include "userdata/map.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace {

// One address for the whole process, set from the build's value on first use. The reference lets
// setMapsServiceUrl() replace it for each later caller.
QString& mapsServiceAddress()
{
    static QString address = QString::fromUtf8(PGR_MAPS_SERVICE_URL);
    return address;
}

// The folder of a user map: directly below the maps folder, named by an id that
// can name nothing else. Empty for any other id.
QString mapsPanelFolder(const QString& mapId)
{
    if (!pgr::Map::isValidPgrId(mapId))
        return QString();
    const QString maps = pgr::ResourceManager().getMapsDir().absolutePath();
    const QString folder = pgr::safeChildPath(maps, mapId);
    // Being somewhere inside the maps folder is not enough, since removeMap() deletes the result
    // recursively. With the maps folder /m, /m/a is accepted and /m/a/b is refused. Cleaning both
    // sides keeps a doubled slash from making equal folders differ.
    if (folder.isEmpty() || QDir::cleanPath(QFileInfo(folder).absolutePath()) != QDir::cleanPath(maps))
        return QString();
    return folder;
}

// The address the service's answer names, when it is one the browser may open:
// a valid https address.
QUrl mapsPanelSignedAddress(const QByteArray& body)
{
    // Each defect ends in an address that fails the test below: a body that is not a JSON object
    // gives an empty object, a missing or non-text value an empty string, and strict parsing
    // rejects a malformed address instead of repairing it.
    const QUrl url(QJsonDocument::fromJson(body).object().value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return url;
    return QUrl();
}

} // namespace

void ResourceViewQml::setMapsServiceUrl(const QString& address)
{
    mapsServiceAddress() = address;
}

QString ResourceViewQml::mapsServiceUrl()
{
    return mapsServiceAddress();
}

// The state is set before show(), whose refresh() reads the mode. Clearing m_fromToc matters: a
// value left from a resources view would make show() emit tocResourceView() for maps.
void ResourceViewQml::showMaps(const QString& isbn, QList<QString> texts, QString unitId)
{
    m_unitId = unitId;
    m_resourceMode = false;
    m_resourceType = QStringLiteral("maps");
    m_newNodeTexts = texts;
    m_fromToc = false;
    m_model->setIsNewNodeMode(!texts.isEmpty());
    show(isbn);
}

QList<QVariant> ResourceViewQml::findMaps(bool userMaps)
{
    QList<QVariant> result;
    if (!userMaps) {
        // A missing unit id and one that is not a number both become -1.
        const int unit = m_unitId.isEmpty() ? -1 : unitNumber();
        qCDebug(lcPanels) << "find book maps()" << m_volumeIsbn << unit;
        return ResourceIndex(QStringLiteral("map"), m_volumeIsbn).getResources(unit, m_fromToc);
    }
    qCDebug(lcPanels) << "find user maps()" << m_volumeIsbn;
    const QList<pgr::Map> maps =
        m_volumeIsbn.isEmpty() ? pgr::Map().findAll() : pgr::Map().findByVolumeIsbn(m_volumeIsbn);
    // A map whose sheet id is TEMPORARY is logged but left out of the list.
    for (const pgr::Map& map : maps) {
        qCDebug(lcPanels) << map.toQMap();
        if (map.getSheetPgrId() != QLatin1String("TEMPORARY"))
            result.append(map.toQMap());
    }
    return result;
}

// An empty id asks for a new map, any other opens that map. The texts given to showMaps() travel
// with either request; without texts the shorter form of the signal is used.
void ResourceViewQml::manageMapRequest(QString mapId)
{
    qCInfo(lcPanels) << "managing requested Map ID" << mapId << m_newNodeTexts;
    SidePanels::of(this)->closeAll();
    if (!mapId.isEmpty()) {
        if (m_newNodeTexts.isEmpty())
            Q_EMIT mapRequested(mapId);
        else
            Q_EMIT mapRequested(mapId, m_newNodeTexts);
    } else {
        if (m_newNodeTexts.isEmpty())
            Q_EMIT newMapRequested();
        else
            Q_EMIT newMapRequested(m_newNodeTexts);
    }
    m_model->setIsNewNodeMode(false);
    hide();
}

void ResourceViewQml::importMapRequested()
{
    const QString path = PanelFileDialog::openFile(this, tr("Open SME Map"), QString(), tr("Sme Files (*.sme)"));
    if (path.isEmpty())
        return;
    qCDebug(lcPanels) << "Imposto file .sme:" << path;
    // A file chosen by hand is imported without a volume or an id, while mapTemplateRequested()
    // passes on both.
    const QString mapId = pgr::MapImporter::importMap(path, QString(), QString());
    SidePanels::of(this)->closeAll();
    // A failed import opens nothing: the map page would open on an empty id.
    if (mapId.isEmpty()) {
        qCWarning(lcPanels) << "map import failed:" << path;
        return;
    }
    Q_EMIT mapRequested(mapId);
}

void ResourceViewQml::mapTemplateRequested(QString pgrid, QString assetPath)
{
    const QString mapId = pgr::MapImporter::importMap(assetPath, m_volumeIsbn, pgrid);
    if (!mapId.isEmpty())
        Q_EMIT mapRequested(mapId);
    hide();
}

// The id is checked before anything else because the folder made from it is deleted with all it
// holds. An id without a record is left alone, even if its folder exists.
void ResourceViewQml::removeMap(QString mapId)
{
    const QString folder = mapsPanelFolder(mapId);
    if (folder.isEmpty()) {
        qCWarning(lcPanels) << "map removal refused for id" << mapId;
        return;
    }
    QList<pgr::Map> records = pgr::Map().findByPgrId(mapId);
    if (records.isEmpty())
        return;
    // A folder that cannot be removed completely is only logged. The record still goes, so the map
    // leaves the list while the remaining files stay on disk.
    if (!QDir(folder).removeRecursively())
        qCWarning(lcPanels) << "map folder not removed:" << folder;
    records.first().remove();
    refresh();
}

// Returns a percent-encoded file URL, in which a space becomes %20, or an empty string when the id
// is refused or no preview exists.
QVariant ResourceViewQml::getMapThumb(QString mapId)
{
    const QString folder = mapsPanelFolder(mapId);
    if (folder.isEmpty())
        return QVariant(QString());
    const QString path = QDir(folder).filePath(QStringLiteral("preview.jpg"));
    qCDebug(lcPanels) << "Map preview path: " << mapId << path;
    if (!QFileInfo::exists(path))
        return QVariant(QString());
    return QVariant(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

void ResourceViewQml::goToLaoMappe()
{
    const QString plain = mapsServiceUrl();
    // The address is encoded whole to travel as a value: a colon becomes %3A and a slash %2F. The
    // result is plain ASCII, so Latin-1 loses nothing.
    QNetworkReply* reply = Globals::apiManager
        ? Globals::apiManager->generateTokenedUrl(QString::fromLatin1(QUrl::toPercentEncoding(plain)))
        : nullptr;
    if (!reply) {
        QDesktopServices::openUrl(QUrl(plain));
        return;
    }
    // The panel is the context object, so the handler does not run once the panel is gone. The
    // plain address is copied, and a later setMapsServiceUrl() does not change the fallback of
    // this request.
    connect(reply, &QNetworkReply::finished, this, [reply, plain] {
        QUrl address;
        if (reply->error() == QNetworkReply::NoError)
            address = mapsPanelSignedAddress(reply->readAll());
        else
            qCInfo(lcPanels) << "signed maps address not available:" << reply->errorString();
        // Deleted later and not at once, since this code runs inside a signal of the reply itself.
        reply->deleteLater();
        QDesktopServices::openUrl(address.isValid() ? address : QUrl(plain));
    });
}
