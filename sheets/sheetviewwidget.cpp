/*
 * Shows one piece of a unit's content at a time (a sheet, a video, a QTI exercise with optional
 * sheets above and below it, or an info popup) over a shared bar of paging, zoom and exercise
 * buttons. A request to open something first passes storeAnswersOrTell, and what is on show gives
 * way only when the user's work could be stored. The show and open functions behind that gate
 * switch the visible area, load the view and set up the bar again. Paging runs over contents and
 * currentIndex, and sheetType decides whether an entry is reopened as a popup page or by its kind.
 * Signals from the views are answered here or passed on to the owner of the widget.
 */
#include "sheets/sheetviewwidget.h"

#include "content/automaticindexes.h"
#include "content/pageitem.h"
#include "content/unitconfig.h"
#include "dialogs/alertmanager.h"
#include "foundation/developermode.h"
#include "guards/guardedtextdocument.h"
#include "library/chaptergroup.h"
#include "media/pgaudioplayer.h"
#include "sheets/qtidocument.h"
#include "sheets/qtitextedit.h"
#include "sheets/sheetconfig.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetslog.h"
#include "sheets/sheetview.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

using namespace pgr;

SheetViewWidget::SheetViewWidget(QWidget* parent) : SheetViewInterface(parent)
{
    ui.setupUi(this);
    wireSheetView(ui.sheetView, true);
    wireSheetView(ui.topSheetView, false);
    wireSheetView(ui.bottomSheetView, false);
    connect(ui.qtiTextEdit, &QtiTextEdit::openDocumentError, this, &SheetViewWidget::on_qtiTextEdit_openDocumentError);
    connect(ui.qtiTextEdit, &QtiTextEdit::resource404NotFound, this,
            &SheetViewWidget::on_qtiTextEdit_resource404NotFound);
    // A mark that cannot be stored stays on show; the user learns why, once. The box
    // runs its own event loop: it comes once the change that could not be stored is
    // over, not inside it.
    connect(ui.qtiTextEdit, &QtiTextEdit::marksNotStored, this, &SheetViewWidget::tellNotStored, Qt::QueuedConnection);

    connect(ui.pdfButton, &QPushButton::clicked, this, &SheetViewWidget::on_pdfButton_clicked);
    connect(ui.printButton, &QPushButton::clicked, this, &SheetViewWidget::on_printButton_clicked);
    connect(ui.xmlButton, &QPushButton::clicked, this, &SheetViewWidget::on_xmlButton_clicked);
    connect(ui.zoomPlusButton, &QPushButton::clicked, this, &SheetViewWidget::on_zoomPlusButton_clicked);
    connect(ui.zoomMinusButton, &QPushButton::clicked, this, &SheetViewWidget::on_zoomMinusButton_clicked);
    // setValue from code emits valueChanged as a drag does whenever the value differs, so the
    // resets in setUpZoom and setUpQtiBottomBar reach this slot too.
    connect(ui.zoomSlider, &QSlider::valueChanged, this, &SheetViewWidget::on_zoomSlider_valueChanged);
    connect(ui.prevPageButton, &QPushButton::clicked, this, &SheetViewWidget::on_prevPageButton_clicked);
    connect(ui.nextPageButton, &QPushButton::clicked, this, &SheetViewWidget::on_nextPageButton_clicked);
    connect(ui.pageLineEdit, &QLineEdit::editingFinished, this, &SheetViewWidget::on_pageLineEdit_editingFinished);
    connect(ui.mediaPlayButton, &QPushButton::clicked, this, &SheetViewWidget::on_mediaPlayButton_clicked);
    connect(ui.mediaPauseButton, &QPushButton::clicked, this, &SheetViewWidget::on_mediaPauseButton_clicked);
    connect(ui.mediaStopButton, &QPushButton::clicked, this, &SheetViewWidget::on_mediaStopButton_clicked);
    connect(ui.timeTrack, &QSlider::sliderPressed, this, &SheetViewWidget::on_timeTrack_sliderPressed);
    connect(ui.timeTrack, &QSlider::sliderReleased, this, &SheetViewWidget::on_timeTrack_sliderReleased);
    connect(ui.correctButton, &QPushButton::clicked, this, &SheetViewWidget::on_correctButton_clicked);
    connect(ui.resolveButton, &QPushButton::clicked, this, &SheetViewWidget::on_resolveButton_clicked);
    connect(ui.resetButton, &QPushButton::clicked, this, &SheetViewWidget::on_resetButton_clicked);

    QFont font(QStringLiteral("IBM Plex Sans Condensed"), 14, QFont::Bold, false);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    font.setWordSpacing(5);
    ui.pageLineEdit->setFont(font);

    // The audio bar stays hidden: a sheet's audio plays in the floating player, and the
    // bar only follows the shared player for the window's own controls.
    ui.mediaPlayerFrame->hide();
    ui.mediaPauseButton->hide();
    ui.scrollArea->hide();

    // The player is shared and outlives this widget; with this as receiver, Qt drops the
    // connections when the widget is destroyed.
    PGAudioPlayer* audio = PGAudioPlayer::getIstance();
    connect(audio, &PGAudioPlayer::positionChanged, this, &SheetViewWidget::on_positionChanged);
    connect(audio, &PGAudioPlayer::durationChanged, this, &SheetViewWidget::on_durationChanged);
    connect(audio, &PGAudioPlayer::stateChanged, this, &SheetViewWidget::on_stateChanged);

    ui.sheetView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui.sheetView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sheet view shows no scroll bars of its own and asks for scrolling through this signal.
    // updateScrollArea has a QRect and an int overload, so the wanted one must be named.
    connect(ui.sheetView, &SheetView::updateScollContent, this, qOverload<QRect>(&SheetViewWidget::updateScrollArea));
    edgeScroll = new QTimer(this);
    // One tick every 50 ms, so 20 scroll steps a second while it runs; it is only prepared here,
    // not started.
    edgeScroll->setInterval(50);
    connect(edgeScroll, &QTimer::timeout, this, &SheetViewWidget::on_edgeScrollTimeout);

    ui.pdfButton->hide();
    ui.xmlButton->setVisible(DeveloperMode::getInstance()->isModeEnabled());
}

