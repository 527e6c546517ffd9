/*
 * Drives a reading view: the page view handles documents and pages, while the widget here sets its
 * layout and zoom, mirrors its state in the bottom bar and passes its signals on. Buttons, typed
 * labels and links end in calls on the page view, whose page-change signals come back to two slots
 * that refresh the bar, the content reference, the saved position and the bookmark state. The
 * widget's own pageChanged signal is sent separately, after the move. Link jumps and the back
 * button share the History singleton, and the selection popup is dropped whenever the bar pages or
 * zooms.
 */
#include "pageview/pageviewwidget.h"

#include "account/apiv5manager.h"
#include "account/session.h"
#include "content/contentreference.h"
#include "content/history.h"
#include "content/searchresults.h"
#include "content/unitconfig.h"
#include "content/volumeparser.h"
#include "dialogs/alertmanager.h"
#include "dialogs/modalmanager.h"
#include "dialogs/readingrequests.h"
#include "foundation/developermode.h"
#include "foundation/globals.h"
#include "legends/legendindexopener.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "media/pgaudioplayer.h"
#include "pageview/besmapwidget.h"
#include "pageview/localsync.h"
#include "pageview/pageview.h"
#include "pageview/pageviewlog.h"
#include "pageview/pageviewwidgetform.h"
#include "pageview/searchtextwidget.h"
#include "pageview/textclipboard.h"
#include "pageview/xmldialog.h"
#include "userdata/bookmark.h"

#include <QDebug>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextStream>

// The order counts: setupUi creates the widgets that all later steps touch, and the popup exists
// before connectForm wires the slots that use it.
PageViewWidget::PageViewWidget(QWidget* parent) : QWidget(parent), ui(std::make_unique<PageViewWidgetForm>())
{
    ui->setupUi(this);
    QFont pageFont(QStringLiteral("IBM Plex Sans Condensed"));
    pageFont.setPointSize(12);
    pageFont.setWeight(QFont::Bold);
    pageFont.setHintingPreference(QFont::PreferFullHinting);
    pageFont.setKerning(true);
    pageFont.setWordSpacing(5);
    ui->pageLineEdit->setFont(pageFont);
    ui->backLinkButton->hide();
    ui->mediaPlayerFrame->hide();
    ui->annotatedButton->hide();
    ui->line_4->hide();

    // The popup is a child placed by hand with move(), outside any layout, and stays hidden until
    // text is selected.
    searchTextWidget = new SearchTextwidget(this);
    searchTextWidget->hide();
    connect(searchTextWidget, &SearchTextwidget::addNodeRequest, this, &PageViewWidget::on_addNodeRequest);

    // Both bars start off because a unit opens with whole pages fitted to the view;
    // on_singlePageButton_clicked turns the vertical one on for fit-width reading.
    ui->pageView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->pageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    pgr::localSync* coordinates = pgr::localSync::getInstance();
    connect(ui->pageView, &PageView::on_mousePressEvent, coordinates, &pgr::localSync::on_localShowNote);
    connect(ui->pageView, &PageView::on_mouseMoveEvent, coordinates, &pgr::localSync::on_localUpdateNote);

    // These signals pass through unchanged, signal to signal. Those that need work on the way are
    // connected to slots in connectForm.
    connect(ui->pageView, &PageView::resourceNotFound, this, &PageViewWidget::resourceNotFound);
    connect(ui->pageView, &PageView::resource404NotFound, this, &PageViewWidget::resource404NotFound);
    connect(ui->pageView, &PageView::autoMaticIndexActionRequest, this, &PageViewWidget::autoMaticIndexActionRequest);
    connect(ui->pageView, &PageView::pageLinkClicked, this, &PageViewWidget::pageLinkClicked);
    connect(ui->pageView, &PageView::calloutView, this, &PageViewWidget::calloutView);
    connect(ui->pageView, &PageView::kitabooResourceUpdateRequested, this,
            &PageViewWidget::kitabooResourceUpdateRequested);

    // Developer mode is read once, at construction; a later change of the mode does not reach the
    // button from here.
    ui->xmlButton->setVisible(pgr::DeveloperMode::getInstance()->isModeEnabled());

    connectForm();
    LegendIndexOpener::getInstance().setup(this);
}

// Defaulted here and not in the header, where PageViewWidgetForm is only declared: unique_ptr
// needs the complete type to delete it.
PageViewWidget::~PageViewWidget() = default;

void PageViewWidget::closeLegendWindow()
{
    // One step can lead here twice: the paging buttons call this after the move, and the
    // page-change slots call it as well.
    if (!ui->pageView->getRefreshLegendStatus())
        LegendIndexOpener::getInstance().destroy();
}

void PageViewWidget::setRequests(ReadingRequests* requests)
{
    // Each call adds a connection and removes none, so a second call with the same object would
    // deliver every audio request twice.
    connect(this, &PageViewWidget::openAudioRequested, requests, &ReadingRequests::openAudioRequested);
}

