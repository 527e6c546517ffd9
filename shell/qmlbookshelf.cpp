/*
 * Builds the bookshelf page around a QML scene and keeps it in step with the session, the library
 * and the left bar. The constructor makes the bar, the view, the subject menu and the list model,
 * fills the scene's context, loads the scene and ends with init(), which starts a sync or a
 * refresh. Calls from the scene arrive as slots; results go back through the model, the properties
 * and signals. The order of construction matters, because setModel() needs both the menu and the
 * view.
 */
#include "shell/qmlbookshelf.h"

#include "account/apiv5manager.h"
#include "catalog/user.h"
#include "cloud/cloudsync.h"
#include "dialogs/alertmanager.h"
#include "dialogs/textandpicturedialog.h"
#include "events/eventsink.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "guards/guardedtextdocument.h"
#include "guards/qmlguard.h"
#include "library/booklistmodel.h"
#include "library/library.h"
#include "shell/bookshelfleftbar.h"
#include "shell/shelllog.h"
#include "shell/shellsettings.h"
#include "shell/topicsmenuwidget.h"
#include "sync/dbsync.h"

#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQuickWidget>
#include <QQuickWindow>

// The bookshelf's QML compiled at build time; the resource initialiser has to be
// declared outside any namespace.
static void bookshelfUseCompiledQml()
{
    // The lambda runs for the first call alone, since a local static is initialised once; pages
    // built later skip it.
    static const int registered = [] {
        Q_INIT_RESOURCE(shell_qml);
        return 0;
    }();
    Q_UNUSED(registered);
}

namespace {

const QString bookshelfSchoolsProfilePath = QStringLiteral("/registrazione/profilo/scuole");

// Headless runs have no OpenGL: the scene graph draws in software there. Set once,
// before the first scene exists.
void bookshelfChooseSceneGraph()
{
    static bool chosen = false;
    if (chosen)
        return;
    chosen = true;
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace

QmlBookshelf::QmlBookshelf(QWidget* parent) : BookshelfPage(parent)
{
    setObjectName(QStringLiteral("QmlBookshelf"));
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // Before the bar: its panels make the first Qt Quick views.
    bookshelfChooseSceneGraph();
    m_leftBar = BookshelfLeftBar::create(this);
    m_leftBar->setObjectName(QStringLiteral("leftBar"));
    m_leftBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_leftBar->setMinimumWidth(50);
    layout->addWidget(m_leftBar);

    m_view = pgr::makeGuardedQuickWidget(this);
    m_view->setObjectName(QStringLiteral("bookshelf"));
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    layout->addWidget(m_view);
    connect(m_view->quickWindow(), &QQuickWindow::afterRendering, this, [this] {
        if (m_firstFrame)
            return;
        // Set before the queued call runs, so a second frame drawn in the meantime does not post
        // it again.
        m_firstFrame = true;
        // Queued so that listeners of firstFrameRendered() run from the event loop and not in the
        // middle of a render. With the page as its context, the call is dropped if the page goes
        // first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                qCInfo(lcShell) << "Bookshelf: first frame rendered";
                Q_EMIT firstFrameRendered();
            },
            Qt::QueuedConnection);
    });

    m_topicsMenu = new TopicsMenuWdget(this);
    m_topicsMenu->hide();

    // Needs the menu and the view made above: it connects the one and publishes the model in the
    // context of the other. It also has to come before setSource(), so that the scene finds the
    // name when it loads.
    setModel(new BookListModel(this));

    QQmlContext* context = m_view->rootContext();
    context->setContextProperty(QStringLiteral("bookShelfcontroller"), this);
    context->setContextProperty(QStringLiteral("ApiManager"), Globals::apiManager);
    context->setContextProperty(QStringLiteral("dvdMode"), Globals::dvdMode);
    // The publisher's news go through it: what their markup names is not read.
    context->setContextProperty(QStringLiteral("TextGuard"), new pgr::QmlTextGuard(m_view));
    bookshelfUseCompiledQml();
    m_view->setSource(QUrl(QStringLiteral("qrc:/qml/bookshelf/bookshelf.qml")));

    setupDownloader();

