/*
 * Shows the index page of a book in a web view and opens the resources picked there.
 * setupAndLoadView() builds a script from the tables of contents, loads the page and runs the
 * script when the load ends. In the other direction the page calls EdiBridge, which hands the
 * value to Edi::openResource(); this makes an EdiResource of it, lets dispatch() emit the signal
 * for its type, and posts the click to analytics if dispatch() returns true. The window keeps the
 * isbn that was current when it was built, while an EdiResource asks for the current one again.
 */
#include "reader/edi.h"

#include "account/apiv5manager.h"
#include "dialogs/alertmanager.h"
#include "events/eventsink.h"
#include "foundation/globals.h"
#include "foundation/loadfailure.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "reader/readerlog.h"
#include "web/contentsafety.h"
#include "web/jsinjector.h"
#include "web/serverreach.h"
#include "web/webappload.h"

#include <QDebug>
#include <QPointer>
#include <QResizeEvent>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// One lookup serves all the windows. As a local static it is built at first use, so it can be set
// at any point of the program's start.
Edi::AssetIdLookup& assetIdLookup()
{
    static Edi::AssetIdLookup lookup;
    return lookup;
}

QString ediCurrentIsbn()
{
    Book* book = Globals::library ? Globals::library->currentBook() : nullptr;
    return book ? book->isbn() : QString();
}

// A table of contents as the index page takes it back: line breaks and apostrophes
// marked, so that the page restores them.
QString ediMarked(QString xml)
{
    // For example, "L'arte", a line break and "Fine" become "L##apostrophe##arte##newline##Fine".
    xml.replace(QLatin1Char('\n'), QStringLiteral("##newline##"));
    xml.replace(QLatin1Char('\''), QStringLiteral("##apostrophe##"));
    return xml;
}

// What the index page reaches through "pg": the one call it makes, and nothing else
// of the window (a published widget would offer the page all its slots).
class EdiBridge : public QObject
{
    Q_OBJECT

public:
    explicit EdiBridge(Edi* window) : QObject(window), m_window(window) {}

public Q_SLOTS:
    // Taken as a variant: the channel hands a page's object over as a map.
    void openResource(const QVariant& value)
    {
        if (m_window)
            m_window->openResource(QJsonValue::fromVariant(value));
    }

private:
    // Becomes null when the window is destroyed, so that a late call from the page does nothing.
    QPointer<Edi> m_window;
};

QString ediText(const QJsonObject& json, const char* key)
{
    // A missing key or a value that isn't a string gives an empty string: a page number has to
    // come as "12", not as the number 12.
    return json.value(QLatin1String(key)).toString();
}

} // namespace

void Edi::setAssetIdLookup(AssetIdLookup lookup)
{
    assetIdLookup() = std::move(lookup);
}

QString Edi::assetId(int unitId, const QString& path)
{
    const AssetIdLookup& lookup = assetIdLookup();
    // Until a lookup is set the id is empty, and so is the "pgrid" entry made from it.
    return lookup ? lookup(unitId, path) : QString();
}

// The type is put in lower case because dispatch() compares it with lower-case names. The lookups
// below can throw a QString, so openResource() builds the object inside its try block. Without a
// folder or a path, absolutePath ends up empty.
EdiResource::EdiResource(const QJsonObject& json)
    : chapterNumber(ediText(json, "chapterNumber")), chapterTitle(ediText(json, "chapterTitle")),
      chapterUuid(ediText(json, "chapterUuid")), insideBook(ediText(json, "insideBook") == QLatin1String("yes")),
      label(ediText(json, "label")), pagePgrid(ediText(json, "pagePgrid")), pageNumber(ediText(json, "pageNumber")),
      path(ediText(json, "path")), tagLabel(ediText(json, "tagLabel")), type(ediText(json, "type").toLower())
{
    map.insert(QStringLiteral("pagePgrid"), pagePgrid);
    map.insert(QStringLiteral("pageNr"), pageNumber);
    const QString isbn = ediCurrentIsbn();
    const pgr::ResourceManager folders;
    QString folder;
    if (insideBook) {
        folder = folders.getChapterFolderPath(isbn, chapterUuid);
        const pgr::Unit unit = pgr::Unit().findByPgrId(chapterUuid);
        // Only a resource inside the book gets a "pgrid" entry; for the others the key is absent
        // from the map.
        map.insert(QStringLiteral("pgrid"), Edi::assetId(unit.getId(), path));
    } else {
        folder = folders.getBookFolderFromIsbn(isbn);
    }
    // The page names the file; it stays below the book's "OPS" folder.
    absolutePath =
        folder.isEmpty() || path.isEmpty() ? QString() : pgr::safeChildPath(folder + QStringLiteral("/OPS"), path);
}

