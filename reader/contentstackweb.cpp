// The content stack's openers of web content: web addresses, local HTML files and
// internal assets in the in-app browser or a document window, addresses exchanged
// for signed-in ones, external documents, and the publisher's map site.

#include "account/apiv5manager.h"
#include "catalog/volume.h"
#include "content/contentreference.h"
#include "dialogs/alertmanager.h"
#include "download/externaldocdownloader.h"
#include "foundation/globals.h"
#include "foundation/statictables.h"
#include "reader/contentstack.h"
#include "reader/readerlog.h"
#include "reader/webactivities.h"
#include "reader/webenginewidget.h"
#include "reader/webviewwidget.h"
#include "ui_contentstack.h"
#include "userdata/annotation.h"
#include "userdata/scormmanager.h"
#include "web/contentsafety.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QStackedWidget>

namespace {

bool webOpenerIsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace

WebEngineWidget* ContentStack::webEngine() const
{
    return m_webEngine;
}

void ContentStack::openWebBrowser(QVariantMap contentMap)
{
    openWebBrowser(std::move(contentMap), false);
}

void ContentStack::openWebBrowserToDlWordpressExternalDoc(QVariantMap contentMap)
{
    openWebBrowser(std::move(contentMap), true);
}

void ContentStack::openWebBrowser(QVariantMap contentMap, bool flag)
{
    const QString rawAsset = contentMap.value(QStringLiteral("asset")).toString();
    const QString absolute = contentMap.value(QStringLiteral("assetAbsolutePath")).toString();
    const QString type = contentMap.value(QStringLiteral("type")).toString();
    qCDebug(lcReader).nospace() << "openwebbrowser asset: " << pgr::reader::loggableUrl(QUrl(rawAsset))
                                << " | assetabsolutepath: " << absolute << " | type: " << type;
    const QString asset = rawAsset.trimmed();
    const QUrl url(asset, QUrl::TolerantMode);
    pgr::Annotation().removeTrivial();

    if (rawAsset.contains(QLatin1String("internalAssets"))) {
        qCDebug(lcReader) << "#1";
        doRemoveUselessSheet();
        auto* window = new WebViewWidget(this);
        wireToolsViewExternalToRightBar(window, false);
        if (rawAsset.contains(QLatin1String("http://"), Qt::CaseInsensitive) ||
            rawAsset.contains(QLatin1String("https://"), Qt::CaseInsensitive)) {
            window->openDocument(url.toString(), m_unit.getPgrid());
        } else {
            setupExternalBrowsing(url, QStringLiteral("browser"));
            window->openInternalAssetDocument(rawAsset);
        }
        Q_EMIT requestExpandSplit();
        hideClipsPanels();
        return;
    }
    qCDebug(lcReader) << "#2";
    doRemoveUselessSheet();

    const QString forms = pgr::reader::formsUrl();
    if (!forms.isEmpty() && asset.startsWith(forms)) {
        pgr::reader::openWithSystem(url);
        if (ui->stackedWidget->count() == 0)
            Q_EMIT contentStackClosed();
        return;
    }

    auto* browser = new WebEngineWidget(this, false);
    m_webEngine = browser;
    connect(browser, &WebEngineWidget::downloadRequestFinished, this, &ContentStack::downloadRequestFinished);
    connect(browser, &WebEngineWidget::getAutologgingLinkTokenAndOpenExternally, this,
            &ContentStack::getAutologgingLinkTokenAndOpen);
    connect(browser, &WebEngineWidget::closeSplit, this, &ContentStack::closeContentStack);
    connect(browser, &WebEngineWidget::openExternally, this, &ContentStack::openExternally);
    if (!Globals::dvdMode) {
        connect(browser, &WebEngineWidget::externalDocumentDownloadEnded, this,
                &ContentStack::externalDocumentDownloadEnded);
    }
    browser->setProperty("contentMap", contentMap);
    pushWindow(browser);
    Q_EMIT contentLoaded();
    Q_EMIT showBrowserAlert();

    const QString mapSite = pgr::reader::mapSiteUrl();
    if (!mapSite.isEmpty() && asset.startsWith(mapSite)) {
        getAutologgingLinkTokenAndOpen(asset, true, QStringLiteral("autologging"), false);
        if (ui->stackedWidget->count() == 0)
            Q_EMIT contentStackClosed();
        return;
    }

    if (rawAsset.split(QStringLiteral("://")).size() >= 2) {
        // Only https addresses of the publisher's own domains are signed in: the
        // exchange hands the user's session to the address.
        if (pgr::reader::mayCarrySignIn(url)) {
            if (type == QLatin1String("external_documents")) {
                if (Globals::dvdMode) {
                    ui->stackedWidget->removeWidget(browser);
                    m_webEngine = nullptr;
                    browser->deleteLater();
                    Q_EMIT closeDownloadModal();
                    pgr::reader::openWithSystem(url);
                    return;
                }
                setupExternalDocDownloader();
            }
            getAutologgingLinkTokenAndOpen(rawAsset, false, type, flag);
            return;
        }
        if (url.isLocalFile()) {
            // A book's file named by its "file:" address comes from the loopback server
            // as every book's document does, confined to its book.
            setupExternalBrowsing(url, QStringLiteral("browser"));
            browser->openBookDocument(url.toLocalFile(), url.query(QUrl::FullyEncoded));
        } else if (!webOpenerIsWebAddress(url)) {
            // Another scheme is no page of the book or of the web.
            qCWarning(lcReader) << "not a web address or a book's file; not opened:" << url.scheme();
            ui->stackedWidget->removeWidget(browser);
            m_webEngine = nullptr;
            browser->deleteLater();
            if (ui->stackedWidget->count() == 0)
                Q_EMIT contentStackClosed();
            AlertManager::resourceNotFound();
            return;
        } else {
            setupExternalBrowsing(url, QStringLiteral("browser"));
            browser->openDocument(url);
        }
        Q_EMIT requestExpandSplit();
        hideClipsPanels();
        return;
    }

    QString query;
    if (contentMap.contains(QStringLiteral("query")))
        query = contentMap.value(QStringLiteral("query")).toString();
    setupExternalBrowsing(QUrl(absolute, QUrl::TolerantMode), QStringLiteral("browser"));
    browser->openBookDocument(absolute, query);
    Q_EMIT requestExpandSplit();
    hideClipsPanels();
}

void ContentStack::openEdiWebLinks(const QString& address)
{
    if (Globals::apiManager && Globals::apiManager->online()) {
        openWebBrowser(
            QVariantMap{{QStringLiteral("asset"), address}, {QStringLiteral("type"), QStringLiteral("autologging")}});
        return;
    }
    AlertManager::networkIsDownMessage();
}

void ContentStack::getAutologgingLinkTokenAndOpen(QString address, bool openOutside, QString type, bool flag)
{
    const QString requested = address;
    QPointer<ContentStack> self(this);
    QPointer<QWidget> asking(ui->stackedWidget->currentWidget());
    auto finish = [self, asking, requested, openOutside, type, flag](const QString& result) {
        if (self)
            self->openSignedInAddress(asking, requested, result, openOutside, type, flag);
    };
    const QUrl target(address.trimmed(), QUrl::TolerantMode);
    if (!pgr::reader::mayCarrySignIn(target)) {
        // Not the publisher's: opened as it is, without the user's session.
        qCInfo(lcReader) << "not exchanging a foreign address for a signed-in one:" << target.host();
        finish(requested);
        return;
    }
    QNetworkReply* reply = nullptr;
    if (Globals::apiManager) {
        const QByteArray encoded = QUrl::toPercentEncoding(address.trimmed());
        reply = Globals::apiManager->generateTokenedUrl(QString::fromLatin1(encoded));
    }
    if (!reply) {
        qCWarning(lcReader) << "No REST client to sign the address in; opening it as it is";
        finish(requested);
        return;
    }
    // The reply is the context: it is released even when the stack has gone meanwhile.
    connect(reply, &QNetworkReply::finished, reply, [reply, requested, finish] {
        QString result = requested;
        if (reply->error() == QNetworkReply::NoError)
            result = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("url")).toString();
        else
            qCInfo(lcReader) << "the signed-in address was not given:" << reply->errorString();
        reply->deleteLater();
        finish(result);
    });
}

