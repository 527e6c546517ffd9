/*
 * Shows one book's units in a QML page beside a left bar, and turns the user's choices there into
 * downloads, message boxes or signals. The constructor only builds the frame; showChapters() looks
 * up the book, makes a new model, publishes both to the QML context and loads the page, and it
 * runs again when the library replaces the book object. The QML page calls back into the slots:
 * the downloads test the book's state before asking the library, and openUnit() takes a unit
 * through a chain of checks before a signal goes out. The volume record and the model stay empty
 * until showChapters() has found a book.
 */
#include "panels/chaptersviewqml.h"

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "content/automaticindexes.h"
#include "content/docstructure.h"
#include "dialogs/alertmanager.h"
#include "download/bookdownloader.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/userstrings.h"
#include "guards/qmlguard.h"
#include "legends/legendcontroller.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/chaptersviewmodel.h"
#include "library/library.h"
#include "library/resource.h"
#include "panels/leftbarwidget.h"
#include "panels/panelslog.h"
#include "panels/qmlviewcheck.h"
#include "sync/filesync.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>

#include <optional>

namespace {

// The unit record of a key; nothing when no unit has it (a unit a sync removed
// while the view still lists it).
std::optional<pgr::Unit> chaptersUnit(int unitId)
{
    // findById() reports a missing record by throwing a QString; turning that into an empty
    // optional lets the callers test a value instead of catching.
    try {
        return pgr::Unit().findById(unitId);
    } catch (const QString&) {
        return std::nullopt;
    }
}

bool chaptersOnline()
{
    // Without an API manager the answer is offline, so the downloads end in the network message
    // instead of a null dereference.
    return Globals::apiManager && Globals::apiManager->online();
}

} // namespace

// Leaves the view without a QML source and m_model null until showChapters() runs. The volume id
// is stored already, so getVolumeId() answers before that.
ChaptersViewQml::ChaptersViewQml(int volumeId, QWidget* parent) : ChaptersPage(parent), m_volumeId(volumeId)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ChaptersViewQml"));
    resize(1062, 639);
    setWindowTitle(QStringLiteral("Form"));

    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_leftBar = new LeftBarWidget(this);
    m_leftBar->setObjectName(QStringLiteral("leftBar"));
    QSizePolicy barPolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // setSizePolicy() replaces the whole policy, so the bar's own height-for-width flag is carried
    // over into the new one.
    barPolicy.setHeightForWidth(m_leftBar->sizePolicy().hasHeightForWidth());
    m_leftBar->setSizePolicy(barPolicy);
    m_leftBar->setMinimumSize(50, 0);
    layout->addWidget(m_leftBar);

    m_view = pgr::makeGuardedQuickWidget(this);
    m_view->setObjectName(QStringLiteral("chapters"));
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_view->setClearColor(QColor(0xF2, 0xF2, 0xF2));
    layout->addWidget(m_view);

    // Home and back both lead to the bookshelf, once: the bar's signals are the
    // only road, so back never reopens this book behind the bookshelf.
    connect(m_leftBar, &LeftBarWidget::homeActionRequested, this, &ChaptersViewQml::do_homeAction);
    connect(m_leftBar, &LeftBarWidget::backActionRequested, this, &ChaptersViewQml::do_homeAction);
    connect(m_leftBar, &LeftBarWidget::toggleBlackboardActionRequested, this,
            &ChaptersViewQml::on_blackboardButton_clicked);
}

// The view is deleted while this class's members still exist. Left to the QWidget destructor it
// would outlive them, with its QML still holding this object as its controller.
ChaptersViewQml::~ChaptersViewQml()
{
    // The view goes first: its bindings read the model and the book.
    delete m_view;
    m_view = nullptr;
}

