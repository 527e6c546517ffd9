/*
 * Builds the bar and its popups, loads a volume into them and passes the popups' requests on as
 * signals. The constructor creates the popups only under a parent, and setVolume then fills the
 * tool settings, the palette and the button visibility from the library's book. It sets the
 * current tool last, because the bar's reaction to that change reads the settings. The media
 * navigator is built separately, by initMediaNavigator, from the volume that setVolume stored. The
 * popups are children of the bar's parent and can vanish before the bar, which is why their
 * pointers are checked before use.
 */
#include "rightbar/rightbarwidget.h"

#include "content/contentreference.h"
#include "content/xmlparserinterface.h"
#include "foundation/globals.h"
#include "legends/legendcontroller.h"
#include "legends/legendindexmenu.h"
#include "legends/legendindexopener.h"
#include "legends/legendwidget.h"
#include "library/book.h"
#include "library/library.h"
#include "rightbar/clipswidget.h"
#include "rightbar/medianavigatorwidget.h"
#include "rightbar/optionswidget.h"
#include "rightbar/rightbarlog.h"
#include "rightbar/toolswidget.h"
#include "ui_rightbarwidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QPushButton>

RightBarWidget::RightBarWidget(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui_RightBarWidget>())
{
    m_ui->setupUi(this);
    // The search is recursive, so buttons nested deeper in the frame get the same icon size.
    const QList<QPushButton*> buttons = m_ui->frame->findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        button->setIconSize(QSize(26, 26));

    m_ui->toolButton->setIcon(QIcon(QStringLiteral(":/icons/Arrow_cursor_over.png")));
    m_ui->toolButton->show();
    hideOptionButtons();
    // These two stay hidden until setVolume finds media or a passages index in the book.
    m_ui->mediaNavigatorButton->hide();
    m_ui->legendIndexButton->hide();

    if (QWidget* screen = parentWidget()) {
        // Both clips panels report deletions to the same slot, which passes the id on and
        // schedules one counter refresh.
        m_clipsPanel = new ClipsWidget(true, screen, QStringLiteral("clipping"));
        m_clipsPanel->hide();
        connect(m_clipsPanel, &ClipsWidget::clipDeleted, this, &RightBarWidget::on_clipDeleted);
        m_mediaClipsPanel = new ClipsWidget(true, screen, QStringLiteral("mediaclipping"));
        m_mediaClipsPanel->hide();
        connect(m_mediaClipsPanel, &ClipsWidget::clipDeleted, this, &RightBarWidget::on_clipDeleted);
        m_toolPalette = new ToolsWidget(screen);
        m_toolPalette->hide();
        m_glossaryList = new GlossarySelectWidget(screen);
        m_glossaryList->hide();
        connect(m_glossaryList, &GlossarySelectWidget::glossaryRequested, this, &RightBarWidget::on_glossaryRequested);
        m_searchPopup = new SearchWidget(screen);
        m_searchPopup->hide();
        connect(m_searchPopup, &SearchWidget::searchActionRequested, this, &RightBarWidget::on_searchActionRequested);
        m_helpList = new InfoPopupWidget(InfoPopupWidget::HelpList, screen);
        m_helpList->hide();
        connect(m_helpList, &InfoPopupWidget::onItemClicked, this, &RightBarWidget::on_itemClicked);
        m_extraContentsList = new InfoPopupWidget(InfoPopupWidget::ExtraContentsList, screen);
        m_extraContentsList->hide();
        connect(m_extraContentsList, &InfoPopupWidget::onItemClicked, this, &RightBarWidget::on_itemClicked);
        connect(m_extraContentsList, &InfoPopupWidget::automatiIndexClicked, this,
                &RightBarWidget::on_automatiIndexClicked);
        m_legendIndexMenu = new LegendIndexMenu(screen);
        connect(m_legendIndexMenu, &LegendIndexMenu::openPageRequested, this, &RightBarWidget::doOpenPageRequested);
        connect(m_legendIndexMenu, &LegendIndexMenu::showLegend, this, &RightBarWidget::doShowLegend);
        connect(m_legendIndexMenu, &LegendIndexMenu::doclose, this, &RightBarWidget::on_closePanelButton);
    }
    doPopupPositioning();

    // Takes up the book already selected. With no selection, or an ISBN that has no record, the
    // bar stays without a volume until setVolume is called; of several records the first is used.
    const QString selected = pgr::ContentReference::getInstance().getSelectedBook();
    if (!selected.isEmpty()) {
        const QList<pgr::Volume> found = pgr::Volume().findByIsbn(selected);
        if (!found.isEmpty())
            setVolume(found.first());
    }
    // Connected after the setVolume above, so the "select" set there does not come back to the bar
    // during construction. The tool button already has its arrow icon and the option buttons are
    // hidden, so nothing is missed.
    connect(Globals::getInstance(), &Globals::currentToolChanged, this, &RightBarWidget::on_currentToolChanged);
}

