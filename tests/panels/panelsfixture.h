#pragma once

#include "account/apiv5manager.h"
#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "library/library.h"
#include "library/librarysync.h"
#include "library/unitdownloader.h"
#include "panels/leftbarwidget.h"
#include "tests/account/apifixture.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>

namespace pgr::test {

// Records every warning a QML view prints while it lives: any such warning fails
// a view's test. A QML warning names its file (qrc:/qml/...) or comes from a
// QML file's console.
class QmlWarnings
{
public:
    QmlWarnings() { previous() = qInstallMessageHandler(&QmlWarnings::handle); }
    ~QmlWarnings() { qInstallMessageHandler(previous()); }
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;

    QStringList lines() const { return recorded(); }
    void clear() { recorded().clear(); }

private:
    static QStringList& recorded()
    {
        static QStringList lines;
        return lines;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const bool fromQml = text.contains(QLatin1String("qrc:/qml/")) ||
                             QString::fromUtf8(context.file ? context.file : "").endsWith(QLatin1String(".qml"));
        if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
            recorded().append(text);
        if (previous())
            previous()(type, context, text);
    }
};

// The items of a QML view's visual tree named `name` (the delegates of views and
// repeaters are not QObject children of their parent item), in tree order.
inline void qmlItemsNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>* found)
{
    if (!item)
        return;
    if (item->objectName() == name)
        found->append(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        qmlItemsNamed(child, name, found);
}
inline QList<QQuickItem*> qmlItems(QQuickWidget* view, const QString& name)
{
    QList<QQuickItem*> found;
    qmlItemsNamed(view ? view->rootObject() : nullptr, name, &found);
    return found;
}
// The first item named `name` in a QML view; null when there is none.
inline QQuickItem* qmlItem(QQuickWidget* view, const QString& name)
{
    const QList<QQuickItem*> found = qmlItems(view, name);
    return found.isEmpty() ? nullptr : found.first();
}

// The methods of `type` a QML view may call (its own slots and invokables)
// whose argument or result types QML cannot resolve, as "method(type)": QML
// passes an object pointer only when its class is complete where the methods
// are declared, and refuses the call at run time otherwise.
inline QStringList unresolvedQmlMethods(const QMetaObject& type)
{
    QStringList unresolved;
    for (int i = type.methodOffset(); i < type.methodCount(); ++i) {
        const QMetaMethod method = type.method(i);
        if (method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method)
            continue;
        const auto check = [&](const QMetaType& meta, const QByteArray& name) {
            const bool pointer = name.endsWith('*');
            const bool known = meta.isValid() && meta.id() != QMetaType::UnknownType;
            if (!known || (pointer && !(meta.flags() & QMetaType::PointerToQObject)))
                unresolved.append(QString::fromLatin1(method.name() + '(' + name + ')'));
        };
        for (int p = 0; p < method.parameterCount(); ++p)
            check(method.parameterMetaType(p), method.parameterTypeName(p));
        if (method.returnType() != QMetaType::Void)
            check(method.returnMetaType(), method.typeName());
    }
    return unresolved;
}

// Where a QML text item paints its text, in the scene: its laid-out lines as wide and
// tall as they are (a word longer than the item runs past its edge), from the side
// the text is aligned to, within the item when it clips.
inline QRectF paintedTextRect(QQuickItem* text)
{
    QRectF painted(0, 0, text->property("contentWidth").toReal(), text->property("contentHeight").toReal());
    const int alignment = text->property("horizontalAlignment").toInt();
    if (alignment == Qt::AlignRight)
        painted.moveLeft(text->width() - painted.width());
    else if (alignment == Qt::AlignHCenter)
        painted.moveLeft((text->width() - painted.width()) / 2);
    if (text->clip())
        painted &= text->boundingRect();
    return text->mapRectToScene(painted);
}

// Whether `inner` lies within `outer`, give or take the half pixel of a rounding.
inline bool liesWithin(const QRectF& inner, const QRectF& outer)
{
    return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner);
}

// Brings the view's layout up to date, as the frame a user clicks on is: rows
// of a list just opened are laid out at the next polish, until then they all lie
// at the list's top.
inline void settleQmlView(QQuickWidget* view)
{
    if (view)
        view->grabFramebuffer();
}

// Runs `check` with each row of the QML list view `list` brought to its top in turn, from
// the first row to the last: a list makes only the rows it shows. Stops at a failure.
inline void forEachListRow(QQuickWidget* view, QQuickItem* list, const std::function<void()>& check)
{
    const int count = list ? list->property("count").toInt() : 0;
    for (int i = 0; i < count && !QTest::currentTestFailed(); ++i) {
        // A QML ListView's own method: Qt gives no C++ type of it to call.
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 0)));
        settleQmlView(view);
        check();
    }
}