// The views are child widgets, which QWidget's destructor deletes only after this class's own
// members are gone. Tearing them down here happens while the slots and members they may reach
// still exist. storeAnswers is not called here, so it has to run before the widget is deleted.
SheetViewWidget::~SheetViewWidget()
{
    for (SheetView* view : {ui.sheetView, ui.topSheetView, ui.bottomSheetView})
        view->tearDown();
}

// Gives the three sheet views the same connections. The slots do not learn which view sent a
// signal, and those that need a view's state read it from ui.sheetView.
void SheetViewWidget::wireSheetView(SheetView* view, bool main)
{
    connect(view, &SheetView::sheetNotFoundError, this, &SheetViewWidget::on_sheets_sheetNotFoundError);
    connect(view, &DOCView::openDocumentError, this, &SheetViewWidget::on_sheets_openDocumentError);
    connect(view, &DOCView::openDocumentOk, this, &SheetViewWidget::on_sheets_openDocumentOk);
    connect(view, &SheetView::openSheetItemRequested, this, &SheetViewWidget::on_sheets_openSheetItemRequested);
    connect(view, &SheetView::openSheetPageRequested, this, &SheetViewWidget::on_sheets_openSheetPageRequested);
    connect(view, &SheetView::openPageItemRequested, this, &SheetViewWidget::on_openPageItemRequested);
    connect(view, &SheetView::resource404NotFound, this, &SheetViewInterface::resource404NotFound);
    // Direct slots run in the order they were connected: the page controls and the outward
    // pageChanged signal come first, then the QTI blocks are resized.
    connect(view, &DOCView::pageChanged, this, &SheetViewWidget::on_sheets_pageChanged);
    connect(view, &DOCView::pageChanged, this, &SheetViewWidget::resizeQtiBlocks);
    connect(view, &DOCView::pagePairChanged, this, &SheetViewWidget::on_sheets_pagePairChanged);
    connect(view, &SheetView::openAudioRequested, this, &SheetViewWidget::on_sheets_openAudioRequested);
    connect(view, &ToolsView::clipsUpdated, this, &SheetViewWidget::on_sheets_clipsUpdated);
    connect(view, &ToolsView::performClipAnimation, this, &SheetViewWidget::on_sheets_performClipAnimation);
    connect(view, &ToolsView::cursorChanged, this, &SheetViewWidget::on_cursorChanged);
    connect(view, &SheetView::cacheVariantMap, this, &SheetViewInterface::cacheVariantMap);
    // Only the main view may ask for the audio to be closed; the sheets above and below an
    // exercise have no such say.
    if (main)
        connect(view, &SheetView::closeAudioRequested, this, &SheetViewInterface::closeAudioRequested);
}

