#include "reader/contentstack.h"

#include "catalog/volume.h"
#include "contentwindows/contentwidget.h"
#include "contentwindows/mapviewinterface.h"
#include "dialogs/readingrequests.h"
#include "download/externaldocdownloader.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "reader/readerlog.h"
#include "reader/sheetalertwidget.h"
#include "reader/toolsviewwidget.h"
#include "rightbar/clipswidget.h"
#include "rightbar/rightbarwidget.h"
#include "ui_contentstack.h"
#include "web/contentsafety.h"

#include <QDebug>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimer>

#include <utility>

ContentStack::ContentStack(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui_ContentStack>())
{
    ui->setupUi(this);
    // The tools notice follows the annotation tool picked while a document is in front.
    connect(Globals::getInstance(), &Globals::currentToolChanged, this, &ContentStack::followCurrentTool);
}

ContentStack::~ContentStack()
{
    // A window still asked to save may answer, or go, while the stack itself is
    // going (a map asking the user): nothing it says reaches the stack any more.
    m_destroying = true;
    for (QObject* window : ui->stackedWidget->children())
        disconnect(window, nullptr, this, nullptr);
    for (const QPointer<QWidget>& window : std::as_const(m_closingWindows)) {
        if (window)
            disconnect(window, nullptr, this, nullptr);
    }
    m_pendingSaves.clear();
    m_closingWindows.clear();
    if (m_externalDocDownloader) {
        disconnect(m_externalDocDownloader, nullptr, this, nullptr);
        delete m_externalDocDownloader;
    }
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QStackedWidget* ContentStack::stackedWidget() const
{
    return ui->stackedWidget;
}

ClipsWidget* ContentStack::clipsPanel() const
{
    return m_clipsWidget;
}

ClipsWidget* ContentStack::mediaClipsPanel() const
{
    return m_mediaClipsWidget;
}

SheetAlertWidget* ContentStack::toolsNotice() const
{
    return m_toolsNotice;
}

void ContentStack::setRequests(ReadingRequests* requests)
{
    connect(this, &ContentStack::openAudioRequested, requests, &ReadingRequests::openAudioRequested);
    connect(this, &ContentStack::performClipAnimation, requests, &ReadingRequests::performClipAnimation);
}

void ContentStack::setup(RightBarWidget* rightBar, pgr::Unit unit)
{
    m_rightBar = rightBar;
    m_unit = std::move(unit);
    setupClippingsMenu(rightBar != nullptr);
    // The index is passed as a truth value: back at the first window hides the clips buttons.
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, &ContentStack::currentWindowChanged,
            Qt::UniqueConnection);
    ui->openExternalButton->hide();
}

void ContentStack::setupClippingsMenu(bool withRightBar)
{
    // A second setup replaces the panels of the first.
    delete m_clipsWidget;
    delete m_mediaClipsWidget;
    m_clipsWidget = new ClipsWidget(false, this, QStringLiteral("clipping"));
    m_mediaClipsWidget = new ClipsWidget(false, this, QStringLiteral("mediaclipping"));
    for (ClipsWidget* panel : {m_clipsWidget.data(), m_mediaClipsWidget.data()}) {
        if (withRightBar)
            connect(panel, &ClipsWidget::clipDeleted, m_rightBar, &RightBarWidget::on_clipsUpdated);
        panel->hide();
        panel->refreshClips(QString(), QString());
    }
    if (m_clipsWidget->count() == 0)
        ui->clipsButton->hide();
    if (withRightBar) {
        connect(m_rightBar, &RightBarWidget::mediaNavigator_mediaSelected, this,
                &ContentStack::on_mediaNavigator_mediaSelected, Qt::UniqueConnection);
        connect(m_rightBar, &RightBarWidget::clipDeleted, this, &ContentStack::on_clipsUpdated, Qt::UniqueConnection);
    }
}

void ContentStack::currentWindowChanged(int index)
{
    updateLeftTopBar(index != 0);
}

void ContentStack::setUnit(const pgr::Unit& unit)
{
    if (Globals::library)
        Globals::library->setCurrentUnit(unit);
    m_unit = unit;
}

