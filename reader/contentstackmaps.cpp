// The content stack's concept maps with the map chooser and map nodes, the board
// and the automatic indexes. Their windows are appended after any forward windows.

#include "content/contentreference.h"
#include "contentwindows/automaticindexinterface.h"
#include "contentwindows/boardviewinterface.h"
#include "contentwindows/mapviewinterface.h"
#include "dialogs/chooseoptiondialog.h"
#include "events/eventsink.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "library/library.h"
#include "reader/contentstack.h"
#include "reader/readerlog.h"
#include "rightbar/clipswidget.h"
#include "ui_contentstack.h"
#include "userdata/map.h"

#include <QDebug>
#include <QStackedWidget>

// Puts concept maps, the board and automatic indexes on the content stack, each in a window from
// its interface's createWindow, or shows a notice when that gives null. A page's map request
// closes the other content windows and ends in openMap, which reuses an open map or appends a new
// one; the chooser passes the picked map to openContent instead. Maps are recognised by the key
// stored as "pgrid" in their contentMap property, so openMap and the page request must form that
// key alike. The board is found by its type.
void ContentStack::openMap(const QString& mapId, QList<QString> nodes, const QString& templateKey)
{
    qCDebug(lcReader) << "mapID:" << mapId << " template: " << templateKey << "nodes:" << nodes;
    // A template's name wins over the map's own id: mapId "m1" with template "t1" gives the key
    // "t1", and with an empty template "m1". Maps of one template thus share one key.
    const QString key = templateKey.isEmpty() ? mapId : templateKey;
    if (checkAlreadyOpened(key)) {
        if (auto* open = qobject_cast<MapViewInterface*>(ui->stackedWidget->currentWidget())) {
            for (const QString& node : std::as_const(nodes))
                open->insertNode(node);
        }
        return;
    }
    MapViewInterface* window = MapViewInterface::createWindow(this);
    if (!window) {
        showNotImplemented(QStringLiteral("map"));
        return;
    }
    Q_EMIT requestExpandSplit();
    const QString isbn = pgr::ContentReference::getInstance().getSelectedBook();
    window->openMap(mapId, isbn);
    for (const QString& node : std::as_const(nodes))
        window->insertNode(node);
    window->setProperty("contentMap", QVariantMap{{QStringLiteral("pgrid"), key}});
    appendWindow(window);
    recordExternalOffer(window, QUrl(pgr::ResourceManager().getMapsDir().filePath(mapId)), window->objectName());
    connect_mapview(window);
    updateLeftTopBar(true);
    // The event is built only when there is a listener. It reports the library's current unit, or
    // the stack's own when there is no library.
    if (analytics::reportingListener()) {
        const pgr::Unit current = Globals::library ? Globals::library->currentUnit() : m_unit;
        const ChapterEventInfo info = ChapterEventInfo::createEventInfoFromUnit(current);
        analytics::post([isbn, info, mapId](analytics::IEventListener& l) { l.mapView(isbn, info, mapId); });
    }
}

// The start of a drag in a clips panel is passed to the map, and the end of the drag closes the
// panel. A panel that is null now is skipped and gets no connection from this call.
void ContentStack::connect_mapview(MapViewInterface* view)
{
    for (ClipsWidget* panel : {m_clipsWidget.data(), m_mediaClipsWidget.data()}) {
        if (!panel)
            continue;
        connect(panel, &ClipsWidget::startClipDrag, view, &MapViewInterface::on_startClipDrag);
        connect(view, &MapViewInterface::stopClipDrag, panel, &QWidget::close);
    }
    connect(view, &MapViewInterface::printEvent, this, &ContentStack::printEvent);
}

void ContentStack::on_pageView_mapRequested(pgr::PageInfo page, QString mapPgrid)
{
    m_currentPage = page;
    const QList<pgr::Map> maps = pgr::Map().findByPgrId(mapPgrid);
    const QString templateName = maps.isEmpty() ? QString() : maps.first().getTemplateName();
    qCDebug(lcReader) << "mapTemplate" << templateName;
    // The window that already shows the map asked for is brought to the front as it
    // is: closing its map first would leave it empty under that map's name.
    const QString key = templateName.isEmpty() ? mapPgrid : templateName;
    // Counting down keeps the remaining indexes right if a close takes its window out of the
    // stack: after index 2 goes, 0 and 1 are where they were.
    for (int i = ui->stackedWidget->count() - 1; i >= 0; --i) {
        QWidget* widget = ui->stackedWidget->widget(i);
        if (qobject_cast<MapViewInterface*>(widget) &&
            widget->property("contentMap").toMap().value(QStringLiteral("pgrid")).toString() == key)
            continue;
        if (auto* window = qobject_cast<ContentWidget*>(widget))
            window->saveContentAndCloseWidget();
    }
    openMap(mapPgrid, {}, templateName);
}

