/*
 * Chooses a format plugin for a document, opens the document with it and records the page
 * structure the view then works from. The opening methods drop the previous plugin, create the new
 * one, hand it the view's modes and background colour, and only then ask it to open. Structure,
 * current page and current pair change together at the end, just before openDocumentOk; the file
 * openers report a failure by an error signal instead. The tools-layer methods are plain defaults
 * for derived views.
 */
#include "docview/docview.h"

#include "catalog/bookpaths.h"
#include "catalog/unit.h"
#include "content/contentreference.h"
#include "docview/docplugin.h"
#include "docview/docpluginfactory.h"
#include "docview/docviewlog.h"
#include "docview/plugins/emptyplugin.h"
#include "docview/plugins/imageplugin.h"
#include "docview/plugins/pdfplugin.h"
#include "foundation/resourcemanager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QShortcut>

DOCView::DOCView(QWidget* parent) : QGraphicsView(parent), docStructure(QString(), QString())
{
    // A PDF opened in the view renders on threads that are already running.
    pgr::pdflib::View::warmUp();
    // The parent owns the scene: setScene() takes no ownership.
    docScene = new QGraphicsScene(this);
    setScene(docScene);
    QPixmap white(visibleSize());
    white.fill(Qt::white);
    pageImage = new QGraphicsPixmapItem(white);
    // The page picture lies at the bottom; DOCPlugin::place puts items at z 100, above it.
    pageImage->setZValue(0);
    docScene->addItem(pageImage);
    const double ratio = devicePixelRatioF();
    // The scene is measured in device pixels: a visible area of 800 x 600 at ratio 2 gives a scene
    // of 1600 x 1200.
    docScene->setSceneRect(0, 0, visibleSize().width() * ratio, visibleSize().height() * ratio);
    show();
    qCInfo(lcDocview) << "DocView created";

    // With the window context the arrow keys turn pages even while another widget of the same
    // window has the focus.
    auto* left = new QShortcut(QKeySequence(Qt::Key_Left), this);
    left->setContext(Qt::WindowShortcut);
    connect(left, &QShortcut::activated, this, &DOCView::goToPrev);
    auto* right = new QShortcut(QKeySequence(Qt::Key_Right), this);
    right->setContext(Qt::WindowShortcut);
    connect(right, &QShortcut::activated, this, &DOCView::goToNext);
}

DOCView::~DOCView()
{
    qCInfo(lcDocview) << "DocView destroyed";
    // This only schedules the plugin's deletion and clears the pointer; the loop below finds the
    // plugin again through its parent.
    deletePlugin();
    // A plugin waiting for deletion is a child of this view or of nothing: delete it now,
    // while the view it renders for still exists.
    const auto children = findChildren<DOCPlugin*>(Qt::FindDirectChildrenOnly);
    // Deleting an object that still has a deleteLater() pending is allowed: Qt drops its posted
    // events. The list is a copy, so it stays valid while the children go.
    for (DOCPlugin* child : children)
        delete child;
}

// ---- Tools layer: the plain view's neutral answers ----

QPointF DOCView::toolMapToScene(const QPoint& point)
{
    return mapToScene(point);
}