void ContentStack::cacheVariantMap(QVariantMap map)
{
    qCDebug(lcReader) << "cacheVariantMap" << map;
    m_cachedContentMap = std::move(map);
}

void ContentStack::openUnit(int unitId, int page)
{
    qCDebug(lcReader) << "emit requestOpenUnit" << unitId << page;
    Q_EMIT requestOpenUnit(unitId, page);
}

void ContentStack::doRefreshAction()
{
    if (m_shownIndexView) {
        QMetaObject::invokeMethod(m_shownIndexView, "doRefreshAction", Qt::QueuedConnection);
        return;
    }
    openContent(m_currentPage, m_cachedContentMap, true);
}

// --- History ------------------------------------------------------------------

void ContentStack::pushWindow(QWidget* window)
{
    if (ui->stackedWidget->indexOf(window) < 0)
        ui->stackedWidget->addWidget(window);
    if (joinRunningClose(window))
        return;
    ui->stackedWidget->setCurrentWidget(window);
}

bool ContentStack::joinRunningClose(QWidget* window)
{
    if (!window)
        return false;
    if (!m_closing) {
        // A close that waits only for windows out of the history is over as well: the
        // new content shows.
        if (m_closeWaitsForRetired && !m_leaving) {
            qCDebug(lcReader) << "a window opened while windows out of the history save: the close is given up";
            m_closeWaitsForRetired = false;
            answerClose(false);
        }
        return false;
    }
    if (!m_leaving) {
        // The user has gone on while a window had not answered: the new content shows.
        qCDebug(lcReader) << "a window opened while the stack closes: the close is given up";
        giveUpRunningClose();
        return false;
    }
    // Opened while the host goes (an answer came late): it closes with the others.
    qCDebug(lcReader) << "a window opened while the stack closes: it closes too";
    m_closingWindows.append(window);
    askToSaveAndClose(window);
    return true;
}

void ContentStack::takeOutOfHistory(QWidget* window)
{
    ui->stackedWidget->removeWidget(window);
    forgetWindow(window);
    // Every connection of the window goes: it says nothing more to anyone.
    window->disconnect();
}

void ContentStack::forgetWindow(QWidget* window)
{
    m_externalBrowsing.remove(window);
    if (m_shownIndexView == window)
        m_shownIndexView = nullptr;
}

void ContentStack::retireWindow(QWidget* window)
{
    if (!window)
        return;
    // No late signal of a leaving window reaches the stack; only its answer counts.
    takeOutOfHistory(window);
    // Out of any close: its own answer releases it.
    m_pendingSaves.remove(window);
    m_closedWindows.remove(window);
    m_closingWindows.removeAll(window);
    auto* content = qobject_cast<ContentWidget*>(window);
    if (!content) {
        window->deleteLater();
    } else {
        // Until it answers it still holds the user's work: a close of the stack (a host
        // that leaves, the end of the user's session) waits for it too.
        m_retiring.insert(content);
        connect(content, &ContentWidget::contentSaved, this, &ContentStack::retiredWindowClosed, Qt::UniqueConnection);
        connect(content, &ContentWidget::closeDeclined, this, &ContentStack::retiredWindowDeclined,
                Qt::UniqueConnection);
        connect(content, &QObject::destroyed, this, &ContentStack::retiredWindowGone, Qt::UniqueConnection);
        content->saveContentAndCloseWidget();
    }
    finishCloseWhenAnswered();
}

bool ContentStack::hasWindows() const
{
    return ui->stackedWidget->count() > 0 || !m_retiring.isEmpty();
}

void ContentStack::retiredWindowClosed()
{
    retiredWindowAnswered(sender(), true);
}

void ContentStack::retiredWindowDeclined()
{
    retiredWindowAnswered(sender(), false);
}

void ContentStack::retiredWindowGone(QObject* window)
{
    if (m_destroying || !m_retiring.remove(window))
        return;
    qCDebug(lcReader) << "a window out of the history went before it answered";
    retiredWindowsSettled();
}