// Tells dispatch() whether an external document goes to the downloader (true) or to the browser
// (false). The extension is looked for anywhere in the address, so "photo.png?w=2" still counts as
// a picture.
bool EdiResource::isResourceForBackgroundDownload(const QString& path)
{
    for (const char* extension : {".jpeg", ".jpg", ".png", ".mp3"}) {
        if (path.contains(QLatin1String(extension)))
            return false;
    }
    return true;
}

Edi::Edi(QWidget* parent) : ContentWidget(parent)
{
    setObjectName(QStringLiteral("Edi"));
    resize(801, 411);
    setWindowTitle(QStringLiteral("Form"));
    setCursor(Qt::ArrowCursor);
    setAutoFillBackground(false);
    m_view = new QWebEngineView(this);
    // Inserted before anything is loaded, because an injected script takes effect from the next
    // load on.
    m_view->page()->scripts().insert(JSInjector::getWebChannel());
    // The page owns the channel, and the window owns the bridge registered in it.
    auto* channel = new QWebChannel(m_view->page());
    channel->registerObject(QStringLiteral("pg"), new EdiBridge(this));
    m_view->page()->setWebChannel(channel);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    QWebEngineSettings* settings = m_view->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    // The index comes from the loopback server: no local file or other site is read as
    // local content.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // No layout holds the view: it starts at the parent's size, and resizeEvent() then keeps it at
    // the window's.
    if (parent)
        m_view->resize(parent->size());
    m_isbn = ediCurrentIsbn();
}

Edi::~Edi() = default;

void Edi::setupAndLoadView(pgr::Unit unit, QString tocXml, QString bookTocXml)
{
    m_unit = unit;
    qCInfo(lcReader) << "setupAndLoadView";
    // Only prepared here, since the functions it calls exist once the index page has loaded. The
    // calls run in this order: the data, the client's name, then the chapter to show.
    m_loadScript = JSInjector::call(QStringLiteral("parseData"), {ediMarked(tocXml), ediMarked(bookTocXml)}) +
                   QStringLiteral("; ") +
                   JSInjector::call(QStringLiteral("setCurrentClient"), {QStringLiteral("desktop")}) +
                   QStringLiteral("; ") + JSInjector::call(QStringLiteral("showChapterSections"), {m_unit.getPgrid()}) +
                   QLatin1Char(';');
    // One script per load, for the unit given last; none for the program's message
    // that the index's web app is missing.
    disconnect(m_loaded);
    const QString entry = QStringLiteral("edi-index/index.html");
    const QUrl index = Globals::resolveInternalUrl(pgr::ResourceManager().getWebappsDir(entry).absolutePath());
    // The index reaches the book it indexes and the web apps alone.
    QString book;
    // A book folder that can't be found is no reason to stop: `book` stays empty and the index is
    // still loaded.
    try {
        if (!m_isbn.isEmpty())
            book = pgr::ResourceManager().getBookFolderFromIsbn(m_isbn);
    } catch (const QString& error) {
        qCWarning(lcReader) << "the teacher's edition has no book folder:" << error;
    }
    // Set before the load, so that the page's first requests already come under this limit.
    pgr::web::reachServer(m_view->page(), pgr::web::bookReach(book));
    if (pgr::webapps::load(m_view->page(), entry, index)) {
        // The connection lasts until the next setup, so a reload of the page fills it again. The
        // script is read from the member when the load ends, and the signal's own success flag is
        // ignored in favour of the check below.
        m_loaded = connect(m_view, &QWebEngineView::loadFinished, this, [this](bool) {
            // The program's page of a failed load has no edition to open.
            if (!pgr::showsLoadFailure(m_view->page()))
                m_view->page()->runJavaScript(m_loadScript);
        });
    }
    // Posted even when the load didn't start. The lambda holds copies and so doesn't depend on the
    // window.
    analytics::post([isbn = m_isbn, pgrid = unit.getPgrid(), title = unit.getTitle()](analytics::IEventListener& l) {
        l.ediView(isbn, pgrid, title);
    });
}

// Returns null without a library. dispatch() puts the result into its signals unchecked, so their
// receivers must be ready for null.
Chapter* Edi::getCurrentContentChapter(const QString& pgrid) const
{
    const pgr::Unit unit = pgr::Unit().findByPgrId(pgrid);
    return Globals::library ? Globals::library->findChapter(unit.getId()) : nullptr;
}

