/*
 * Holds a snapshot of one unit archive's record and runs the archive's download, cancellation and
 * removal. The views' values come from the snapshot, so a change in the record shows only after
 * reload(), which remove() and both downloader endings call. download() raises the downloading
 * flag; reload() or cancelDownload() lowers it before the listeners are told. The parent chapter,
 * if there is one, supplies the book, the caption and the read-only state.
 */
#include "library/resource.h"

#include "foundation/filehelpers.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/librarylog.h"
#include "library/unitdownloader.h"

#include <QDebug>

// The map below is filled from m_record, because the argument has been moved from by then. The
// volume is handed over only here, so the parent chapter must already have its book for the
// downloader to get one.
Resource::Resource(pgr::UnitResource record, QObject* parent) : QObject(parent), m_record(std::move(record))
{
    m_downloader = UnitDownloaderInterface::create();
    if (m_downloader) {
        if (Chapter* c = chapter(); c && c->book())
            m_downloader->setVolume(c->book()->volume());
        // Connected once for the life of the resource, so that every download run
        // gives exactly one finish and one unzip notice, however many runs there were.
        connect(m_downloader, &UnitDownloaderInterface::unitResourceProgress, this, &Resource::onDownloadProgress);
        connect(m_downloader, &UnitDownloaderInterface::unitResourceDownloadFinished, this,
                &Resource::onDownloaderFinished);
        connect(m_downloader, &UnitDownloaderInterface::unitResourceUnzipError, this,
                &Resource::onDownloaderUnzipError);
    }
    m_map = {
        {QStringLiteral("id"), m_record.getId()},
        {QStringLiteral("size"), m_record.getSize()},
        {QStringLiteral("enabled"), m_record.isEnabled()},
        {QStringLiteral("hasUpdates"), m_record.isUpdated()},
        {QStringLiteral("ready"), m_record.isReady()},
        {QStringLiteral("name"), m_record.getName()},
        {QStringLiteral("title"), m_record.getTitle()},
        {QStringLiteral("unitId"), m_record.getUnitId()},
        {QStringLiteral("fullSize"), m_record.getShownFullSize()},
    };
    Q_EMIT enabledChanged();
    Q_EMIT hasUpdatesChanged();
    Q_EMIT readyChanged();
    Q_EMIT nameChanged();
    Q_EMIT titleChanged();
    Q_EMIT labelChanged();
    Q_EMIT sizeChanged();
}

Resource::~Resource()
{
    // Deletion is left to the event loop, so a downloader whose signal led here is not destroyed
    // under its own call.
    if (m_downloader)
        m_downloader->deleteLater();
}

Chapter* Resource::chapter() const
{
    return qobject_cast<Chapter*>(parent());
}

void Resource::onDownloaderFinished(QString error)
{
    // Read again before the notices go out, so that their listeners find the new values.
    reload();
    Q_EMIT downloadFinished(error);
    Q_EMIT unzipFinished();
}

void Resource::onDownloaderUnzipError()
{
    reload();
    Q_EMIT unzipError();
}

void Resource::onDownloadProgress(int percent)
{
    m_downloadProgress = percent;
    Q_EMIT downloadProgressChanged();
    Q_EMIT downloadingChanged();
    // reload() and cancelDownload() also come through here, with 0 and the flag down; this test
    // keeps their resets from being told as unzip progress.
    if (m_downloading && percent > 0)
        Q_EMIT unzipProgress(qulonglong(percent));
}

void Resource::reload()
{
    m_record.refresh();
    // The run is over and the values are the record's before the progress is
    // told: whoever weighs the archives on that notice (the chapter's and the
    // book's progress, a book's "downloading") must see this one arrived, or
    // still missing, not half-way.
    m_downloading = false;

    // Stores a value and emits its notifiers only when it differs from the one held, so an
    // unchanged record sends none of them. Values go in one at a time: a slot run by sizeChanged
    // still reads the old title.
    const auto update = [this](const char* key, const QVariant& value, auto... notifiers) {
        const QString k = QLatin1String(key);
        if (m_map.value(k) == value)
            return;
        m_map.insert(k, value);
        ((this->*notifiers)(), ...);
    };
    update("id", m_record.getId());
    update("size", m_record.getSize(), &Resource::sizeChanged);
    update("enabled", m_record.isEnabled(), &Resource::enabledChanged);
    update("hasUpdates", m_record.isUpdated(), &Resource::hasUpdatesChanged);
    update("ready", m_record.isReady(), &Resource::readyChanged);
    update("name", m_record.getName(), &Resource::nameChanged);
    // The label is worked out from the title, so both notices go together.
    update("title", m_record.getTitle(), &Resource::titleChanged, &Resource::labelChanged);
    update("unitId", m_record.getUnitId(), &Resource::unitIdChanged);
    onDownloadProgress(0);
}