// The item a left click at `scenePoint` goes to: the topmost shown, enabled item
// under the point that takes the left button (children before their parent,
// later and higher children first; a clipping item hides what lies outside it),
// as the scene delivers a press.
inline QQuickItem* qmlClickTarget(QQuickItem* item, const QPointF& scenePoint)
{
    if (!item || !item->isVisible() || !item->isEnabled())
        return nullptr;
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->clip() && !item->contains(local))
        return nullptr;
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (QQuickItem* found = qmlClickTarget(*it, scenePoint))
            return found;
    }
    // A MouseArea has an "enabled" of its own: off, it lets the click through to
    // what lies under it.
    const bool takesClicks = (item->acceptedMouseButtons() & Qt::LeftButton) && item->property("enabled").toBool();
    return takesClicks && item->contains(local) ? item : nullptr;
}

// The item can be clicked as a user would: shown with a size, its middle inside
// the view, and a click there goes to it (or to a control inside it), not to
// something lying over it. Settle the view first (settleQmlView).
inline bool qmlItemReachable(QQuickWidget* view, QQuickItem* item)
{
    if (!view || !item || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(QPointF(0, 0), QSizeF(view->size())).contains(centre))
        return false;
    QQuickItem* target = qmlClickTarget(view->rootObject(), centre);
    return target && (target == item || item->isAncestorOf(target));
}

// The first item whose name starts with `prefix` that the user can reach; null
// when there is none.
inline QQuickItem* firstReachableQmlItem(QQuickWidget* view, const QString& prefix)
{
    settleQmlView(view);
    QList<QQuickItem*> pending{view ? view->rootObject() : nullptr};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item)
            continue;
        if (item->objectName().startsWith(prefix) && qmlItemReachable(view, item))
            return item;
        pending = item->childItems() + pending;
    }
    return nullptr;
}

