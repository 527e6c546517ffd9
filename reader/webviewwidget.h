#pragma once

#include "content/pageinfo.h"
#include "docview/docviewtypes.h"
#include "contentwindows/contentwidget.h"

#include <QList>
#include <QString>
#include <QVariant>

class ToolsView;

// The twin of ToolsViewWidget for HTML pages: the same annotation layer (named
// "webView"), no title bar and no bottom bar; its document always opens as a web
// page. Annotations drawn here are not kept either.
class WebViewWidget : public ContentWidget
{
    Q_OBJECT

public:
    explicit WebViewWidget(QWidget* parent = nullptr);
    ~WebViewWidget() override;

    ToolsView* webView() const { return m_webView; }
    bool searched() const { return m_searched; }
    void on_addNodeRequest(pgr::PageInfo page, QString text);

Q_SIGNALS:
    void openDocumentError(QString message);
    void openDocumentOk();
    void searchFinished();
    void addNodeRequest(QList<QString> nodes);
    void addNodeRequest(pgr::PageInfo page, QList<QString> nodes);

public Q_SLOTS:
    void openDocument(const QString& path, const QString& pgrid);
    void openInternalAssetDocument(QVariant value);
    void setPagePresentationMode(DOCPagePresentationMode mode);
    // Reads the annotations again before redrawing.
    void refreshCurrentPage();
    void goToPhys(int sourcePageNumber);
    void goToNext();
    void goToPrev();
    void setPanelMode(bool panel);
    void doSearch(const QString& text);
    void copySelectedText();
    void cleanSearch();

protected:
    void hideEvent(QHideEvent* event) override;

private Q_SLOTS:
    void on_webView_openDocumentError(QString message);
    void on_webView_openDocumentOk();
    void on_webView_searchFinished();

private:
    ToolsView* m_webView = nullptr;
    bool m_searched = false;
};