// True means only that the request was handed over; the outcome arrives later through the signals.
// Without a chapter the snapshot's unit id is used, and the unit title and caption are empty.
bool Resource::download()
{
    if (m_downloading) {
        qCWarning(lcLibrary) << "Repeated download attempt for unit: " << unitId();
        return false;
    }
    if (!m_downloader) {
        qCWarning(lcLibrary) << "no unit downloader for" << name() << "of unit" << unitId();
        return false;
    }
    Chapter* c = chapter();
    // Raised before the notice and the request, so that a second download() made from a
    // downloadingChanged slot is already refused.
    m_downloading = true;
    Q_EMIT downloadingChanged();
    m_downloader->downloadUnitResource(c ? c->unitID() : unitId(), c ? c->unit().getTitle() : QString(),
                                       c ? c->caption() : QString(), name());
    return true;
}

void Resource::cancelDownload()
{
    if (m_downloader)
        m_downloader->cancelUnitResourceDownload(m_record.getUnitId(), m_record.getName());
    // Lowered first, because onDownloadProgress() emits downloadingChanged and its listeners read
    // this flag.
    m_downloading = false;
    onDownloadProgress(0);
    Q_EMIT readyChanged();
}

bool Resource::remove()
{
    Chapter* c = chapter();
    // A running download refuses the removal: it is cancelled first.
    if (name() == QLatin1String("base") && c)
        c->cancelDownload();
    else if (m_downloading)
        cancelDownload();
    // Without a downloader the result is false. The snapshot is refreshed even after a failed
    // removal, so it shows what the record says now.
    const bool removed = m_downloader && m_downloader->removeUnitResource(c ? c->unitID() : unitId(), name());
    reload();
    return removed;
}

QString Resource::label() const
{
    // Case is ignored: "Altro" and "ALTRO" both get the longer label, while other titles are shown
    // as they are.
    const QString t = title();
    return t.toLower() == QLatin1String("altro") ? QStringLiteral("Materiali aggiuntivi") : t;
}

// An archive with size 40 and fullSize 100 needs 140 while it is missing or outdated, and 0 once
// it is ready without updates.
qint64 Resource::diskSpace() const
{
    if (ready() && !hasUpdates())
        return 0;
    return fullSize() + sizeBytes();
}

bool Resource::diskSpaceNeeded() const
{
    Chapter* c = chapter();
    QDir folder = c && c->book() ? c->book()->directory() : QDir();
    // The book folder may not exist before its first download: the space that
    // counts is that of the nearest folder that does.
    while (!folder.exists() && folder.cdUp()) {
    }
    // The comparison is strict: a need of 140 with exactly 140 free still fits.
    return diskSpace() > freeDiskSpace(folder);
}

bool Resource::readOnly() const
{
    Chapter* c = chapter();
    return c && c->book() && c->book()->readOnly();
}

// The first matching test wins, so their order ranks the states: lack of space hides even a
// running download, and a wait for sync hides read-only. A ready archive with updates in a
// read-only book, given enough space, falls through to Ready.
int Resource::status() const
{
    if (diskSpaceNeeded())
        return NoDiskSpace;
    if (m_downloading)
        return Downloading;
    Chapter* c = chapter();
    if (c && c->book() && c->book()->awaitingForSync() && !ready())
        return AwaitingSync;
    if (readOnly() && !ready())
        return ReadOnly;
    if (hasUpdates() && !readOnly())
        return UpdateAvailable;
    if (!ready())
        return NotDownloaded;
    return Ready;
}

// The match is exact, so "Audio" with a capital gives "documents", as does an empty string.
QString Resource::resourceTypeFromContentType(QString contentType)
{
    if (contentType == QLatin1String("base") || contentType == QLatin1String("audio") ||
        contentType == QLatin1String("video"))
        return contentType;
    return QStringLiteral("documents");
}