// Clicks the middle of the first QML item named `name` that the user can reach;
// false when there is none.
inline bool clickQmlItem(QQuickWidget* view, const QString& name)
{
    settleQmlView(view);
    QQuickItem* item = nullptr;
    for (QQuickItem* candidate : qmlItems(view, name)) {
        if (qmlItemReachable(view, candidate)) {
            item = candidate;
            break;
        }
    }
    if (!item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// Collects the addresses the program hands to the system browser.
class BrowserCatcher : public QObject
{
    Q_OBJECT

public:
    BrowserCatcher()
    {
        for (const char* scheme : {"http", "https", "javascript", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~BrowserCatcher() override
    {
        for (const char* scheme : {"http", "https", "javascript", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

// Stands in for the downloader of unit archives: it records what it is asked and
// finishes, fails or unpacks when the test says so.
class FakeUnitDownloader : public UnitDownloaderInterface
{
    Q_OBJECT

public:
    // "<unit id>/<archive name>" of every download asked, in order.
    static QStringList& requests()
    {
        static QStringList asked;
        return asked;
    }
    static QList<QPointer<FakeUnitDownloader>>& running()
    {
        static QList<QPointer<FakeUnitDownloader>> list;
        return list;
    }
    static void install()
    {
        requests().clear();
        removals().clear();
        refusals().clear();
        running().clear();
        UnitDownloaderInterface::setFactory([] { return new FakeUnitDownloader; });
    }
    static void uninstall() { UnitDownloaderInterface::setFactory({}); }
    // The downloader that was last asked for `request`; null when none was.
    static FakeUnitDownloader* of(const QString& request)
    {
        for (qsizetype i = running().size() - 1; i >= 0; --i) {
            if (running().at(i) && running().at(i)->m_request == request)
                return running().at(i);
        }
        return nullptr;
    }

    void setVolume(pgr::Volume) override {}
    void downloadUnitResource(int unitId, QString, QString, QString resourceName) override
    {
        m_unitId = unitId;
        m_name = resourceName;
        m_request = QStringLiteral("%1/%2").arg(unitId).arg(resourceName);
        requests().append(m_request);
        running().append(this);
    }
    void cancelUnitResourceDownload(int, QString) override { m_request.clear(); }
    // The archive's files go: its record is no longer ready. One listed in
    // refusals() cannot be removed (it is still being unpacked, say).
    bool removeUnitResource(int unitId, QString name) override
    {
        removals().append(QStringLiteral("%1/%2").arg(unitId).arg(name));
        if (refusals().contains(removals().last()))
            return false;
        const QList<pgr::UnitResource> records = pgr::UnitResource().findByUnitIdName(unitId, name);
        if (!records.isEmpty() && records.first().isReady()) {
            pgr::UnitResource record = records.first();
            record.setReady(false);
            record.save();
        }
        return true;
    }
    // "<unit id>/<archive name>" of every removal asked, in order.
    static QStringList& removals()
    {
        static QStringList removed;
        return removed;
    }
    // "<unit id>/<archive name>" of the removals to refuse.
    static QStringList& refusals()
    {
        static QStringList refused;
        return refused;
    }

    void progress(int percent) { Q_EMIT unitResourceProgress(percent); }
    // The archive arrives and is unpacked: its record becomes ready.
    void finish()
    {
        const QList<pgr::UnitResource> records = pgr::UnitResource().findByUnitIdName(m_unitId, m_name);
        if (!records.isEmpty()) {
            pgr::UnitResource record = records.first();
            record.setReady(true);
            record.save();
        }
        Q_EMIT unitResourceProgress(100);
        Q_EMIT unitResourceDownloadFinished(QString());
    }
    void failUnzip() { Q_EMIT unitResourceUnzipError(); }
    // The run ends with `error` (a refused or cut download, an archive that
    // cannot be unpacked): the record stays as it was.
    void fail(const QString& error) { Q_EMIT unitResourceDownloadFinished(error); }

private:
    int m_unitId = -1;
    QString m_name;
    QString m_request;
};

// The record id of the sample book's unit at `index` (book order).
inline int sampleUnitId(int index)
{
    return pgr::Unit().findByPgrIdAndVolumeISBN(SampleBookFacts::units().at(index), SampleBookFacts::isbn()).getId();
}

// A user with the sample book, the REST API stood in (online), the library, and
// a main window with a menu bar whose one page (named as the test asks) holds a
// left bar at its left edge.
struct PanelsFixture
{
    TempUser user;
    ApiStandIns servers;
    std::unique_ptr<ApiV5Manager> api = servers.client();
    pgr::Volume volume;
    std::unique_ptr<Library> library;
    ScriptedResponder answers;
    std::unique_ptr<QMainWindow> window;
    QWidget* page = nullptr;
    LeftBarWidget* bar = nullptr;
    QString currentPage = QStringLiteral("QmlBookshelf");
    int reports = 0;

    // `prepare` changes the installed book before the library reads it.
    explicit PanelsFixture(const std::function<void(const pgr::Volume&)>& prepare = {})
    {
        installSampleBook(&volume);
        // What the volume sync records for a book whose spine has a table of contents.
        volume.setHasTOC(true);
        volume.save();
        if (prepare)
            prepare(volume);
        FakeUnitDownloader::install();
        Globals::apiManager = api.get();
        api->setOnline(true);
        library = std::make_unique<Library>();
        library->generateBooks();
        Globals::library = library.get();
        // The library sync of the start has run: the books may download.
        LibrarySyncEvents::instance()->notifySyncLibraryComplete();
        LeftBarWidget::setMainWindowHooks({[this] { return currentPage; }, [this] { ++reports; }});
    }
    ~PanelsFixture()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LeftBarWidget::setMainWindowHooks({});
        FakeUnitDownloader::uninstall();
        Globals::library = nullptr;
        library.reset();
        Globals::apiManager = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The window (1000 x 700) with the page `pageName` and its bar, shown.
    // With `barFirst` the bar is built before the window shows, as the main window builds
    // its first page.
    void makeWindow(const QString& pageName = QStringLiteral("ChaptersViewQml"), bool withMenu = true,
                    bool barFirst = false)
    {
        window = std::make_unique<QMainWindow>();
        window->resize(1000, 700);
        if (withMenu)
            window->menuBar()->addMenu(QStringLiteral("Appunti"));
        page = new QWidget(window.get());
        page->setObjectName(pageName);
        window->setCentralWidget(page);
        const auto show = [this] {
            // The menu bar has its height once the window is laid out.
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        };
        if (!barFirst)
            show();
        auto* layout = new QHBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        bar = new LeftBarWidget(page);
        layout->addWidget(bar);
        layout->addStretch();
        if (barFirst)
            show();
        QCoreApplication::processEvents();
    }

    // The book's record as the library has it now.
    pgr::Volume bookVolume() const { return pgr::Volume().findById(volume.getId()); }

    // Marks `name` as the signed-in user (the file the REST client reads).
    static void signIn(const QString& name)
    {
        QFile file(pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("app_state")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(name.toUtf8());
    }
};

} // namespace pgr::test
