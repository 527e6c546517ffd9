/*
 * Covers the parent with a dimmed layer showing a caption and a progress bar, and can itself run a
 * queue of archive downloads. A request enters through one of the setup methods, becomes a list of
 * archive names in m_queue, and after the user's consent download() takes them one by one. The
 * signals of the current Resource drive the rest: progress moves the bar, success calls download()
 * again, failure cancels the request. Alerts run their own event loop and listeners may delete the
 * overlay, so code after such a call has to check that the object still exists or touch no member.
 */
#include "reader/waitloadscreenprogress.h"

#include "catalog/unitresource.h"
#include "content/unitconfig.h"
#include "dialogs/alertmanager.h"
#include "foundation/globals.h"
#include "foundation/userstrings.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/resource.h"
#include "reader/readerlog.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

WaitLoadScreenProgress::WaitLoadScreenProgress(QWidget* parent, LoadingObject kind) : QWidget(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("WaitLoadScreenProgress"));
    setWindowTitle(QStringLiteral("Form"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(300, 80);
    // A plain widget paints its style-sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The alpha only in rgba(): Qt's reader refuses "rgb(0,0,0,153)" and leaves the window
    // undimmed. The overlay's own, not its frames': each would dim it once more.
    setStyleSheet(QStringLiteral("#WaitLoadScreenProgress { background-color: rgba(0,0,0,153); }"));

    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* mainFrame = new QFrame(this);
    mainFrame->setObjectName(QStringLiteral("mainFrame"));
    mainFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mainFrame->setMinimumSize(300, 80);
    mainFrame->setFrameShape(QFrame::NoFrame);
    mainFrame->setFrameShadow(QFrame::Plain);
    grid->addWidget(mainFrame, 0, 0);

    auto* centring = new QGridLayout(mainFrame);
    centring->setObjectName(QStringLiteral("gridLayout_2"));
    centring->setSpacing(0);
    centring->setContentsMargins(0, 0, 0, 0);
    m_box = new QFrame(mainFrame);
    m_box->setObjectName(QStringLiteral("verticalFrame"));
    m_box->setMinimumSize(400, 79);
    m_box->setMaximumSize(400, 100);
    m_box->setStyleSheet(QStringLiteral("color: #959595; background-color: white;"));
    centring->addWidget(m_box, 0, 0);

    auto* column = new QVBoxLayout(m_box);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(2);
    column->setContentsMargins(5, 10, 5, 0);

    m_progressLabel = new QLabel(m_box);
    m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
    m_progressLabel->setMinimumSize(250, 30);
    // Its captions name what comes down (an archive's title from the book): words,
    // never markup.
    m_progressLabel->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("IBM Plex Sans Condensed"));
    font.setPointSize(12);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setItalic(false);
    font.setWeight(QFont::Bold);
    m_progressLabel->setFont(font);
    m_progressLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_progressLabel, 0, Qt::AlignHCenter);

    m_progressBar = new QWidget(m_box);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setAttribute(Qt::WA_StyledBackground);
    m_progressBar->setMinimumSize(0, 0);
    // The box is 400 pixels wide with side margins of 5, which leaves the 390 of barMaximumWidth.
    m_progressBar->setMaximumSize(barMaximumWidth, 5);
    m_progressBar->setStyleSheet(QStringLiteral("color: #ffffff;\n   border: none;\n  background-color: #2ECC71;"));
    // setFixedWidth() sets minimum and maximum alike, so the layout cannot stretch the bar and its
    // width is the progress shown.
    m_progressBar->setFixedWidth(0);
    m_progressBar->setFixedHeight(5);
    column->addWidget(m_progressBar);

    m_stopButton = new QPushButton(m_box);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setMaximumSize(30, 30);
    m_stopButton->setMouseTracking(true);
    // Qt style sheets know no cursor property: the pointing hand is set below.
    m_stopButton->setStyleSheet(QStringLiteral("border-radius:12px;"));
    m_stopButton->setIcon(QIcon(QStringLiteral(":/icons/Close_panel_over@2x.png")));
    m_stopButton->setIconSize(QSize(40, 30));
    m_stopButton->setFlat(true);
    m_stopButton->setDefault(false);
    m_stopButton->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_stopButton, 0, Qt::AlignHCenter);
    connect(m_stopButton, &QPushButton::clicked, this, &WaitLoadScreenProgress::on_stopButton_clicked);

    // Takes the parent's size as it is now; this class does not follow later resizes.
    if (parent)
        setGeometry(0, 0, parent->width(), parent->height());

    switch (kind) {
    case UnitDownload:
        m_progressLabel->setText(QStringLiteral("DOWNLOAD UNITÀ IN CORSO..."));
        break;
    // No caption yet: downloadStarted() and progressChanged() write it once an archive is chosen.
    case ResourceDownload:
        break;
    case LibrarySync:
        m_progressLabel->setText(QStringLiteral("SINCRONIZZAZIONE LIBRERIA IN CORSO"));
        break;
    case ThumbnailGeneration:
        m_progressLabel->setText(QStringLiteral("GENERAZIONE ANTEPRIME IN CORSO"));
        break;
    case AppReset:
        m_progressLabel->setText(QStringLiteral("RESET DELL'APP IN CORSO"));
        break;
    case Loading:
        m_progressLabel->setText(QStringLiteral("CARICAMENTO IN CORSO..."));
        break;
    }
    // Only the download kinds (and unknown ones) can be stopped.
    setStoppable(kind == UnitDownload || kind == ResourceDownload || kind > Loading);
}