void DOCView::setToolsDragMode(bool drag)
{
    setDragMode(drag ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
    // While dragging, the scene takes no input, so a press pans the page instead of reaching an
    // item under the pointer.
    setInteractive(!drag);
}

QPixmap DOCView::grabRect(QRect rect)
{
    // The rectangle is measured in the viewport, which stands inside the view's frame.
    return viewport()->grab(rect);
}

QString DOCView::chapterPgrId()
{
    return docStructure.getUnitPgrId();
}

QString DOCView::getPageRef(QPointF)
{
    return QString();
}

QPair<QString, QPointF> DOCView::getPageRefOff(QPointF)
{
    return {QString(), QPointF(0, 0)};
}

QPoint DOCView::getPanValue()
{
    return QPoint(0, 0);
}

// The scene takes ownership of the item.
void DOCView::addToolItem(QString, QGraphicsItem* item)
{
    if (item)
        docScene->addItem(item);
}

// Takes the item off without deleting it: ownership passes to the caller. An item already taken
// off, or standing in another scene, is left alone.
void DOCView::delToolItem(QGraphicsItem* item)
{
    if (item && item->scene() == docScene)
        docScene->removeItem(item);
}

QList<QGraphicsItem*> DOCView::getItems()
{
    // The list holds everything in the scene, the page picture included, not just items added by
    // tools.
    return items();
}

void DOCView::checkForDeletablesWidgets(QRect) {}
void DOCView::startClipAnimation() {}
void DOCView::showLinkerItem(QString) {}
void DOCView::showNoteEditorWidget(QString) {}
void DOCView::showToolEditorWidget(QString) {}
void DOCView::showMediaCapture(QString, QPointF) {}
void DOCView::showAudioCapture(QString) {}
void DOCView::eraseAnnotations(QList<QVariant>, QString) {}
void DOCView::annotationCreated(const pgr::Annotation&) {}

// ---- Plugin choice and opening ----

QString DOCView::getPluginType() const
{
    return plugin ? plugin->getType() : QString();
}

// Leaves the view without a page widget. The widget's pointer is read before the proxy is emptied,
// because afterwards the view has no other way to reach it for hiding.
void DOCView::releasePageProxy()
{
    if (!pageProxy)
        return;
    // The carried widget belongs to the plugin that made it; the proxy must not take it
    // along. Unembedded, it would show as a window of its own: it waits hidden.
    QWidget* widget = pageProxy->widget();
    if (pageProxy->scene())
        pageProxy->scene()->removeItem(pageProxy);
    pageProxy->setWidget(nullptr);
    delete pageProxy.data();
    if (widget)
        widget->hide();
}

void DOCView::deletePlugin()
{
    // The proxy goes first, while the plugin and the widget it carries still exist.
    releasePageProxy();
    if (plugin) {
        // Deferred deletion lets plugin code that is still on the call stack finish. Clearing the
        // pointer at once makes the view count as having no plugin in the meantime, and a new one
        // can be set while the old one waits.
        plugin->deleteLater();
        plugin = nullptr;
        qCDebug(lcDocview) << "PluginDestroyed";
    }
}

bool DOCView::selectPlugin(const QString& path, const QString& type, bool extra)
{
    deletePlugin();
    // A given type wins over the file name, and both are lowered: type "PDF" gives "pdf", while
    // "cover.JPG" without a type gives "jpg".
    const QString key = type.isEmpty() ? QFileInfo(path).suffix().toLower() : type.toLower();
    if (extra) {
        // The extra flag overrides the key altogether. With no maker registered the pointer stays
        // null, and the return below turns that into false.
        plugin = DOCPluginFactory::create(DOCPluginFactory::extraActivities(), this);
        return plugin;
    }
    if (key == QLatin1String("pdf")) {
        plugin = new PDFPlugin(this, this);
        render2x = true;
        return true;
    }
    if (key == QLatin1String("jpg") || key == QLatin1String("png") || key == QLatin1String("jpeg")) {
        // Made without a parent, so the child clean-up in the destructor does not reach it; its
        // deletion comes from deletePlugin().
        plugin = new ImagePlugin(this, nullptr);
        return true;
    }
    // "swf" and "browser" pages are shown by the web views' plugins, registered at start-up.
    if (key == QLatin1String("swf") || key == QLatin1String("browser")) {
        plugin = DOCPluginFactory::create(key, this);
        return plugin;
    }
    // The earlier plugin is already released here, so a refused type leaves the view with none.
    return false;
}

void DOCView::openDocument(QString path, QString _type, QString _unitPGRID)
{
    qCInfo(lcDocview) << "Opening document(" << _type << "):" << path;
    // Kept for the error message, since _type may be cleared or replaced below.
    const QString givenType = _type;
    static const QStringList known{QStringLiteral("swf"), QStringLiteral("pdf"), QStringLiteral("jpg"),
                                   QStringLiteral("browser")};
    // An unlisted type is cleared, not refused, so selectPlugin() goes by the suffix: type "png"
    // is not in the list, yet "page.png" still gets the image plugin. The comparison is
    // case-sensitive, so "PDF" is cleared too.
    if (!known.contains(_type)) {
        qCWarning(lcDocview) << "Unknown document type:" << _type;
        _type = QString();
    }
    // Tested before selectPlugin(), so a missing file leaves the document on show in place. Paths
    // of type "browser" are passed on untested.
    if (!QFileInfo::exists(path) && _type != QLatin1String("browser")) {
        qCWarning(lcDocview) << "Document not found at path:" << path;
        Q_EMIT documentNotFoundError(path);
        return;
    }
    // Comes after the existence test, so a periodic table not typed "browser" is redirected only
    // if its Flash file exists.
    if (path.contains(QLatin1String("tavolaperiodica.swf")) || path.contains(QLatin1String("tavola-periodica.swf"))) {
        // The periodic table is shown by its local web app instead of the Flash file.
        path = pgr::ResourceManager().getWebappsDir(QStringLiteral("tavola_periodica/index.html")).absolutePath();
        _type = QStringLiteral("browser");
    }
    if (!selectPlugin(path, _type, false)) {
        qCWarning(lcDocview) << "Plugin error" << path << _type;
        Q_EMIT openDocumentError(QStringLiteral("Unsupported type for document: %1 (%2)").arg(path, givenType));
        return;
    }
    // Step 1 is scale 1 + (1 - 1) * 0.125 = 1, so a new document does not inherit the zoom of the
    // last.
    zoomStep = 1;
    // The modes and the colour live in the view and outlast its plugins, so each new plugin is
    // told them before it opens anything.
    plugin->setPagePresentationMode(presentationMode);
    plugin->setPageViewMode(viewMode);
    plugin->setBackgroundColor(backgroundColor[0], backgroundColor[1], backgroundColor[2]);
    if (!plugin->openDocument(path)) {
        qCWarning(lcDocview) << "Plugin error" << path;
        deletePlugin();
        Q_EMIT openDocumentError(path);
        return;
    }
    try {
        // Worked out in locals first: if first() throws because there are no pages, the members
        // keep their earlier values.
        const pgr::DocStructure structure = pgr::DocStructure::trivial(plugin->getPageCount(), _unitPGRID);
        const pgr::PageInfo first = structure.first();
        docStructure = structure;
        currentPage = first;
        currentPair = docStructure.completePair(first);
    } catch (const pgr::PageNotFound&) {
        // A document whose plugin reports no pages cannot be shown.
        qCWarning(lcDocview) << "Plugin error: no pages in" << path;
        deletePlugin();
        Q_EMIT openDocumentError(path);
        return;
    }
    Q_EMIT openDocumentOk();
}

// Opens a document whose page structure the caller already has. Unlike the overload above, it
// checks neither that the file exists nor the type against a list, so a file the plugin cannot
// open ends in openDocumentError, not documentNotFoundError.
void DOCView::openDocument(QString path, pgr::DocStructure structure, QString _type, bool extra)
{
    qCInfo(lcDocview) << "openDocument using DocStructure" << path;
    if (!selectPlugin(path, _type, extra)) {
        qCInfo(lcDocview) << "Unsupported type for document" << _type;
        Q_EMIT openDocumentError(QStringLiteral("Unsupported type for document: %1 (%2)").arg(path, _type));
        return;
    }
    zoomStep = 1;
    plugin->setPagePresentationMode(presentationMode);
    plugin->setPageViewMode(viewMode);
    if (extra) {
        plugin->setSWFExtraActivities();
        // The unit comes from the argument because docStructure still describes the previous
        // document at this point.
        const QString folder = unitFolder(structure.getUnitPgrId());
        if (folder.isEmpty()) {
            deletePlugin();
            qCWarning(lcDocview) << "Error opening document " << path << ": no unit" << structure.getUnitPgrId();
            Q_EMIT openDocumentError(QStringLiteral("Error opening pdf document: %1 (%2)").arg(path, _type));
            return;
        }
        // The plugin gets its unit folder before openDocument(); without a folder the opening is
        // given up above.
        plugin->setupUnitPath(folder);
    }
    plugin->setBackgroundColor(backgroundColor[0], backgroundColor[1], backgroundColor[2]);
    bool opened = plugin->openDocument(path);
    pgr::PageInfo first;
    if (opened) {
        try {
            first = structure.first();
        } catch (const pgr::PageNotFound&) {
            opened = false; // a structure without pages has nothing to show
        }
    }
    if (!opened) {
        deletePlugin();
        qCInfo(lcDocview) << "Error opening document " << path;
        Q_EMIT openDocumentError(QStringLiteral("Error opening pdf document: %1 (%2)").arg(path, _type));
        return;
    }
    // Stored only once nothing can fail the opening any more, so the error returns above leave the
    // earlier structure and pages in the members.
    docStructure = structure;
    currentPage = first;
    currentPair = docStructure.completePair(first);
    Q_EMIT openDocumentOk();
}

QString DOCView::unitFolder(const QString& unitPgrid) const
{
    // The folder of the unit in the selected book, checked by the unit record so that
    // neither the ISBN nor the folder name can lead out of the user's folder.
    const QString isbn = pgr::ContentReference::getInstance().getSelectedBook();
    try {
        const pgr::Unit unit = pgr::Unit().findByPgrIdAndVolumeISBN(unitPgrid, isbn);
        const QDir folder = unit.getAssetsBaseDir();
        if (!pgr::isMissingFolder(folder))
            return folder.absolutePath() + QLatin1Char('/');
    } catch (const QString& error) {
        qCWarning(lcDocview) << "No unit" << unitPgrid << "in book" << isbn << ":" << error;
    }
    // A failed lookup, thrown as a QString, and a missing folder both end here, so the caller
    // needs only one isEmpty() test.
    return QString();
}

// Shows a structure that has no document file behind it, such as a board.
void DOCView::openDocument(pgr::DocStructure structure)
{
    qCInfo(lcDocview) << "Empty Plugin?";
    deletePlugin();
    plugin = new EmptyPlugin(this, this);
    zoomStep = 1;
    plugin->setPagePresentationMode(presentationMode);
    plugin->setPageViewMode(viewMode);
    plugin->setBackgroundColor(backgroundColor[0], backgroundColor[1], backgroundColor[2]);
    // The empty plugin takes the number of pages in place of a path: a structure of 12 pages opens
    // "12".
    plugin->openDocument(QString::number(structure.getPages().size()));
    pgr::PageInfo first;
    try {
        first = structure.first();
    } catch (const pgr::PageNotFound&) {
        // A board without pages: keep the default page on show.
        qCWarning(lcDocview) << "Empty document structure for unit" << structure.getUnitPgrId();
    }
    // Unlike the file openers, this one accepts a structure without pages: first is then a default
    // PageInfo, and openDocumentOk is still emitted.
    docStructure = structure;
    currentPage = first;
    currentPair = docStructure.completePair(first);
    Q_EMIT openDocumentOk();
}

// Swaps in a fresh PDF plugin whatever the path's suffix, keeping the structure, current pages and
// zoom step. It emits no signal: a failure is only logged, and the new plugin stays in place.
void DOCView::reopen(QString _path)
{
    deletePlugin();
    plugin = new PDFPlugin(this, this);
    plugin->setPagePresentationMode(presentationMode);
    plugin->setPageViewMode(viewMode);
    plugin->setBackgroundColor(backgroundColor[0], backgroundColor[1], backgroundColor[2]);
    if (!plugin->openDocument(_path))
        qCWarning(lcDocview) << "Cannot reopen" << _path;
}