void SheetViewWidget::handlePDFButton(bool hide)
{
    ui.sheetView->setLinkHiddenPDF(hide);
    ui.pdfButton->setVisible(!hide);
}

// Opening ------------------------------------------------------------------------

void SheetViewWidget::openContent(const Unit& opened, const QPair<QString, QString>& content, QString path)
{
    if (storeAnswersOrTell())
        showContent(opened, content, path);
}

// Chooses by the second half of the pair: "sheet", "video", and anything else opens as a QTI
// exercise. The first half is the id. Nothing is stored here, so callers must have passed
// storeAnswersOrTell before; path is used for sheets only.
void SheetViewWidget::showContent(const Unit& opened, const QPair<QString, QString>& content, const QString& path)
{
    if (content.second == QLatin1String("sheet"))
        openSheet(opened, content.first, path);
    else if (content.second == QLatin1String("video"))
        openVideo(opened, content.first);
    else
        openQti(opened, content.first);
}

// The reverse of the switch in openQti: one of the two scroll areas is hidden as the other is
// shown. The exercise buttons later go by whether qtiTextEdit is visible, so both calls belong
// together.
void SheetViewWidget::showSheetArea()
{
    ui.scrollArea->hide();
    ui.scrollArea_2->show();
}

void SheetViewWidget::setUpZoom()
{
    // Back to 1 first, so that the former content's zoom does not linger in the slider when the
    // new view has no zoom or zooms freely and the frame is hidden.
    ui.zoomSlider->setValue(1);
    SheetView* view = ui.sheetView;
    if (view->supportZoom() && view->getPageViewMode() != DOCFreeZoom) {
        ui.zoomSlider->setValue(view->getZoom());
        ui.zoomFrame->show();
    } else {
        ui.zoomFrame->hide();
    }
}

// Brings the page controls in line with contents and currentIndex. With 3 entries and index 2,
// previous is enabled, next is not (2 < 2 fails) and the field reads 3. storeAnswersOrTell also
// calls it, to put the controls back after a refused move.
void SheetViewWidget::setUpPaging()
{
    if (contents.isEmpty()) {
        ui.pagesFrame->hide();
        return;
    }
    ui.pagesFrame->show();
    ui.prevPageButton->setEnabled(currentIndex > 0);
    ui.nextPageButton->setEnabled(currentIndex < contents.size() - 1);
    ui.pageLineEdit->setText(QString::number(currentIndex + 1));
}

// The flags are negative: true takes a button away. With noCorrection and noReset set but
// noSolution clear, the frame stays and holds only the resolve button; with all three set the
// whole frame goes.
void SheetViewWidget::showHideExercisesButtons(bool noCorrection, bool noSolution, bool noReset)
{
    if (noCorrection && noSolution && noReset) {
        ui.exercisesFrame->hide();
        ui.correctButton->hide();
    } else {
        ui.exercisesFrame->show();
        ui.correctButton->setVisible(!noCorrection);
    }
    ui.resolveButton->setVisible(!noSolution);
    ui.resetButton->setVisible(!noReset);
}

// When the view cannot open the sheet, the unit and the visible area have already changed, but
// zoom, paging and buttons are left alone and openDocumentOk is not emitted here.
void SheetViewWidget::openSheet(const Unit& opened, const QString& pgrid, const QString& assetAbsolutePath)
{
    // An empty type sends openEntry through showContent. A leftover "INFOPOPUP" would make the
    // page buttons reopen the last popup instead of the list's entries.
    sheetType.clear();
    showSheetArea();
    // Set before the view opens, because signals it sends while opening reach slots here that read
    // unit, such as on_sheets_openDocumentOk.
    unit = opened;
    SheetView* view = ui.sheetView;
    if (!view->openSheet(unit, pgrid, pageInfo, assetAbsolutePath))
        return;
    Q_EMIT setupExternal(view->getVideoUrl(), QStringLiteral("video"));
    setUpZoom();
    ui.exercisesFrame->show();
    setUpPaging();
    showHideExercisesButtons(view->noCorrection(), view->noSolution(), view->noReset());
    // This runs for each sheet opened in the same view. Without UniqueConnection every opening
    // would add one more connection, and a single scrollToY would then scroll several times.
    connect(view, &SheetView::scrollToY, this, qOverload<int>(&SheetViewWidget::updateScrollArea),
            Qt::UniqueConnection);
    handlePDFButton(view->hiddenPDF());
    fitToContents();
    Q_EMIT openDocumentOk();
}