PageView* PageViewWidget::pageView() const
{
    return ui->pageView;
}

QWidget* PageViewWidget::bottomBar() const
{
    return ui->frame;
}

void PageViewWidget::connectForm()
{
    PageView* view = ui->pageView;
    connect(view, &DOCView::pageChanged, this, &PageViewWidget::on_pageView_pageChanged);
    connect(view, &DOCView::pagePairChanged, this, &PageViewWidget::on_pageView_pagePairChanged);
    connect(view, &PageView::openPageItemRequested, this, &PageViewWidget::on_pageView_openPageItemRequested);
    // The signal has two overloads, with and without a template, so qOverload has to pick one by
    // its arguments. Each gets a slot of its own.
    connect(view, qOverload<pgr::PageInfo, QString>(&PageView::mapRequested), this,
            &PageViewWidget::on_pageView_mapRequested);
    connect(view, qOverload<pgr::PageInfo, QString, QString>(&PageView::mapRequested), this,
            &PageViewWidget::on_pageView_mapTemplateRequested);
    // Here too there are two overloads; only the one carrying a PageInfo lets the popup know which
    // page the text comes from.
    connect(view, qOverload<QPointF, QSize, QString>(&DOCView::textSelected), this,
            &PageViewWidget::on_pageView_textSelected);
    connect(view, qOverload<pgr::PageInfo, QPointF, QSize, QString>(&DOCView::textSelected), this,
            &PageViewWidget::on_pageView_pageTextSelected);
    connect(view, &DOCView::selectionCleared, this, &PageViewWidget::on_pageView_selectionCleared);
    connect(view, &DOCView::searchFinished, this, &PageViewWidget::on_pageView_searchFinished);
    connect(view, &DOCView::openDocumentError, this, &PageViewWidget::on_pageView_openDocumentError);
    connect(view, &ToolsView::clipsUpdated, this, &PageViewWidget::on_pageView_clipsUpdated);
    connect(view, &ToolsView::performClipAnimation, this, &PageViewWidget::on_pageView_performClipAnimation);
    connect(view, &PageView::openAudioRequested, this, &PageViewWidget::on_pageView_openAudioRequested);

    connect(ui->backLinkButton, &QPushButton::clicked, this, &PageViewWidget::on_backLinkButton_clicked);
    connect(ui->zoomPlusButton, &QPushButton::clicked, this, &PageViewWidget::on_zoomPlusButton_clicked);
    connect(ui->zoomMinusButton, &QPushButton::clicked, this, &PageViewWidget::on_zoomMinusButton_clicked);
    connect(ui->zoomSlider, &QSlider::valueChanged, this, &PageViewWidget::on_zoomSlider_valueChanged);
    connect(ui->thumbViewButton, &QPushButton::clicked, this, &PageViewWidget::on_thumbViewButton_clicked);
    connect(ui->prevPageButton, &QPushButton::clicked, this, &PageViewWidget::on_prevPageButton_clicked);
    connect(ui->nextPageButton, &QPushButton::clicked, this, &PageViewWidget::on_nextPageButton_clicked);
    connect(ui->pageLineEdit, &QLineEdit::returnPressed, this, &PageViewWidget::on_pageLineEdit_returnPressed);
    connect(ui->singlePageButton, &QPushButton::clicked, this, &PageViewWidget::on_singlePageButton_clicked);
    connect(ui->doublePageButton, &QPushButton::clicked, this, &PageViewWidget::on_doublePageButton_clicked);
    connect(ui->xmlButton, &QPushButton::clicked, this, &PageViewWidget::on_xmlButton_clicked);
    connect(ui->annotatedButton, &QPushButton::clicked, this, &PageViewWidget::on_annotatedButton_clicked);
}

// ---- Opening and reporting ----

bool PageViewWidget::openUnit(const pgr::Unit& unit, int _page)
{
    // Null without a library or when the library does not know the unit. The unit can still open
    // then, just without the annotated version.
    Chapter* chapter = Globals::library ? Globals::library->findChapter(unit) : nullptr;
    // Results still held at this point belong to an earlier search. They are only marked:
    // cleanSearch drops them later, unless a new search finishes first and clears the mark.
    if (!pgr::SearchResults::getInstance().empty())
        staleSearch = true;
    {
        // Blocked, since valueChanged would otherwise run setZoom on the view before the new unit
        // is open.
        const QSignalBlocker quiet(ui->zoomSlider);
        ui->zoomSlider->setValue(1);
    }
    // The layout is set before opening, so that the unit opens as a fitted spread whatever layout
    // the previous one was left in.
    ui->pageView->setPagePresentationMode(DOCFacing);
    ui->pageView->setPageViewMode(DOCFitPage);
    ui->pageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // On failure the zoom frame and the annotated controls keep their state and no pageChanged is
    // sent, but the layout and the slider have already been reset.
    if (!ui->pageView->openUnit(unit, _page))
        return false;
    // The slider takes over the zoom the view has after opening; it is blocked so that the value
    // is not sent straight back to the view.
    if (ui->pageView->supportZoom()) {
        const QSignalBlocker quiet(ui->zoomSlider);
        ui->zoomSlider->setValue(ui->pageView->getZoom());
        ui->zoomFrame->show();
    } else {
        ui->zoomFrame->hide();
    }
    // reopen(true) shows the annotated version, reopen(false) the plain one. A unit that has an
    // annotated version therefore starts on it, and a toggle still checked from before brings the
    // plain one back.
    const bool annotated = chapter && chapter->hasAnnotatedDocument();
    if (annotated)
        ui->pageView->reopen(true);
    ui->annotatedButton->setVisible(annotated);
    ui->line_4->setVisible(annotated);
    if (ui->annotatedButton->isChecked())
        ui->pageView->reopen(false);
    // Sent last, so that listeners learn of the page once the final version of the document is in
    // place.
    pageViewDispatchPageChanged();
    return true;
}

