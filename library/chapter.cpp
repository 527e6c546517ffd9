/*
 * Presents one unit of a book to the interface: fields copied from the unit record, a Resource
 * object per resource record, and download state summed up over those objects. Download calls are
 * passed on to the resources, whose signals come back to the slots here, which recompute the
 * chapter's values and emit its own signals. `m_downloadError` and `m_runHasError` hold the first
 * error of a download run until `finishIfIdle` reports it, once no resource is downloading. The
 * constructor calls `reload` before `reloadResources`, so the cached readiness and update size are
 * set when resource signals start to arrive.
 */
#include "library/chapter.h"

#include "foundation/globals.h"
#include "foundation/userstrings.h"
#include "library/apiclient.h"
#include "library/book.h"
#include "library/librarylog.h"
#include "library/librarymessages.h"
#include "library/resource.h"
#include "library/thumbnail.h"

#include <QDebug>
#include <QtMath>

Chapter::Chapter(pgr::Unit unit, QObject* parent)
    : QObject(parent), m_unit(std::move(unit)), m_book(qobject_cast<Book*>(parent))
{
    reload();
    reloadResources();
}

Chapter::~Chapter() = default;

// `m_book` is null when the parent is not a Book; the records are then looked up by unit id.
QList<pgr::UnitResource> Chapter::unitResources() const
{
    return m_book ? m_book->volume().getPlusBookUnitResources(m_unit) : pgr::UnitResource().findByUnitId(m_unit.getId());
}

// Refreshes the cached fields without emitting any signal, so a caller that needs views to follow
// must notify them itself.
void Chapter::reload()
{
    // A failed reload is only logged: the fields below are then filled from what `m_unit` holds.
    try {
        m_unit.reload();
    } catch (const QString& e) {
        qCWarning(lcLibrary) << "chapter reload: unit" << m_unit.getId() << e;
    }
    manageUnitConfig();
    m_pgrid = m_unit.getPgrid();
    m_displayTitle = m_unit.getDisplayTitle().isEmpty() ? m_unit.getTitle() : m_unit.getDisplayTitle();
    m_caption = m_unit.getCaption();
    m_ready = m_unit.isReady();
    m_name = m_unit.getName();
    m_unitID = m_unit.getId();
    m_archiveName = m_unit.getArchiveFileName();
    m_dirName = m_unit.getDirName();
    const auto sizes = totalSize();
    m_unitSize = float(sizes.first);
    m_updateSize = float(sizes.second);
    m_annotatedActive = true;
    // Built from the title, caption and pgrid, so it has to come after their assignments.
    m_eventInfo = ChapterEventInfo(m_displayTitle, m_caption, m_pgrid);
}

void Chapter::manageUnitConfig()
{
    m_unitConfig.reset();
    if (isPagora())
        m_unitConfig = std::make_unique<pgr::UnitConfig>(m_unit);
}

// Returns the size of all records first and that of the updated ones second: records of 100 and 40
// bytes, the latter updated, give {140, 40}.
QPair<qint64, qint64> Chapter::totalSize() const
{
    qint64 all = 0;
    qint64 updates = 0;
    for (const pgr::UnitResource& r : unitResources()) {
        all += r.getSize();
        if (r.isUpdated())
            updates += r.getSize();
    }
    return {all, updates};
}

qint64 Chapter::remainingPagesDownloadSize() const
{
    qint64 remaining = 0;
    for (const pgr::UnitResource& r : unitResources()) {
        if (!r.isReady() && r.getName() == QLatin1String("base"))
            remaining += r.getSize();
    }
    return remaining;
}

void Chapter::reloadResources()
{
    for (Resource* r : std::as_const(m_resources))
        r->deleteLater();
    m_resources.clear();
    for (const pgr::UnitResource& record : unitResources()) {
        auto* resource = new Resource(record, this);
        m_resources.append(resource);
        if (!Globals::dvdMode) {
            connect(resource, &Resource::downloadProgressChanged, this, &Chapter::on_resourceProgressChanged);
            connect(resource, &Resource::downloadFinished, this, &Chapter::resourceDownloadFinished);
            connect(resource, &Resource::downloadingChanged, this, &Chapter::downloadingChanged);
            connect(resource, &Resource::unzipError, this, &Chapter::unzipError);
        }
        connect(resource, &Resource::readyChanged, this, &Chapter::on_resourceReadyChanged);
        connect(resource, &Resource::hasUpdatesChanged, this, &Chapter::on_resourceHasUpdatesChanged);
    }
    // Reloading waits until the list is complete and connected, since the slots its signals may
    // reach compute their results over all of `m_resources`.
    for (Resource* r : std::as_const(m_resources))
        r->reload();
    Q_EMIT resourcesChanged();
}