// The dialog is shown without waiting, so this method returns before a choice is made; the
// selection lambda therefore holds its own copies of contentMap and page.
void ContentStack::showMapsModal(QVariantMap contentMap, pgr::PageInfo page)
{
    const QString bookMap = contentMap.value(QStringLiteral("pgrid")).toString();
    QList<DialogOption*> options{new DialogOption(bookMap, QStringLiteral("Mappa del libro"))};
    for (const pgr::Map& map : pgr::Map().findByTemplateName(contentMap.value(QStringLiteral("templateId")).toString())) {
        if (map.getSheetPgrId() == QLatin1String("TEMPORARY") || map.getVolumeIsbn() != m_unit.getVolumeIsbn())
            continue;
        const QString title = map.getTitle().isEmpty() ? QStringLiteral("Mappa senza titolo") : map.getTitle();
        options.append(new DialogOption(map.getPgrId(), title));
    }
    auto* dialog = new ChooseOptionDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTitle(QStringLiteral("Apertura mappa"));
    dialog->setMessage(QStringLiteral("Scegli la mappa che vuoi aprire:"));
    dialog->setOptions(options);
    // The options are ours; they go with the dialog.
    connect(dialog, &QObject::destroyed, dialog, [options] { qDeleteAll(options); });
    dialog->setConfirmButtonText(QStringLiteral("Apri"));
    connect(dialog, &ChooseOptionDialog::dialogOptionSelected, this, [this, contentMap, page](DialogOption* option) {
        QVariantMap chosen = contentMap;
        // The option's value is a map id, and the book's own id marks the template. With pgrid
        // "b1", choosing "b1" sets isTemplate to true, while choosing "u7" adds mapId "u7", sets
        // isTemplate to false and keeps pgrid "b1".
        if (option->value() == contentMap.value(QStringLiteral("pgrid")).toString()) {
            chosen.insert(QStringLiteral("isTemplate"), true);
        } else {
            chosen.insert(QStringLiteral("mapId"), option->value());
            chosen.insert(QStringLiteral("isTemplate"), false);
        }
        openContent(page, chosen, false);
    });
    dialog->show();
}

// Works only on the window in front: false tells the caller that it is not a map and nothing was
// added. An empty list on a map still gives true.
bool ContentStack::addMapNode(const QList<QString>& texts)
{
    auto* map = qobject_cast<MapViewInterface*>(ui->stackedWidget->currentWidget());
    if (!map)
        return false;
    for (const QString& text : texts)
        map->insertNode(text);
    return true;
}

// True means a board is left open, false that it was retired or could not be created. A board
// behind other windows comes forward instead of closing. The unit matters only for a new board; an
// existing one is kept whatever unit is passed.
bool ContentStack::toggleBlackboard(const pgr::Unit& unit)
{
    QStackedWidget* stack = ui->stackedWidget;
    for (int i = 0; i < stack->count(); ++i) {
        auto* board = qobject_cast<BoardViewInterface*>(stack->widget(i));
        if (!board)
            continue;
        if (i != stack->currentIndex()) {
            stack->setCurrentWidget(board);
            updateLeftTopBar(true);
            return true;
        }
        // A board that is the only window stays, so toggling does not empty the stack.
        if (stack->count() == 1)
            return true;
        // The board saves what was drawn before it goes.
        retireWindow(board);
        updateLeftTopBar(true);
        return false;
    }
    BoardViewInterface* board = BoardViewInterface::createWindow(this);
    if (!board) {
        showNotImplemented(QStringLiteral("blackboard"));
        return false;
    }
    wireToolsViewToRightBar(board);
    connect(board, &BoardViewInterface::printEvent, this, &ContentStack::printEvent);
    connect(board, &BoardViewInterface::boardChanged, this, &ContentStack::boardsView, Qt::UniqueConnection);
    board->openBlackboard(unit);
    appendWindow(board);
    setupExternalBrowsing(QUrl(), QStringLiteral("browser"));
    updateLeftTopBar(true);
    return true;
}

// Builds a new index on each call, without looking for one already open. The external button is
// hidden first, so it stays hidden even when no index can be created.
void ContentStack::automaticIndexAction(const QVariant& value, const QString& filter)
{
    qCDebug(lcReader) << "VALUE " << value;
    ui->openExternalButton->hide();
    AutomaticIndexInterface* index = AutomaticIndexInterface::createWindow(this);
    if (!index) {
        showNotImplemented(QStringLiteral("openAutomaticIndex"));
        return;
    }
    index->init(value.toString(), filter);
    connect(index, &AutomaticIndexInterface::openAudioRequested, this, &ContentStack::openAudioRequested);
    connect(index, &AutomaticIndexInterface::mapRequested, this, &ContentStack::on_pageView_mapRequested);
    connect(index, &AutomaticIndexInterface::openPageItemRequested, this,
            [this](pgr::PageInfo page, QVariantMap item) { openContent(page, item, false); });
    connect(index, &AutomaticIndexInterface::resource404NotFound, this,
            qOverload<QList<QString>, pgr::Unit>(&ContentStack::resource404NotFound));
    connect(index, &AutomaticIndexInterface::cacheVariantMap, this, &ContentStack::cacheVariantMap);
    appendWindow(index);
    index->show();
    m_shownIndexView = index;
    updateLeftTopBar(false);
    Q_EMIT contentLoaded();
}