pgr::PageInfo PageViewWidget::spreadPage() const
{
    // When both sides are empty the result is the empty second page, so callers that need a real
    // page must check it.
    const QPair<pgr::PageInfo, pgr::PageInfo> pair = ui->pageView->getPagePair();
    return !pair.first.isEmpty() ? pair.first : pair.second;
}

void PageViewWidget::pageViewDispatchPageChanged()
{
    // The page-change slots do not emit this widget's pageChanged, so code that moves the view has
    // to call this afterwards. The plain goToNext, goToPrev and goToPhys do not, and their callers
    // get no such signal.
    if (isSinglePageMode()) {
        Q_EMIT pageChanged(getPage());
        return;
    }
    const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
    Q_EMIT pageChanged(!pair.first.pgrId().isEmpty() ? pair.first : pair.second);
}

// Handles a change in single-page layout; on_pageView_pagePairChanged is its counterpart for
// spreads.
void PageViewWidget::on_pageView_pageChanged(pgr::PageInfo page)
{
    qCInfo(lcPageview) << "on_pageView_pageChanged";
    closeLegendWindow();
    updateBottomBar();
    ui->pageView->scrollContentsBy(0, 0);
    ui->pageLineEdit->setText(page.label());
    pgr::ContentReference& reference = pgr::ContentReference::getInstance();
    reference.setPage(page.label());
    // The cloud name depends on the page as well as the chapter, so it is looked up again at each
    // page change.
    if (Chapter* chapter = Globals::library ? Globals::library->findChapter(ui->pageView->getUnit()) : nullptr)
        reference.setUnitCloudName(chapter->unitCloudName(page));
    saveLastPage();
    Q_EMIT currentPageBookmarked(currentPageHasBookmark());
}

void PageViewWidget::on_pageView_pagePairChanged(QPair<pgr::PageInfo, pgr::PageInfo> pair)
{
    qCInfo(lcPageview) << "on_pageView_pagePairChanged";
    closeLegendWindow();
    updateBottomBar();
    // A spread of pages labelled 12 and 13 gives "12 - 13"; if one side is empty, only the other
    // label is shown. Passing both labels to one arg() call keeps a label that contains a percent
    // sign from being expanded again.
    if (!pair.first.isEmpty() && !pair.second.isEmpty())
        ui->pageLineEdit->setText(QStringLiteral("%1 - %2").arg(pair.first.label(), pair.second.label()));
    else
        ui->pageLineEdit->setText(!pair.first.isEmpty() ? pair.first.label() : pair.second.label());
    Q_EMIT currentPageBookmarked(currentPageHasBookmark());
    pgr::ContentReference& reference = pgr::ContentReference::getInstance();
    // Takes the text of the field, so the field must be filled first. For a spread the reference
    // holds both labels, as in "12 - 13".
    reference.setPage(ui->pageLineEdit->text());
    if (Chapter* chapter = Globals::library ? Globals::library->findChapter(ui->pageView->getUnit()) : nullptr)
        reference.setUnitCloudName(chapter->unitCloudName(!pair.first.isEmpty() ? pair.first : pair.second));
    saveLastPage();
    ui->pageView->setRefreshStatus(false);
}

void PageViewWidget::updateBottomBar()
{
    ui->backLinkButton->setVisible(!pgr::History::getInstance().empty());
    // isFirst and isLast can throw when the view has no valid page. If isLast throws after the
    // first button was set, the handler switches that one off again, so both end up disabled.
    try {
        ui->prevPageButton->setEnabled(!ui->pageView->isFirst());
        ui->nextPageButton->setEnabled(!ui->pageView->isLast());
    } catch (const pgr::PageNotFound&) {
        ui->prevPageButton->setEnabled(false);
        ui->nextPageButton->setEnabled(false);
    }
    // The button of the current layout is disabled, which leaves exactly one of the two clickable.
    ui->singlePageButton->setEnabled(!isSinglePageMode());
    ui->doublePageButton->setEnabled(isSinglePageMode());
}

