// The right bar's popups: closing them all, placing them against the bar and the
// buttons that open them.
#include "foundation/uihelpers.h"
#include "legends/legendindexmenu.h"
#include "legends/legendindexopener.h"
#include "legends/legendwidget.h"
#include "rightbar/clipswidget.h"
#include "rightbar/medianavigatorwidget.h"
#include "rightbar/optionswidget.h"
#include "rightbar/rightbarwidget.h"
#include "rightbar/toolswidget.h"
#include "ui_rightbarwidget.h"

#include <QPushButton>
#include <QResizeEvent>

// Hides whatever is open and gives the buttons handled here their plain icons back. After it
// returns these popups are all hidden, so a handler that toggles its popup must read isVisible()
// before calling it. The legend window is not touched here.
void RightBarWidget::closePopups()
{
    for (ClipsWidget* panel : {m_clipsPanel.data(), m_mediaClipsPanel.data()}) {
        if (panel && panel->isVisible())
            panel->hide();
    }
    if (m_toolPalette && m_toolPalette->isVisible()) {
        m_ui->toolsButton->setIcon(QIcon(QStringLiteral(":/icons/Tools.png")));
        m_toolPalette->hide();
    }
    // Deferred: this also runs from a slot reached through a strip's own signal.
    for (QPointer<OptionsWidget>& popup : m_optionPopups) {
        // The option strips are given up and not just hidden. Clearing the pointer at once makes
        // the strip count as gone although the object lives on until its deferred deletion.
        if (popup) {
            popup->hide();
            popup->deleteLater();
            popup.clear();
        }
    }
    const struct
    {
        QWidget* popup;
        QPushButton* button;
        QString icon;
    } others[] = {
        {m_glossaryList, m_ui->glossaryButton, QStringLiteral(":/icons/Glossary.png")},
        {m_mediaNavigator, m_ui->mediaNavigatorButton, QStringLiteral(":/icons/medianavigator.png")},
        {m_helpList, m_ui->helpButton, QStringLiteral(":/icons/Help.png")},
        {m_extraContentsList, m_ui->extraContentButton, QStringLiteral(":/icons/autoindex@2x.png")},
        {m_searchPopup, m_ui->searchButton, QStringLiteral(":/icons/Search.png")},
    };
    for (const auto& other : others) {
        // A button's icon is reset only if its popup was open; popups not created yet are null and
        // skipped.
        if (other.popup && other.popup->isVisible()) {
            other.popup->hide();
            other.button->setIcon(QIcon(other.icon));
        }
    }
    if (m_legendIndexMenu && m_legendIndexMenu->isVisible()) {
        m_legendIndexMenu->hide();
        m_ui->legendIndexButton->setIcon(QIcon(get2xPixmap(QStringLiteral(":/icons/indice-btn.png"))));
    }
}

// Centres the popup on its button, with its right edge 50 pixels from the parent's. In a parent
// 1000 wide a strip of 176 starts at 774; beside a button 50 high at 200, a popup 30 high starts
// at 210. The popup must have its final size before the call.
void RightBarWidget::placeOptionPopup(QWidget* popup, QPushButton* button, int parentWidth)
{
    const int b = button->mapTo(this, QPoint(0, 0)).y();
    popup->move(parentWidth - 50 - popup->width(), y() + b + (button->height() - popup->height()) / 2);
}