// Follows openSheet but takes no result from the view and does not emit openDocumentOk itself;
// that signal comes only if the view reports it through on_sheets_openDocumentOk.
void SheetViewWidget::openVideo(const Unit& opened, const QString& pgrid)
{
    sheetType.clear();
    showSheetArea();
    unit = opened;
    SheetView* view = ui.sheetView;
    view->openVideo(unit, pgrid);
    Q_EMIT setupExternal(view->getVideoUrl(), QStringLiteral("video"));
    setUpZoom();
    ui.exercisesFrame->show();
    setUpPaging();
    showHideExercisesButtons(view->noCorrection(), view->noSolution(), view->noReset());
    handlePDFButton(view->hiddenPDF());
}

// Hides the paging frame for the time being; openQti brings it back through setUpPaging once the
// exercise has opened and contents has entries.
void SheetViewWidget::setUpQtiBottomBar()
{
    ui.zoomSlider->setValue(1);
    ui.zoomFrame->hide();
    ui.pagesFrame->hide();
    ui.exercisesFrame->show();
}

void SheetViewWidget::openQti(const Unit& opened, const QString& pgrid)
{
    sheetType = QStringLiteral("qti");
    unit = opened;
    // Both extra sheets are hidden first, since an exercise may have neither and those of the
    // previous exercise would otherwise stay on show.
    ui.topSheetView->hide();
    ui.bottomSheetView->hide();
    ui.scrollArea->show();
    ui.scrollArea_2->hide();
    setUpQtiBottomBar();
    bool ok = ui.qtiTextEdit->openDocument(unit, pgrid);
    if (ok) {
        ui.qtiTitleLabel->setFont(QFont(QStringLiteral("IBM Plex Sans"), 19, QFont::Bold));
        // The title is the exercise's own markup: the label shows the pictures the
        // exercise's text may show, and reads nothing else.
        const auto* text = qobject_cast<pgr::GuardedTextDocument*>(ui.qtiTextEdit->document());
        // If the editor's document is not a guarded one, the cast gives null and the title is
        // built with an empty folder list.
        if (QtiDocument* document = ui.qtiTextEdit->getQtiDocument())
            ui.qtiTitleLabel->setText(
                pgr::GuardedTextDocument::shownHtml(document->getTitle(), text ? text->folders() : QStringList()));
        const QString bottom = ui.qtiTextEdit->getInnerSheetPgrId(QStringLiteral("bottom"));
        if (!bottom.isEmpty()) {
            ui.bottomSheetView->show();
            // openSheet stands left of && so that it runs whatever ok holds. If the bottom sheet
            // fails, the top one is still opened, but ok stays false and openDocumentOk is held
            // back.
            ok = ui.bottomSheetView->openSheet(unit, bottom, pageInfo, QString()) && ok;
        }
        const QString top = ui.qtiTextEdit->getInnerSheetPgrId(QStringLiteral("top"));
        if (!top.isEmpty()) {
            ui.topSheetView->show();
            ok = ui.topSheetView->openSheet(unit, top, pageInfo, QString()) && ok;
        }
        setUpPaging();
    }
    showHideExercisesButtons(ui.qtiTextEdit->noCorrection(), ui.qtiTextEdit->noSolution(), ui.qtiTextEdit->noReset());
    handlePDFButton(ui.sheetView->hiddenPDF());
    fitToContents();
    if (ok)
        Q_EMIT openDocumentOk();
}

void SheetViewWidget::openInfopopup(Volume popupVolume, InfoPopup popup, int page)
{
    if (storeAnswersOrTell())
        showInfopopup(popupVolume, popup, page);
}