void PageViewWidget::saveLastPage()
{
    qCDebug(lcPageview) << "saveLastPage.init";
    Library* library = Globals::library;
    // Without a library there is nowhere to keep the position, so nothing is recorded.
    if (!library)
        return;
    if (isSinglePageMode()) {
        library->setCurrentPage(getPage());
        // Only in single-page layout is the fit mode worth telling apart. A mode outside these
        // three still has its page saved, but leaves the stored layout as it was.
        switch (ui->pageView->getPageViewMode()) {
        case DOCFitPage:
            library->setCurrentPageLayouts(SinglePage, FitPage);
            break;
        case DOCFitWidth:
            library->setCurrentPageLayouts(SinglePage, FitWidth);
            break;
        case DOCFitHeight:
            library->setCurrentPageLayouts(SinglePage, FitHeight);
            break;
        default:
            break;
        }
    } else {
        // A spread is stored under one page, the left one if there is one, and with the fit-page
        // layout whatever mode the view reports.
        library->setCurrentPage(spreadPage());
        library->setCurrentPageLayouts(DoublePage, FitPage);
    }
    qCDebug(lcPageview) << "######### last_page_toSave" << library->currentPage().pgrId();
}

// ---- Plain answers ----

void PageViewWidget::setPagePresentationMode(DOCPagePresentationMode mode)
{
    ui->pageView->setPagePresentationMode(mode);
    // The two layout buttons depend on the mode, and the view's first and last page may differ
    // between layouts, so the bar is recomputed.
    updateBottomBar();
}

DOCPagePresentationMode PageViewWidget::getPagePresentationMode() const
{
    return ui->pageView->getPagePresentationMode();
}

bool PageViewWidget::isSinglePageMode() const
{
    return ui->pageView->isSinglePageMode();
}

pgr::PageInfo PageViewWidget::getPage() const
{
    return ui->pageView->getPage();
}

QPair<pgr::PageInfo, pgr::PageInfo> PageViewWidget::getPagePair() const
{
    return ui->pageView->getPagePair();
}

QPair<int, int> PageViewWidget::getCurrentPages()
{
    return ui->pageView->getCurrentPages();
}

bool PageViewWidget::supportSearch() const
{
    return ui->pageView->supportSearch();
}

QString PageViewWidget::getPageLineEditText() const
{
    return ui->pageLineEdit->text();
}

void PageViewWidget::refreshCurrentPage()
{
    // Annotations are reloaded ahead of the page, so that the redraw works with the new ones.
    ui->pageView->forceReloadAnnotations();
    ui->pageView->refreshCurrentPage(true);
}

void PageViewWidget::refreshLegendButtons(int legendId)
{
    ui->pageView->on_UpdateLegendIcon(legendId);
}

void PageViewWidget::goToPhys(int sourcePageNumber)
{
    ui->pageView->goToPhys(sourcePageNumber);
}

void PageViewWidget::goToNext()
{
    ui->pageView->goToNext();
}

void PageViewWidget::goToPrev()
{
    ui->pageView->goToPrev();
}

void PageViewWidget::copySelectedText()
{
    // Has to run while the selection still exists: hideSelectionPopup and
    // on_pageView_selectionCleared both clear it.
    pgr::copyToEveryClipboard(ui->pageView->getSelectedText());
}

void PageViewWidget::on_resourceNotFound(QString name)
{
    Q_EMIT resourceNotFound(name);
}

void PageViewWidget::doRefreshAction()
{
    ui->pageView->refreshPageView();
}

void PageViewWidget::doUpdateView()
{
    ui->pageView->doUpdateView();
}

void PageViewWidget::doCloseCallout()
{
    ui->pageView->closeCallout(false);
}

void PageViewWidget::tearDown()
{
    ui->pageView->tearDown();
}

void PageViewWidget::resetAnnotatedButton()
{
    // setChecked does not emit clicked, so this starts no animation and reopens nothing. The state
    // is read at the next openUnit or switchAnnotatedVersion.
    ui->annotatedButton->setChecked(false);
}

// ---- Zoom and layout ----

void PageViewWidget::hideSelectionPopup()
{
    // The popup and the selection go together: the popup was placed for the page as it stood, and
    // zooming or paging moves the text away from under it.
    searchTextWidget->hide();
    ui->pageView->clearSelectedText();
}

void PageViewWidget::on_zoomPlusButton_clicked()
{
    // Goes through the slider, whose range limits the value and whose valueChanged does the
    // zooming. At the end of the range nothing changes and no signal comes, which is why the popup
    // is also hidden here.
    ui->zoomSlider->setValue(ui->zoomSlider->value() + 1);
    hideSelectionPopup();
}

void PageViewWidget::on_zoomMinusButton_clicked()
{
    ui->zoomSlider->setValue(ui->zoomSlider->value() - 1);
    hideSelectionPopup();
}