    m_reminder = m_leftBar->loginReminder();
    // The reminder belongs to the left bar and may be absent; the filter lets the page follow its
    // place and visibility.
    if (m_reminder)
        m_reminder->installEventFilter(this);

    if (ApiV5Manager* api = Globals::apiManager) {
        connect(api, &ApiV5Manager::userSessionChanged, this, &QmlBookshelf::onSessionChanged);
        connect(api, &ApiV5Manager::configAchieved, this, &QmlBookshelf::showAdoptionsWarning);
    }
    if (!Globals::dvdMode && Globals::library) {
        // m_model is read when the signal arrives, not when it is connected, so after a session
        // change the count and tab come from the new model.
        connect(Globals::library, &Library::booksChanged, this, [this] {
            analytics::post(Globals::listener, [books = m_model->rowCount(), tab = m_model->getMainFilter()](
                                                   analytics::IEventListener& l) { l.bookShelfView(books, tab); });
        });
    }
    init();
}

// Only watches: whatever the reminder's event does to the covered rectangle, the event still goes
// on to the base class.
bool QmlBookshelf::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_reminder) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            updateReminderRect();
            break;
        default:
            break;
        }
    }
    return IPagoraView::eventFilter(watched, event);
}

// Maps through global coordinates, so the reminder and the view need not share a parent. The
// result is not clipped to the view: a 200 by 80 reminder starting 10 pixels left of the view
// gives x = -10 and keeps its width of 200. A hidden or missing reminder gives an empty rectangle.
void QmlBookshelf::updateReminderRect()
{
    QRect covered;
    if (m_reminder && m_reminder->isVisible() && m_view)
        covered = QRect(m_view->mapFromGlobal(m_reminder->mapToGlobal(QPoint(0, 0))), m_reminder->size());
    // Moves and resizes come in bursts; an unchanged rectangle must not make the scene lay out its
    // header again.
    if (covered == m_reminderRect)
        return;
    m_reminderRect = covered;
    Q_EMIT reminderRectChanged();
}

QmlBookshelf::~QmlBookshelf()
{
    // The scene goes first, while the objects its bindings read still exist.
    delete m_view;
    m_view = nullptr;
}

QString QmlBookshelf::portalHost() const
{
    return QUrl(QStringLiteral(PGR_PORTAL_URL)).host();
}

// The cloud connection is made before the branch, so it serves DVD mode too. That mode then starts
// a database sync and shows no reminder. Otherwise the reminder is asked for in either case, but
// the first refresh starts only when online.
void QmlBookshelf::init()
{
    qCInfo(lcShell) << "######### BOOKSHELF INIT #############";
    connect(pgr::CloudSync::getInstance(), &pgr::CloudSync::syncDownloadState, this, &QmlBookshelf::doRefresh);
    if (Globals::dvdMode) {
        pgr::DbSync::getInstance()->doSync();
        return;
    }
    m_leftBar->showLoginReminder();
    if (Globals::apiManager && Globals::apiManager->online())
        doRefresh();
}

// Expects a model that is not null, and leaves the old one to the caller, who must release it:
// until then its connections to the menu and the page stay in force.
void QmlBookshelf::setModel(BookListModel* model)
{
    m_model = model;
    connect(m_topicsMenu, &TopicsMenuWdget::topicsFilterChanged, model, &BookListModel::on_topicFilterChanged);
    connect(model, &BookListModel::startSearch, this, &QmlBookshelf::on_startSearch);
    connect(model, &BookListModel::endSearch, this, &QmlBookshelf::on_endSearch);
    connect(model, qOverload<QString>(&BookListModel::searchFilterChanged), this, &QmlBookshelf::searchFilterChanged);
    // Setting the property again on a loaded scene makes its bindings read the new model.
    m_view->rootContext()->setContextProperty(QStringLiteral("bookListModel"), model);
}

// Starts the new session with a fresh model instead of emptying the old one. The new model is in
// place before the old one is given up, and deleteLater() keeps the old one alive until control is
// back in the event loop, so signals still being delivered find it.
void QmlBookshelf::onSessionChanged()
{
    BookListModel* previous = m_model;
    auto* model = new BookListModel(this);
    setModel(model);
    if (previous)
        previous->deleteLater();
    model->orderBy(model->booksOrder());
    // Comes after setModel(), so that a filter change signalled by the menu reaches the new model.
    resetSubjectFilters();
}