void SheetViewWidget::showInfopopup(const Volume& popupVolume, const InfoPopup& popup, int page)
{
    // From openEntry the arguments are these very members, passed by reference, so neither may be
    // cleared or changed before this point. unit is not touched by a popup.
    volume = popupVolume;
    infoPopup = popup;
    sheetType = QStringLiteral("INFOPOPUP");
    // -1 means that no page was asked for and opens the first. Any other value is passed to the
    // view as it is and checked against the list afterwards.
    currentIndex = page == -1 ? 0 : page;
    // While the view opens the popup the list is empty, so a pageChanged arriving meanwhile fills
    // the controls from the view's own pages and not from the former list.
    contents.clear();
    showSheetArea();
    SheetView* view = ui.sheetView;
    const QList<QPair<QString, QString>> pages = view->openInfoPopup(volume, infoPopup, currentIndex);
    setUpZoom();
    ui.exercisesFrame->show();
    contents = pages;
    // A page outside the popup showed the first.
    if (currentIndex < 0 || currentIndex >= contents.size())
        currentIndex = 0;
    // Unlike setUpPaging, this keeps the frame for an empty list too: with index 0 both buttons
    // are disabled and the field reads 1.
    ui.pagesFrame->show();
    ui.prevPageButton->setEnabled(currentIndex > 0);
    ui.nextPageButton->setEnabled(currentIndex < contents.size() - 1);
    ui.pageLineEdit->setText(QString::number(currentIndex + 1));
    showHideExercisesButtons(view->noCorrection(), view->noSolution(), view->noReset());
    handlePDFButton(view->hiddenPDF());
    fitToContents();
    Q_EMIT openDocumentOk();
}

void SheetViewWidget::fitToContents()
{
    // In the content stack the stack's layout sizes the window: shrinking it to its
    // contents there would leave it a strip at the top of the stack until the next
    // resize. A window of its own fits its contents.
    if (isWindow())
        adjustSize();
    else
        updateGeometry();
}

// The content list -------------------------------------------------------------------

void SheetViewWidget::openEntry(int index)
{
    // The index is not checked here, so callers must pass one inside contents. currentIndex moves
    // only after storing succeeded; a refused move leaves it on the entry still on show.
    if (!storeAnswersOrTell())
        return;
    currentIndex = index;
    if (sheetType == QLatin1String("INFOPOPUP"))
        showInfopopup(volume, infoPopup, index);
    else
        showContent(unit, contents.at(index), QString());
}

void SheetViewWidget::openContents(const Unit& opened, const QList<QPair<QString, QString>>& list)
{
    // The other overload takes start by non-const reference, which a literal 0 cannot bind to,
    // hence the variable.
    int start = 0;
    openContents(opened, list, start);
}

void SheetViewWidget::openContents(const Unit& opened, const QList<QPair<QString, QString>>& list, int& start)
{
    // An empty list returns before anything is stored or changed, so the present content and its
    // list stay.
    if (list.isEmpty() || !storeAnswersOrTell())
        return;
    // The list and index must be in place before showContent, because the paging set up there
    // reads them.
    unit = opened;
    contents = list;
    // The callers give a start inside the list; another one opens the first entry.
    currentIndex = start >= 0 && start < list.size() ? start : 0;
    showContent(unit, contents.at(currentIndex), QString());
}

void SheetViewWidget::on_nextPageButton_clicked()
{
    if (currentIndex + 1 < contents.size())
        openEntry(currentIndex + 1);
}

void SheetViewWidget::on_prevPageButton_clicked()
{
    if (currentIndex > 0 && !contents.isEmpty())
        openEntry(currentIndex - 1);
}

void SheetViewWidget::on_pageLineEdit_editingFinished()
{
    // The field counts from 1: in a list of 5, "3" opens index 2, while "0", "6" or "abc" do
    // nothing. editingFinished also comes when the field loses focus, so the number of the entry
    // on show is ignored and does not reopen it.
    bool ok = false;
    const int n = ui.pageLineEdit->text().trimmed().toInt(&ok);
    if (ok && n >= 1 && n <= contents.size() && n != currentIndex + 1)
        openEntry(n - 1);
}

