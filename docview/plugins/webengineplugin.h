#pragma once

#include "docview/docplugin.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWebEngineView>

class QWebChannel;

// Shows the frames of an SWF document, one frame per page, through the local web app
// "flash/index.html" in a web view that becomes the document view's page widget. The
// program never plays Flash: it tells the web app which file and frames to show, and
// the web app answers through the web channel object "plugin" (contentLoaded()). Page
// size and count come from the SWF header.
class WebEnginePlugin : public DOCPlugin
{
    Q_OBJECT
public:
    WebEnginePlugin(DOCView* view, QObject* parent);
    ~WebEnginePlugin() override;

    void resetExtraActivities() override;
    void setSWFExtraActivities() override { extraActivities = true; }
    void setupUnitPath(QString folder) override { unitPath = folder; }
    QStringList getExtensions() const override { return {QStringLiteral("swf")}; }
    void setBackgroundColor(int r, int g, int b) override;
    DOCPagePresentationMode getPagePresentationMode() const override { return presentationMode; }
    void setPagePresentationMode(DOCPagePresentationMode mode) override { presentationMode = mode; }
    DOCPageViewMode getPageViewMode() const override { return viewMode; }
    void setPageViewMode(DOCPageViewMode mode) override { viewMode = mode; }
    bool openDocument(const QString& path) override;
    void goToPage(int page, DOCPageViewHint hint) override;
    int getCurrentPage() const override { return currentPage; }
    int getLastPage() const override { return pageCount; }
    int getPageCount() const override { return pageCount; }
    QSizeF getCurrentPageSize() const override;
    QPointF Widget2Doc(QPointF point) const override;
    QPointF Doc2Widget(QPointF point) const override;
    void resizeEvent(QSize size) override;
    void addOverlay(const QPoint& docPos, const QString& id) override;
    void showOverlay(const QString& id) override;
    void hideOverlay(const QString& id) override;
    QString getType() override { return QStringLiteral("WebEngine"); }

    QWebEngineView* webView() const { return web; }

public Q_SLOTS:
    // Called by the web app once it has loaded the frames it was asked for.
    void contentLoaded();
    void refreshCurrentPage() override;
    void updateView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onEngineReady(bool ok);

private:
    void fillWebFrames();
    void callPage(const QString& function, const QStringList& arguments = {});
    bool singlePage() const;

    QPointer<QWebEngineView> web;
    QPointer<QWebChannel> channel;
    int currentPage = -1;
    int pageCount = -1;
    bool engineReady = false;
    bool contentReady = false;
    // The web app is not installed: the view shows the program's message instead.
    bool appMissing = false;
    // The frames were asked of the web app since the last opening.
    bool framesRequested = false;
    int pendingPage = -1;
    DOCPageViewHint pendingHint = DOCWholeSpread;
    DOCPagePresentationMode presentationMode = DOCFacing;
    DOCPageViewMode viewMode = DOCFitPage;
    QString documentPath;
    QString unitPath;
    QList<int> background;
    bool extraActivities = false;
    QStringList overlays;
    double pageWidth = 0;
    double pageHeight = 0;
    QTimer repaintTimer;
    QTimer resizeTimer;
};