void PageViewWidget::on_zoomSlider_valueChanged(int value)
{
    // The single path from the slider to the view: button clicks and the layout buttons' reset
    // arrive here through valueChanged. Silent updates block the signal to avoid it.
    ui->pageView->setZoom(value, true);
    hideSelectionPopup();
}

void PageViewWidget::resetZoom()
{
    // The view is set directly and the slider only follows, blocked. Unlike a move of the slider,
    // this leaves the selection and its popup alone.
    ui->pageView->setZoom(1, false);
    const QSignalBlocker quiet(ui->zoomSlider);
    ui->zoomSlider->setValue(1);
}

bool PageViewWidget::isZoomActive() const
{
    // 1 is the resting value that openUnit, resetZoom and the layout buttons write. The slider is
    // asked, not the view, so code that changes the zoom silently must keep the slider in step.
    return ui->zoomSlider->value() > 1;
}

void PageViewWidget::on_singlePageButton_clicked()
{
    qCInfo(lcPageview) << "User Clicked Single Page Button.";
    closeLegendWindow();
    // A page fitted to the width can be taller than the view, so the vertical bar is needed in
    // this layout.
    ui->pageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui->pageView->setPagePresentationMode(DOCSinglePage);
    ui->pageView->setPageViewMode(DOCFitWidth);
    ui->pageView->refreshCurrentPage(true);
    // Must follow the change of mode, since it decides from the current mode which layout button
    // is enabled.
    updateBottomBar();
    // Not blocked here on purpose of effect: a slider above 1 drops to 1 and the view follows
    // through valueChanged. If it already stands at 1, no signal is sent.
    ui->zoomSlider->setValue(1);
    hideSelectionPopup();
    // Keeps the field's text as of this layout change; on_pageLineEdit_returnPressed compares
    // typed text with it.
    ui->pageLineEdit->setProperty("hiddenText", ui->pageLineEdit->text());
}

void PageViewWidget::on_doublePageButton_clicked()
{
    qCInfo(lcPageview) << "User Clicked Double Page Button.";
    closeLegendWindow();
    // Mirrors the single-page case: whole pages are fitted, so no vertical bar is needed, and the
    // mode is set before the redraw and the bar update that depend on it.
    ui->pageView->setPagePresentationMode(DOCFacing);
    ui->pageView->setPageViewMode(DOCFitPage);
    ui->pageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->pageView->refreshCurrentPage(true);
    updateBottomBar();
    ui->zoomSlider->setValue(1);
    hideSelectionPopup();
    ui->pageLineEdit->setProperty("hiddenText", ui->pageLineEdit->text());
}

void PageViewWidget::setPanelMode(bool panel)
{
    // In a panel the view is held to one fitted page, and the layout buttons are hidden so that
    // the reader cannot switch. Leaving the panel sets the facing layout; the layout in use before
    // is not remembered.
    if (panel) {
        ui->pageView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ui->pageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ui->pageView->setPagePresentationMode(DOCSinglePage);
        ui->pageView->setPageViewMode(DOCFitPage);
        ui->singlePageButton->hide();
        ui->doublePageButton->hide();
        ui->line_1->hide();
        ui->pageView->refreshCurrentPage(true);
    } else {
        ui->pageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ui->pageView->setPagePresentationMode(DOCFacing);
        ui->pageView->setPageViewMode(DOCFitPage);
        ui->singlePageButton->show();
        ui->doublePageButton->show();
        ui->line_1->show();
    }
    ui->pageView->setZoom(1, true);
    updateBottomBar();
}

// ---- Paging ----

void PageViewWidget::on_prevPageButton_clicked()
{
    // The selection belongs to the page being left, so it is dropped before the move.
    hideSelectionPopup();
    ui->pageView->goToPrev();
    closeLegendWindow();
    // Reads the page from the view, so it has to come after goToPrev.
    pageViewDispatchPageChanged();
}

void PageViewWidget::on_nextPageButton_clicked()
{
    hideSelectionPopup();
    ui->pageView->goToNext();
    closeLegendWindow();
    pageViewDispatchPageChanged();
}

QStringList PageViewWidget::labelsOnShow() const
{
    if (isSinglePageMode())
        return {getPage().label()};
    QStringList labels;
    const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
    // A spread may have one side empty; it is skipped so that the list holds only labels of real
    // pages.
    for (const pgr::PageInfo& page : {pair.first, pair.second}) {
        if (!page.isEmpty())
            labels.append(page.label());
    }
    return labels;
}

void PageViewWidget::on_pageLineEdit_returnPressed()
{
    const QString typed = ui->pageLineEdit->text().trimmed();
    Chapter* chapter = Globals::library ? Globals::library->findChapter(ui->pageView->getUnit()) : nullptr;
    // A label on show is no jump; the labels are those of the pages shown now (the
    // field's text of the last layout change is stale once the user pages on).
    if (!chapter || !chapter->docStructure().isLabelValid(typed) || labelsOnShow().contains(typed))
        return;
    closeLegendWindow();
    ui->pageView->goToLabel(typed);
    // toInt() gives 0 for a label such as "IV", so only positive numbers update the property. The
    // field is read again because the jump may have rewritten it through the page-change slots:
    // typing 12 can leave "12 - 13" there.
    if (!typed.isEmpty() && ui->pageLineEdit->property("hiddenText").toString() != typed && typed.toInt() > 0)
        ui->pageLineEdit->setProperty("hiddenText", ui->pageLineEdit->text());
    pageViewDispatchPageChanged();
}