// Answers the library's booksChanged signal, which may also come when this book has stayed the
// same. Only a different object for the same volume reloads the page. If the old book was deleted,
// m_book has become null by itself, so the new one still counts as different; if the library has
// no book now, the page stays as it is.
void ChaptersViewQml::followRegeneratedBook()
{
    if (m_volumeId < 0 || !Globals::library)
        return;
    Book* now = Globals::library->getBook(m_volumeId);
    if (!now || now == m_book)
        return;
    qCInfo(lcPanels) << "chapters screen: the library made the book of volume" << m_volumeId << "anew";
    showChapters(m_volumeId);
}

int ChaptersViewQml::getVolumeId()
{
    return m_volumeId;
}

void ChaptersViewQml::showChapters(int volumeId)
{
    Book* book = Globals::library ? Globals::library->getBook(volumeId) : nullptr;
    // The id is kept even when no book is found. If an earlier call has connected booksChanged,
    // followRegeneratedBook() can then still show this volume once the library has it.
    m_volumeId = volumeId;
    m_unitIndexPairs.clear();
    if (!book) {
        qCWarning(lcPanels) << "chapters screen: no book for volume" << volumeId;
        return;
    }
    qCDebug(lcPanels) << "Need to open volume: " << book->isbn() << book->volume().toString();
    m_book = book;
    // This method runs once for each book shown and again for each regenerated one. The unique
    // connection keeps one signal from calling the slot several times.
    connect(Globals::library, &Library::booksChanged, this, &ChaptersViewQml::followRegeneratedBook,
            Qt::UniqueConnection);
    m_volume = book->volume();
    m_leftBar->setVolume(m_volume);

    // The page still on show is bound to the old model, so that model is only marked for deletion
    // here. It goes when control returns to the event loop, after the new page has replaced the
    // old one.
    if (m_model) {
        m_model->deleteResourceModels();
        m_model->deleteLater();
    }
    m_model = new pgr::chaptersViewModel(this);
    m_model->setup(book);
    if (pgr::DeveloperMode::getInstance()->isModeEnabled())
        m_model->setDebugMode(true);

    // The names have to be in the context before the source is loaded, because the page's bindings
    // look them up while its objects are being created.
    QQmlContext* context = m_view->rootContext();
    context->setContextProperty(QStringLiteral("dvdMode"), Globals::dvdMode);
    context->setContextProperty(QStringLiteral("Library"), Globals::library);
    context->setContextProperty(QStringLiteral("Book"), book);
    context->setContextProperty(QStringLiteral("PAGORA_FORMAT"), QStringLiteral("pagora"));
    context->setContextProperty(QStringLiteral("chaptersViewModel"), m_model.data());
    context->setContextProperty(QStringLiteral("chaptersViewController"), this);
    // Each book gets a fresh view: no state of the previous one stays.
    pgr::panels::useCompiledQml();
    // The order matters: the empty source destroys the old root object, the cache then forgets the
    // compiled components, and only after that is the same address loaded again.
    m_view->setSource(QUrl());
    m_view->engine()->clearComponentCache();
    m_view->setSource(QUrl(QStringLiteral("qrc:/qml/chaptersview/chaptersView.qml")));
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    pgr::panels::reportQmlErrors(m_view);
    qCDebug(lcPanels) << "showChapters Finished";
}

void ChaptersViewQml::setupBookFeatures(int volumeId)
{
    LegendController::getInstance().create(volumeId);
    pgr::AutoMaticIndexes::getInstance()->create(volumeId);
}

void ChaptersViewQml::do_homeAction()
{
    Q_EMIT bookshelfRequested();
}

void ChaptersViewQml::on_blackboardButton_clicked()
{
    qCDebug(lcPanels) << "on_blackboardButton_clicked";
    Q_EMIT blackboardSelected(m_volumeId);
}

void ChaptersViewQml::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    m_leftBar->closeAll();
}

void ChaptersViewQml::resetConnections()
{
    m_trackedUnits.clear();
    m_trackedResources.clear();
}

