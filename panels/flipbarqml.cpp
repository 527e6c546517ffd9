/*
 * Runs the user menu: a fixed-width QML panel that lists the books with blackboards or maps,
 * follows the cloud sync and leads to sign-out. One instance is shared through getInstance(); each
 * time it is shown it reloads its page if the user has changed, then refills flipbarModel, which
 * the page reads. Choices come back from QML as calls on this object, which checks that the volume
 * has units and hands the opening to the top-level window through UserMenuHost. Sign-out goes
 * through two questions, then either asks the window for a user reset or ends the session with
 * signOut().
 */
#include "panels/flipbarqml.h"

#include "account/apiv5manager.h"
#include "account/session.h"
#include "catalog/unit.h"
#include "catalog/user.h"
#include "catalog/volume.h"
#include "cloud/cloudsync.h"
#include "content/contentreference.h"
#include "content/docstructure.h"
#include "dialogs/alertmanager.h"
#include "events/eventsink.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/sessionend.h"
#include "foundation/settingskeys.h"
#include "foundation/userstrings.h"
#include "guards/qmlguard.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/chaptersviewmodel.h"
#include "library/library.h"
#include "panels/panelslog.h"
#include "panels/qmlviewcheck.h"
#include "panels/resourceviewqml.h"
#include "panels/usermenuhost.h"
#include "sync/dbsync.h"
#include "userdata/blackboard.h"
#include "userdata/map.h"
#include "userdata/migrations.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QQmlContext>
#include <QQuickWidget>
#include <QUrl>

#include <algorithm>