// The popups belong to the bar's parent; only the option strips are the bar's to
// release, and closing them does.
RightBarWidget::~RightBarWidget()
{
    // A strip that the parent has already destroyed has left its QPointer null, and deleting null
    // does nothing, so either order of destruction works.
    for (QPointer<OptionsWidget>& popup : m_optionPopups)
        delete popup.data();
}

OptionsWidget* RightBarWidget::optionPopup(int n) const
{
    // Callers count from 1 and the array from 0: popup 1 is slot 0, and 0 or 5 gives null instead
    // of an access out of bounds.
    return n >= 1 && n <= 4 ? m_optionPopups.at(n - 1).data() : nullptr;
}

QPushButton* RightBarWidget::optionButton(int n) const
{
    switch (n) {
    case 1:
        return m_ui->toolconf1Button;
    case 2:
        return m_ui->toolconf2Button;
    case 3:
        return m_ui->toolconf3Button;
    case 4:
        return m_ui->toolconf4Button;
    default:
        return nullptr;
    }
}

void RightBarWidget::setVolume(const pgr::Volume& volume)
{
    // Stays null when there is no library or it does not hold the ISBN; each later use of book has
    // to allow for that.
    Book* book = Globals::library ? Globals::library->getBook(volume.getIsbn()) : nullptr;
    closePopups();
    hideOptionButtons();
    // Decided by the volume's own record, so it works even without a book in the library.
    m_ui->spacerButton->setVisible(volume.getBookFormat() == QLatin1String("kitaboo"));
    m_ui->legendIndexButton->hide();
    // Drops the options the user chose for the previous book, together with the groups the option
    // buttons stood for.
    m_toolSettings.clear();
    m_optionGroups.clear();
    // Stored even when no book was found; initMediaNavigator and volume() rely on it.
    m_volume = volume;

    // A volume whose book the library does not hold (removed meanwhile, or a record
    // not loaded yet) offers no tools and no book buttons.
    const QList<pgr::ToolConfig> tools = book ? book->availableTools() : QList<pgr::ToolConfig>{};
    if (!book)
        qCWarning(lcRightbar) << "right bar: no book in the library for" << volume.getIsbn();
    // Keyed by name, so of two tools with the same name the later one stays in the settings, while
    // the palette below receives the whole list.
    for (const pgr::ToolConfig& tool : tools)
        m_toolSettings.insert(tool.getName(), tool);
    if (m_toolPalette)
        m_toolPalette->setToolConfigs(tools);

    // The list is filled as part of the condition: setVolume runs only if the list exists, and its
    // result decides whether the button appears.
    m_ui->glossaryButton->setVisible(m_glossaryList && m_glossaryList->setVolume(volume));
    XmlParserInterface* parser = book ? book->parser() : nullptr;
    m_ui->mediaNavigatorButton->setVisible(parser && !parser->mediaList().isEmpty());
    // The passages index of a book of the program's own format with legends.
    const bool legends = LegendController::getInstance().available();
    qCDebug(lcRightbar) << "LegendController::getInstance().available()" << (legends ? "true" : "false");
    // All three conditions are needed: a book in the library, the right format and available
    // legends. The menu is created and its button shown on this same result.
    const bool passages = book && book->format() == QLatin1String("pagora") && legends;
    if (passages && m_legendIndexMenu)
        m_legendIndexMenu->create();
    // Filled before the button is decided below, since count() has to reflect the new volume.
    if (m_extraContentsList)
        m_extraContentsList->setInfoPopupWidgetContents(volume);
    m_ui->extraContentButton->setVisible(m_extraContentsList && m_extraContentsList->count() >= 1);
    m_ui->legendIndexButton->setVisible(passages && m_legendIndexMenu);

    m_ui->toolButton->setIcon(QIcon(QStringLiteral(":/icons/Arrow_cursor_over.png")));
    if (book && book->format() == QLatin1String("kitaboo")) {
        m_ui->searchButton->hide();
        m_ui->helpButton->hide();
    }
    // Must stay last: the change signal runs on_currentToolChanged, which looks the tool up in
    // m_toolSettings and would otherwise find the old or empty settings.
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
}