// Weighs each resource by its size, a ready one counting in full. With 300 bytes ready and 100
// bytes at 50 percent, 350 of 400 are done, which gives 87.
void Chapter::on_resourceProgressChanged()
{
    qint64 total = 0;
    qint64 done = 0;
    for (Resource* r : std::as_const(m_resources)) {
        total += r->sizeBytes();
        done += r->ready() ? r->sizeBytes() : r->sizeBytes() * r->downloadProgress() / 100;
    }
    // Only archives of size 0: nothing to weigh, the progress keeps its value.
    if (total > 0)
        m_downloadProgress = int(done * 100 / total);
    Q_EMIT resourcesChanged();
    Q_EMIT downloadingChanged();
    Q_EMIT downloadProgressChanged();
}

void Chapter::setDownloadProgress(int progress)
{
    // A finished download goes back to 0: 99 is stored as 99, 100 as 0.
    m_downloadProgress = progress < 100 ? progress : 0;
    Q_EMIT downloadingChanged();
    Q_EMIT downloadProgressChanged();
}

void Chapter::download()
{
    m_downloadError.clear();
    m_runHasError = false;
    qCDebug(lcLibrary) << "Downloading chapter" << m_name << m_unitID;
    for (Resource* r : std::as_const(m_resources)) {
        if (!r->ready())
            r->download();
    }
    Q_EMIT downloadingChanged();
}

// Starts at most one download: the first idle base resource that is not ready or has an update.
void Chapter::downloadUnitBase()
{
    for (Resource* r : std::as_const(m_resources)) {
        if (r->name() == QLatin1String("base") && !r->isDownloading() && (!r->ready() || r->hasUpdates())) {
            // While other resources are downloading, this one joins their run, and an error
            // already recorded must survive until that run ends.
            if (!downloading()) {
                m_downloadError.clear();
                m_runHasError = false;
            }
            r->download();
            return;
        }
    }
}

void Chapter::downloadUpdatedUnitResources()
{
    // Without a client the chapter counts as offline; the error state is left alone because no run
    // starts.
    ApiClient* client = ApiClient::instance();
    if (!client || !client->online()) {
        LibraryMessages::show(QStringLiteral("Per poter effettuare questa operazione devi essere connesso a Internet"));
        return;
    }
    m_downloadError.clear();
    m_runHasError = false;
    qCInfo(lcLibrary) << "Downloading updated resources for unit:" << m_displayTitle;
    for (Resource* r : std::as_const(m_resources)) {
        if (r->hasUpdates())
            r->download();
    }
    Q_EMIT downloadingChanged();
}

void Chapter::cancelDownload()
{
    for (Resource* r : std::as_const(m_resources)) {
        if (r->isDownloading())
            r->cancelDownload();
    }
    m_downloadProgress = 0;
    Q_EMIT downloadCanceled(m_unitID);
    Q_EMIT downloadingChanged();
    Q_EMIT downloadProgressChanged();
}

// Called as each resource ends, but reports only when none is downloading. An empty error means
// that none was recorded.
void Chapter::finishIfIdle()
{
    if (downloading())
        return;
    // The state is cleared before the signal, so a slot that starts a new download at once does
    // not have its errors wiped afterwards.
    const QString error = m_downloadError;
    m_downloadError.clear();
    m_runHasError = false;
    Q_EMIT downloadFinished(error);
}

void Chapter::resourceDownloadFinished(QString error)
{
    // Later errors of the same run are ignored, so the user gets the first one.
    if (!error.isEmpty() && !m_runHasError) {
        m_downloadError = error;
        m_runHasError = true;
    }
    finishIfIdle();
    Q_EMIT downloadingChanged();
}

void Chapter::unzipError()
{
    if (!m_runHasError) {
        m_downloadError = UserStrings::DOWNLOAD_ERROR_MESSAGE;
        m_runHasError = true;
    }
    finishIfIdle();
}

void Chapter::updateReady()
{
    const bool ready = m_unit.isReady();
    if (ready == m_ready)
        return;
    m_ready = ready;
    Q_EMIT readyChanged();
}

