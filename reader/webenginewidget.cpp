#include "reader/webenginewidget.h"

#include "dialogs/alertmanager.h"
#include "download/webdownloads.h"
#include "foundation/globals.h"
#include "foundation/statictables.h"
#include "reader/readerlog.h"
#include "reader/waitloadscreenprogress.h"
#include "web/contentsafety.h"
#include "web/loopbackgate.h"
#include "web/serverreach.h"
#include "web/webpage.h"

#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

WebEngineWidget::SaveDialog& downloadSaveDialog()
{
    static WebEngineWidget::SaveDialog dialog;
    return dialog;
}

// Whether the user lets a download replace the file at `path`.
bool replaceDownloadTarget(const QString& path)
{
    MessageBoxRequest box = AlertManager::question(
        QStringLiteral("replaceDownload"),
        QStringLiteral("Il file \"%1\" esiste già. Vuoi sostituirlo?").arg(QFileInfo(path).fileName()),
        QStringLiteral("Sostituisci"), QStringLiteral("Annulla"));
    return AlertManager::showBox(box) == QMessageBox::Yes;
}

} // namespace

void WebEngineWidget::setSaveDialog(SaveDialog dialog)
{
    downloadSaveDialog() = std::move(dialog);
}

WebEngineWidget::WebEngineWidget(QWidget* parent, bool noPersistentCookies) : ContentWidget(parent), m_parent(parent)
{
    m_layout = new QStackedLayout(this);
    setNoCacheProfile();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_view = createView(noPersistentCookies);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

WebEngineWidget::~WebEngineWidget()
{
    // Downloads still running end with the profile, below, and report it to the list.
    disconnect(m_downloadEndedRelay);
    // The pages must go before the profile they use; a view in full screen has no
    // parent and goes with the browser all the same.
    for (const QPointer<WebView>& view : std::as_const(m_views))
        delete view.data();
    // Closed while its save dialog is up: the profile is still inside its download
    // signal, which reads the request and the profile once the dialog returns. The
    // download's handler releases it then.
    if (m_saveDialogs > 0)
        m_profile->setParent(nullptr);
}

WaitLoadScreenProgress* WebEngineWidget::waitOverlay() const
{
    return m_wait;
}

QWebEngineProfile* WebEngineWidget::setNoCacheProfile()
{
    // Every browser has its own off-the-record profile: no cookies or cache shared.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    pgr::web::guardProfile(m_profile);
    return m_profile;
}

WebView* WebEngineWidget::createView(bool noPersistentCookies)
{
    auto* view = new WebView(this);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* page = new WebPage(m_profile, view);
    view->setPage(page);
    if (noPersistentCookies)
        page->profile()->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // A book's document comes from the loopback server (openBookDocument()), never from
    // a file: no page of the browser is local content that reads files or other sites.
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // A window a book's page opens reaches what the page reaches, and no more.
    if (const pgr::web::ServerReach* reach = m_view ? pgr::web::serverReachOf(m_view->page()) : nullptr) {
        if (reach->confined())
            pgr::web::reachServer(page, reach->folders());
        else
            pgr::web::reachWholeServer(page);
    }
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(view, &QWebEngineView::loadFinished, this, &WebEngineWidget::on_webPageLoaded);
    connect(view, &QWebEngineView::titleChanged, this, &WebEngineWidget::onTitleChanged);
    connect(page, &WebPage::webPageChange, this, &WebEngineWidget::changePage);
    connect(page, &WebPage::webPage_closeSplit, this, &WebEngineWidget::closeSplit);
    connect(page, &WebPage::webPage_openExternally, this, &WebEngineWidget::openExternally);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, &WebEngineWidget::on_downloadRequested,
            Qt::UniqueConnection);
    m_views.append(view);
    m_layout->addWidget(view);
    m_wait = new WaitLoadScreenProgress(this, WaitLoadScreenProgress::Loading);
    m_wait->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_wait->show();
    m_layout->addWidget(m_wait);
    m_layout->setCurrentWidget(m_wait);
    view->resize(size());
    return view;
}

void WebEngineWidget::setType(const QString& type)
{
    m_type = type;
}

void WebEngineWidget::openDocument(const QUrl& url)
{
    m_view->load(url);
}

void WebEngineWidget::openBookDocument(const QString& path, const QString& query)
{
    QUrl address = Globals::resolveInternalUrl(path);
    if (!query.isNull())
        address.setQuery(query, QUrl::TolerantMode);
    // The document and what it opens reach its own book and the web apps alone.
    pgr::web::reachServer(m_view->page(), pgr::web::bookReach(path));
    qCDebug(lcReader) << "opening a book's document" << path << "with a query of" << query.size() << "characters";
    m_view->load(address);
}

void WebEngineWidget::openDocument(const QString& url)
{
    const QUrl address(url, QUrl::TolerantMode);
    qCDebug(lcReader) << "opening" << pgr::reader::loggableUrl(address) << QFileInfo::exists(url);
    m_view->load(address);
}

void WebEngineWidget::stopDownload()
{
    m_view->page()->triggerAction(QWebEnginePage::Stop);
}