// ---- Links and history ----

void PageViewWidget::showPageError(const QString& text)
{
    AlertManager::showBox(AlertManager::request(QStringLiteral("pageViewError"), text));
}

void PageViewWidget::on_pageView_openPageItemRequested(pgr::PageInfo page, QMap<QString, QVariant> item)
{
    // Only "openpage" items are followed here; any other type goes on untouched to whoever listens
    // to the signal.
    if (item.value(QStringLiteral("type")).toString() != QLatin1String("openpage")) {
        Q_EMIT openPageItemRequested(page, item);
        return;
    }
    if (!followPageLink(page, item))
        showPageError(
            QStringLiteral("Si è verificato un errore all'apertura della pagina.\nCi scusiamo per il disagio."));
}

bool PageViewWidget::followPageLink(pgr::PageInfo page, const QMap<QString, QVariant>& item)
{
    const pgr::Unit current = ui->pageView->getUnit();
    // Without a library or a known book the format stays empty, and the link is read by the
    // general rule, not the "pagora" one.
    Book* book = Globals::library ? Globals::library->getBook(current.getVolumeIsbn()) : nullptr;
    const QString format = book ? book->format() : QString();
    QStringList parts = item.value(QStringLiteral("asset")).toString().split(QLatin1Char(','));
    qCDebug(lcPageview) << "count:" << parts.size() << parts;
    // With more than two fields the first is not used: "x,12,45" becomes 12 and 45, the same as a
    // plain "12,45".
    if (parts.size() > 2)
        parts.removeFirst();
    int unitId = -1;
    int target = -1;
    // General rule: the first remaining field is the unit id, the second the target page. A single
    // field leaves unitId at -1, and the link is refused below.
    if (format != QLatin1String("pagora")) {
        if (parts.size() >= 2) {
            unitId = parts.at(0).toInt();
            target = parts.at(1).toInt();
        }
    } else if (parts.size() == 2 || parts.size() == 3) {
        // The last two fields count, and the page is raised by one. "3,9" means tag index 3 and
        // target 10; "a,b,3,9" has lost its first field by now, and offset 1 skips "b" to give the
        // same result.
        const int offset = parts.size() - 2;
        target = parts.at(offset + 1).toInt() + 1;
        // The tag index must be turned into a unit id through the volume. Any exception on the way
        // counts as a dead link, which the caller reports to the reader.
        try {
            unitId = pgr::VolumeParser(current.getVolumeIsbn()).getUnitByTagIndex(parts.at(offset).toInt());
        } catch (...) {
            unitId = -1;
        }
    }
    if (unitId == -1)
        return false;

    // The place to come back to is the page that holds the link or, when the item came without
    // one, the page standing for the spread.
    pgr::PageInfo from = page;
    if (from.isEmpty())
        from = spreadPage();
    pgr::History& history = pgr::History::getInstance();
    if (unitId == current.getId()) {
        pgr::PageInfo destination;
        // The target is resolved before anything is pushed, so a link to a missing page leaves no
        // entry in the history.
        try {
            destination = ui->pageView->getDocStructure().getPageWithPhysIndex(target);
        } catch (const pgr::PageNotFound&) {
            return false;
        }
        // Pushed before the move: the page change runs updateBottomBar, which shows the back
        // button only if the history already has an entry.
        history.pushLink(current.getId(), from.sourcePageNumber());
        ui->pageView->goToPhys(destination.sourcePageNumber());
        // Sends the destination itself. pageViewDispatchPageChanged would name the left page of
        // the spread even when the link points to the right one.
        Q_EMIT pageChanged(destination);
        return true;
    }
    // Another unit cannot be opened from here, so the request goes out as a signal. True means
    // that the request was sent, not that the unit opened.
    history.pushLink(current.getId(), from.sourcePageNumber());
    Q_EMIT openUnitAtPageRequested(unitId, target);
    return true;
}

void PageViewWidget::on_backLinkButton_clicked()
{
    pgr::History& history = pgr::History::getInstance();
    if (history.empty())
        return; // hiding the widget emptied it
    closeLegendWindow();
    // The pair is what followPageLink pushed: unit id, then source page number. Nothing is pushed
    // on the way back, so a return cannot itself be undone with the button.
    const QPair<int, int> link = history.popLink();
    hideSelectionPopup();
    if (link.first == ui->pageView->getUnit().getId())
        ui->pageView->goToPhys(link.second);
    else
        Q_EMIT openUnitAtPageRequested(link.first, link.second);
    // Needed in both cases: with the last entry popped, the back button has to disappear even if
    // no page change follows in this view.
    updateBottomBar();
}