// While a book action is pending the refresh is dropped, not queued: a caller that still needs it
// has to ask again once the flag is clear.
void QmlBookshelf::doRefresh()
{
    if (m_bookActionPending)
        return;
    qCInfo(lcShell) << "QmlBookShelf::doRefresh()";
    m_topicsMenu->refresh();
    if (Globals::library)
        Globals::library->setCurrentViewType(Library::Bookshelf);
}

// The model is reset first and filled by the refresh. With a book action pending only the reset
// takes place.
void QmlBookshelf::clearContent()
{
    m_topicsMenu->hide();
    m_model->reset();
    doRefresh();
}

void QmlBookshelf::refreshChangedDataInModel()
{
    m_model->refreshChangedDataInModel();
}

void QmlBookshelf::refreshSync()
{
    pgr::DbSync::getInstance()->refreshSync(true);
}

// Qt stacks override cursors, so each start needs its own on_endSearch(); one left over would keep
// the wait cursor over the whole application.
void QmlBookshelf::on_startSearch()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void QmlBookshelf::on_endSearch()
{
    QGuiApplication::restoreOverrideCursor();
}

void QmlBookshelf::on_mainFilterChanged()
{
    Q_EMIT bookshelfView(m_model->rowCount(), m_model->getMainFilter());
}

// Works as a toggle: with the menu open the point is ignored and the menu closes. Without a
// signed-in user nothing happens.
void QmlBookshelf::on_topicsMenuButtonClicked(int x, int y)
{
    if (!Globals::apiManager || !Globals::apiManager->userIsLoggedIn())
        return;
    if (m_topicsMenu->isVisible()) {
        m_topicsMenu->hide();
        m_view->raise();
        return;
    }
    // The point is in the view's coordinates and the menu is a child of the page, hence the view's
    // offset. With the view at (50, 0), the default point (57, 35) puts the menu at (82, 35).
    m_topicsMenu->move(x + m_view->x() - 25, y + m_view->y());
    m_topicsMenu->show();
    m_topicsMenu->raise();
}

void QmlBookshelf::on_topicsMenuButtonClicked()
{
    on_topicsMenuButtonClicked(57, 35);
}

void QmlBookshelf::resetSubjectFilters()
{
    m_topicsMenu->resetFilters();
}

void QmlBookshelf::notifyTextChanged(int height)
{
    try {
        // Stored before the signal, because the scene reads messageHeigth again in answer to it.
        m_messageHeigth = height;
        Q_EMIT textHeightChanged();
        if (QWidget* owner = parentWidget())
            resize(owner->size());
    } catch (...) {
        qCWarning(lcShell) << "textHeight catched";
    }
}

// The scheme decides: a file: address is refused, and so is a bare "page.html", whose scheme is
// empty.
bool QmlBookshelf::isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

void QmlBookshelf::openLink(QString link)
{
    const QUrl url(link);
    // Only web and mail addresses go to the system: a message must not be able to
    // open local files or programs.
    if (!isOpenableLink(url)) {
        qCWarning(lcShell) << "link not opened (only http, https and mailto addresses are):" << link;
        return;
    }
    QDesktopServices::openUrl(url);
}

// Globals::apiManager must exist when this is called. The handler is connected before the request
// starts, so a quick answer is not missed, and it goes after one call. The signal names no
// request: the first one to finish answers every handler waiting then.
void QmlBookshelf::requestSchoolsProfileLink(std::function<void(QString)> done)
{
    ApiV5Manager* api = Globals::apiManager;
    connect(api, &ApiV5Manager::autologgingLinkRequestFinished, this, std::move(done), Qt::SingleShotConnection);
    api->tryForAutologgingLinkFromUrl(QStringLiteral(PGR_PORTAL_URL) + bookshelfSchoolsProfilePath);
}