void ContentStack::retiredWindowAnswered(QObject* window, bool closed)
{
    if (m_destroying || !m_retiring.remove(window))
        return;
    qCDebug(lcReader) << "a window out of the history answered" << (closed ? "closed" : "it stays");
    disconnect(window, nullptr, this, nullptr);
    auto* widget = static_cast<QWidget*>(window);
    if (closed || m_leaving) {
        // Saved, or the host goes: it goes all the same.
        widget->deleteLater();
    } else {
        // It stays open with what it holds (it has told the user why): back in front,
        // where the user finds it, and a close waiting for it is over.
        bringBack(widget);
        if (std::exchange(m_closeWaitsForRetired, false))
            answerClose(false);
    }
    retiredWindowsSettled();
}

void ContentStack::bringBack(QWidget* window)
{
    qCInfo(lcReader) << "a window taken out of the history stays open: it comes back in front";
    if (auto* map = qobject_cast<MapViewInterface*>(window))
        connect_mapview(map);
    appendWindow(window);
    updateLeftTopBar(ui->stackedWidget->currentIndex() != 0);
    Q_EMIT requestExpandSplit();
}

void ContentStack::retiredWindowsSettled()
{
    if (!m_retiring.isEmpty())
        return;
    // Those waiting for the saves (saveAndAnswer) first, then a close waiting for them.
    const std::vector<std::function<void()>> waiting = std::exchange(m_retiredWaiters, {});
    for (const auto& settled : waiting)
        settled();
    if (std::exchange(m_closeWaitsForRetired, false))
        answerClose(ui->stackedWidget->count() == 0);
}

void ContentStack::doRemoveUselessSheet()
{
    // A content opens: a close still waiting for an answer is over.
    if (m_closing && !m_leaving)
        giveUpRunningClose();
    QStackedWidget* stack = ui->stackedWidget;
    if (stack->count() < 2)
        return;
    for (int i = stack->count() - 1; i > stack->currentIndex(); --i) {
        QWidget* window = stack->widget(i);
        qCDebug(lcReader) << "CANCELLO" << i << window;
        retireWindow(window);
    }
    updateLeftTopBar(true);
}

bool ContentStack::checkAlreadyOpened(const QString& pgrid)
{
    if (pgrid.isEmpty())
        return false;
    QStackedWidget* stack = ui->stackedWidget;
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* window = stack->widget(i);
        const QVariant contentMap = window->property("contentMap");
        qCDebug(lcReader) << "CHECK " << contentMap;
        if (!contentMap.isValid())
            continue;
        if (contentMap.toMap().value(QStringLiteral("pgrid")).toString() != pgrid)
            continue;
        qCDebug(lcReader) << "#### Sheet UGUALE NON DEVO APRIRE IL CONTENUTO";
        if (stack->currentIndex() != i)
            stack->setCurrentIndex(i);
        updateLeftTopBar(true);
        return true;
    }
    return false;
}

void ContentStack::on_backwardButton_clicked()
{
    ui->openExternalButton->hide();
    const int index = ui->stackedWidget->currentIndex();
    if (index < 1)
        return;
    stepAfterSave(index, index - 1, false);
}

void ContentStack::on_forwardButton_clicked()
{
    ui->openExternalButton->hide();
    const int index = ui->stackedWidget->currentIndex();
    if (index < 0 || index >= ui->stackedWidget->count() - 1)
        return;
    stepAfterSave(index, index + 1, true);
}