// Places the popups in the coordinates of the bar's parent, most of them ending 50 pixels from its
// right edge. Hidden popups are placed too, so that they are in position when shown; the legend
// window is moved only while visible.
void RightBarWidget::doPopupPositioning()
{
    QWidget* screen = parentWidget();
    if (!screen)
        return;
    const int width = screen->width();
    const int height = screen->height();
    const int left = width - 50;
    for (ClipsWidget* panel : {m_clipsPanel.data(), m_mediaClipsPanel.data()}) {
        if (panel) {
            panel->resize(200, height);
            panel->move(left - panel->width(), y());
        }
    }
    if (m_toolPalette) {
        m_toolPalette->resize(200, height);
        m_toolPalette->move(left - m_toolPalette->width(), y());
    }
    if (m_legendIndexMenu) {
        m_legendIndexMenu->resize(m_legendIndexMenu->width(), height);
        m_legendIndexMenu->move(left - m_legendIndexMenu->width(), y());
    }
    if (m_legendWindow && m_legendWindow->isVisible())
        placeLegendWindow();
    for (int n = 1; n <= 4; ++n) {
        if (OptionsWidget* popup = optionPopup(n))
            placeOptionPopup(popup, optionButton(n), width);
    }
    // Gives the button's height within the bar; y() of the bar has to be added to reach the
    // parent's coordinates.
    const auto buttonY = [this](QPushButton* button) { return button->mapTo(this, QPoint(0, 0)).y(); };
    if (m_glossaryList)
        m_glossaryList->move(left - m_glossaryList->width(), y() + buttonY(m_ui->glossaryButton));
    if (m_mediaNavigator) {
        m_mediaNavigator->resize(m_mediaNavigator->width(), height);
        m_mediaNavigator->move(left - m_mediaNavigator->width(), y());
    }
    if (m_helpList)
        m_helpList->move(left - m_helpList->width(), y() + buttonY(m_ui->helpButton));
    if (m_extraContentsList) {
        const int at = y() + buttonY(m_ui->extraContentButton);
        if (m_extraContentsList->height() <= 150) {
            m_extraContentsList->move(left - m_extraContentsList->width(), at);
        } else {
            // A long list ends 50 pixels above the bottom; its pointer still points
            // at the button.
            const int top = height - 50 - m_extraContentsList->getPopupListHeight();
            m_extraContentsList->move(left - m_extraContentsList->width(), top);
            m_extraContentsList->updateTriangleYPosition(at - top);
        }
    }
    if (m_searchPopup)
        placeOptionPopup(m_searchPopup, m_ui->searchButton, width);
}

// Without a y the window keeps its present height and only its horizontal place is worked out
// anew.
void RightBarWidget::placeLegendWindow(std::optional<int> y)
{
    QWidget* screen = parentWidget();
    QWidget* reading = m_legendWindow ? m_legendWindow->parentWidget() : nullptr;
    if (!screen || !reading || !m_legendIndexMenu)
        return;
    // Worked out in the bar's parent, placed in the reading area.
    const QPoint now = screen->mapFromGlobal(reading->mapToGlobal(m_legendWindow->pos()));
    // With a parent 1000 wide and a menu of 250, the menu starts at 700 and the window at 550.
    QPoint at(screen->width() + 50 - 2 * m_legendIndexMenu->width(), y.value_or(now.y()));
    // A window that would pass the bottom is raised to end 20 pixels above it: 300 high at 600 in
    // a parent of 800, it moves to 480.
    if (at.y() + m_legendWindow->height() > screen->height())
        at.setY(screen->height() - m_legendWindow->height() - 20);
    m_legendWindow->move(reading->mapFromGlobal(screen->mapToGlobal(at)));
}

// The popups are not laid out with the bar, so they have to be moved by hand whenever its size
// changes.
void RightBarWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    doPopupPositioning();
}

void RightBarWidget::on_toolsButton_clicked()
{
    if (!m_toolPalette)
        return;
    // An open palette is only closed. Otherwise the other popups go first, and the palette is
    // placed before it is shown so that it does not appear at an old position.
    if (m_toolPalette->isVisible()) {
        m_ui->toolsButton->setIcon(QIcon(QStringLiteral(":/icons/Tools.png")));
        m_toolPalette->hide();
        return;
    }
    closePopups();
    doPopupPositioning();
    m_ui->toolsButton->setIcon(QIcon(QStringLiteral(":/icons/Tools_over.png")));
    m_toolPalette->show();
    m_toolPalette->raise();
}

void RightBarWidget::on_glossaryButton_clicked()
{
    if (!m_glossaryList)
        return;
    // Read before closePopups, which hides the list: asked afterwards, it would always seem closed
    // and a second click would open it again.
    const bool open = m_glossaryList->isVisible();
    closePopups();
    if (open)
        return;
    // One glossary opens at once, without the list.
    if (m_glossaryList->count() == 1) {
        Q_EMIT glossaryRequested(m_glossaryList->getGlossaryNameAt(0));
        return;
    }
    doPopupPositioning();
    m_ui->glossaryButton->setIcon(QIcon(QStringLiteral(":/icons/Glossary_over.png")));
    m_glossaryList->show();
    m_glossaryList->raise();
}

