/*
 * Chooses how many pages to keep cached, offers that choice in the tools menu, and runs the
 * window's two overlays, the clip confirmation and the download dialog. The default size depends
 * on the processor architecture, which tests can override; the menu writes a new choice to the
 * same settings key that the start-up size is read from. Each overlay is held in a member that is
 * cleared when it goes, and the clip confirmation uses that member to ignore requests while one is
 * running.
 */
#include "shell/mainwindow.h"

#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "library/library.h"
#include "dialogs/modalmanager.h"
#include "shell/shelllog.h"

#include <QActionGroup>
#include <QDebug>
#include <QMenu>
#include <QSysInfo>

namespace {

// Hands out a reference to one static string, so what the test setter writes is what the reader
// below sees.
QString& mainWindowCpuArchitecture()
{
    static QString architecture;
    return architecture;
}

// An empty override means the real architecture, so setting an empty string undoes a forced one.
QString mainWindowCpuArchitectureName()
{
    const QString& forced = mainWindowCpuArchitecture();
    return forced.isEmpty() ? QSysInfo::currentCpuArchitecture() : forced;
}

} // namespace

bool MainWindow::cpuArchitectureIsI386()
{
    return mainWindowCpuArchitectureName() == QLatin1String("i386");
}

void MainWindow::setCpuArchitectureForTests(const QString& architecture)
{
    mainWindowCpuArchitecture() = architecture;
}

// The i386 test comes first and wins over the others: i386 gives 1, DVD mode or Windows 7 gives 3,
// and the rest 6.
int MainWindow::determineMaxCachedPages()
{
    QString fallback;
    if (cpuArchitectureIsI386())
        fallback = QStringLiteral("1");
    else if (!Globals::dvdMode && !QSysInfo::prettyProductName().contains(QLatin1String("Windows 7")))
        fallback = QStringLiteral("6");
    else
        fallback = QStringLiteral("3");
    // A text that is not a number gives 0.
    return pgr::PgConfig::getInstance()->findOne(QString::fromLatin1(pgr::keys::pageCacheMaxSize), fallback).toInt();
}

// A current size outside the three offered, such as 4, leaves no entry ticked and all of them
// enabled.
void MainWindow::buildCachePageMenu(int current)
{
    QMenu* submenu = m_menuTool->addMenu(QStringLiteral("Precaricamento pagine"));
    submenu->setObjectName(QStringLiteral("menuCachePages"));
    m_cacheGroup = new QActionGroup(this);
    m_cacheGroup->setExclusive(true);
    const std::pair<const char*, int> sizes[] = {{"Ridotto", 1}, {"Medio", 3}, {"Elevato", 6}};
    for (const auto& [text, value] : sizes) {
        auto* action = new QAction(QLatin1String(text), m_cacheGroup);
        action->setCheckable(true);
        action->setData(value);
        // The size in force is shown ticked and cannot be picked again.
        action->setChecked(value == current);
        action->setEnabled(value != current);
    }
    submenu->addActions(m_cacheGroup->actions());
    connect(m_cacheGroup, &QActionGroup::triggered, this, [this](QAction* picked) {
        const int value = picked->data().toInt();
        // The exclusive group moves the tick by itself, but not the enabled state, which has to
        // follow by hand.
        for (QAction* action : m_cacheGroup->actions())
            action->setEnabled(action->data().toInt() != value);
        // Kitaboo pages on show adopt it at once through the settings' signal; new
        // pages get the size determined at start-up.
        pgr::PgConfig::getInstance()->setConfig(QString::fromLatin1(pgr::keys::pageCacheMaxSize), value);
    });
}

void MainWindow::on_performClipAnimation()
{
    qCDebug(lcShell) << "perform clip animation";
    if (m_clipFrame)
        return;
    // The overlay's own confirmation: the same look and timing as on the pages.
    m_clipFrame = new ModalManager(this);
    m_clipFrame->setObjectName(QStringLiteral("clipConfirmation"));
    connect(m_clipFrame.data(), &ModalManager::finished, this, &MainWindow::on_performClipAnimationFinished);
    m_clipFrame->raise();
    m_clipFrame->endOnInput();
    m_clipFrame->performClipAnimation();
}

void MainWindow::on_performClipAnimationFinished()
{
    if (!m_clipFrame)
        return;
    m_clipFrame->hide();
    // This runs from the frame's own signal, so the frame is deleted later, not at once; clearing
    // the member lets the next request build a new one.
    m_clipFrame->deleteLater();
    m_clipFrame = nullptr;
}

void MainWindow::openModalManager()
{
    if (m_modalManager)
        m_modalManager->deleteLater();
    m_modalManager = new ModalManager(this);
    coverWithOverlay(m_modalManager);
    m_modalManager->setupDownloadUI(QStringLiteral("contenuti"));
    m_modalManager->raise();
    connect(
        m_modalManager.data(), &ModalManager::stopButton_clicked, this,
        [this] {
            if (m_modalManager) {
                m_modalManager->deleteLater();
                m_modalManager = nullptr;
            }
            // The download is stopped while the content stack still exists; the teardown follows.
            if (ContentStackPage* contentStack = pageOf<PageKind::ContentStack>())
                contentStack->stopDownload();
            tearDownContentStack();
            // In the chapters view the current page stays; otherwise, or without a library, the
            // window goes back to the page at the return index.
            if (!Globals::library || Globals::library->getCurrentViewType() != Library::Chapters)
                on_contentStackClosed();
        },
        Qt::SingleShotConnection);
}
