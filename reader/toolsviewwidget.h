#pragma once

#include "content/pageinfo.h"
#include "docview/docviewtypes.h"
#include "contentwindows/contentwidget.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class ToolsView;
class Ui_ToolsViewWidget;

// The content window of one document that is not a page of the book's units (a PDF,
// an SWF activity, a picture): the document lies in an annotation layer named
// "toolsView", with an optional title bar above it and a bottom bar of zoom and
// paging controls below. Annotations drawn here are not kept: its pages carry page
// references beginning with "trivial", which are deleted whenever the window hides.
class ToolsViewWidget : public ContentWidget
{
    Q_OBJECT

public:
    explicit ToolsViewWidget(QWidget* parent = nullptr);
    ~ToolsViewWidget() override;

    ToolsView* toolsView() const;
    QWidget* bottomBar() const override;
    // True after a search of this window, until cleanSearch().
    bool searched() const { return m_searched; }
    // Turns the selected text into map nodes: a BES user picks the lines first.
    void on_addNodeRequest(pgr::PageInfo page, QString text);

Q_SIGNALS:
    void openDocumentError(QString message);
    void openDocumentOk();
    void searchFinished();
    void pageChanged(pgr::PageInfo page);
    void pagePairChanged(QPair<pgr::PageInfo, pgr::PageInfo> pair);
    void addNodeRequest(QList<QString> nodes);
    void addNodeRequest(pgr::PageInfo page, QList<QString> nodes);
    void documentNotFoundError(QString path);

public Q_SLOTS:
    void openDocument(const QString& path, const QString& type, const QString& pgrid);
    void openDocument(const QString& path, const QString& pgrid);
    // Opens a file given relative to the selected book's folder.
    void openInternalAssetDocument(QVariant value);
    void setPageViewMode(DOCPageViewMode mode);
    void setPagePresentationMode(DOCPagePresentationMode mode);
    void refreshCurrentPage();
    void goToPhys(int sourcePageNumber);
    void goToNext();
    void goToPrev();
    void setPanelMode(bool panel);
    void doSearch(const QString& text);
    void copySelectedText();
    void cleanSearch();
    void setTitle(const QString& title);
    void hideBottomBar();
    void setDocumentBackgroundColor(int r, int g, int b);

protected:
    void hideEvent(QHideEvent* event) override;

private Q_SLOTS:
    void on_zoomPlusButton_clicked();
    void on_zoomMinusButton_clicked();
    void on_zoomSlider_valueChanged(int value);
    void on_prevPageButton_clicked();
    void on_nextPageButton_clicked();
    void on_pageLineEdit_editingFinished();
    void on_singlePageButton_clicked();
    void on_doublePageButton_clicked();
    void on_toolsView_openDocumentError(QString message);
    void on_toolsView_openDocumentOk();
    void on_toolsView_pageChanged(pgr::PageInfo page);
    void on_toolsView_pagePairChanged(QPair<pgr::PageInfo, pgr::PageInfo> pair);
    void on_toolsView_searchFinished();
    void updateBottomBar();

private:
    std::unique_ptr<Ui_ToolsViewWidget> ui;
    bool m_searched = false;
};