// A base resource that changes readiness also gets the unit configuration rebuilt. `updateReady`
// then emits `readyChanged` only if the unit's own readiness differs from the cached one; the
// entries of the table of contents follow that signal.
void Chapter::on_resourceReadyChanged()
{
    auto* source = qobject_cast<Resource*>(sender());
    if (source && source->name() == QLatin1String("base"))
        manageUnitConfig();
    Q_EMIT hasResourcesButtonChanged();
    Q_EMIT hasFolderButtonChanged();
    Q_EMIT resourcesChanged();
    Q_EMIT downloadingChanged();
    Q_EMIT fullyDownloadedChanged();
    Q_EMIT resourcesChanged();
    updateReady();
}

void Chapter::on_resourceHasUpdatesChanged()
{
    auto* source = qobject_cast<Resource*>(sender());
    if (source && source->name() == QLatin1String("base"))
        manageUnitConfig();
    const float size = float(totalSize().second);
    // A drop from 5000 to 0 counts as a change and also announces the end of the updates; staying
    // at 0 does not.
    if (!qFuzzyCompare(size, m_updateSize) && !(size == 0.0f && m_updateSize == 0.0f)) {
        m_updateSize = size;
        Q_EMIT needsToBeUpdatedChanged();
        Q_EMIT updateSizeChanged();
        if (size == 0.0f) {
            qCInfo(lcLibrary) << "Finished downloading all chapter updates.";
            Q_EMIT finishedDownloadingUpdates();
        }
    }
    Q_EMIT downloadingChanged();
}

bool Chapter::downloading() const
{
    return std::any_of(m_resources.cbegin(), m_resources.cend(), [](Resource* r) { return r->isDownloading(); });
}

// Only base resources count, so others may still be absent. An empty list gives true, and both
// disk space methods then return 0.
bool Chapter::fullyDownloaded() const
{
    return std::all_of(m_resources.cbegin(), m_resources.cend(),
                       [](Resource* r) { return r->name() != QLatin1String("base") || r->ready(); });
}

bool Chapter::needsToBeUpdated() const
{
    return std::any_of(m_resources.cbegin(), m_resources.cend(), [](Resource* r) { return r->hasUpdates(); });
}

qint64 Chapter::diskSpace() const
{
    if (fullyDownloaded())
        return 0;
    qint64 sum = 0;
    for (Resource* r : std::as_const(m_resources))
        sum += r->diskSpace();
    return sum;
}

qint64 Chapter::baseFileDiskSpace() const
{
    if (fullyDownloaded())
        return 0;
    for (Resource* r : std::as_const(m_resources)) {
        if (r->name() == QLatin1String("base"))
            return r->diskSpace();
    }
    return 0;
}

// True only for a partly ready set: of three records, one or two must be ready.
bool Chapter::hasFolderButton() const
{
    const QList<pgr::UnitResource> records = unitResources();
    if (records.size() <= 1)
        return false;
    const auto readyCount = std::count_if(records.cbegin(), records.cend(), [](const auto& r) { return r.isReady(); });
    return readyCount > 0 && readyCount < records.size();
}

// A single record never shows the button and an empty list does. Otherwise it shows while no
// record is both ready and without an update, or while the unit is not ready.
bool Chapter::hasResourcesButton() const
{
    const QList<pgr::UnitResource> records = unitResources();
    if (records.size() == 1)
        return false;
    if (records.isEmpty())
        return true;
    const auto current = std::count_if(records.cbegin(), records.cend(),
                                       [](const auto& r) { return r.isReady() && !r.isUpdated(); });
    return current == 0 || !m_unit.isReady();
}

QList<QObject*> Chapter::resources() const
{
    QList<QObject*> list;
    for (Resource* r : m_resources)
        list.append(r);
    return list;
}

// Ignores case and returns the first match, or null. The pointer is good until `reloadResources`
// replaces the objects.
Resource* Chapter::resource(QString name) const
{
    qCDebug(lcLibrary) << "_resources" << m_resources.isEmpty();
    const QString wanted = name.toLower();
    for (Resource* r : m_resources) {
        qCDebug(lcLibrary) << "   Resources name" << r->name();
        if (r->name().toLower() == wanted)
            return r;
    }
    return nullptr;
}

bool Chapter::annotatedActive()
{
    return hasAnnotatedDocument() ? m_annotatedActive : false;
}

void Chapter::setAnnotatedActive(bool on)
{
    if (!hasAnnotatedDocument() || on == m_annotatedActive)
        return;
    m_annotatedActive = on;
    Q_EMIT annotatedActiveChanged();
}

// Created at the first call from the unit as it is then, and owned by the chapter; `reload` does
// not replace it.
Thumbnail* Chapter::thumbnail()
{
    if (!m_thumbnail)
        m_thumbnail = new Thumbnail(m_unit, this);
    return m_thumbnail;
}