void Edi::openResource(const QJsonValue& value)
{
    // Called from the page: nothing it sends may throw back into the web channel.
    try {
        // A value that isn't an object is read as an empty one; its empty type then leads to the
        // "not supported" message in dispatch().
        const EdiResource resource(value.toObject());
        QVariantMap facts;
        QString reportedType = resource.type;
        // False means that the user has already been shown a message, and the click isn't
        // reported.
        if (!dispatch(resource, facts, reportedType))
            return;
        analytics::post([isbn = m_isbn, resource, reportedType, facts](analytics::IEventListener& l) {
            l.ediClicked(isbn, resource.chapterUuid, resource.chapterTitle, reportedType, resource.label, facts);
        });
    } catch (const QString& error) {
        qCWarning(lcReader) << "the teacher's edition names no unit of its chapter:" << error;
        AlertManager::resourceNotFound();
    } catch (const std::exception& error) {
        qCWarning(lcReader) << "the teacher's edition resource failed:" << error.what();
        AlertManager::resourceNotFound();
    }
}

// Emits one signal for the resource's type and returns true, or shows a message and returns false.
// `facts` collects the details for analytics; `reportedType` arrives holding the type and is
// changed for maps alone.
bool Edi::dispatch(const EdiResource& r, QVariantMap& facts, QString& reportedType)
{
    const QString& type = r.type;
    if (type == QLatin1String("web links")) {
        facts.insert(QStringLiteral("link"), r.path);
        Q_EMIT openWebLinkRequested(r.path);
    } else if (type == QLatin1String("maps")) {
        // A path of "12" gives the map site's address followed by "/mappa/12".
        const QString address = pgr::reader::mapSiteUrl() + QStringLiteral("/mappa/") + r.path;
        reportedType = QStringLiteral("lao-mappe");
        facts.insert(QStringLiteral("link"), address);
        Q_EMIT openWebLinkRequested(address);
    } else if (type == QLatin1String("audio")) {
        Q_EMIT openEdiAudioRequested(r.absolutePath, getCurrentContentChapter(r.chapterUuid), r.map);
    } else if (type == QLatin1String("video")) {
        Q_EMIT openEdiVideoRequested(r.absolutePath, getCurrentContentChapter(r.chapterUuid), r.map);
    } else if (type == QLatin1String("youtube_video")) {
        // Only a client that says it is offline stops the video; without a client the request goes
        // through.
        if (Globals::apiManager && !Globals::apiManager->online()) {
            AlertManager::networkIsDownMessage();
            return false;
        }
        Q_EMIT openEdiYoutubeVideoRequested(r.path);
    } else if (type == QLatin1String("documents")) {
        // The text after the last dot: "unit.1.sme" gives "sme" and opens as a map. A path without
        // a dot gives the whole path.
        const QString extension = r.path.split(QLatin1Char('.')).last();
        facts.insert(QStringLiteral("extension"), extension);
        if (extension == QLatin1String("sme"))
            Q_EMIT openEdiMapRequested(r.absolutePath, getCurrentContentChapter(r.chapterUuid), r.map);
        else
            Q_EMIT openEdiDocumentsRequested(r.absolutePath, getCurrentContentChapter(r.chapterUuid), r.map);
    } else if (type == QLatin1String("external_documents")) {
        facts.insert(QStringLiteral("link"), r.path);
        // "notes.pdf" goes to the downloader, "photo.jpg" to the browser.
        if (EdiResource::isResourceForBackgroundDownload(r.path))
            Q_EMIT openEdiExternalDocumentRequested(r.path);
        else
            Q_EMIT openWebLinkRequested(r.path);
    } else if (type == QLatin1String("image")) {
        Q_EMIT openEdiImageRequested(r.absolutePath, getCurrentContentChapter(r.chapterUuid));
    } else if (type == QLatin1String("htmlwrap")) {
        Q_EMIT openEdiHtmlWrapRequested(r.absolutePath, getCurrentContentChapter(r.chapterUuid));
    } else {
        // Reached by an empty type as well as by an unknown one.
        qCDebug(lcReader) << "edi -> resource type not implemented: " << type;
        AlertManager::showBox(AlertManager::request(
            QStringLiteral("ediNotSupported"),
            QStringLiteral(
                "Il contenuto selezionato non è supportato da questa versione di %1.\nCi scusiamo per il disagio.")
                .arg(QStringLiteral("PagoraX"))));
        return false;
    }
    return true;
}

void Edi::saveContentAndCloseWidget()
{
    // The index has nothing to store, so the answer goes out at once and whoever waits for it can
    // go on closing.
    qCDebug(lcReader) << "Edi contentSave";
    Q_EMIT contentSaved();
}

void Edi::resizeEvent(QResizeEvent* event)
{
    ContentWidget::resizeEvent(event);
    m_view->resize(event->size());
}

#include "edi.moc"
