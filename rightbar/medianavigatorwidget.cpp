/*
 * Keeps the media table of one book and answers the page from it. setVolume stores the volume,
 * limits what the page may reach and has the table built; searches then read the table, and a
 * picked id is looked up in it. A medium goes out as mediaSelected when its file was there at the
 * time of building, otherwise its unit is looked up for resource404NotFound. Because that state is
 * recorded and not checked again, a file that arrives later opens normally only after a rebuild,
 * which doRefreshAction performs.
 */
#include "rightbar/medianavigatorwidget.h"

#include "content/xmlparserinterface.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/webapps.h"
#include "library/book.h"
#include "library/library.h"
#include "rightbar/mediakeywordsearch.h"
#include "rightbar/medianavigatorbridge.h"
#include "rightbar/rightbarlog.h"
#include "web/webappload.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

namespace {

// A book the library does not hold and a book without media both give an empty list; only the
// warning in the log tells them apart.
QList<MediaNavigatorItem> mediaOf(const pgr::Volume& volume)
{
    Book* book = Globals::library ? Globals::library->getBook(volume.getIsbn()) : nullptr;
    XmlParserInterface* parser = book ? book->parser() : nullptr;
    if (!parser) {
        qCWarning(lcRightbar) << "media navigator: no book in the library for" << volume.getIsbn();
        return {};
    }
    return parser->mediaList();
}

} // namespace

MediaNavigatorWidget::MediaNavigatorWidget(QWidget* parent) : WebView(parent)
{
    setObjectName(QStringLiteral("MediaNavigatorWidget"));
    setMinimumWidth(460);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Without its web app the panel shows the program's message in its place.
    const QString entry = QStringLiteral("media-navigator/index.html");
    if (!pgr::webapps::isInstalled(entry)) {
        pgr::webapps::showMissing(page(), entry);
        return;
    }
    const QString app = pgr::ResourceManager().getWebappsDir(entry).absolutePath();
    // From the program's server, reaching the web apps alone until it is given its book.
    initializeWebApp(Globals::resolveInternalUrl(app), new MediaNavigatorBridge(this), nullptr);
}

MediaNavigatorWidget::~MediaNavigatorWidget() = default;

QString MediaNavigatorWidget::mediaId(const QString& file)
{
    QString id = file;
    return id.replace(QLatin1Char('/'), QLatin1Char('-'));
}

// An empty result means that there is no volume yet or that its folder could not be worked out;
// rebuildMediaList then leaves the table empty.
QString MediaNavigatorWidget::bookFolder() const
{
    if (m_volume.getIsbn().isEmpty())
        return {};
    try {
        return pgr::ResourceManager().getBookFolderFromIsbn(m_volume.getIsbn());
    } catch (const QString& error) {
        qCWarning(lcRightbar) << "media navigator: no folder for the book" << m_volume.getIsbn() << error;
        return {};
    }
}

void MediaNavigatorWidget::setVolume(const pgr::Volume& volume)
{
    // Stored first, because bookFolder and rebuildMediaList both read the member and not the
    // argument.
    m_volume = volume;
    // The page reaches the media of this one book (through the program's server) and
    // the web apps: a medium's title or tags that the page shows as markup reach no
    // other book, no file of the user's and no other listener of this computer.
    if (pgr::webapps::missingEntry(page()).isEmpty())
        pgr::webapps::confine(page(), bookFolder());
    // Judged by the book's description alone: rebuildMediaList may still leave out media whose
    // path it refuses.
    m_mediaAvailable = !mediaOf(volume).isEmpty();
    if (m_mediaAvailable)
        rebuildMediaList();
}