void ChaptersViewQml::downloadBookPages(Book* book)
{
    if (!book)
        return;
    // The downloader returns its decision as a number: 1, 2 and 3 each end in a message, 4 starts
    // the download, and other values do nothing.
    switch (BookDownloader::downloadBookAction(book)) {
    case 1:
        AlertManager::networkIsDownMessage();
        break;
    case 2:
        AlertManager::waitingSyncOrOnline();
        break;
    case 3:
        AlertManager::resourceIsReadOnly();
        break;
    case 4:
        if (Globals::library)
            Globals::library->downloadBookPages(book);
        break;
    default:
        break;
    }
}

void ChaptersViewQml::downloadChapter(Chapter* chapter)
{
    if (!chapter || !chapter->book())
        return;
    // The first obstacle found decides the message. A read-only book that also awaits a sync while
    // the network is down gives only the sync message; the library is asked when all three tests
    // pass.
    if (chapter->book()->awaitingForSync())
        AlertManager::waitingSyncOrOnline();
    else if (chapter->book()->readOnly())
        AlertManager::resourceIsReadOnly();
    else if (chaptersOnline()) {
        if (Globals::library)
            Globals::library->downloadChapter(chapter);
    } else {
        AlertManager::networkIsDownMessage();
    }
}

void ChaptersViewQml::downloadChapterUpdates(Chapter* chapter)
{
    if (!chapter || !chapter->book())
        return;
    // The same order of tests as in downloadChapter(), so both buttons of a unit give the same
    // message in the same state; only the library call differs.
    if (chapter->book()->awaitingForSync())
        AlertManager::waitingSyncOrOnline();
    else if (chapter->book()->readOnly())
        AlertManager::resourceIsReadOnly();
    else if (chaptersOnline()) {
        if (Globals::library)
            Globals::library->downloadChapterUpdates(chapter);
    } else {
        AlertManager::networkIsDownMessage();
    }
}

void ChaptersViewQml::downloadResource(Resource* resource)
{
    // A resource is reached through its chapter and book, so one that lacks either is ignored. The
    // sync test asks the book, while the read-only test asks the resource itself.
    Chapter* chapter = resource ? resource->chapter() : nullptr;
    if (!chapter || !chapter->book())
        return;
    if (chapter->book()->awaitingForSync())
        AlertManager::waitingSyncOrOnline();
    else if (resource->readOnly())
        AlertManager::resourceIsReadOnly();
    else if (chaptersOnline()) {
        if (Globals::library)
            Globals::library->downloadResource(resource);
    } else {
        AlertManager::networkIsDownMessage();
    }
}

void ChaptersViewQml::openUnit(int unitId)
{
    // The legends first: the reading screen's passages index registers its buttons
    // with the store as the unit opens, and a rebuild after that would forget them
    // (a saved legend text would no longer restyle them).
    try {
        LegendController::getInstance().create(getVolumeId());
    } catch (const QString& error) {
        // Missing legends don't stop the reading: the error is logged and the unit still opens.
        qCWarning(lcPanels) << "no legends for the volume" << getVolumeId() << error;
    }
    openUnit(unitId, -1);
}