void RightBarWidget::refreshInfopopups(const pgr::Volume& volume)
{
    // Both lists are closed before they are refilled, so the user does not see entries change in
    // an open popup.
    if (m_extraContentsList)
        m_extraContentsList->hide();
    if (m_helpList)
        m_helpList->hide();
    if (m_extraContentsList)
        m_extraContentsList->setInfoPopupWidgetContents(volume);
    if (m_helpList)
        m_helpList->setInfoPopupWidgetContents(volume);
    // This can take the button away but not bring it back; setVolume decides it both ways.
    if (!m_extraContentsList || m_extraContentsList->count() < 1)
        m_ui->extraContentButton->hide();
}

void RightBarWidget::resetTool()
{
    closePopups();
    m_ui->toolButton->setIcon(QIcon(QStringLiteral(":/icons/Arrow_cursor_over.png")));
    Globals::getInstance()->setCurrentTool(QStringLiteral("select"));
}

void RightBarWidget::setBookmarkIcon(bool bookmarked)
{
    // The icon shows what a click would do, not the present state: a bookmarked page gets the
    // remove icon.
    m_ui->bookmarkButton->setIcon(
        QIcon(bookmarked ? QStringLiteral(":/icons/Bookmark_remove.png") : QStringLiteral(":/icons/Bookmark_add.png")));
}

void RightBarWidget::hideUselessButton()
{
    m_ui->glossaryButton->hide();
    m_ui->helpButton->hide();
    m_ui->extraContentButton->hide();
    m_ui->bookmarkButton->hide();
}

void RightBarWidget::configureForMaps()
{
    // setVolume decides the glossary and extra content buttons anew, so hiding them here lasts
    // only if this is called after it.
    m_ui->bookmarkButton->hide();
    m_ui->searchButton->hide();
    m_ui->glossaryButton->hide();
    m_ui->helpButton->hide();
    m_ui->extraContentButton->hide();
}

void RightBarWidget::hideBookshelfMapButtons()
{
    // The tool button and the option buttons are left as they are; only the buttons tied to a
    // book's content go.
    hideUselessButton();
    m_ui->legendIndexButton->hide();
    m_ui->mediaNavigatorButton->hide();
    m_ui->searchButton->hide();
}

void RightBarWidget::hideSearchButton()
{
    m_ui->searchButton->hide();
}

void RightBarWidget::showSearchButton()
{
    m_ui->searchButton->show();
}

void RightBarWidget::on_bookmarkButton_clicked()
{
    // The icon is not switched here; it changes only when setBookmarkIcon is called with the new
    // state.
    Q_EMIT bookMarksChanged();
}

