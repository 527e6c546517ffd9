/*
 * Wraps a document view in a content window and passes page moves, searches and copying on to it.
 * Opening a document ends in setPanelMode(false), which brings back the single-page layout. What
 * the view reports comes back through slots that emit this window's own signals. The search
 * results are shared with the rest of the program, so the window remembers whether it has searched
 * before it clears them.
 */
#include "reader/webviewwidget.h"

#include "annotation/toolsview.h"
#include "content/searchresults.h"
#include "pageview/textclipboard.h"
#include "reader/documentsupport.h"
#include "reader/readerlog.h"
#include "userdata/annotation.h"
#include "web/contentsafety.h"

#include <QDebug>
#include <QHideEvent>
#include <QVBoxLayout>

WebViewWidget::WebViewWidget(QWidget* parent) : ContentWidget(parent)
{
    setObjectName(QStringLiteral("WebViewWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(800, 540);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_webView = new ToolsView(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_webView);
    // Connects the on_webView_ slots to the signals of the child named "webView", so it must
    // follow setObjectName(). Renaming the child or a slot still compiles but loses the
    // connection.
    QMetaObject::connectSlotsByName(this);
    m_webView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_webView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

WebViewWidget::~WebViewWidget() = default;

void WebViewWidget::openDocument(const QString& path, const QString& pgrid)
{
    qCInfo(lcReader) << "opening external document " << path;
    m_webView->openDocument(path, QStringLiteral("browser"), pgrid);
    setPanelMode(false);
}

void WebViewWidget::openInternalAssetDocument(QVariant value)
{
    qCInfo(lcReader) << "opening external document " << value;
    m_webView->openInfopopupDocument(pgr::reader::bookFolderPath(value.toString()), QStringLiteral("browser"));
    setPanelMode(false);
}

void WebViewWidget::setPagePresentationMode(DOCPagePresentationMode mode)
{
    m_webView->setPagePresentationMode(mode);
}

void WebViewWidget::refreshCurrentPage()
{
    m_webView->forceReloadAnnotations();
    m_webView->refreshCurrentPage(false);
}

void WebViewWidget::goToPhys(int sourcePageNumber)
{
    m_webView->goToPhys(sourcePageNumber);
}

void WebViewWidget::goToNext()
{
    m_webView->goToNext();
}

void WebViewWidget::goToPrev()
{
    m_webView->goToPrev();
}

void WebViewWidget::setPanelMode(bool panel)
{
    if (panel) {
        m_webView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_webView->setPagePresentationMode(DOCFacing);
    } else {
        m_webView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_webView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_webView->setPagePresentationMode(DOCSinglePage);
    }
    // Both modes end fitted to the page at zoom 1, so an earlier zoom is lost; the redraw comes
    // last to show all the settings together.
    m_webView->setPageViewMode(DOCFitPage);
    m_webView->setZoom(1, false);
    m_webView->refreshCurrentPage(false);
}

void WebViewWidget::doSearch(const QString& text)
{
    // Lets cleanSearch() clear the shared results only after a search from this window; otherwise
    // it could wipe those of another.
    m_searched = true;
    m_webView->doSearch(text);
}

void WebViewWidget::copySelectedText()
{
    pgr::copyToEveryClipboard(m_webView->getSelectedText());
}

void WebViewWidget::cleanSearch()
{
    if (!m_searched)
        return;
    pgr::SearchResults::getInstance().clean();
    m_searched = false;
}

void WebViewWidget::hideEvent(QHideEvent* event)
{
    ContentWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised; the
    // clean-up is for hides made by the program.
    if (event->spontaneous())
        return;
    // Removed before the reload below, so that the view does not read these annotations again.
    pgr::Annotation().removeTrivial();
    // Forced: a PDF page is otherwise only redrawn by its own renders.
    m_webView->forceReloadAnnotations();
    m_webView->refreshCurrentPage(true);
}

void WebViewWidget::on_webView_openDocumentError(QString message)
{
    Q_EMIT openDocumentError(message);
}

void WebViewWidget::on_webView_openDocumentOk()
{
    Q_EMIT openDocumentOk();
}

void WebViewWidget::on_webView_searchFinished()
{
    Q_EMIT searchFinished();
}

void WebViewWidget::on_addNodeRequest(pgr::PageInfo page, QString text)
{
    // When askMapNodes() returns true, nodes are announced only by the callback, as lines without
    // a page. On false the whole text goes out as a list of one, together with its page.
    if (!pgr::reader::askMapNodes(this, text, [this](QList<QString> lines) { Q_EMIT addNodeRequest(lines); }))
        Q_EMIT addNodeRequest(page, QList<QString>{text});
}