namespace {

// Maps with this sheet id are kept out of the menu, both as a reason to list a book and inside a
// book's own list of maps.
const QString kTemporarySheet = QStringLiteral("TEMPORARY");

// The volume record of an ISBN, when one is stored.
std::optional<pgr::Volume> menuVolume(const QString& isbn)
{
    // If several records share the ISBN, the first one returned is used.
    const QList<pgr::Volume> found = pgr::Volume().findByIsbn(isbn);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// The cover the bookshelf shows for the volume (its book's thumbnail: the local cover
// or the placeholder picture); the placeholder when the library has no such book.
QString menuCoverUrl(const pgr::Volume& volume)
{
    const Book* book = Globals::library ? Globals::library->getBook(volume.getId()) : nullptr;
    return book ? book->thumbnail().toString() : QStringLiteral("qrc:/images/placeholder_cover.png");
}

// Both lists build their entries here, so the page finds the same keys in each; the maps list then
// adds its own "maps" key.
QVariantMap menuBookEntry(const pgr::Volume& volume)
{
    return {{QStringLiteral("id"), volume.getId()},
            {QStringLiteral("title"), volume.getTitle()},
            {QStringLiteral("coverUrl"), menuCoverUrl(volume)}};
}

} // namespace

FlipbarQml* FlipbarQml::getInstance(QWidget* parent)
{
    // The parent counts only when the panel is created. If that parent later deletes the panel,
    // the QPointer becomes null and the next call makes a new one instead of returning a dangling
    // pointer.
    static QPointer<FlipbarQml> panel;
    if (!panel)
        panel = new FlipbarQml(parent);
    return panel;
}

FlipbarQml::FlipbarQml(QWidget* parent) : QWidget(parent)
{
    pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
    // syncFinished has two overloads, and qOverload tells them apart: the one without arguments
    // ends in onCloudSyncFinished(), the one with a QString in buildCloudStatesData().
    connect(cloud, qOverload<>(&pgr::CloudSync::syncFinished), this, &FlipbarQml::onCloudSyncFinished);
    connect(cloud, &pgr::CloudSync::cloudSyncProgress, this, &FlipbarQml::showWindowUploadModal);
    connect(cloud, &pgr::CloudSync::cloudSyncProgressDelete, this, &FlipbarQml::startWindowModal);
    connect(cloud, &pgr::CloudSync::cloudSyncDownloadProgress, this, &FlipbarQml::showWindowDownloadModal);
    connect(cloud, &pgr::CloudSync::uploadProgressInfo, this, &FlipbarQml::on_uploadResources);
    connect(cloud, &pgr::CloudSync::downloadProgressInfo, this, &FlipbarQml::on_downloadResources);
    connect(cloud, qOverload<QString>(&pgr::CloudSync::syncFinished), this, &FlipbarQml::buildCloudStatesData);

    if (objectName().isEmpty())
        setObjectName(QStringLiteral("FlipbarQml"));
    resize(430, 700);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Equal minimum and maximum widths pin the panel at 430 pixels. The height stays free, as
    // 16777215 is Qt's value for no limit.
    setMinimumSize(430, 0);
    setMaximumSize(430, 16777215);
    setWindowTitle(QStringLiteral("Form"));
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_view = pgr::makeGuardedQuickWidget(this);
    m_view->setObjectName(QStringLiteral("content"));
    m_view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_view->setMinimumSize(430, 0);
    m_view->setMaximumSize(430, 16777215);
    m_view->setMouseTracking(true);
    // The view takes no keyboard focus, so a click in the menu leaves it where it was.
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setAcceptDrops(true);
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_view->setClearColor(QColor(0x58, 0x57, 0x57));
    m_layout->addWidget(m_view);

    m_model = new pgr::flipbarModel(this);
    QQmlContext* context = m_view->rootContext();
    context->setContextProperty(QStringLiteral("Library"), Globals::library);
    context->setContextProperty(QStringLiteral("User"),
                                Globals::apiManager ? Globals::apiManager->userSession() : nullptr);
    if (Globals::apiManager) {
        // The direct connection runs this inside the signal itself, so the page has the new
        // session before the code that changed it goes on. The panel is asked to close first.
        // Having this object as context ends the connection with the panel.
        connect(
            Globals::apiManager, &ApiV5Manager::userSessionChanged, this,
            [this] {
                doClose();
                m_view->rootContext()->setContextProperty(QStringLiteral("User"),
                                                          Globals::apiManager->userSession());
            },
            Qt::DirectConnection);
    }
    context->setContextProperty(QStringLiteral("flipbarModel"), m_model);
    context->setContextProperty(QStringLiteral("flipbarController"), this);
    // Remembered with the first load, so the first showEvent() for the same user doesn't load the
    // page a second time.
    m_viewUser = sessionUser();
    loadView();
    hide();
}

// Needs the context properties to be set already. The empty source removes the old root object
// first, so the page starts without state from an earlier user.
void FlipbarQml::loadView()
{
    pgr::panels::useCompiledQml();
    m_view->setSource(QUrl());
    m_view->setSource(QUrl(QStringLiteral("qrc:/qml/flipbar/flipbar.qml")));
    pgr::panels::reportQmlErrors(m_view);
}

QString FlipbarQml::sessionUser()
{
    return Globals::apiManager ? Globals::apiManager->session()->userName() : QString();
}

// Looks for the host at each call instead of storing it, so the answer follows the panel if it
// moves to another window. The result is null when the top-level window doesn't implement the
// interface, and every caller has to test it.
UserMenuHost* FlipbarQml::host() const
{
    auto* found = dynamic_cast<UserMenuHost*>(window());
    if (!found)
        qCWarning(lcPanels) << "user menu: no window hosts the menu";
    return found;
}

void FlipbarQml::doClose()
{
    Q_EMIT close();
}

void FlipbarQml::showEvent(QShowEvent* event)
{
    // Made anew here, not when the session changes: a sign-out starts from a
    // control of the view itself.
    if (const QString user = sessionUser(); user != m_viewUser) {
        // A sign-out counts as a change too: going from "anna" to an empty name reloads the page,
        // while showing the menu twice for "anna" keeps it.
        m_viewUser = user;
        loadView();
    }
    QWidget::showEvent(event);
    // Each showing starts with the sync counted as not done and with the lists read again, so
    // changes made while the menu was hidden appear.
    m_cloudSyncDone = false;
    doRefresh();
}

void FlipbarQml::doRefresh()
{
    qCDebug(lcPanels) << "refresh asked on flibpar";
    // The header's message and progress are put back to their waiting state first, so nothing from
    // an earlier refresh remains while the states and lists are rebuilt.
    m_model->setToShowCloudHeader(false);
    m_model->setCloudHeaderMessage(QStringLiteral("Ricezione stati in corso..."));
    m_model->setCloudProgressInfo(QString());
    buildCloudStatesData();
    buildBlackboardsData();
    buildMapsData();
}

QStringList FlipbarQml::getHiddenBooks()
{
    QString stored;
    try {
        // A missing setting arrives as an exception and means that no book is hidden.
        stored = pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(pgr::keys::bookshelfHiddenBooks));
    } catch (const QString&) {
        stored.clear();
    }
    // Empty parts are dropped, because splitting an empty text would otherwise give one empty
    // entry, and that would hide boards and maps with an empty ISBN. "A,,B" gives A and B; spaces
    // aren't trimmed.
    return stored.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void FlipbarQml::buildBlackboardsData()
{
    qCDebug(lcPanels) << "Building blackboards data.";
    const QStringList hidden = getHiddenBooks();
    QList<pgr::Blackboard> boards = pgr::Blackboard().findAllNotEmpty();
    // Reversed so that the records returned last come first. Together with the one-entry rule
    // below, boards of volumes 5, 3, 5, 7 list the books as 7, 5, 3.
    std::reverse(boards.begin(), boards.end());
    QList<QVariant> entries;
    QList<int> listed;
    for (const pgr::Blackboard& board : std::as_const(boards)) {
        // The try is inside the loop, so a record that can't be read costs only its own entry and
        // the others are still listed.
        try {
            if (hidden.contains(board.getVolumeIsbn()))
                continue;
            const std::optional<pgr::Volume> volume = menuVolume(board.getVolumeIsbn());
            // A book is listed once however many boards it has, so volumes already taken are
            // skipped, along with unknown and hidden ones.
            if (!volume || volume->getIsHidden() || listed.contains(volume->getId()))
                continue;
            entries.append(menuBookEntry(*volume));
            qCDebug(lcPanels) << "volume " << volume->getId() << "has boards";
            listed.append(volume->getId());
        } catch (const QString&) {
            qCInfo(lcPanels) << "Problems with a volume/board ";
        }
    }
    m_model->setUserBlackboards(entries);
}

// Lists each book once, as for the boards, but with all its maps inside the entry. Stored maps A1,
// B1, A2 are reversed to A2, B1, A1 and give book A with A2 and A1, then book B with B1; when A1
// comes up itself, its book is already listed.
void FlipbarQml::buildMapsData()
{
    qCDebug(lcPanels) << "Building maps data.";
    const QStringList hidden = getHiddenBooks();
    QList<pgr::Map> maps = pgr::Map().findAll();
    std::reverse(maps.begin(), maps.end());
    QList<QVariant> entries;
    QList<int> listed;
    for (const pgr::Map& map : std::as_const(maps)) {
        try {
            if (map.getSheetPgrId() == kTemporarySheet) {
                qCDebug(lcPanels) << "Map.TEMPORARY.Continue?";
                continue;
            }
            if (hidden.contains(map.getVolumeIsbn()))
                continue;
            ResourceViewQml* resources = ResourceViewQml::getInstance(parentWidget() ? parentWidget()->parentWidget()
                                                                                     : nullptr);
            const std::optional<pgr::Volume> volume = menuVolume(map.getVolumeIsbn());
            // These tests come before the inner loop, so the thumbnails are asked for once for
            // each book and not again for every map it has.
            if (!volume || volume->getIsHidden() || listed.contains(volume->getId()))
                continue;
            QVariantList bookMaps;
            // Searches the whole reversed list again for maps with the same ISBN, so the maps of a
            // book keep the reversed order too.
            for (const pgr::Map& other : std::as_const(maps)) {
                if (other.getVolumeIsbn() != map.getVolumeIsbn() || other.getSheetPgrId() == kTemporarySheet)
                    continue;
                bookMaps.append(QVariantMap{{QStringLiteral("preview"), resources->getMapThumb(other.getPgrId())},
                                            {QStringLiteral("title"), other.getTitle()},
                                            {QStringLiteral("pgrid"), other.getPgrId()}});
            }
            if (bookMaps.isEmpty())
                continue;
            QVariantMap entry = menuBookEntry(*volume);
            entry.insert(QStringLiteral("maps"), bookMaps);
            entries.append(entry);
            listed.append(volume->getId());
        } catch (const QString&) {
            qCInfo(lcPanels) << "Problems with a map";
        }
    }
    // The model receives the finished list in one call, so the page doesn't see it half filled.
    m_model->setUserMaps(entries);
}

void FlipbarQml::doPagoraLogout()
{
    qCInfo(lcPanels) << "Flipbar - logout from pagora account";
    pgr::DbSync* sync = pgr::DbSync::getInstance();
    // While a database sync or its registry is at work the request is dropped before any question
    // is asked.
    if (sync->isWorking() || sync->registryWorking())
        return;
    if (!AlertManager::askYesOrNoQuestion(UserStrings::ASK_LOGOUT_CONFIRMATION))
        return;
    confirmLogoutAndDeleteData();
}

// The logout event is posted before the second question, so it is recorded whichever way the user
// answers. Yes asks the window for a reset of the user's data; no signs out and leaves the data in
// place.
void FlipbarQml::confirmLogoutAndDeleteData()
{
    analytics::post(Globals::listener, [](analytics::IEventListener& l) { l.logout(); });
    if (AlertManager::askYesOrNoQuestion(UserStrings::CONFIRM_CONTENT_DELETION_ON_LOGOUT)) {
        qCInfo(lcPanels) << "User wants to RESET.";
        showResetUserWindow();
    } else {
        qCInfo(lcPanels) << "User wants to simply logout.";
        doLogout();
    }
}

void FlipbarQml::showResetUserWindow()
{
    if (UserMenuHost* window = host())
        window->requestUserReset();
}

void FlipbarQml::signOut(std::function<void()> after, std::function<void()> kept)
{
    // The screens' windows save into the user's own database first; the anonymous one
    // opens only then.
    pgr::SessionEnd::run(
        QStringLiteral("sign-out"),
        [after = std::move(after)] {
            // The steps depend on their order: the user is logged out, the anonymous database
            // opens, the API session ends, and the callback runs last, when all of that is over. A
            // database that fails to open is logged and doesn't stop the rest.
            pgr::User::logoutUser();
            if (!pgr::openAndMigrateDb(QStringLiteral("anonymous")))
                qCWarning(lcPanels) << "sign-out: the anonymous database could not be opened";
            if (Globals::apiManager)
                Globals::apiManager->logout();
            // doLogout() passes no callback, and calling an empty std::function would throw.
            if (after)
                after();
        },
        std::move(kept));
}

void FlipbarQml::doLogout()
{
    signOut();
}

void FlipbarQml::toggleDM()
{
    qCInfo(lcPanels) << "TOGGLE DEVELOPER MODE!!";
    pgr::DeveloperMode* mode = pgr::DeveloperMode::getInstance(nullptr);
    mode->setModeEnabled(!mode->isModeEnabled());
}

void FlipbarQml::goToLaOMappe()
{
    ResourceViewQml::getInstance(parentWidget())->goToLaoMappe();
}

// Asks the stored unit records, whether or not their files are downloaded. The three selection
// handlers use it as their gate, since a volume without units has nothing to open.
bool FlipbarQml::volumeHasUnits(int volumeId)
{
    return !pgr::Unit().findByVolumeId(volumeId).isEmpty();
}

void FlipbarQml::onBookmarkSelected(int volumeId, int unitId, int pageIndex)
{
    qCInfo(lcPanels) << "From bookmark: opening volume " << volumeId << "unit " << unitId << " (at page " << pageIndex
                     << ")";
    // Ends silently here, while the board and map handlers explain the same case with a message.
    if (!volumeHasUnits(volumeId))
        return;
    try {
        // One request: the window leaves the pages on show for the book's page, or (a
        // window of theirs that stays open) keeps them all as they are.
        if (UserMenuHost* window = host())
            window->openPageFromMenu(volumeId, unitId, pageIndex);
        Book* book = Globals::library ? Globals::library->getBook(volumeId) : nullptr;
        Chapter* chapter = book ? book->chapter(unitId) : nullptr;
        // The page has already been requested at this point; what follows only prepares the
        // analytics event. A failed page lookup therefore loses the event, not the opening.
        if (book && chapter && Globals::listener) {
            const pgr::PageInfo page = chapter->docStructure().getPageWithPhysIndex(pageIndex);
            const QString isbn = book->isbn();
            const ChapterEventInfo info = chapter->getChapterEventInfo();
            const QString pgrid = page.pgrId();
            const QString label = page.label();
            // The values are taken out first and captured by copy, so the event doesn't depend on
            // the chapter or the page still existing when it is delivered.
            analytics::post(Globals::listener,
                            [=](analytics::IEventListener& l) { l.bookmarkSelected(isbn, info, pgrid, label); });
        }
    } catch (const pgr::PageNotFound&) {
        qCDebug(lcPanels) << "bookmark page not found:" << pageIndex;
    } catch (const QString& error) {
        qCDebug(lcPanels) << "bookmark not opened:" << error;
    }
}

void FlipbarQml::onBlackboardSelected(int volumeId)
{
    qCInfo(lcPanels) << "Flipbar - opening board in volume" << volumeId;
    if (!volumeHasUnits(volumeId)) {
        wrongData(QStringLiteral("boards"));
        return;
    }
    try {
        // The lookup throws for an unknown volume. In that case no book is selected, the window
        // isn't asked for anything and the menu isn't closed.
        const pgr::Volume volume = pgr::Volume().findById(volumeId);
        pgr::ContentReference::getInstance().setSelectedBook(volume.getIsbn());
        if (UserMenuHost* window = host()) {
            // The book is requested before its boards, and the selected book was set before both.
            window->openBookFromMenu(volumeId);
            window->openBoardsFromMenu(volumeId);
        }
        doClose();
    } catch (const QString& error) {
        qCDebug(lcPanels) << "boards not opened:" << error;
    }
}

void FlipbarQml::onMapSelected(int volumeId, QString mapPgrid)
{
    qCInfo(lcPanels) << "Flipbar - opening map in volume" << volumeId;
    qCInfo(lcPanels) << "mapId " << mapPgrid;
    // A map needs its volume's units as well; without them the user gets the message and the menu
    // stays open.
    if (!volumeHasUnits(volumeId)) {
        wrongData(QStringLiteral("maps"));
        return;
    }
    if (UserMenuHost* window = host())
        window->openMapFromMenu(volumeId, mapPgrid);
    doClose();
}

void FlipbarQml::wrongData(QString kind)
{
    QString text;
    if (kind == QLatin1String("boards"))
        text = QStringLiteral("Attenzione: per vedere le lavagne devi prima accedere al libro a cui sono riferite.");
    else if (kind == QLatin1String("maps"))
        text = QStringLiteral("Attenzione: per accedere alle mappe devi prima scaricare i capitoli che le contengono "
                              "o il libro a cui sono riferite.");
    else
        return;
    // An unknown kind has already returned, so no box appears without text. The request's icon is
    // removed, and the menu becomes the box's parent.
    MessageBoxRequest box = AlertManager::request(QStringLiteral("userMenuWrongData"), text);
    box.iconPath.clear();
    box.parent = this;
    AlertManager::showBox(box);
}