// ---- Audio, maps, selected text ----

void PageViewWidget::on_pageView_openAudioRequested(QString _audio, QString _pgrid, QVariantMap map)
{
    Q_EMIT resetAudioConfirmRequested();
    // insert() replaces values already stored under these two keys, so the unit on show and the
    // given id take precedence over what the map brought.
    map.insert(QStringLiteral("isbn"), ui->pageView->getUnit().getVolumeIsbn());
    map.insert(QStringLiteral("pgrid"), _pgrid);
    Q_EMIT openAudioRequested(_audio, objectName(), map);
}

void PageViewWidget::on_pageView_mapRequested(pgr::PageInfo page, QString mapId)
{
    // An empty template id marks a request without a template; both kinds share one outgoing
    // signal.
    Q_EMIT mapRequested(page, mapId, QString());
    resetZoom();
}

void PageViewWidget::on_pageView_mapTemplateRequested(pgr::PageInfo page, QString mapId, QString _template)
{
    Q_EMIT mapRequested(page, mapId, _template);
    resetZoom();
}

void PageViewWidget::on_addNodeRequest(pgr::PageInfo page, QString text)
{
    // The text arrived by value, so clearing the view's selection does not lose it.
    ui->pageView->clearSelectedText();
    qCDebug(lcPageview) << "sono qui";
    Session* session = Globals::apiManager ? Globals::apiManager->session() : nullptr;
    // Without a session, or for a user who is not BES, the text becomes a single node together
    // with its page. Otherwise the overlay opens and its lines are sent later, through the
    // overload without a page.
    if (!session || !session->isUserBES()) {
        Q_EMIT addNodeRequest(page, QList<QString>{text});
        return;
    }
    // An overlay still open is replaced, so that there is one at a time. It dies when control
    // returns to the event loop, while besOverlay already points to the new one.
    if (besOverlay)
        besOverlay->deleteLater();
    besOverlay =
        pgr::pageview::showMapNodesOverVeil(this, text, [this](QList<QString> lines) { Q_EMIT addNodeRequest(lines); });
    besOverlay->setObjectName(QStringLiteral("besOverlay"));
    // The dialog is looked up inside the overlay, so what showMapNodesOverVeil returns must
    // contain a MapNodesDialog.
    connect(besOverlay->findChild<MapNodesDialog*>(), &MapNodesDialog::closeBesWidget, this,
            &PageViewWidget::on_closeBesWidget);
}

void PageViewWidget::on_closeBesWidget()
{
    // deleteLater, because this slot runs from a signal of the dialog inside the overlay, which
    // must survive until the emission is over.
    if (besOverlay)
        besOverlay->deleteLater();
    // The QPointer would clear itself only on the actual deletion. Clearing it now keeps
    // resizeEvent from working on an overlay that is about to go.
    besOverlay = nullptr;
}

void PageViewWidget::on_pageView_textSelected(QPointF point, QSize, QString text)
{
    // The popup starts 125 pixels left of the given point: x = 300 puts its left edge at 175. A
    // selection of blanks alone hides it.
    searchTextWidget->move(int(point.x()) - 125, int(point.y()));
    if (text.trimmed().isEmpty())
        searchTextWidget->hide();
    else
        searchTextWidget->showWithText(text);
}

void PageViewWidget::on_pageView_pageTextSelected(pgr::PageInfo page, QPointF point, QSize size, QString text)
{
    on_pageView_textSelected(point, size, text);
    searchTextWidget->setPage(page);
}

void PageViewWidget::on_pageView_selectionCleared()
{
    searchTextWidget->hide();
    ui->pageView->clearSelectedText();
}

// ---- Search and bookmarks ----

void PageViewWidget::doSearch(const QString& text)
{
    // Announced before the search starts, so listeners know the volume and the text by the time
    // searchFinished arrives.
    Q_EMIT pageSearch(ui->pageView->getUnit().getVolumeIsbn(), text);
    ui->pageView->doSearch(text);
}

void PageViewWidget::on_pageView_searchFinished()
{
    // The results now come from the search just made, so a later cleanSearch must leave them
    // alone.
    staleSearch = false;
    Q_EMIT searchFinished();
}

void PageViewWidget::cleanSearch()
{
    // Only results carried over into a newly opened unit are dropped; those of a search finished
    // since then stay.
    if (!staleSearch)
        return;
    pgr::SearchResults::getInstance().clean();
    staleSearch = false;
}

bool PageViewWidget::currentPageHasBookmark()
{
    const pgr::Bookmark bookmarks;
    if (isSinglePageMode())
        return bookmarks.hasBookmark(getPage().pgrId());
    const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
    // A spread counts as bookmarked when either of its pages is.
    return bookmarks.hasBookmark(pair.first.pgrId()) || bookmarks.hasBookmark(pair.second.pgrId());
}