void SheetViewWidget::on_sheets_openSheetPageRequested(int index)
{
    if (index < 0 || index >= contents.size())
        return;
    // The buttons already show the target's state here; if openEntry is refused, setUpPaging sets
    // them back to the entry that stays.
    ui.prevPageButton->setEnabled(index > 0);
    ui.nextPageButton->setEnabled(index < contents.size() - 1);
    openEntry(index);
}

void SheetViewWidget::on_currentPage_clicked()
{
    // The box of answers that could not be stored runs an event loop.
    const QPointer<SheetViewWidget> alive(this);
    // The first entry is reopened only when another is on show. The refresh below follows in
    // either case, even after a refused move, unless the widget was deleted while the box was
    // open.
    if (currentIndex > 0)
        openEntry(0);
    if (alive)
        refreshCurrentPage();
}

void SheetViewWidget::refreshCurrentPage()
{
    ui.sheetView->forceReloadAnnotations();
    ui.sheetView->refreshCurrentPage(false);
}

// Page controls --------------------------------------------------------------------

void SheetViewWidget::on_sheets_pageChanged(PageInfo page)
{
    // Without a list the view's own pages drive the controls. With one, each entry counts as a
    // page, so turning pages inside a sheet leaves the entry's number in the field.
    if (contents.isEmpty()) {
        ui.prevPageButton->setEnabled(!ui.sheetView->isFirst());
        ui.nextPageButton->setEnabled(!ui.sheetView->isLast());
        ui.pageLineEdit->setText(page.label());
    } else {
        ui.prevPageButton->setEnabled(currentIndex != 0);
        ui.nextPageButton->setEnabled(currentIndex + 1 != contents.size());
        ui.pageLineEdit->setText(QString::number(currentIndex + 1));
    }
    Q_EMIT pageChanged(page);
}

void SheetViewWidget::on_sheets_pagePairChanged(QPair<PageInfo, PageInfo> pair)
{
    ui.prevPageButton->setEnabled(!ui.sheetView->isFirst());
    ui.nextPageButton->setEnabled(!ui.sheetView->isLast());
    // Labels "4" and "5" give "4 - 5"; if one side is empty the other stands alone, and if both
    // are empty the text stays as it was. The two-argument arg fills both places in one pass, so a
    // "%2" inside the first label would not be replaced.
    if (!pair.first.isEmpty() && !pair.second.isEmpty())
        ui.pageLineEdit->setText(QStringLiteral("%1 - %2").arg(pair.first.label(), pair.second.label()));
    else if (!pair.first.isEmpty())
        ui.pageLineEdit->setText(pair.first.label());
    else if (!pair.second.isEmpty())
        ui.pageLineEdit->setText(pair.second.label());
    Q_EMIT pagePairChanged(pair);
}

// Exercise buttons -----------------------------------------------------------------

void SheetViewWidget::on_correctButton_clicked()
{
    // Visibility of the QTI editor decides the target here and in the two slots below. In QTI mode
    // the call also goes to both extra sheets, whether or not the exercise uses them.
    if (ui.qtiTextEdit->isVisible()) {
        ui.qtiTextEdit->doCorrect();
        ui.bottomSheetView->doCorrect();
        ui.topSheetView->doCorrect();
        return;
    }
    ui.sheetView->doCorrect();
}

void SheetViewWidget::on_resolveButton_clicked()
{
    if (ui.qtiTextEdit->isVisible()) {
        ui.qtiTextEdit->doResolve();
        ui.bottomSheetView->doResolve();
        ui.topSheetView->doResolve();
        return;
    }
    ui.sheetView->doResolve();
}

void SheetViewWidget::on_resetButton_clicked()
{
    if (ui.qtiTextEdit->isVisible()) {
        ui.qtiTextEdit->doReset();
        ui.bottomSheetView->doReset();
        ui.topSheetView->doReset();
        return;
    }
    ui.sheetView->doReset();
}

// Requests from sheet items -----------------------------------------------------------