void RightBarWidget::doOpenPageRequested(int unit, int page, int legend, bool flag)
{
    qCDebug(lcRightbar) << "doOpenPageRequested" << unit << page << legend << flag;
    // A flagged request is logged and then dropped: no page is asked for and the index menu stays
    // open.
    if (flag)
        return;
    Q_EMIT openPageRequested(unit, page, legend);
    if (m_legendIndexMenu)
        m_legendIndexMenu->hide();
}

void RightBarWidget::doShowLegend(int legend, QPoint at)
{
    QWidget* screen = parentWidget();
    LegendIndexOpener& opener = LegendIndexOpener::getInstance();
    QWidget* reading = opener.hostWidget();
    // Checked before create, as the reading area is needed to convert the click and the bar's
    // parent to place the window.
    if (!screen || !m_legendIndexMenu || !reading)
        return;
    // Beside the panel, 130 pixels above the click; the window itself lies over the
    // reading area, so the point is taken there.
    m_legendWindow = opener.create(legend, reading->mapFromGlobal(at));
    if (!m_legendWindow)
        return;
    // The same click is converted a second time, now to the bar's parent, in whose coordinates the
    // height is given: a click at 400 there asks for 270.
    placeLegendWindow(screen->mapFromGlobal(at).y() - 130);
    m_legendWindow->raise();
}

void RightBarWidget::on_glossaryRequested(QString name)
{
    // Choosing an entry closes the list, unlike a search request, which leaves its popup open.
    closePopups();
    Q_EMIT glossaryRequested(name);
}

void RightBarWidget::on_searchActionRequested(QString text)
{
    Q_EMIT searchActionRequested(text);
}

void RightBarWidget::on_itemClicked(InfoPopup popup)
{
    Q_EMIT openInfopopupActionRequest(popup);
}

void RightBarWidget::on_automatiIndexClicked(QVariant value, QString name)
{
    // Receivers get the name in capitals, so "Indice" arrives as "INDICE"; the value passes
    // unchanged.
    Q_EMIT autoMaticIndexActionRequest(value, name.toUpper());
}

void RightBarWidget::on_mediaNavigatorMediaSelected(QString title, QString filePath, QString unitPgrid)
{
    Q_EMIT mediaNavigator_mediaSelected(title, filePath, unitPgrid);
}

void RightBarWidget::doRefreshAction()
{
    // Null until initMediaNavigator has run, and then there is nothing to refresh.
    if (m_mediaNavigator)
        m_mediaNavigator->doRefreshAction();
}

MediaNavigatorWidget* RightBarWidget::mediaNavigator() const
{
    return m_mediaNavigator;
}

void RightBarWidget::initMediaNavigator()
{
    QWidget* screen = parentWidget();
    if (!screen)
        return;
    m_mediaNavigator = new MediaNavigatorWidget(screen);
    m_mediaNavigator->hide();
    // Joined signal to signal, so the report leaves the bar unchanged without a slot in between.
    connect(m_mediaNavigator, &MediaNavigatorWidget::resource404NotFound, this, &RightBarWidget::resource404NotFound);
    connect(m_mediaNavigator, &MediaNavigatorWidget::close, this, &RightBarWidget::on_mediaNavigatorClose);
    connect(m_mediaNavigator, &MediaNavigatorWidget::mediaSelected, this,
            &RightBarWidget::on_mediaNavigatorMediaSelected);
    // With an id of -1 the navigator exists but stays without a volume. Leaving before the start
    // signal keeps startMediaLoading and stopMediaLoading in pairs.
    if (m_volume.getId() == -1)
        return;
    Q_EMIT startMediaLoading(QStringLiteral("Attendere, caricamento Media..."));
    // Once round the event loop, so that the message paints.
    QCoreApplication::processEvents();
    m_mediaNavigator->setVolume(m_volume);
    Q_EMIT stopMediaLoading();
}