QVariantMap PageViewWidget::manageBookmarks()
{
    // A bookmark belongs to one page, so a spread is represented by its left page, or by the right
    // one if the left is empty.
    const pgr::PageInfo page = isSinglePageMode() ? getPage() : spreadPage();
    Library* library = Globals::library;
    // Without a library nothing is changed and the status is false; the map is still filled, with
    // an empty isbn.
    const bool status = library && library->manageBookMarks(page);
    QVariantMap map;
    map.insert(QStringLiteral("isbn"), library && library->currentBook() ? library->currentBook()->isbn() : QString());
    map.insert(QStringLiteral("unit"), ui->pageView->getUnit().getPgrid());
    map.insert(QStringLiteral("page"), page.pgrId());
    map.insert(QStringLiteral("page_label"), page.label());
    map.insert(QStringLiteral("status"), status);
    return map;
}

// ---- Annotated version, XML view, other events ----

void PageViewWidget::on_annotatedButton_clicked(bool _b)
{
    // Stays disabled during the animation, so that a second click cannot start another one;
    // switchAnnotatedVersion enables it again.
    ui->annotatedButton->setEnabled(false);
    qCDebug(lcPageview) << "annot" << (_b ? "true" : "false") << " - "
                        << (ui->annotatedButton->isChecked() ? "true" : "false");
    auto* modal = new ModalManager(this);
    // The switch waits for the animation to end. The modal is released with deleteLater because
    // the lambda runs inside its own signal.
    connect(modal, &ModalManager::finished, this, [this, modal] {
        modal->deleteLater();
        switchAnnotatedVersion();
    });
    // _b is the new checked state, and checked means plain, so the negation tells the animation
    // whether the annotated version is coming.
    modal->startAnnotatedAnimation(!_b);
}

void PageViewWidget::switchAnnotatedVersion()
{
    // Checked: the plain version; unchecked: the annotated one.
    ui->pageView->reopen(!ui->annotatedButton->isChecked());
    ui->annotatedButton->setEnabled(true);
}

void PageViewWidget::on_xmlButton_clicked()
{
    pgr::UnitConfig config(ui->pageView->getUnit());
    QString xml;
    QTextStream stream(&xml);
    // For a spread the XML of both pages is written one after the other, so the text is then two
    // documents in a row, not one.
    if (isSinglePageMode()) {
        config.getPageXml(getPage()).save(stream, 4);
    } else {
        const QPair<pgr::PageInfo, pgr::PageInfo> pair = getPagePair();
        config.getPageXml(pair.first).save(stream, 4);
        config.getPageXml(pair.second).save(stream, 4);
    }
    stream.flush();
    // Created on the first click and then reused with new text; as a child it is deleted with this
    // widget.
    if (!xmlDialog) {
        xmlDialog = new XmlDialog(this);
        connect(xmlDialog, &QDialog::finished, this, &PageViewWidget::on_xmldialogdestroyed);
    }
    xmlDialog->setText(xml);
    xmlDialog->show();
}

void PageViewWidget::on_xmldialogdestroyed(int code)
{
    // Runs when the dialog finishes, not when it is destroyed: it is kept for the next click.
    qCDebug(lcPageview) << "FINNISHED WITH:" << code;
}

void PageViewWidget::on_pageView_openDocumentError(QString message)
{
    // The document view's text names the file and the engine's view of it: it is for
    // the log. The reader is told what happened in the program's own words.
    qCWarning(lcPageview) << "The unit's pages did not open:" << message;
    showPageError(QStringLiteral("Non è stato possibile aprire le pagine di questa unità: il file potrebbe essere "
                                 "danneggiato.\nProva a scaricare di nuovo l'unità; se il problema persiste, invia "
                                 "una segnalazione dall'app."));
}

void PageViewWidget::on_pageView_clipsUpdated()
{
    Q_EMIT clipsUpdated();
}

void PageViewWidget::on_pageView_performClipAnimation()
{
    qCDebug(lcPageview) << "page widget perform clip animation";
    Q_EMIT performClipAnimation();
}

void PageViewWidget::on_thumbViewButton_clicked()
{
    Q_EMIT thumbViewRequested();
}

void PageViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlay is in no layout, so it must be resized by hand, and before the dialog is centred
    // on it.
    if (besOverlay) {
        besOverlay->setGeometry(rect());
        if (auto* dialog = besOverlay->findChild<besMapWidget*>())
            dialog->centerOnModal();
    }
    searchTextWidget->raise();
    // An open callout is closed and not fitted to the new size.
    ui->pageView->closeCallout(false);
}

void PageViewWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding the widget ends the reading: both players stop and the link history is emptied. The
    // back button may still look visible afterwards, which is why its slot checks for an empty
    // history.
    pgr::PGAudioPlayer::getIstance()->stop();
    pgr::PGCropAudioPlayer::getIstance()->closeAll();
    pgr::History::getInstance().clear();
}
