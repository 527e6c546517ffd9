/*
 * Wraps a document view in a window with a title, zoom and paging controls, and passes commands
 * down to the view and its signals up to the owner. Opening a document ends in
 * setPanelMode(false), which resets layout and zoom. The view holds the page and mode;
 * updateBottomBar() reads them back to set the buttons, so it has to run after a change of either.
 * Page changes also go to the shared ContentReference, and searches leave their hits in the shared
 * SearchResults.
 */
#include "reader/toolsviewwidget.h"

#include "annotation/toolsview.h"
#include "content/contentreference.h"
#include "content/searchresults.h"
#include "foundation/uihelpers.h"
#include "pageview/textclipboard.h"
#include "reader/documentsupport.h"
#include "reader/readerlog.h"
#include "ui_toolsviewwidget.h"
#include "userdata/annotation.h"
#include "web/contentsafety.h"

#include <QDebug>
#include <QHideEvent>

ToolsViewWidget::ToolsViewWidget(QWidget* parent) : ContentWidget(parent), ui(std::make_unique<Ui_ToolsViewWidget>())
{
    ui->setupUi(this);
    // The slots named on_<object>_<signal> have no connect() here: they rely on Qt's
    // connect-by-name, run by setupUi(). Renaming such a slot or its widget breaks the link at run
    // time, not at compile time.
    connect(ui->toolsView, &DOCView::documentNotFoundError, this, &ToolsViewWidget::documentNotFoundError);
    ui->toolsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->toolsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->titleFrame->hide();
    ui->titleLabel->setFont(getPgrBoldFont(14));
}

// Defined here because unique_ptr needs the complete Ui_ToolsViewWidget to delete it, and the
// header only declares that class.
ToolsViewWidget::~ToolsViewWidget() = default;

ToolsView* ToolsViewWidget::toolsView() const
{
    return ui->toolsView;
}

void ToolsViewWidget::openDocument(const QString& path, const QString& type, const QString& pgrid)
{
    qCInfo(lcReader) << "opening external document " << path;
    ui->toolsView->openDocument(path, type, pgrid);
    setPanelMode(false);
}

void ToolsViewWidget::openDocument(const QString& path, const QString& pgrid)
{
    openDocument(path, QString(), pgrid);
}

void ToolsViewWidget::openInternalAssetDocument(QVariant value)
{
    qCInfo(lcReader) << "opening external document " << value;
    // A path of the book that would lead out of its folder opens nothing (the view
    // reports the empty path as not found).
    const QString path = pgr::reader::bookFolderPath(value.toString());
    ui->toolsView->openInfopopupDocument(path, QStringLiteral("browser"));
    setPanelMode(false);
}

void ToolsViewWidget::setPageViewMode(DOCPageViewMode mode)
{
    ui->toolsView->setPageViewMode(mode);
}

void ToolsViewWidget::setPagePresentationMode(DOCPagePresentationMode mode)
{
    ui->toolsView->setPagePresentationMode(mode);
    // The mode decides which of the two page-mode buttons is enabled, so the bar is read afresh.
    updateBottomBar();
}

void ToolsViewWidget::refreshCurrentPage()
{
    ui->toolsView->refreshCurrentPage(false);
}

void ToolsViewWidget::goToPhys(int sourcePageNumber)
{
    ui->toolsView->goToPhys(sourcePageNumber);
}

void ToolsViewWidget::goToNext()
{
    ui->toolsView->goToNext();
}

void ToolsViewWidget::goToPrev()
{
    ui->toolsView->goToPrev();
}

// Both modes start at fit-page and zoom 1. The panel shows facing pages without a vertical scroll
// bar and offers the mode buttons; the other mode shows a single page with the scroll bar and
// hides them. The forced refresh follows the mode and zoom changes so that it draws the final
// layout.
void ToolsViewWidget::setPanelMode(bool panel)
{
    ToolsView* view = ui->toolsView;
    if (panel) {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setPagePresentationMode(DOCFacing);
        view->setPageViewMode(DOCFitPage);
        ui->singlePageButton->show();
        ui->doublePageButton->show();
    } else {
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->setPagePresentationMode(DOCSinglePage);
        view->setPageViewMode(DOCFitPage);
        ui->singlePageButton->hide();
        ui->doublePageButton->hide();
    }
    view->setZoom(1, false);
    view->refreshCurrentPage(true);
    updateBottomBar();
}

void ToolsViewWidget::doSearch(const QString& text)
{
    // The hits go to the shared search results, which cleanSearch() clears again.
    m_searched = true;
    ui->toolsView->doSearch(text);
}

void ToolsViewWidget::copySelectedText()
{
    pgr::copyToEveryClipboard(ui->toolsView->getSelectedText());
}

void ToolsViewWidget::cleanSearch()
{
    // The results are shared, so a window that has not searched must leave them alone: they may
    // belong to a search made elsewhere.
    if (!m_searched)
        return;
    pgr::SearchResults::getInstance().clean();
    m_searched = false;
}

void ToolsViewWidget::setTitle(const QString& title)
{
    ui->titleFrame->setFont(getPgrBoldFont(12));
    // The constructor hid the title bar; it appears with the first title, even an empty one.
    ui->titleFrame->show();
    // The title comes from the book's media index: words, never markup.
    ui->titleLabel->setTextFormat(Qt::PlainText);
    ui->titleLabel->setText(title);
}