void ContentStack::openSignedInAddress(const QPointer<QWidget>& asking, const QString& requested, const QString& result,
                                       bool openOutside, const QString& type, bool flag)
{
    const QUrl address(result.trimmed(), QUrl::TolerantMode);
    // Whatever the exchange answers, only a web address is opened: never a local
    // file or another scheme named by the answer.
    const bool web = webOpenerIsWebAddress(address);
    if (!web)
        qCWarning(lcReader) << "the signed-in address is not a web address; not opened:" << address.scheme();
    const bool external = type == QLatin1String("external_documents");
    if (openOutside || (!external && isLinkToOpenExternally(requested))) {
        if (web)
            pgr::reader::openWithSystem(address);
        // Only the window that asked goes, and only while it is still on show.
        if (asking && asking == ui->stackedWidget->currentWidget())
            removeCurrentWidget();
        return;
    }
    if (external && !flag) {
        if (web)
            downloadExternalDocument(address.toString(), requested);
        return;
    }
    if (!external)
        setupExternalBrowsing(QUrl(requested.trimmed(), QUrl::TolerantMode), type);
    if (m_webEngine && ui->stackedWidget->indexOf(m_webEngine) >= 0) {
        m_webEngine->setType(type);
        if (web)
            m_webEngine->openDocument(address.toString());
    }
}