void SheetViewWidget::on_sheets_openSheetItemRequested(PageInfo page, QVariantMap map)
{
    // Sorts requests by type: an automatic index gets a signal of its own, a popup is opened here
    // or passed on, browser and external links are passed on, and whatever remains leaves as
    // openPageItemRequested.
    const QString type = map.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("openAutomaticIndex")) {
        const QString id = map.contains(QStringLiteral("openAutomaticIndex"))
                               ? map.value(QStringLiteral("openAutomaticIndex")).toString()
                               : map.value(QStringLiteral("asset")).toString();
        const QString title = AutoMaticIndexes::getInstance()->getTitle(id);
        Q_EMIT automaticIndexRequest(map.value(QStringLiteral("openAutomaticIndex")), title.toUpper());
        return;
    }
    // Gives -1 for a key that is missing or not a number: "12" gives 12, "abc" gives -1. An
    // openpopup request without a usable item therefore skips the popup branch and ends at the
    // last signal.
    const auto number = [&map](const char* key) {
        bool ok = false;
        const int value = map.value(QLatin1String(key)).toInt(&ok);
        return ok && map.contains(QLatin1String(key)) ? value : -1;
    };
    if (type == QLatin1String("openpopup") && number("item") != -1) {
        // The lookup reports a bad address by throwing a C string or a QString. Both are caught
        // here, since Qt does not support exceptions leaving a slot; the request is logged and
        // dropped.
        try {
            const QPair<Unit, PageItem> target =
                UnitConfig::getOpenPopupPageItem(number("u"), number("p"), number("item"));
            const int subitem = number("subitem");
            // The popup on show is the one addressed: the sub-item is an entry of its list.
            if (target.first.getId() == unit.getId() && subitem != -1) {
                // The sub-item counts from 0: 2 in a list of 4 opens the third entry. One past the
                // end is logged and goes no further, because the popup it addresses is already on
                // show.
                if (subitem >= 0 && subitem < contents.size()) {
                    openEntry(subitem);
                } else {
                    qCWarning(lcSheets) << "the popup on show has no entry" << subitem;
                }
                return;
            }
        } catch (const char* error) {
            qCWarning(lcSheets) << "the popup request addresses no item:" << error << map;
            return;
        } catch (const QString& error) {
            qCWarning(lcSheets) << "the popup request addresses no item:" << error << map;
            return;
        }
        // Reached when the popup belongs to another unit or the request names no sub-item; the
        // receiver of the signal opens it.
        Q_EMIT openSheetItemRequested(page, map);
        return;
    }
    // Page requests are answered in on_openPageItemRequested, which the views reach through a
    // signal of their own.
    if (type == QLatin1String("openpage"))
        return;
    if (type == QLatin1String("browser") || type == QLatin1String("external")) {
        Q_EMIT openSheetItemRequested(page, map);
        return;
    }
    Q_EMIT openPageItemRequested(page, map);
}

void SheetViewWidget::on_openPageItemRequested(PageInfo, QVariantMap map)
{
    if (map.value(QStringLiteral("type")).toString() != QLatin1String("openpage"))
        return;
    // toInt gives 0 for a missing or unreadable value, so receivers may get unit 0 or page 0.
    Q_EMIT openPageContentReady(map.value(QStringLiteral("unit")).toInt(), map.value(QStringLiteral("page")).toInt());
}

void SheetViewWidget::on_sheets_openAudioRequested(QString audio, QString pgrid, QVariantMap map)
{
    // insert replaces a value already under the same key, so this widget's unit and page win over
    // what the item sent. objectName() in the signal tells the receiver which widget asked.
    map.insert(QStringLiteral("isbn"), unit.getVolumeIsbn());
    map.insert(QStringLiteral("pgrid"), pgrid);
    map.insert(QStringLiteral("page"), pageInfo.pgrId());
    map.insert(QStringLiteral("page_number"), pageInfo.label());
    Q_EMIT openAudioRequested(audio, objectName(), map);
}

// Relays ----------------------------------------------------------------------------

void SheetViewWidget::on_sheets_sheetNotFoundError(QString text)
{
    Q_EMIT sheetNotFoundError(text);
}

void SheetViewWidget::on_sheets_openDocumentError(QString text)
{
    Q_EMIT openDocumentError(text);
}

void SheetViewWidget::on_qtiTextEdit_openDocumentError(QString text)
{
    Q_EMIT openDocumentError(text);
}

void SheetViewWidget::on_qtiTextEdit_resource404NotFound(QList<QString> names, Unit missing)
{
    Q_EMIT resource404NotFound(names, missing);
}