QWidget* ToolsViewWidget::bottomBar() const
{
    return ui->frame;
}

void ToolsViewWidget::hideBottomBar()
{
    ui->frame->hide();
}

void ToolsViewWidget::setDocumentBackgroundColor(int r, int g, int b)
{
    ui->toolsView->setBackgroundColor(r, g, b);
}

void ToolsViewWidget::hideEvent(QHideEvent* event)
{
    ContentWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example when the window is minimised.
    // The user returns to the same document then, so the drawings stay.
    if (event->spontaneous())
        return;
    // What was drawn on a stand-alone document is not kept.
    pgr::Annotation().removeTrivial();
    // Forced: a PDF page is otherwise only redrawn by its own renders.
    ui->toolsView->forceReloadAnnotations();
    ui->toolsView->refreshCurrentPage(true);
}

// Prev and next go grey at the ends of the document, and the button of the current mode is
// disabled. On the first of several single pages, next and double are enabled, prev and single are
// not.
void ToolsViewWidget::updateBottomBar()
{
    ToolsView* view = ui->toolsView;
    ui->prevPageButton->setEnabled(!view->isFirst());
    ui->nextPageButton->setEnabled(!view->isLast());
    ui->singlePageButton->setEnabled(!view->isSinglePageMode());
    ui->doublePageButton->setEnabled(view->isSinglePageMode());
}

void ToolsViewWidget::on_zoomPlusButton_clicked()
{
    // QSlider clamps the value and signals only a real change, so at the end of its range this
    // does nothing. The zoom itself is set in on_zoomSlider_valueChanged().
    ui->zoomSlider->setValue(ui->zoomSlider->value() + 1);
}

void ToolsViewWidget::on_zoomMinusButton_clicked()
{
    ui->zoomSlider->setValue(ui->zoomSlider->value() - 1);
}

void ToolsViewWidget::on_zoomSlider_valueChanged(int value)
{
    ui->toolsView->setZoom(value, false);
}

void ToolsViewWidget::on_prevPageButton_clicked()
{
    ui->toolsView->goToPrev();
}

void ToolsViewWidget::on_nextPageButton_clicked()
{
    ui->toolsView->goToNext();
}

void ToolsViewWidget::on_pageLineEdit_editingFinished()
{
    // The field holds page labels, not page numbers, so the text is looked up as a label.
    ui->toolsView->goToLabel(ui->pageLineEdit->text().trimmed());
}

// Fits the page to the width and lets it scroll, unlike setPanelMode(false), which fits the whole
// page.
void ToolsViewWidget::on_singlePageButton_clicked()
{
    ToolsView* view = ui->toolsView;
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setPagePresentationMode(DOCSinglePage);
    view->setPageViewMode(DOCFitWidth);
    view->refreshCurrentPage(true);
    updateBottomBar();
    // If the slider stood elsewhere, this also sends zoom 1 to the view through its valueChanged
    // signal.
    ui->zoomSlider->setValue(1);
}

void ToolsViewWidget::on_doublePageButton_clicked()
{
    ToolsView* view = ui->toolsView;
    view->setPagePresentationMode(DOCFacing);
    view->setPageViewMode(DOCFitPage);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->refreshCurrentPage(true);
    updateBottomBar();
    ui->zoomSlider->setValue(1);
}

void ToolsViewWidget::on_toolsView_openDocumentError(QString message)
{
    Q_EMIT openDocumentError(message);
}

void ToolsViewWidget::on_toolsView_openDocumentOk()
{
    Q_EMIT openDocumentOk();
}

void ToolsViewWidget::on_toolsView_pageChanged(pgr::PageInfo page)
{
    updateBottomBar();
    ui->pageLineEdit->setText(page.label());
    // Set before the signal goes out, so directly connected listeners already find the new page in
    // the shared reference.
    pgr::ContentReference::getInstance().setPage(ui->pageLineEdit->text());
    Q_EMIT pageChanged(page);
}

void ToolsViewWidget::on_toolsView_pagePairChanged(QPair<pgr::PageInfo, pgr::PageInfo> pair)
{
    updateBottomBar();
    // Labels 12 and 13 give "12 - 13"; with one side empty the other label stands alone, and with
    // both empty the field keeps its former text. The two-argument arg() fills both places in one
    // pass, so a "%2" inside the first label is not replaced.
    if (!pair.first.isEmpty() && !pair.second.isEmpty())
        ui->pageLineEdit->setText(QStringLiteral("%1 - %2").arg(pair.first.label(), pair.second.label()));
    else if (!pair.first.isEmpty())
        ui->pageLineEdit->setText(pair.first.label());
    else if (!pair.second.isEmpty())
        ui->pageLineEdit->setText(pair.second.label());
    Q_EMIT pagePairChanged(pair);
    pgr::ContentReference::getInstance().setPage(ui->pageLineEdit->text());
}

void ToolsViewWidget::on_toolsView_searchFinished()
{
    Q_EMIT searchFinished();
}

void ToolsViewWidget::on_addNodeRequest(pgr::PageInfo page, QString text)
{
    // A false result means that no lines are to be picked: the whole text becomes one node, sent
    // with its page. Otherwise the callback sends the chosen lines through the overload without a
    // page.
    if (!pgr::reader::askMapNodes(this, text, [this](QList<QString> lines) { Q_EMIT addNodeRequest(lines); }))
        Q_EMIT addNodeRequest(page, QList<QString>{text});
}
