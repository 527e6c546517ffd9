/*
 * Sets a left bar, a content stack and a narrow right bar side by side in a full-window page, and
 * passes the stack's signals on as the page's own. setup() binds the right bar to the stack;
 * openContent() then looks up the unit's volume, which the view info and the blackboard signal
 * read later. Leaving and saving are left to the stack, and the page answers by signal. With an
 * empty stack, back and tearDown() emit that signal before they return, so a caller connects
 * first.
 */
#include "reader/contentstackview.h"

#include "contentwindows/contentwidget.h"
#include "dialogs/leftbar.h"
#include "panels/sidepanels.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "reader/readerlog.h"
#include "rightbar/rightbarwidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>

ContentStackView::ContentStackView(QWidget* parent) : ContentStackPage(parent)
{
    setObjectName(QStringLiteral("ContentStackView"));
    setWindowTitle(QStringLiteral("Form"));
    resize(961, 501);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_leftBar = MasterWidget::buildLeftBar(this);
    m_leftBar->setMinimumWidth(50);
    // Changes the vertical policy alone; the horizontal one stays as buildLeftBar() set it.
    m_leftBar->setSizePolicy(m_leftBar->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    layout->addWidget(m_leftBar);
    m_contentStack = new ContentStack(this);
    m_contentStack->setObjectName(QStringLiteral("contentstack"));
    // The stretch of 1 gives the stack the spare width; the two bars are added without any.
    layout->addWidget(m_contentStack, 1);
    m_rightBar = new RightBarWidget(this);
    m_rightBar->setObjectName(QStringLiteral("rightBar"));
    m_rightBar->setMinimumWidth(50);
    // With the minimum of 50 above, this fixes the bar's width at 50, while the height stays free
    // up to Qt's widget limit.
    m_rightBar->setMaximumSize(50, 16777215);
    layout->addWidget(m_rightBar);

    connect(m_leftBar, &LeftBar::homeActionRequested, this, &PagoraPage::bookshelfRequested);
    connect(m_leftBar, &LeftBar::backActionRequested, this, &ContentStackView::on_leftBar_backActionRequested);
    connect(m_leftBar, &LeftBar::toggleBlackboardActionRequested, this, &ContentStackView::on_blackboardSelected);
    ContentStack* stack = m_contentStack;
    connect(stack, &ContentStack::contentStackClosed, this, &ContentStackView::on_contentStack_contentStackClosed);
    connect(stack, &ContentStack::contentLoaded, this, &ContentStackView::contentLoaded);
    relayContentStack(stack, this);
    connect(stack, &ContentStack::openAudioRequested, this, &ContentStackView::openAudioRequested);
    connect(stack, &ContentStack::externalDocumentDownloadEnded, this,
            &ContentStackView::externalDocumentDownloadEnded);
    connect(stack, &ContentStack::closeDownloadModal, this, &ContentStackView::closeDownloadModalAndStack);
    connect(stack, &ContentStack::downloadRequestFinished, this, &ContentStackView::downloadRequestFinished);
    // The bar to keep clear of belongs to the window on show, so it is looked up again at each
    // change. A hidden page skips this, because showEvent() does it when the page appears.
    connect(stack->stackedWidget(), &QStackedWidget::currentChanged, this, [this] {
        if (isVisible())
            keepPanelsAboveTheWindowsBar();
    });
    m_rightBar->hideUselessButton();
    m_contentStack->setFullScreenMode();
}

ContentStackView::~ContentStackView()
{
    // The stack and its windows are deleted after this page's own part: a window that goes
    // then no longer reaches the page.
    disconnect(m_contentStack->stackedWidget(), nullptr, this, nullptr);
}

void ContentStackView::showEvent(QShowEvent* event)
{
    ContentStackPage::showEvent(event);
    keepPanelsAboveTheWindowsBar();
}

void ContentStackView::keepPanelsAboveTheWindowsBar()
{
    // The cast gives null both for an empty stack and for a window of another type; the panels are
    // then told that there is no bar.
    auto* window = qobject_cast<ContentWidget*>(m_contentStack->stackedWidget()->currentWidget());
    SidePanels::of(this)->keepClearOf(window ? window->bottomBar() : nullptr);
}

// The isbn is that of the volume stored by the last openContent(), or a default volume's before
// the first.
QVariantMap ContentStackView::getViewInfo()
{
    return {{QStringLiteral("name"), QStringLiteral("content_stack_view")},
            {QStringLiteral("platform_specific_name"), QStringLiteral("ContentStackView")},
            {QStringLiteral("payload"), QVariantMap{{QStringLiteral("book_isbn"), m_volume.getIsbn()}}}};
}

void ContentStackView::setup(const pgr::Unit& unit)
{
    m_contentStack->setup(m_rightBar, unit);
}

// Shows the right bar again first, since an earlier hideRightBar() would otherwise still hold for
// the new content.
void ContentStackView::openContent(const pgr::Unit& unit, pgr::PageInfo page, QVariantMap map)
{
    m_rightBar->show();
    qCDebug(lcReader) << "ContentStackOpenContent";
    // A unit without a volume is reported by a thrown QString. The content opens all the same,
    // with a default volume in place of the previous book's, so that analytics don't name the
    // wrong book.
    try {
        m_volume = pgr::Volume().findById(unit.getVolumeId());
    } catch (const QString&) {
        qCWarning(lcReader) << "The content's unit has no volume:" << unit.getId();
        m_volume = pgr::Volume();
    }
    m_leftBar->setVolume(m_volume, -1);
    // The unit goes in before the content: openers of the stack, such as those for web and SCORM
    // content, take the book and unit from it.
    m_contentStack->setUnit(unit);
    m_contentStack->openContent(page, map, false);
    m_contentStack->hideMaximizeButton();
}

void ContentStackView::hideRightBar()
{
    m_rightBar->hide();
}

// The stack passes the stop to its web window and to its external document downloader, whichever
// of them exist.
void ContentStackView::stopDownload()
{
    m_contentStack->stopDownload();
}

void ContentStackView::on_blackboardSelected()
{
    qCDebug(lcReader) << "####################";
    Q_EMIT blackboardSelected(m_volume.getId());
}

void ContentStackView::on_leftBar_backActionRequested()
{
    // Back leaves the page: every window saves first, and the page reports the
    // stack's closing (at once when it holds nothing).
    if (m_contentStack->stackedWidget()->count() == 0) {
        Q_EMIT contentStackClosed();
        return;
    }
    // The page's own signal follows through on_contentStack_contentStackClosed() when the stack
    // reports that it has closed.
    m_contentStack->closeContentStack();
}

void ContentStackView::tearDown()
{
    // The flag is not set back anywhere in this class, so a second call does nothing and brings no
    // second tearDownFinished() of its own.
    if (m_tearingDown)
        return;
    m_tearingDown = true;
    if (!m_contentStack->hasWindows()) {
        Q_EMIT tearDownFinished();
        return;
    }
    // Every window goes, those out of the history that still save once they have.
    m_contentStack->closeBeforeLeaving();
    // The stack may answer after the page has gone; the guarded pointer is then null and nothing
    // is emitted.
    const QPointer<ContentStackView> self(this);
    // The answer's value is ignored here: tearDownFinished() follows either way, while
    // closeWindows() passes the value on.
    m_contentStack->closeAndAnswer([self](bool) {
        if (self)
            Q_EMIT self->tearDownFinished();
    });
}

void ContentStackView::storeWithoutAsking()
{
    m_contentStack->storeWithoutAsking();
}

// Unlike tearDown(), this keeps no flag and can be asked again, for instance after an answer of
// false.
void ContentStackView::closeWindows()
{
    const QPointer<ContentStackView> self(this);
    m_contentStack->closeAndAnswer([self](bool closed) {
        if (self)
            Q_EMIT self->windowsClosed(closed);
    });
}

void ContentStackView::saveWindows()
{
    const QPointer<ContentStackView> self(this);
    m_contentStack->saveAndAnswer([self] {
        if (self)
            Q_EMIT self->windowsSaved();
    });
}

void ContentStackView::on_contentStack_contentStackClosed()
{
    Q_EMIT contentStackClosed();
}
