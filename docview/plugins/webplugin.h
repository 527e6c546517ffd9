#pragma once

#include "docview/docplugin.h"

#include <QPointer>
#include <QWebEngineView>

// Shows a web page, a local HTML file or an address, as the document view's one page
// of 800 x 600 units. The periodic table is its local web app. Mouse presses, releases
// and left-button drags on the page are reported as mouseEventAction().
class WEBPlugin : public DOCPlugin
{
    Q_OBJECT
public:
    WEBPlugin(DOCView* view, QObject* parent);
    ~WEBPlugin() override;

    QStringList getExtensions() const override { return {QStringLiteral("browser")}; }
    void setBackgroundColor(int r, int g, int b) override;
    DOCPagePresentationMode getPagePresentationMode() const override { return presentationMode; }
    void setPagePresentationMode(DOCPagePresentationMode mode) override { presentationMode = mode; }
    DOCPageViewMode getPageViewMode() const override { return viewMode; }
    void setPageViewMode(DOCPageViewMode mode) override { viewMode = mode; }
    bool openDocument(const QString& path) override;
    void goToPage(int page, DOCPageViewHint hint) override;
    void refreshCurrentPage() override;
    int getCurrentPage() const override { return currentPage; }
    int getLastPage() const override { return pageCount; }
    int getPageCount() const override { return pageCount; }
    QSizeF getCurrentPageSize() const override { return QSizeF(800, 600); }
    QPointF Widget2Doc(QPointF point) const override;
    QPointF Doc2Widget(QPointF point) const override;
    void resizeEvent(QSize size) override;
    void on_toolSelected4plugIn(QString toolName, QCursor cursor) override;
    QString getType() override { return QStringLiteral("web"); }

    // Runs a script in the page, with ";" appended, without waiting for a result.
    void callJs(const QString& script) const;
    // The path or address last opened; the local server's address for the periodic table.
    QString getAbsolutePath() const { return address; }
    QWebEngineView* webView() const { return web; }

Q_SIGNALS:
    void updateRequest();
    // "press", "release" or "move", and the position in the web view's pixels.
    void mouseEventAction(QString action, QPoint position);

public Q_SLOTS:
    void onPageLoaded();
    void onPageResize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void updateView();
    void onEngineReady(bool ok);

private:
    QPointer<QWebEngineView> web;
    bool engineReady = false;
    QString address;
    int pageCount = 1;
    int currentPage = 1;
    int pageHint = 0;
    DOCPagePresentationMode presentationMode = DOCFacing;
    DOCPageViewMode viewMode = DOCFitPage;
    QList<int> background;
};