void WaitLoadScreenProgress::setStoppable(bool stoppable)
{
    m_stopButton->setVisible(stoppable);
}

bool WaitLoadScreenProgress::isStoppable() const
{
    // isHidden() looks at the button's own state. isVisible() would be false as long as the
    // overlay itself is not shown, even for a stoppable kind.
    return !m_stopButton->isHidden();
}

QString WaitLoadScreenProgress::message() const
{
    return m_progressLabel->text();
}

int WaitLoadScreenProgress::barWidth() const
{
    return m_progressBar->width();
}

void WaitLoadScreenProgress::setMessage(QString message)
{
    m_progressLabel->setText(message);
}

void WaitLoadScreenProgress::librarySyncProgress(int done, int total)
{
    // An empty sync shows an empty bar instead of dividing by zero.
    if (total == 0) {
        m_progressBar->setFixedWidth(0);
        return;
    }
    // Multiplying first keeps the fraction that integer division would lose: 1 of 3 gives 33 per
    // cent and 33 * 390 / 100 = 128 pixels. Nothing clamps the result, so `done` must not exceed
    // `total`.
    const int percent = done * 100 / total;
    const int width = percent * barMaximumWidth / 100;
    qCDebug(lcReader) << "librarySyncProgress" << percent << width;
    m_progressBar->setFixedWidth(width);
}

void WaitLoadScreenProgress::on_unitSyncProgress(int unitId, double progress)
{
    Q_UNUSED(unitId);
    // Rounded, not cut off: 0.29 * 100 lies just below 29 in floating point and would otherwise
    // show as 28. A progress of 0.256 gives 26 per cent and a bar of 101 pixels.
    const int percent = int(std::lround(progress * 100));
    m_progressBar->setFixedWidth(percent * barMaximumWidth / 100);
    m_progressLabel->setText(QStringLiteral("DOWNLOAD UNITÀ IN CORSO %1%").arg(percent));
}

void WaitLoadScreenProgress::setSkipAsk(bool skip)
{
    // Has to be set before a request is made, because on_downloadRequested() goes straight on to
    // the question.
    m_skipAsk = skip;
}

void WaitLoadScreenProgress::setupDownloader(QList<QString> names, pgr::Unit unit)
{
    on_downloadRequested(std::move(names), std::move(unit), false, {});
}

void WaitLoadScreenProgress::setupDownloader(QList<QString> names, pgr::Unit unit, QStringList suffixes)
{
    on_downloadRequested(std::move(names), std::move(unit), false, suffixes);
}

void WaitLoadScreenProgress::setupDownloaderFromRes(QList<QString> names, pgr::Unit unit)
{
    on_downloadRequested(std::move(names), std::move(unit), true, {});
}