void QmlBookshelf::openMyoProfileExternallyAsLoggedUser()
{
    ApiV5Manager* api = Globals::apiManager;
    if (!api || !api->online()) {
        AlertManager::networkIsDownMessage();
        return;
    }
    // A second click before the answer would add a second handler, and the same answer would open
    // the page twice.
    if (m_profileLinkPending)
        return;
    m_profileLinkPending = true;
    requestSchoolsProfileLink([this](QString address) {
        // Cleared whatever the answer is, so that the user can try again when openLink() refuses
        // the address.
        m_profileLinkPending = false;
        openLink(address);
    });
}

void QmlBookshelf::showAdoptionsWarning()
{
    if (Globals::dvdMode)
        return;
    // A user record that cannot be read counts as no teacher: the notice is left out and the
    // exception stays here.
    try {
        if (pgr::User().findById(1).getMyoRole() != QLatin1String("Docente / Teacher"))
            return;
    } catch (...) {
        return;
    }
    if (pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(pgr::keys::showAdoptionsModal), QString()) !=
        QLatin1String("CONFIG_SHOW"))
        return;
    requestSchoolsProfileLink([this](QString address) { showAdoptionsDialog(address); });
}

void QmlBookshelf::showAdoptionsDialog(const QString& address)
{
    auto* dialog = new TextAndPictureDialog(this, QStringLiteral("adopted"), true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTitle(QStringLiteral("Novità!"));
    dialog->setPicture(QStringLiteral(":/images/adoptionsTabLocation.png"));
    // The address is escaped because a quote in it would end the href attribute. Both values go
    // into one arg() call, which fills the markers in a single pass: with chained calls, a "%2F"
    // inside the address would be taken for the marker %2.
    dialog->setMessage(
        QStringLiteral("In \"Adottati e attivati per me\" trovi tutti i libri adottati nelle scuole in "
                       "cui insegni e le copie saggio.<br /><br />Non vedi i libri adottati? Verifica "
                       "su <a href=\"%1\">myOrvessa</a> di aver aggiornato le scuole in cui "
                       "insegni.<br/><br/> <a href=\"%2\">Leggi la pagina di approfondimento</a>")
            .arg(address.toHtmlEscaped(), QStringLiteral(PGR_SUPPORT_SITE_URL) + QStringLiteral("/nuova-libreria")));
    dialog->show();
}

QString QmlBookshelf::orderName(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Titolo (A-Z)");
    case 1:
        return QStringLiteral("Titolo (Z-A)");
    case 2:
        return QStringLiteral("Autore (A-Z)");
    case 3:
        return QStringLiteral("Autore (Z-A)");
    case 4:
        return QStringLiteral("Novità");
    default:
        return {};
    }
}

int QmlBookshelf::bookCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

QString QmlBookshelf::mainFilter() const
{
    return m_model ? m_model->getMainFilter() : QString();
}

// Reads the model at the moment of the call, so it needs one set. A search is reported only as
// active or not; its text is left out.
QVariantMap QmlBookshelf::getViewInfo()
{
    QVariantMap payload;
    payload.insert(QStringLiteral("current_tab"), m_model->getMainFilter());
    payload.insert(QStringLiteral("active_subject_filter"), m_model->getTopicsFilterList());
    payload.insert(QStringLiteral("active_books_order"), orderName(m_model->booksOrder()));
    payload.insert(QStringLiteral("book_search_active"), !m_model->getStringFilter().isEmpty());
    payload.insert(QStringLiteral("number_of_visible_books"), m_model->rowCount());
    payload.insert(QStringLiteral("request_times"),
                   Globals::apiManager ? Globals::apiManager->getTiming() : QVariantMap());
    return {{QStringLiteral("name"), QStringLiteral("bookshelf_view")},
            {QStringLiteral("platform_specific_name"), QStringLiteral("QmlBookshelf")},
            {QStringLiteral("payload"), payload}};
}

void QmlBookshelf::mousePressEvent(QMouseEvent* event)
{
    // The slot toggles, so without this check a press on the page would open the menu instead of
    // closing it.
    if (m_topicsMenu->isVisible())
        on_topicsMenuButtonClicked();
    m_leftBar->closeAll();
    IPagoraView::mousePressEvent(event);
}