// Takes the unit through its checks in order: record, chapter, downloaded base, kind, document
// path, page structure. The first one that fails ends the call. A unit that passes leaves by one
// of two signals, extraSelected for applications and explorers or chapterSelected for the rest.
void ChaptersViewQml::openUnit(int unitId, int page)
{
    qCDebug(lcPanels) << "openUnit";
    m_leftBar->closeAll();
    std::optional<pgr::Unit> unit = chaptersUnit(unitId);
    if (!unit || !Globals::library) {
        qCInfo(lcPanels) << "chapters screen: unit" << unitId << "is gone";
        return;
    }
    Book* book = Globals::library->getBook(unit->getVolumeId());
    Chapter* chapter = Globals::library->findChapter(unitId);
    if (!chapter) {
        // A unit a sync has just added: the book has not indexed it yet.
        unit->reload();
        // The index is rebuilt before the second search, which would otherwise miss the new unit
        // just as the first did. If that search fails too, the call ends without a message.
        if (book)
            book->reloadChapterIndex();
        chapter = Globals::library->findChapter(*unit);
    }
    if (!chapter)
        return;
    if (!chapter->baseDownloaded()) {
        // Normally the tile offers the download; not when the base counts as arrived
        // while its files are not in the unit's folder.
        const QList<pgr::UnitResource> bases =
            pgr::UnitResource().findByUnitIdName(chapter->unitID(), QStringLiteral("base"));
        // A unit with no base record, or with one that isn't ready, is simply left alone. Only a
        // base marked ready contradicts the missing files, and then the user is asked about the
        // damaged unit.
        if (!bases.isEmpty() && bases.first().isReady()) {
            qCWarning(lcPanels) << "chapters screen: unit" << chapter->unitID() << chapter->pgrid()
                                << "counts as downloaded, but its files are not in its folder";
            on_unitCorrupted(*unit);
        }
        return;
    }
    // Tested before the document path, so these two kinds open even when they have no document
    // file.
    if (chapter->isApplication() || chapter->isExplorer()) {
        qCInfo(lcPanels) << "opening application/explorer: " << unitId << m_volume.getIsbn();
        Q_EMIT extraSelected(unitId);
        return;
    }
    const QString path = chapter->documentAbsolutePath(true).first;
    const bool exists = QFileInfo::exists(path);
    // An empty path doesn't exist either, so a Pagora unit without a path is treated as corrupted
    // here and doesn't reach the unsupported message below. That message is left for other formats
    // with an empty path.
    if (!exists && chapter->isPagora()) {
        qCDebug(lcPanels) << "Unit Is Corrupted" << (exists ? "true" : "false") << path
                          << (chapter->isPagora() ? "true" : "false");
        on_unitCorrupted(*unit);
        return;
    }
    if (path.isEmpty()) {
        AlertManager::showBox(AlertManager::request(
            QStringLiteral("unsupportedUnit"),
            QStringLiteral(
                "Il contenuto selezionato non è supportato da questa versione di %1.\nCi scusiamo per il disagio.")
                .arg(QStringLiteral("PagoraX"))));
        return;
    }
    qCInfo(lcPanels) << "opening unit " + QString::number(unitId) + " (at page " + QString::number(page) + ")"
                     << m_volume.getIsbn();
    try {
        // Reading the structure and its first page can throw. Both are done before anything
        // changes, so a unit that fails here leaves the library's current unit as it was.
        const pgr::DocStructure structure = chapter->docStructure();
        const int firstPage = structure.first().sourcePageNumber();
        // Set before the signal, so that a directly connected receiver already finds this unit as
        // the current one.
        Globals::library->setCurrentUnit(*unit);
        Q_EMIT chapterSelected(unitId, firstPage);
    } catch (const pgr::PageNotFound&) {
        qCWarning(lcPanels) << "chapters screen: unit" << unitId << "has no pages";
    } catch (const QString& error) {
        qCWarning(lcPanels) << "chapters screen: unit" << unitId << "cannot open:" << error;
    }
}

bool ChaptersViewQml::isUnitReady(int unitId)
{
    if (!chaptersUnit(unitId))
        return false;
    const QList<pgr::UnitResource> bases = pgr::UnitResource().findByUnitIdName(unitId, QStringLiteral("base"));
    // A unit without a base record has nothing to wait for and counts as ready, while an unknown
    // unit was refused above. With a base, its first record decides.
    return bases.isEmpty() || bases.first().isReady();
}

void ChaptersViewQml::insertUnitIdToIndexPair(int unitIndex, int unitId)
{
    const QVariantMap pair{{QStringLiteral("unitIndex"), unitIndex}, {QStringLiteral("unitId"), unitId}};
    // The whole pair is compared, not just the unit. Adding (0, 12) twice keeps one entry, but (0,
    // 12) followed by (1, 12) keeps two.
    const qsizetype at = m_unitIndexPairs.indexOf(QVariant(pair));
    if (at >= 0)
        m_unitIndexPairs[at] = pair;
    else
        m_unitIndexPairs.append(pair);
}