void MediaNavigatorWidget::rebuildMediaList()
{
    qCDebug(lcRightbar) << "Rebuilding media list from volume XML elements...";
    const QList<MediaNavigatorItem> items = mediaOf(m_volume);
    // Emptied before the folder is checked, so that a book without a folder does not keep old
    // entries.
    m_media.clear();
    const QString folder = bookFolder();
    if (folder.isEmpty())
        return;
    for (const MediaNavigatorItem& item : items) {
        // A file outside the book's folder is never listed, so never opened.
        const QString path = item.filePath.isEmpty() ? QString() : pgr::safeChildPath(folder, item.filePath);
        if (path.isEmpty()) {
            // (An empty file is one the description reader already refused.)
            if (!item.filePath.isEmpty())
                qCWarning(lcRightbar) << "media navigator: medium outside the book left out:" << item.filePath;
            continue;
        }
        QVariantMap entry;
        entry.insert(QStringLiteral("title"), item.title);
        entry.insert(QStringLiteral("type"), item.type);
        // The tags run together without a separator: "red" and "car" become "redcar". The search
        // scores by position in this joined text, so a match in an earlier tag weighs more.
        entry.insert(QStringLiteral("tags"), item.tags.join(QString()));
        // Kept as an encoded file URL. loadMedia and MediaNavigatorBridge::servedResults both
        // decode it, so a change of form has to be made in all three places.
        entry.insert(QStringLiteral("filePath"), QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()));
        entry.insert(QStringLiteral("fileExists"), QFileInfo::exists(path));
        // Items that name the same file share an id, and the last one replaces those before it.
        m_media.insert(mediaId(item.filePath), entry);
    }
}

void MediaNavigatorWidget::onjs_mediaSelected(QString id)
{
    // Remembered even when the table lacks the id, since loadMedia checks it again whenever a
    // search asks to reopen.
    m_lastSelectedId = id;
    qCDebug(lcRightbar) << "Selected media Id" << id;
    loadMedia(id);
}

void MediaNavigatorWidget::loadMedia(const QString& id)
{
    if (id.isEmpty() || !m_media.contains(id))
        return;
    const QVariantMap entry = m_media.value(id).toMap();
    const QString filePath =
        QUrl::fromEncoded(entry.value(QStringLiteral("filePath")).toString().toLatin1()).toLocalFile();
    const QString title = entry.value(QStringLiteral("title")).toString();
    qCDebug(lcRightbar) << "File absolute path:" << filePath;
    QString relative = filePath;
    relative.remove(bookFolder());
    qCDebug(lcRightbar) << "File relative path:" << relative;
    // The unit is the first folder below the book's: with the book in "/b", the file
    // "/b/U1/media/a.jpg" leaves "/U1/media/a.jpg" and so "U1". SkipEmptyParts drops the empty
    // piece before the leading slash, and value(0) gives an empty string when no piece is left.
    const QString unitPgrid = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0);
    qCDebug(lcRightbar) << "PGR Id:" << unitPgrid;
    if (entry.value(QStringLiteral("fileExists")).toBool())
        Q_EMIT mediaSelected(title, filePath, unitPgrid);
    else
        askMissingResourceDownload(filePath, unitPgrid);
}

void MediaNavigatorWidget::askMissingResourceDownload(const QString& filePath, const QString& unitPgrid)
{
    qCDebug(lcRightbar) << "Unit list size:" << m_volume.getUnits().size();
    pgr::Unit unit;
    try {
        unit = pgr::Unit().findByPgrIdAndVolumeISBN(unitPgrid, m_volume.getIsbn());
    } catch (...) {
        // Whatever the lookup throws ends the request here, with a log line and no signal.
        qCInfo(lcRightbar) << "Media unit not found";
        return;
    }
    qCDebug(lcRightbar) << "Unit Id:" << unit.getId();
    Q_EMIT resource404NotFound(QList<QString>{filePath}, unit);
}

void MediaNavigatorWidget::onjs_keywordSearched(QString text, bool reopen)
{
    const QList<QVariant> results = pgr::media::searchMedia(m_media, text);
    // The reopened medium is announced before the results are sent. With nothing picked so far the
    // id is empty and loadMedia returns at once.
    if (reopen)
        loadMedia(m_lastSelectedId);
    Q_EMIT sendMediaList(results, reopen);
}

void MediaNavigatorWidget::doRefreshAction()
{
    // The table has to be renewed before the page is called, because a repeated search is answered
    // from it.
    rebuildMediaList();
    callJs(QStringLiteral("refreshLastSearch()"));
}

void MediaNavigatorWidget::onjs_appLoaded()
{
    callJs(QStringLiteral("refresh()"));
}

void MediaNavigatorWidget::onjs_close()
{
    Q_EMIT close();
}