void ContentStack::setupExternalDocDownloader()
{
    // One downloader at a time, owned by the stack (a window of its own, without a parent).
    if (m_externalDocDownloader) {
        disconnect(m_externalDocDownloader, nullptr, this, nullptr);
        m_externalDocDownloader->deleteLater();
    }
    auto* downloader = new ExternalDocDownloader;
    m_externalDocDownloader = downloader;
    connect(downloader, &ExternalDocDownloader::closeDownloadModal, this, &ContentStack::closeDownloadModal);
    connect(downloader, &ExternalDocDownloader::triggerOldDownloadFlow, this,
            &ContentStack::openWebBrowserToDlWordpressExternalDoc);
}

void ContentStack::downloadExternalDocument(const QString& url, const QString& asset)
{
    if (!m_externalDocDownloader) {
        qCWarning(lcReader) << "no downloader for the external document" << pgr::reader::loggableUrl(QUrl(url));
        return;
    }
    m_externalDocDownloader->downloadExternalDocument(url, asset);
}

void ContentStack::stopDownload()
{
    if (m_webEngine)
        m_webEngine->stopDownload();
    if (m_externalDocDownloader)
        m_externalDocDownloader->abortDownload();
}

void ContentStack::openScormActivity(const QVariantMap& contentMap)
{
    // A page item's content map names neither the book nor the unit, and books that
    // share a unit share its activities' pgrids: the activity is the stack's book's,
    // in the unit the map names or else the stack's (under the page's cloud name
    // when the page has one in this unit, as the sheets store theirs).
    QVariantMap activity = contentMap;
    QString isbn = m_unit.getVolumeIsbn();
    if (isbn.isEmpty()) {
        try {
            isbn = pgr::Volume().findById(m_unit.getVolumeId()).getIsbn();
        } catch (const QString&) {
            qCWarning(lcReader) << "The content stack's unit has no volume:" << m_unit.getId();
        }
    }
    QString unit = contentMap.value(QStringLiteral("unitPgrid")).toString();
    if (unit.isEmpty()) {
        const QString cloudName = pgr::ContentReference::getInstance().getUnitCloudName();
        unit = cloudName.startsWith(m_unit.getPgrid() + QLatin1Char(':')) ? cloudName : m_unit.getPgrid();
    }
    activity.insert(QStringLiteral("isbn"), isbn);
    activity.insert(QStringLiteral("unitPgrid"), unit);
    const ScormDataModel model = ScormManager::load(activity);
    doRemoveUselessSheet();
    auto* window = new ScormActityWidget(this);
    window->setProperty("contentMap", QVariantMap{{QStringLiteral("pgrid"), model.id()}});
    window->openScormActivity(model);
    pushWindow(window);
    Q_EMIT contentLoaded();
    Q_EMIT showBrowserAlert();
    Q_EMIT requestExpandSplit();
    hideClipsPanels();
}

void ContentStack::openYoutubeVideo(const QString& videoId)
{
    doRemoveUselessSheet();
    // No content map: a second window of the same video may open beside the first.
    auto* window = new YoutubeVideoWidget(videoId, this);
    pushWindow(window);
}
