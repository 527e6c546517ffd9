/*
 * Shows one automatic index as a QML list and turns a click on a row into a signal. init builds
 * the model, hands it to QML and loads the page; until it has run, no row can be opened. A click
 * enters through open, which catches errors, and openRow then resolves the row against the unit's
 * configuration and asks for the resource to be opened, reports missing files or tells the user
 * that it failed. The row number is kept so that doRefreshAction can go through the same steps
 * again.
 */
#include "legends/automaticindexview.h"

#include "catalog/unit.h"
#include "content/contentreference.h"
#include "content/docstructure.h"
#include "content/unitconfig.h"
#include "dialogs/alertmanager.h"
#include "foundation/globals.h"
#include "guards/guardedtextdocument.h"
#include "guards/qmlguard.h"
#include "legends/automaticindexmodel.h"
#include "legends/legendslog.h"
#include "legends/mapimporter.h"
#include "legends/resourceschecker.h"
#include "library/book.h"
#include "library/library.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// A click that opens nothing says so. The message comes once the click has returned to
// the list: a box waits in its own event loop, in which the view may go.
void indexViewTellNotOpened()
{
    // Queued on the application object instead of the view, so the message still arrives when the
    // view has been deleted meanwhile.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { AlertManager::contentCantBeOpen(); }, Qt::QueuedConnection);
}

} // namespace

// The resource initialiser has to be declared outside any namespace.
static void automaticIndexViewUseCompiledQml()
{
    // The initialiser of a local static runs on the first call only, so a second index window does
    // not register the resources again.
    static const bool registered = [] {
        Q_INIT_RESOURCE(legends_qml);
        return true;
    }();
    Q_UNUSED(registered);
}

// The widgets and layouts end up as children of the window, which owns them; the struct only keeps
// pointers, so deleting it frees no widget.
void Ui_AutomaticIndexView::setupUi(QWidget* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("AutomaticIndexView"));
    window->setWindowTitle(QStringLiteral("Form"));
    window->resize(400, 300);
    window->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    window->setStyleSheet(QStringLiteral("background-color:#fff"));

    verticalLayout = new QVBoxLayout(window);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    view = pgr::makeGuardedQuickWidget(window);
    view->setObjectName(QStringLiteral("view"));
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setMinimumSize(400, 0);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    verticalLayout->addWidget(view);

    verticalFrame = new QFrame(window);
    verticalFrame->setObjectName(QStringLiteral("verticalFrame"));
    verticalFrame->setMinimumSize(300, 50);
    horizontalLayout = new QHBoxLayout(verticalFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(6, 0, 6, 0);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(verticalFrame);
}

AutomaticIndexView::AutomaticIndexView(QWidget* parent) : AutomaticIndexInterface(parent), ui(new Ui_AutomaticIndexView)
{
    ui->setupUi(this);
}

AutomaticIndexView::~AutomaticIndexView()
{
    // The list goes before the model it shows.
    delete ui->view;
    // A child deleted here leaves its parent's list, so the QObject destructor does not delete it
    // again. Without a call of init the pointer is null and nothing happens.
    delete m_model;
    delete ui;
}

void AutomaticIndexView::install()
{
    AutomaticIndexInterface::setFactory([](QWidget* parent) { return new AutomaticIndexView(parent); });
}

QQuickWidget* AutomaticIndexView::quickView() const
{
    return ui->view;
}

void AutomaticIndexView::init(const QString& type, const QString& title)
{
    qCDebug(lcLegends) << "index width" << type;
    // The indexes' entries are read with the book's table of contents, which no
    // other screen may have asked for yet.
    if (Globals::library) {
        if (Book* book = Globals::library->getBook(pgr::ContentReference::getInstance().getSelectedBook()))
            book->tocEntries();
    }
    // The title becomes the model's name and the type, set at the end, its filter; the store is
    // asked with both.
    m_model = new AutoMaticIndexModel(title, this);
    QQmlContext* context = ui->view->rootContext();
    // The context properties are set before the source, so that the page's bindings find these
    // names when they are first evaluated.
    context->setContextProperty(QStringLiteral("controller"), this);
    context->setContextProperty(QStringLiteral("indexListModel"), m_model);
    // Cut to a whole number: a ratio of 1.5 reaches QML as 1.
    context->setContextProperty(QStringLiteral("pixelratio"), int(devicePixelRatioF()));
    // The book's page labels go through it: what their markup names is not read.
    context->setContextProperty(QStringLiteral("TextGuard"), new pgr::QmlTextGuard(this));
    automaticIndexViewUseCompiledQml();
    ui->view->setSource(QUrl(QStringLiteral("qrc:/qml/indexview/IndexView.qml")));
    if (ui->view->status() == QQuickWidget::Error) {
        for (const QQmlError& error : ui->view->errors())
            qCWarning(lcLegends) << "index view failed:" << error.toString();
    }
    // Filling comes last, so the loaded list receives its rows through the model's insertion
    // signals. It is done even when the page failed to load.
    m_model->setFilterName(type);
}