void SheetViewWidget::on_sheets_openDocumentOk()
{
    Q_EMIT openDocumentOk();
    Q_EMIT sheetView(unit.getVolumeIsbn(), ChapterEventInfo::createEventInfoFromUnit(unit),
                     ui.sheetView->getSheetPgrId());
}

void SheetViewWidget::on_sheets_clipsUpdated()
{
    Q_EMIT clipsUpdated();
}

void SheetViewWidget::on_sheets_performClipAnimation()
{
    Q_EMIT performClipAnimation();
}

// Saving ------------------------------------------------------------------------------

bool SheetViewWidget::storeAnswers()
{
    // The notes and text areas typed on the sheets, and what their layers could not store
    // before, hold the user's work as the answers do: it goes into their records (in the
    // database they were read from) before the window goes, another content takes its
    // place, or an export or a cloud save reads the user's data.
    bool saved = true;
    // The call stands before && so that one failure does not stop the rest: if the main view
    // cannot store, the other two are still tried and the result is false. The marks and answers
    // below keep to the same order.
    for (SheetView* view : {ui.sheetView, ui.topSheetView, ui.bottomSheetView})
        saved = view->storePendingWork() && saved;
    // The marks of a QTI exercise that could not be stored when they were made.
    saved = ui.qtiTextEdit->storeMarks() && saved;
    // A view without a controller has no answers to save and does not count as a failure.
    for (SheetView* view : {ui.sheetView, ui.topSheetView, ui.bottomSheetView}) {
        if (SheetController* controller = view->getController())
            saved = controller->config()->saveAnswers() && saved;
    }
    return saved;
}

void SheetViewWidget::storeWithoutAsking()
{
    // The result is dropped on purpose: no box appears and the caller is not held back, whatever
    // could not be stored.
    storeAnswers();
}

bool SheetViewWidget::storeAnswersOrTell()
{
    if (storeAnswers())
        return true;
    // The sheet's word stands for its layers' too: they do not tell it again.
    for (SheetView* view : {ui.sheetView, ui.topSheetView, ui.bottomSheetView})
        view->notStoredTold();
    // Going on (closing, another entry) would throw the typed answers away: the sheet
    // stays on show with them, the page controls show its entry again, and the user
    // learns why (also when the window stays anyway, as the stack moves on to
    // another content: what it shows is not stored yet).
    qCWarning(lcSheets) << "sheet" << ui.sheetView->getSheetPgrId() << ui.qtiTextEdit->getPgrId()
                        << "not stored: it stays on show";
    // If entry 2 is on show and 5 was typed, the field goes back to 2, because currentIndex has
    // not moved.
    setUpPaging();
    // The widget may be deleted while the box is open, so nothing after this call may touch a
    // member. Callers that go on after a false result need a QPointer to check first.
    tellNotStored();
    return false;
}

// Reached directly from storeAnswersOrTell and, queued, from the QTI editor's marksNotStored. The
// Italian text says that the answers could not be saved, perhaps because the disk is full, and
// that the sheet stays open so the user can free space and try again.
void SheetViewWidget::tellNotStored()
{
    MessageBoxRequest box = AlertManager::request(
        QStringLiteral("sheetNotSaved"),
        QStringLiteral("Non è stato possibile salvare le risposte della scheda (il disco potrebbe essere pieno). La "
                       "scheda resta aperta con le tue risposte: libera spazio e riprova per salvarle."));
    box.parent = this;
    AlertManager::showBox(box);
}

void SheetViewWidget::saveContentAndCloseWidget()
{
    const QPointer<SheetViewWidget> alive(this);
    // A close request gets one answer: contentSaved when all is stored, closeDeclined when not, or
    // none if the widget was deleted while the box was open.
    if (storeAnswersOrTell()) {
        Q_EMIT contentSaved();
        return;
    }
    // The close that asked is off: a later one asks again.
    if (alive)
        Q_EMIT closeDeclined();
}

void SheetViewWidget::saveContent()
{
    // The window stays either way, with what it could not store.
    const QPointer<SheetViewWidget> alive(this);
    // The result is not passed on: contentSaveComplete says that the attempt is over, not that it
    // succeeded. A failure has already been told to the user in the box.
    storeAnswersOrTell();
    if (alive)
        Q_EMIT contentSaveComplete();
}