// Turns the requested names into archive names in up to two steps: the unit's configuration maps
// asset paths to archives, and if that yields nothing the names are looked up among the unit's
// resource records. An empty queue after both ends the request with an alert.
void WaitLoadScreenProgress::on_downloadRequested(QList<QString> names, pgr::Unit unit, bool archives,
                                                  const QStringList& suffixes)
{
    m_unit = std::move(unit);
    // The overlay can serve several requests, so what the last one left is dropped first.
    m_queue.clear();
    m_fetchedAny = false;
    Book* book = Globals::library ? Globals::library->currentBook() : nullptr;
    // For a book of another format the names go into the queue as they are, without lookup or
    // removal of duplicates. Having no current book leads to the lookup below.
    if (book && book->format() != QLatin1String("pagora")) {
        m_queue = names;
    } else {
        if (!archives) {
            pgr::UnitConfig config(m_unit);
            for (const QString& name : names) {
                const QString archive = config.getAssetResource(name, suffixes);
                // Several assets often share an archive: two pictures from the same one must queue
                // it once, or it would be fetched twice.
                if (!archive.isEmpty() && !m_queue.contains(archive))
                    m_queue.append(archive);
            }
        }
        // Reached with archive names, or when no asset path led to an archive. One archive found
        // above is enough to skip this step for the whole request.
        if (m_queue.isEmpty()) {
            for (const QString& name : names) {
                const QList<pgr::UnitResource> records = pgr::UnitResource().findByUnitIdName(m_unit.getId(), name);
                if (!records.isEmpty() && !m_queue.contains(records.first().getName()))
                    m_queue.append(records.first().getName());
            }
        }
    }
    if (m_queue.isEmpty()) {
        // Nothing of the unit holds what was asked for: say so rather than leave an
        // empty overlay up until someone presses stop.
        qCWarning(lcReader) << "No archive of unit" << m_unit.getId() << "holds" << names;
        giveUp(&AlertManager::resourceNotFound);
        // The overlay may have been deleted during the alert, so nothing of it is touched from
        // here on.
        return;
    }
    askDownloadMissingResources();
}

void WaitLoadScreenProgress::askDownloadMissingResources()
{
    // Without the question downloadAccepted() is not emitted either; it reports a user's yes.
    if (m_skipAsk) {
        download();
        return;
    }
    // The box waits in its own event loop, in which the overlay may be taken down (a
    // sync ending, the window's wait given up): then nothing is left to download for.
    const QPointer<WaitLoadScreenProgress> self(this);
    const bool accepted = AlertManager::askForDownload();
    if (!self) {
        qCInfo(lcReader) << "the download overlay went while the user was asked; nothing downloaded";
        return;
    }
    if (accepted) {
        Q_EMIT downloadAccepted();
        download();
    } else {
        resourceRequestCancelled();
    }
}

// Starts at most one archive and returns; resourceDownloadFinished() calls it again for the next.
// With A and B queued and no resource object for B, A is fetched, B is passed over and
// downloadFinished() follows.
void WaitLoadScreenProgress::download()
{
    qCInfo(lcReader) << "resources list to download " << m_queue.size();
    // Late signals of the previous archive must not move the bar or advance the queue for the next
    // one.
    if (m_currentResource)
        disconnect(m_currentResource, nullptr, this, nullptr);
    m_currentResource = nullptr;
    // Without a chapter no name finds its resource object, so the loop empties the queue and the
    // request ends in giveUp().
    Chapter* chapter = Globals::library ? Globals::library->findChapter(m_unit.getId()) : nullptr;
    while (!m_queue.isEmpty()) {
        // Taken off before the download starts, so listResouces() does not include the archive in
        // progress.
        const QString name = m_queue.takeFirst();
        Resource* found = nullptr;
        if (chapter) {
            for (QObject* object : chapter->resources()) {
                auto* resource = qobject_cast<Resource*>(object);
                if (resource && resource->name() == name) {
                    found = resource;
                    break;
                }
            }
        }
        if (!found) {
            // A name without a resource object would leave the overlay waiting for
            // nothing: the next archive follows.
            qCWarning(lcReader) << "No resource object for the archive" << name << "of unit" << m_unit.getId();
            continue;
        }
        m_currentResource = found;
        // Means that an archive was handed over for download, not that it has arrived; a failure
        // ends the request by another way.
        m_fetchedAny = true;
        // Connects the signals before download() runs, so that one emitted during that call is not
        // missed.
        downloadStarted();
        if (!found->download()) {
            qCWarning(lcReader) << "The archive" << name << "cannot be downloaded now";
            resourceFailed();
        }
        return;
    }
    if (!m_fetchedAny) {
        // Every queued archive was passed over: finishing would have the request
        // repeated as if its files had arrived.
        qCWarning(lcReader) << "No archive of unit" << m_unit.getId() << "could be downloaded";
        giveUp(&AlertManager::resourceNotFound);
        return;
    }
    // Comes last because a listener may delete the overlay in answer to it.
    Q_EMIT downloadFinished();
}