void AutomaticIndexView::addResourceMissing(QString name)
{
    m_missing.append(name);
}

void AutomaticIndexView::doRefreshAction()
{
    qCDebug(lcLegends) << "RefreshAction" << m_currentIndex;
    // The row is looked up in the model and its files on disk once more, so an entry reported
    // missing opens now if its files have arrived. The number names the same entry only while the
    // rows have not been rebuilt.
    open(m_currentIndex);
}

void AutomaticIndexView::open(int row)
{
    // Called from the QML click: nothing may escape into the event loop.
    try {
        openRow(row);
    } catch (const QString& error) {
        // A thrown QString is no std::exception, hence a handler of its own.
        qCWarning(lcLegends) << "automatic index entry" << row << "not opened:" << error;
        indexViewTellNotOpened();
    } catch (const std::exception& error) {
        qCWarning(lcLegends) << "automatic index entry" << row << "not opened:" << error.what();
        indexViewTellNotOpened();
    }
}

void AutomaticIndexView::openRow(int row)
{
    // Stored before anything can fail, so that a refresh repeats this row even when the attempt
    // ends in a report of missing files.
    m_currentIndex = row;
    // Names left from an earlier click would be reported again and would keep a video that is
    // present from opening.
    m_missing.clear();
    if (!m_model)
        return;
    const QString isbn = pgr::ContentReference::getInstance().getSelectedBook();
    const QVariantMap entry = m_model->getModelAt(row);
    const QString unitPgrid = entry.value(QStringLiteral("unitPgrid")).toString();
    pgr::Unit unit;
    try {
        unit = pgr::Unit().findByPgrIdAndVolumeISBN(unitPgrid, isbn);
    } catch (const QString&) {
        // An index of a unit the catalogue does not hold: nothing to open or fetch.
        qCWarning(lcLegends) << "automatic index entry" << row << ": unit" << unitPgrid << "of" << isbn
                             << "not in the catalogue";
        indexViewTellNotOpened();
        return;
    }
    pgr::UnitConfig config(unit);
    config.openConfig();
    const QString type = entry.value(QStringLiteral("resourceType")).toString();
    const QString packageName = entry.value(QStringLiteral("packageName")).toString();

    // Without the unit's configuration neither the file nor the page can be resolved, so the base
    // contents and the entry's own package are reported together and nothing more is checked.
    if (!config.isPresent()) {
        qCDebug(lcLegends) << "Config non presente **";
        addResourceMissing(QStringLiteral("base"));
        addResourceMissing(packageName);
        Q_EMIT resource404NotFound(m_missing, unit);
        return;
    }

    QVariantMap content;
    const QString path = config.getAssetAbsolutePath(entry.value(QStringLiteral("assetPath")).toString()).first;
    content.insert(QStringLiteral("assetAbsolutePath"), path);
    content.insert(QStringLiteral("pgrid"), entry.value(QStringLiteral("resourcePgrid")));
    content.insert(QStringLiteral("type"), type);

    pgr::PageInfo page;
    try {
        // A page that cannot be found does not stop the opening: whatever is thrown, the request
        // goes out with an empty PageInfo.
        page = config.getDocStructure().getPageWithPgrId(entry.value(QStringLiteral("pagePgrid")).toString());
    } catch (...) {
        qCDebug(lcLegends) << "Exception Catched";
        page = pgr::PageInfo();
    }

    // A missing path is noted for any type, but the link branch relies on its own check and
    // returns without looking at m_missing.
    const bool present = QFileInfo::exists(path);
    if (!present)
        addResourceMissing(path);

    // An audio track or a map archive that is not on disk is fetched first, like a
    // video: playing or importing it would only fail.
    const auto reportMissingFile = [&] {
        // The path is already in the list, so the report holds two names: the file, then its
        // package.
        addResourceMissing(packageName);
        Q_EMIT resource404NotFound(m_missing, unit);
    };

    if (type == QLatin1String("audio")) {
        if (!present)
            return reportMissingFile();
        const QVariantMap audio{
            {QStringLiteral("chapter_pgrid"), unit.getDirName()},
            {QStringLiteral("chapter_displayTitle"), unit.getDisplayTitle()},
            {QStringLiteral("chapter_caption"), unit.getCaption()},
            {QStringLiteral("title"), entry.value(QStringLiteral("assetPath")).toString()},
            {QStringLiteral("pgrid"), entry.value(QStringLiteral("resourcePgrid")).toString()},
            {QStringLiteral("page"), entry.value(QStringLiteral("pagePgrid")).toString()},
            {QStringLiteral("page_number"), entry.value(QStringLiteral("pageLabel")).toString()},
            {QStringLiteral("isbn"), isbn},
        };
        Q_EMIT openAudioRequested(path, QStringLiteral("AutomaticIndexView"), audio);
        return;
    }
    if (type == QLatin1String("map")) {
        if (!present)
            return reportMissingFile();
        const QString map = pgr::MapImporter::importMap(path, isbn, content.value(QStringLiteral("pgrid")).toString());
        if (map.isEmpty()) {
            // No map to open: asking for one without its pgrid would open an empty map.
            qCWarning(lcLegends) << "map of the automatic index not imported:" << path;
            indexViewTellNotOpened();
            return;
        }
        Q_EMIT mapRequested(page, map);
        return;
    }
    if (type == QLatin1String("link")) {
        // A link is opened with the item from the unit's configuration, not with the map built
        // above, because that item carries the contents list checked below.
        QVariantMap item = config.getPageItemForPage(page, content.value(QStringLiteral("pgrid")).toString());
        item.insert(QStringLiteral("unitPgrid"), unitPgrid);
        // In DVD mode the link is opened without this check.
        if (!Globals::dvdMode) {
            QList<QPair<QString, QString>> contents;
            const QList<QVariant> listed = item.value(QStringLiteral("contents")).toList();
            for (const QVariant& element : listed) {
                qCInfo(lcLegends) << "entry" << element;
                const QList<QVariant> parts = element.toList();
                // A missing part becomes an empty string and a repeated pair is dropped: (a, b),
                // (a, b), (c) leaves (a, b) and (c, "").
                const QPair<QString, QString> pair(parts.value(0).toString(), parts.value(1).toString());
                if (!contents.contains(pair))
                    contents.append(pair);
            }
            ResourcesChecker checker;
            const QMap<QString, QVariant> missing = checker.checkToMap(contents, config.getUnit());
            // The first missing content in list order ends the attempt. If two are missing, the
            // second is reported only when the entry is opened again after the first has arrived.
            for (const auto& pair : std::as_const(contents)) {
                if (missing.contains(pair.first)) {
                    Q_EMIT resource404NotFound(missing.value(pair.first).toStringList(), config.getUnit());
                    return;
                }
            }
        }
        Q_EMIT openPageItemRequested(page, item);
        return;
    }
    if (type == QLatin1String("video")) {
        QString subtitles = entry.value(QStringLiteral("subtitles")).toString();
        // The subtitles' path is passed on without a look at the disk; only the video file decides
        // whether the entry opens.
        if (!subtitles.isEmpty())
            subtitles = config.getAssetAbsolutePathWithSuffix(subtitles, {QStringLiteral("xml")}).first;
        content.insert(QStringLiteral("subtitles"), subtitles);
        if (!present)
            addResourceMissing(packageName);
    }
    // Videos get here, and any type without a branch above. For a missing video the list holds
    // path and package, for another type the path alone.
    if (!m_missing.isEmpty()) {
        Q_EMIT resource404NotFound(m_missing, unit);
        return;
    }
    Q_EMIT openPageItemRequested(page, content);
}