void WebEngineWidget::runJs(const QString& script)
{
    qCDebug(lcReader) << "runJavascript" << script.left(200);
    m_view->page()->runJavaScript(script);
}

QString WebEngineWidget::url() const
{
    return m_view->url().toString();
}

void WebEngineWidget::changePage(QUrl url)
{
    qCDebug(lcReader) << "onWebPageChange" << pgr::reader::loggableUrl(url);
    // The publisher's portals leave the browser, signed in, except for the documents
    // the browser was asked to show.
    if (m_type != QLatin1String("external_documents") && isLinkToOpenExternally(url.toString())) {
        Q_EMIT getAutologgingLinkTokenAndOpenExternally(url.toString(), true, QStringLiteral("autologging"), false);
        m_view->page()->triggerAction(QWebEnginePage::Stop);
        return;
    }
    Q_EMIT webPageChange(url);
}

void WebEngineWidget::onTitleChanged(const QString& title)
{
    qCDebug(lcReader) << "Window.titleChange" << title;
    if (title.contains(QLatin1String("pagora-play"))) {
        qCDebug(lcReader) << "emit videoClicked()";
        Q_EMIT videoClicked();
    } else if (title.contains(QLatin1String("pagora-fullscreen-on"))) {
        doFullScreen();
    } else if (title.contains(QLatin1String("pagora-fullscreen-off"))) {
        doNormalScreen();
    }
}

void WebEngineWidget::doFullScreen()
{
    if (m_fullScreen)
        return;
    m_savedGeometry = QRect(0, 0, m_view->width(), m_view->height());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    m_layout->removeWidget(m_view);
    m_view->setParent(nullptr);
    m_view->setWindowFlags(Qt::FramelessWindowHint);
    m_view->move(area.topLeft());
    m_view->resize(area.size());
    m_view->show();
    m_fullScreen = true;
}

void WebEngineWidget::doNormalScreen()
{
    qCDebug(lcReader) << "doNormalSceen";
    if (!m_fullScreen)
        return;
    m_view->move(m_savedGeometry.topLeft());
    m_view->resize(m_savedGeometry.size());
    m_view->setParent(this, Qt::Widget);
    m_layout->insertWidget(0, m_view);
    m_layout->setCurrentWidget(m_view);
    m_view->show();
    m_view->setFocus();
    m_view->setGeometry(QRect(QPoint(0, 0), m_parent ? m_parent->size() : size()));
    resize(m_savedGeometry.size());
    qCDebug(lcReader) << "layout" << m_layout->count();
    m_fullScreen = false;
    updateGeometry();
    repaint();
}

void WebEngineWidget::on_webPageLoaded(bool ok)
{
    if (m_wait) {
        m_wait->deleteLater();
        m_wait = nullptr;
    }
    qCDebug(lcReader) << "on_webPageLoaded URL LOADED ---->" << ok << pgr::reader::loggableUrl(m_view->url());
    Q_EMIT webPageReady();
}

void WebEngineWidget::on_downloadRequested(QWebEngineDownloadRequest* item)
{
    if (!item)
        return;
    const QString proposed = item->url().toString().split(QLatin1Char('/')).last();
    QString start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QLatin1Char('/') + proposed;
    const QString caption = QStringLiteral("Salva");
    const QString filter = QStringLiteral("Tutti i file (*.*)");
    const SaveDialog& dialog = downloadSaveDialog();
    // The dialog and the question run their own event loops while the page goes on: a
    // page, a reply or a timer may close the browser meanwhile (the request goes with
    // its profile).
    const QPointer<WebEngineWidget> self(this);
    const QPointer<QWebEngineProfile> profile(m_profile);
    const QPointer<QWebEngineDownloadRequest> request(item);
    ++m_saveDialogs;
    QString path;
    for (;;) {
        path =
            dialog ? dialog(this, caption, start, filter) : pgr::askSavePath(this, caption, start, filter);
        if (!self || path.isEmpty())
            break;
        // The download gets the address's suffix after the dialog has checked the
        // name typed: a file of the full name is replaced only when the user says so,
        // otherwise the dialog comes back with that name.
        const QString target = DownloadItem::targetPath(item->url(), path);
        if (target == path || !QFileInfo::exists(target) || replaceDownloadTarget(target) || !self)
            break;
        start = target;
    }
    if (!self) {
        // Left unaccepted, the request is cancelled when this signal returns.
        qCInfo(lcReader) << "the browser closed while its download was offered; not downloaded:"
                         << pgr::reader::loggableUrl(request ? request->url() : QUrl());
        if (profile)
            profile->deleteLater();
        return;
    }
    --m_saveDialogs;
    Q_EMIT downloadRequestFinished(!path.isEmpty());
    if (path.isEmpty())
        return;
    DownloadWidget* manager = DownloadManager::manager()->showManager();
    if (!m_downloadEndedRelay)
        m_downloadEndedRelay = connect(manager, &DownloadWidget::externalDocumentDownloadEnded, this,
                                       &WebEngineWidget::externalDocumentDownloadEnded);
    manager->addDownloadItem(item, path);
}

void WebEngineWidget::hideEvent(QHideEvent* event)
{
    Q_UNUSED(event);
}