// Shows a connecting caption until the first progress signal and links the current resource to
// this overlay. It is a public slot and may run twice for the same resource: the unique
// connections keep a finished archive from advancing the queue twice.
void WaitLoadScreenProgress::downloadStarted()
{
    m_progressLabel->setText(QStringLiteral("CONNESSIONE IN CORSO..."));
    if (!m_currentResource)
        return;
    setResName(m_currentResource->title());
    connect(m_currentResource, &Resource::downloadProgressChanged, this, &WaitLoadScreenProgress::progressChanged,
            Qt::UniqueConnection);
    connect(m_currentResource, &Resource::downloadFinished, this, &WaitLoadScreenProgress::resourceDownloadFinished,
            Qt::UniqueConnection);
    connect(m_currentResource, &Resource::unzipError, this, &WaitLoadScreenProgress::resourceFailed,
            Qt::UniqueConnection);
}

void WaitLoadScreenProgress::progressChanged()
{
    if (!m_currentResource)
        return;
    // The resource reports whole per cent: 50 gives a bar of 195 pixels.
    const int percent = m_currentResource->downloadProgress();
    m_progressBar->setFixedWidth(percent * barMaximumWidth / 100);
    m_progressLabel->setText(QStringLiteral("SCARICAMENTO %1 IN CORSO %2%").arg(m_resourceName).arg(percent));
}

void WaitLoadScreenProgress::resourceDownloadFinished(QString error)
{
    if (!error.isEmpty()) {
        // A failed download is no reason to repeat the request as if the files were there.
        qCWarning(lcReader) << "The archive download failed:" << error;
        resourceFailed();
        return;
    }
    // This archive is done, so the next one starts, or the request finishes if the queue is empty.
    download();
}

void WaitLoadScreenProgress::resourceFailed()
{
    // Cut off before the alert, whose event loop could deliver another signal of the same resource
    // and open a second alert on top.
    if (m_currentResource)
        disconnect(m_currentResource, nullptr, this, nullptr);
    // A lambda without captures converts to the plain function pointer giveUp() takes. It holds
    // nothing of the overlay, so it can run to its end even if the overlay goes meanwhile.
    giveUp([] { AlertManager::showCustomError(UserStrings::DOWNLOAD_ERROR_MESSAGE); });
}

void WaitLoadScreenProgress::giveUp(void (*alert)())
{
    // The box waits in its own event loop, in which the overlay may be taken down (a
    // sync ending, the window's wait given up): then there is nothing left to cancel.
    const QPointer<WaitLoadScreenProgress> self(this);
    alert();
    if (self)
        resourceRequestCancelled();
}

void WaitLoadScreenProgress::clearAllDownloads()
{
    // Affects the waiting archives only; the one in progress is cancelled in
    // on_stopButton_clicked().
    m_queue.clear();
}

QStringList WaitLoadScreenProgress::listResouces() const
{
    return m_queue;
}

QString WaitLoadScreenProgress::getRealName(const QString& name)
{
    // Upper case to match the capitals of the captions the name is put into.
    return name.toUpper();
}

void WaitLoadScreenProgress::setResName(const QString& name)
{
    m_resourceName = getRealName(name);
}

void WaitLoadScreenProgress::resourceRequestCancelled()
{
    clearAllDownloads();
    // Only a download of a unit's archives has a unit whose resources go back as they were.
    if (Globals::library && m_unit.getId() > 0) {
        if (Chapter* chapter = Globals::library->findChapter(m_unit.getId())) {
            // Dropped before the reload, which replaces the resource objects it points into.
            m_currentResource = nullptr;
            chapter->reloadResources();
        }
    }
    // Emitted for each kind of overlay, with or without a unit, and last because the listener may
    // delete the overlay.
    Q_EMIT aborted();
}

void WaitLoadScreenProgress::on_stopButton_clicked()
{
    qCInfo(lcReader) << "WaitLoadScreenProgress::on_stopButton_clicked() by User";
    if (m_currentResource) {
        // The order matters: with the signals cut first, a cancellation reported as an error
        // cannot reach resourceFailed() and show the user a download error for their own stop.
        disconnect(m_currentResource, nullptr, this, nullptr);
        m_currentResource->cancelDownload();
        // Deferred because the resource may still have work under way in the event loop. The
        // pointer is cleared by hand, as a QPointer turns null only when the object is really
        // destroyed.
        m_currentResource->deleteLater();
        m_currentResource = nullptr;
    }
    // Also the whole effect of the button when no archive is in progress: the queue is emptied and
    // aborted() tells the owner.
    resourceRequestCancelled();
}