void ChaptersViewQml::showMessageError()
{
    qCInfo(lcPanels) << "Can't download volume, unit or resource while offline!";
    AlertManager::showBox(
        AlertManager::request(QStringLiteral("chaptersOffline"), UserStrings::OPERATION_OFFLINE_MESSAGE));
}

QVariantMap ChaptersViewQml::getViewInfo()
{
    qCDebug(lcPanels) << "VolumeId" << m_volumeId;
    QVariantMap payload;
    Book* book = Globals::library ? Globals::library->getBook(m_volumeId) : nullptr;
    if (book) {
        // A book in the "pagora" format that also has a plus-book ISBN is reported under that
        // ISBN; any other book keeps its own. Without a book the payload holds only the server
        // flag.
        const bool edition = book->format() == QLatin1String("pagora") && !book->plusBookIsbn().isEmpty();
        payload.insert(QStringLiteral("book_isbn"), edition ? book->plusBookIsbn() : book->isbn());
        payload.insert(QStringLiteral("book_title"), book->title());
        payload.insert(QStringLiteral("book_format"), book->format());
        payload.insert(QStringLiteral("book_version"), book->version());
    }
    payload.insert(QStringLiteral("is_internal_server_active"), true);
    return {{QStringLiteral("name"), QStringLiteral("chapters_view")},
            {QStringLiteral("platform_specific_name"), QStringLiteral("ChaptersViewQml")},
            {QStringLiteral("payload"), payload}};
}

// Describes the volume last set by showChapters(), for the QML page. The call isn't a pure read:
// it also clears the stored first-view flag.
QVariantMap ChaptersViewQml::buildVolumeMap()
{
    QVariantMap map = m_volume.toQMap();
    QString fullTitle = m_volume.getTitle();
    // A volume "Algebra" of the book "Matematica" becomes "Algebra - Matematica"; with no book
    // title it stays "Algebra", without a dangling dash.
    if (!m_volume.getBookTitle().isEmpty())
        fullTitle += QStringLiteral(" - ") + m_volume.getBookTitle();
    map.insert(QStringLiteral("fullTitle"), fullTitle);
    const pgr::FileSync cover(m_volume.getId(), m_volume.getIsbn(), QDir(m_volume.getCoverUrl()));
    map.insert(QStringLiteral("coverUrl"), QUrl::fromLocalFile(cover.getAbsolutePath()));

    pgr::PgConfig* config = pgr::PgConfig::getInstance();
    // With nothing stored the value is the text "-1", not a number.
    map.insert(QStringLiteral("lastUnit"),
               config->findOne(QString::fromLatin1(pgr::keys::lastViewedUnit), QStringLiteral("-1")));
    try {
        // The flag is used up by reading it: with "true" stored, this call reports true and writes
        // "false", so the next call reports false.
        const QString firstView = config->findOne(QString::fromLatin1(pgr::keys::lastViewedUnitFirstView));
        map.insert(QStringLiteral("lastUnit_firstView"), firstView == QLatin1String("true"));
        config->setConfig(QString::fromLatin1(pgr::keys::lastViewedUnitFirstView), QStringLiteral("false"));
    } catch (const QString&) {
        map.insert(QStringLiteral("lastUnit_firstView"), QStringLiteral("false"));
    }
    quint64 fullSize = 0;
    // Counts what is still to be downloaded. Resources of 300, 200 and 50 with the first one ready
    // give 250. Each size is widened before it is added, so a large book's total can't overflow an
    // int.
    for (const pgr::UnitResource& resource : m_volume.getPlusBookUnitResources()) {
        if (!resource.isReady())
            fullSize += quint64(resource.getSize());
    }
    map.insert(QStringLiteral("fullSize"), fullSize);
    return map;
}