void RightBarWidget::on_mediaNavigatorButton_clicked()
{
    // The navigator is made on the first click. The pointer is tested again because it may still
    // be null afterwards.
    if (!m_mediaNavigator)
        initMediaNavigator();
    if (!m_mediaNavigator)
        return;
    if (m_mediaNavigator->isVisible()) {
        m_ui->mediaNavigatorButton->setIcon(QIcon(QStringLiteral(":/icons/medianavigator.png")));
        m_mediaNavigator->hide();
        return;
    }
    closePopups();
    doPopupPositioning();
    m_ui->mediaNavigatorButton->setIcon(QIcon(QStringLiteral(":/icons/medianavigator-over.png")));
    m_mediaNavigator->show();
    m_mediaNavigator->raise();
    // Sent only when the panel opens, not when the click closes it.
    Q_EMIT mediaNavigatorView(m_volume.getIsbn());
}

void RightBarWidget::on_mediaNavigatorClose()
{
    // Closes by way of the toggle, which relies on the navigator being visible; on a hidden one
    // the same call would open it.
    on_mediaNavigatorButton_clicked();
}

void RightBarWidget::on_legendIndexButton_clicked()
{
    if (!m_legendIndexMenu)
        return;
    // An open legend window is given up on every click, whether the menu then opens or closes. The
    // pointer is cleared here so that doPopupPositioning below finds no window to place.
    if (m_legendWindow) {
        LegendIndexOpener::getInstance().destroy();
        m_legendWindow.clear();
    }
    if (m_legendIndexMenu->isVisible()) {
        m_legendIndexMenu->hide();
        m_ui->legendIndexButton->setIcon(QIcon(get2xPixmap(QStringLiteral(":/icons/indice-btn.png"))));
        return;
    }
    closePopups();
    doPopupPositioning();
    m_ui->legendIndexButton->setIcon(QIcon(get2xPixmap(QStringLiteral(":/icons/indice-btn-white.png"))));
    m_legendIndexMenu->show();
    m_legendIndexMenu->raise();
}

void RightBarWidget::on_helpButton_clicked()
{
    if (!m_helpList)
        return;
    // As with the glossary, the state has to be taken before closePopups changes it.
    const bool open = m_helpList->isVisible();
    closePopups();
    if (open)
        return;
    doPopupPositioning();
    m_ui->helpButton->setIcon(QIcon(QStringLiteral(":/icons/Help_over.png")));
    m_helpList->show();
    m_helpList->raise();
}

void RightBarWidget::on_extraContentButton_clicked()
{
    if (!m_extraContentsList)
        return;
    const bool open = m_extraContentsList->isVisible();
    closePopups();
    if (open)
        return;
    // One entry opens at once, without the list.
    if (m_extraContentsList->count() == 1) {
        m_extraContentsList->openLinkDirectly();
        return;
    }
    doPopupPositioning();
    m_ui->extraContentButton->setIcon(QIcon(QStringLiteral(":/icons/autoindex-over@2x.png")));
    m_extraContentsList->show();
    m_extraContentsList->raise();
}

void RightBarWidget::on_searchButton_clicked()
{
    if (!m_searchPopup)
        return;
    const bool open = m_searchPopup->isVisible();
    closePopups();
    if (open)
        return;
    // The search popup is placed like an option strip, centred on its button, and not at a fixed
    // height.
    doPopupPositioning();
    m_ui->searchButton->setIcon(QIcon(QStringLiteral(":/icons/Search_over.png")));
    m_searchPopup->show();
    m_searchPopup->raise();
}

void RightBarWidget::on_closePanelButton()
{
    // The menu is already hidden when closePopups runs, which therefore skips its button; the last
    // line restores that icon.
    if (m_legendIndexMenu)
        m_legendIndexMenu->hide();
    closePopups();
    m_ui->legendIndexButton->setIcon(QIcon(get2xPixmap(QStringLiteral(":/icons/indice-btn.png"))));
}