void ContentStack::stepAfterSave(int from, int to, bool forward)
{
    auto* leaving = qobject_cast<ContentWidget*>(ui->stackedWidget->widget(from));
    auto step = [this, to, forward] {
        QWidget* target = ui->stackedWidget->widget(to);
        if (!target)
            return;
        if (forward)
            qCDebug(lcReader) << "on_forwardButton_clicked" << target->objectName();
        bool flag = true;
        if (target->objectName() == QLatin1String("AutomaticIndexView")) {
            m_shownIndexView = target;
            flag = false;
        }
        ui->stackedWidget->setCurrentWidget(target);
        updateLeftTopBar(flag);
    };
    if (!leaving) {
        step();
        return;
    }
    connect(leaving, &ContentWidget::contentSaveComplete, this, step,
            Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    leaving->saveContent();
}

void ContentStack::saveOpenWidgetsData()
{
    for (int i = 0; i < ui->stackedWidget->count(); ++i) {
        if (auto* window = qobject_cast<ContentWidget*>(ui->stackedWidget->widget(i)))
            window->saveContent();
    }
}

void ContentStack::saveAndAnswer(std::function<void()> done)
{
    // Guarded: a window may go while another saves.
    QList<QPointer<ContentWidget>> windows;
    for (int i = 0; i < ui->stackedWidget->count(); ++i) {
        if (auto* window = qobject_cast<ContentWidget*>(ui->stackedWidget->widget(i)))
            windows.append(window);
    }
    // The windows out of the history are saving already: their answers are waited for.
    const bool retiring = !m_retiring.isEmpty();
    if (windows.isEmpty() && !retiring) {
        if (done)
            done();
        return;
    }
    // One answer per window (its save, or its going), and one for the windows out of
    // the history.
    struct Waiting
    {
        int count = 0;
        std::function<void()> done;
    };
    auto waiting = std::make_shared<Waiting>(Waiting{int(windows.size()) + (retiring ? 1 : 0), std::move(done)});
    auto answered = [waiting] {
        if (--waiting->count == 0 && waiting->done)
            std::exchange(waiting->done, {})();
    };
    if (retiring)
        m_retiredWaiters.push_back(answered);
    for (const QPointer<ContentWidget>& window : std::as_const(windows)) {
        auto once = std::make_shared<bool>(false);
        auto answer = [answered, once] {
            if (!std::exchange(*once, true))
                answered();
        };
        connect(window.data(), &ContentWidget::contentSaveComplete, this, answer,
                Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        connect(window.data(), &QObject::destroyed, this, answer, Qt::SingleShotConnection);
    }
    for (const QPointer<ContentWidget>& window : std::as_const(windows)) {
        if (window)
            window->saveContent();
    }
}

// --- Close protocol -----------------------------------------------------------

void ContentStack::closeAndAnswer(std::function<void(bool closed)> answer)
{
    if (!answer)
        return;
    if (!m_closing && !hasWindows()) {
        answer(true);
        return;
    }
    m_closeAnswers.push_back(std::move(answer));
    // A close under way answers as it ends; its windows have been asked.
    if (m_closing || m_closeWaitsForRetired)
        return;
    if (ui->stackedWidget->count() > 0)
        on_closeButton_clicked();
    else
        answerClose(true);
}

void ContentStack::answerClose(bool closed)
{
    if (m_closeAnswers.empty())
        return;
    // The windows out of the history that still save are part of the close: it ends
    // with their answers.
    if (closed && !m_retiring.isEmpty()) {
        qCDebug(lcReader) << "the close waits for" << m_retiring.size() << "windows out of the history";
        m_closeWaitsForRetired = true;
        return;
    }
    m_closeWaitsForRetired = false;
    // Taken first: an answer may close or open windows again.
    const std::vector<std::function<void(bool)>> answers = std::exchange(m_closeAnswers, {});
    for (const auto& answer : answers)
        answer(closed);
}

void ContentStack::closeContentStack()
{
    on_closeButton_clicked();
}

void ContentStack::closeBeforeLeaving()
{
    m_leaving = true;
    // A close under way goes on: its windows have been asked.
    if (m_closing)
        return;
    on_closeButton_clicked();
}

void ContentStack::on_closeButton_clicked()
{
    Q_EMIT closeButtonPressed();
    hideClipsPanels();
    qCDebug(lcReader) << "ON CLOSE BUTTON START";
    // A later press while windows have not answered asks them again (an editor that
    // hung may answer now); the ones that answered wait for the others.
    askWindowsToClose(m_closing);
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
}

void ContentStack::storeWithoutAsking()
{
    // Guarded: nothing of a store closes a window, but a window may go meanwhile.
    QList<QPointer<ContentWidget>> windows;
    for (int i = 0; i < ui->stackedWidget->count(); ++i) {
        if (auto* window = qobject_cast<ContentWidget*>(ui->stackedWidget->widget(i)))
            windows.append(window);
    }
    for (QObject* retiring : std::as_const(m_retiring)) {
        if (auto* window = qobject_cast<ContentWidget*>(retiring))
            windows.append(window);
    }
    for (const QPointer<ContentWidget>& window : std::as_const(windows)) {
        if (window)
            window->storeWithoutAsking();
    }
}

void ContentStack::askWindowsToClose(bool again)
{
    // The windows are asked top first, and one may ask its user inside its request (a
    // map whose editor ended) while the others wait for their turn: whatever can be
    // stored without a question is stored before any is asked.
    storeWithoutAsking();
    if (!again) {
        m_closingWindows.clear();
        m_closedWindows.clear();
        QStackedWidget* stack = ui->stackedWidget;
        for (int i = stack->count() - 1; i >= 0; --i)
            m_closingWindows.append(stack->widget(i));
        m_closing = !m_closingWindows.isEmpty();
    }
    const QList<QPointer<QWidget>> asked = m_closingWindows;
    m_asking = true;
    for (const QPointer<QWidget>& window : asked) {
        // A window that declined has ended the close: the others are not asked.
        if (!m_closing)
            break;
        if (window && (!again || m_pendingSaves.contains(window)))
            askToSaveAndClose(window);
    }
    m_asking = false;
    finishCloseWhenAnswered();
}

void ContentStack::askToSaveAndClose(QWidget* window)
{
    m_pendingSaves.insert(window);
    auto* content = qobject_cast<ContentWidget*>(window);
    if (!content) {
        closeAnswer(window, true);
        return;
    }
    connect(content, &ContentWidget::contentSaved, this, &ContentStack::windowClosed, Qt::UniqueConnection);
    connect(content, &ContentWidget::closeDeclined, this, &ContentStack::windowDeclinedToClose, Qt::UniqueConnection);
    // A window that goes away before it answers has nothing more to say.
    connect(content, &QObject::destroyed, this, &ContentStack::closingWindowGone, Qt::UniqueConnection);
    content->saveContentAndCloseWidget();
}

void ContentStack::windowClosed()
{
    closeAnswer(sender(), true);
}

void ContentStack::windowDeclinedToClose()
{
    closeAnswer(sender(), false);
}

void ContentStack::closingWindowGone(QObject* window)
{
    if (m_destroying)
        return;
    m_closedWindows.remove(window);
    if (m_pendingSaves.remove(window))
        finishCloseWhenAnswered();
}

void ContentStack::closeAnswer(QObject* window, bool closed)
{
    if (m_destroying)
        return;
    qCDebug(lcReader) << (closed ? "content saved received" : "content close declined");
    // Each request counts once, whatever the window sends after its answer.
    if (!m_pendingSaves.remove(window))
        return;
    // When the host goes, a window that would stay goes with it all the same.
    if (!closed && !m_leaving) {
        if (m_closing)
            giveUpRunningClose(qobject_cast<QWidget*>(window));
        return;
    }
    if (m_closing) {
        m_closedWindows.insert(window);
        finishCloseWhenAnswered();
        return;
    }
    // The answer to a close given up: the window has closed what it showed and goes.
    removeClosedWindow(qobject_cast<QWidget*>(window));
    if (ui->stackedWidget->count() == 0)
        stackEmptied();
    else
        updateLeftTopBar(ui->stackedWidget->currentIndex() != 0);
}

void ContentStack::giveUpRunningClose(QWidget* kept)
{
    m_closing = false;
    // The windows that answered have closed what they showed; the others stay as they
    // are (one that has still to answer goes when it does).
    const QList<QPointer<QWidget>> windows = std::exchange(m_closingWindows, {});
    const QSet<QObject*> closed = std::exchange(m_closedWindows, {});
    for (const QPointer<QWidget>& window : windows) {
        if (window && closed.contains(window))
            removeClosedWindow(window);
    }
    if (kept && ui->stackedWidget->indexOf(kept) >= 0)
        ui->stackedWidget->setCurrentWidget(kept);
    updateLeftTopBar(ui->stackedWidget->currentIndex() != 0);
    answerClose(false);
}

void ContentStack::finishCloseWhenAnswered()
{
    if (m_closing && !m_asking && m_pendingSaves.isEmpty())
        manageContentStackBeforeClosing();
}

void ContentStack::removeClosedWindow(QWidget* window)
{
    if (!window)
        return;
    takeOutOfHistory(window);
    window->deleteLater();
}

void ContentStack::manageContentStackBeforeClosing()
{
    qCDebug(lcReader) << "Chiuso ContentStack";
    m_closing = false;
    m_closedWindows.clear();
    const QList<QPointer<QWidget>> windows = std::exchange(m_closingWindows, {});
    for (const QPointer<QWidget>& window : windows)
        removeClosedWindow(window);
    qCDebug(lcReader) << "StackCount" << ui->stackedWidget->count();
    stackEmptied();
}

void ContentStack::stackEmptied()
{
    if (!m_fullScreen)
        ui->maximizeButton->show();
    m_externalBrowsing.clear();
    m_shownIndexView = nullptr;
    Q_EMIT contentStackClosed();
    answerClose(true);
}

// --- Removing windows ---------------------------------------------------------

void ContentStack::removeCurrentWidget()
{
    QStackedWidget* stack = ui->stackedWidget;
    if (stack->count() == 1) {
        closeContentStack();
        return;
    }
    retireWindow(stack->currentWidget());
}

void ContentStack::removeLastOpenedWidget()
{
    QStackedWidget* stack = ui->stackedWidget;
    if (stack->count() == 0)
        return;
    takeOutOfHistory(stack->widget(stack->count() - 1));
}

void ContentStack::openExternally()
{
    ui->openExternalButton->click();
    closeContentStack();
}

// --- Clips panels -------------------------------------------------------------

bool ContentStack::widgetIsAMap() const
{
    QWidget* current = ui->stackedWidget->currentWidget();
    return current && current->objectName() == QLatin1String("MapsWebView");
}

void ContentStack::setClipsAndMediaClipsButtonsVisibility()
{
    if (!m_clipsWidget || !m_mediaClipsWidget)
        return;
    if (widgetIsAMap()) {
        ui->mediaclipsButton->hide();
    } else {
        m_clipsWidget->refreshClips(QString(), QString());
        ui->mediaclipsButton->setVisible(m_mediaClipsWidget->count() > 0);
    }
    ui->clipsButton->setVisible(m_clipsWidget->count() > 0);
}

void ContentStack::on_clipsUpdated()
{
    if (m_clipsWidget && m_mediaClipsWidget) {
        const std::pair<ClipsWidget*, QWidget*> panels[] = {{m_clipsWidget, ui->clipsButton},
                                                            {m_mediaClipsWidget, ui->mediaclipsButton}};
        for (const auto& [panel, button] : panels) {
            panel->refreshClips(QString(), QString());
            if (panel->count() > 0) {
                button->show();
            } else {
                button->hide();
                panel->hide();
            }
        }
        setClipsAndMediaClipsButtonsVisibility();
    }
    if (m_rightBar)
        m_rightBar->on_clipsUpdated();
}

void ContentStack::relayClipsUpdated()
{
    on_clipsUpdated();
}

void ContentStack::toggleClipsPanel(ClipsWidget* panel, const QString& type)
{
    if (!panel)
        return;
    panel->refreshClips(type, QString());
    panel->setVisible(!panel->isVisible());
    panel->move(0, ui->frame->height());
    panel->resize(width(), 200);
    panel->adjustWidget();
    panel->raise();
}

void ContentStack::on_clipsButton_clicked()
{
    toggleClipsPanel(m_clipsWidget, QStringLiteral("clipping"));
}

void ContentStack::on_mediaclipsButton_clicked()
{
    toggleClipsPanel(m_mediaClipsWidget, QStringLiteral("mediaclipping"));
}

void ContentStack::hideClipsPanels()
{
    if (m_clipsWidget)
        m_clipsWidget->hide();
    if (m_mediaClipsWidget)
        m_mediaClipsWidget->hide();
}

void ContentStack::mousePressEvent(QMouseEvent* event)
{
    hideClipsPanels();
    QWidget::mousePressEvent(event);
}

void ContentStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (ClipsWidget* panel : {m_clipsWidget.data(), m_mediaClipsWidget.data()}) {
        if (!panel)
            continue;
        panel->resize(width(), 200);
        panel->adjustWidget();
    }
    QTimer::singleShot(500, this, &ContentStack::callBackAlert);
}

// --- Tools notice -------------------------------------------------------------

void ContentStack::callBackAlert()
{
    if (m_toolsNotice)
        m_toolsNotice->resize(width(), 60);
}

void ContentStack::showToolsDisabledInfo(pgr::ToolConfig tool)
{
    Q_UNUSED(tool);
    if (!m_toolsNotice)
        return;
    m_toolsNotice->show();
    m_toolsNotice->raise();
    m_toolsNotice->startTimerToClose();
    QTimer::singleShot(1500, this, &ContentStack::callBackAlert);
}

void ContentStack::followCurrentTool()
{
    // A drawing tool picked while a document of the openers is in front: its
    // annotations will not be kept, which the notice says.
    if (!m_toolsNotice || !isVisible())
        return;
    QWidget* current = ui->stackedWidget->currentWidget();
    if (!current || (!current->inherits("ToolsViewWidget") && !current->inherits("WebViewWidget")))
        return;
    const pgr::ToolConfig tool = Globals::getInstance()->getCurrentTool();
    const QString name = tool.getName();
    if (name == QLatin1String("select") || name == QLatin1String("hand"))
        return;
    showToolsDisabledInfo(tool);
}

// --- Right bar and full screen ------------------------------------------------

void ContentStack::wireToolsViewToRightBar(QObject* view)
{
    if (!view)
        return;
    const QMetaObject* meta = view->metaObject();
    if (meta->indexOfSignal("clipsUpdated()") >= 0)
        connect(view, SIGNAL(clipsUpdated()), this, SLOT(relayClipsUpdated()), Qt::UniqueConnection);
    if (meta->indexOfSignal("performClipAnimation()") >= 0)
        connect(view, SIGNAL(performClipAnimation()), this, SIGNAL(performClipAnimation()), Qt::UniqueConnection);
}

void ContentStack::wireToolsViewExternalToRightBar(QObject* view, bool mediaNavigator)
{
    if (!view)
        return;
    const QMetaObject* meta = view->metaObject();
    if (meta->indexOfSlot("refreshCurrentPage()") >= 0) {
        for (ClipsWidget* panel : {m_clipsWidget.data(), m_mediaClipsWidget.data()}) {
            if (panel)
                connect(panel, SIGNAL(clipDeleted(QString)), view, SLOT(refreshCurrentPage()));
        }
    }
    if (meta->indexOfSignal("documentNotFoundError(QString)") >= 0)
        connect(view, SIGNAL(documentNotFoundError(QString)), this, SIGNAL(resourceNotFound(QString)));
    if (meta->indexOfSignal("openDocumentOk()") < 0)
        return;
    if (mediaNavigator)
        connect(view, SIGNAL(openDocumentOk()), this, SLOT(on_mediaNavigator_mediaOpened()), Qt::UniqueConnection);
    else
        connect(view, SIGNAL(openDocumentOk()), this, SLOT(documentWindowOpened()), Qt::UniqueConnection);
}

void ContentStack::documentWindowOpened()
{
    if (auto* window = qobject_cast<QWidget*>(sender()))
        on_externalDocumentOpened(window);
}

void ContentStack::setFullScreenMode()
{
    m_fullScreen = true;
    ui->maximizeButton->hide();
    ui->backwardButton->hide();
    ui->forwardButton->hide();
}

void ContentStack::hideMaximizeButton()
{
    ui->maximizeButton->hide();
}

void ContentStack::on_maximizeButton_clicked()
{
    Q_EMIT maximizeButtonClicked();
}
