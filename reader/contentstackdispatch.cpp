// The one entry of page-item requests into the content stack: it records the
// request, brings an open content to front, asks the open windows to save and
// dispatches on the content map's "type".

#include "catalog/volume.h"
#include "content/unitconfig.h"
#include "content/volumeparser.h"
#include "foundation/globals.h"
#include "legends/mapimporter.h"
#include "library/library.h"
#include "reader/contentstack.h"
#include "reader/readerlog.h"
#include "reader/sheetalertwidget.h"
#include "reader/toolsviewwidget.h"
#include "dialogs/alertmanager.h"
#include "ui_contentstack.h"
#include "userdata/annotation.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The volume of the stack's unit (an empty record when it has none).
pgr::Volume dispatchVolumeOf(const pgr::Unit& unit)
{
    // A failed lookup arrives as a thrown QString. The default record returned in its place is
    // what openContent() and openExercisePopup() recognise by the id -1.
    try {
        return pgr::Volume().findById(unit.getVolumeId());
    } catch (const QString&) {
        qCWarning(lcReader) << "The content stack's unit has no volume:" << unit.getId();
        return {};
    }
}

} // namespace

// The steps run in a fixed order: reset what the previous request left, remember this one, stop if
// the content is already open, save, pass the plusbook gate and only then choose by type. The flag
// most branches give to updateLeftTopBar() says whether the clips buttons may appear (true) or are
// hidden (false).
void ContentStack::openContent(pgr::PageInfo page, QVariantMap contentMap, bool reload)
{
    m_shownIndexView = nullptr;
    if (m_toolsNotice) {
        // Deletion waits for the event loop, in case the notice is still handling an event. The
        // pointer is cleared at once so that prepareToolsNotice() builds a new one.
        m_toolsNotice->deleteLater();
        m_toolsNotice = nullptr;
    }
    ui->openExternalButton->hide();
    // on_sheetDocumentOpened() and on_externalDocumentOpened() receive only a window and read the
    // request back from this member, and the latter also from m_currentPage, so both must be set
    // before an opener runs.
    m_cachedContentMap = contentMap;
    qCDebug(lcReader) << "opening page item " << contentMap << " from page " << page.toString();
    m_currentPage = page;
    const pgr::Volume volume = dispatchVolumeOf(m_unit);
    if (Globals::library && volume.getId() != -1) {
        if (Book* book = Globals::library->getBook(volume.getIsbn()))
            Globals::library->setCurrentBook(book);
    }
    const QString pgrid = contentMap.value(QStringLiteral("pgrid")).toString();
    if (checkAlreadyOpened(pgrid)) {
        qCDebug(lcReader) << "This content is already open" << pgrid;
        return;
    }
    // Saving comes before the dispatch because an opener can retire windows, as openSheetWidget()
    // does with one it replaces.
    saveOpenWidgetsData();
    const QString path = contentMap.value(QStringLiteral("assetAbsolutePath")).toString();
    const QString type = contentMap.value(QStringLiteral("type")).toString();

    // This type and the next are dispatched ahead of the plusbook gate, so their "plusbook" and
    // "landing" entries are not consulted here.
    if (type == QLatin1String("scorm")) {
        openScormActivity(contentMap);
        updateLeftTopBar(false);
        return;
    }
    if (type == QLatin1String("youtube_video")) {
        openYoutubeVideo(contentMap.value(QStringLiteral("videoId")).toString());
        updateLeftTopBar(false);
        return;
    }
    // A refused item opens its landing document in place of its own content.
    if (!passesPlusbookGate(contentMap)) {
        openPlusbookLanding(contentMap);
        updateLeftTopBar(true);
        return;
    }
    if (type == QLatin1String("box")) {
        qCDebug(lcReader) << "contentstack open type 'box': do nothing";
        updateLeftTopBar(true);
    } else if (type == QLatin1String("browser") || type == QLatin1String("autologging") ||
               type == QLatin1String("external_documents")) {
        const QString asset = contentMap.value(QStringLiteral("asset")).toString();
        // Splitting at "://" gives two parts or more when the asset carries a scheme, while a
        // plain "docs/a.html" gives one. A plain asset must therefore be internal or exist on disk
        // to reach the browser.
        if (asset.contains(QLatin1String("internalAssets")) || asset.split(QStringLiteral("://")).size() >= 2 ||
            QFileInfo::exists(path)) {
            openWebBrowser(contentMap);
            updateLeftTopBar(false);
        } else if (path.isEmpty()) {
            // Without a path there is no file name to pass on with resource404NotFound, so the
            // user only gets a notice.
            AlertManager::resourceNotFound();
        } else if (volume.isVolumePagoraV2()) {
            AlertManager::showFlashEOLResourceError();
        } else {
            Q_EMIT resource404NotFound(QList<QString>{path}, m_unit);
        }
    } else if (type == QLatin1String("video")) {
        if (QFileInfo::exists(path)) {
            openVideoPlayerWebApp(contentMap, page);
            updateLeftTopBar(false);
        } else if (volume.isVolumePagoraV2()) {
            AlertManager::showFlashEOLResourceError();
        } else {
            QString file = contentMap.value(QStringLiteral("asset")).toString();
            // The extension travels apart from the name: "media/intro.mp4" is reported as
            // "media/intro" with "mp4" in the list of extensions. A name ending otherwise stays
            // whole.
            file.remove(QRegularExpression(QStringLiteral("\\.mp4$")));
            Q_EMIT resource404NotFound(QList<QString>{file}, m_unit, QStringList{QStringLiteral("mp4")});
        }
    } else if (type == QLatin1String("sheet") || type == QLatin1String("qti")) {
        // openSheetWidget() returns false when the window's sheet type is "qti", which hides the
        // clips buttons for it.
        updateLeftTopBar(openSheetWidget(contentMap, reload, page));
    } else if (type == QLatin1String("external")) {
        openExternalWidget(contentMap);
        updateLeftTopBar(false);
    } else if (type == QLatin1String("pdf")) {
        openPdfWidget(contentMap, page);
        // Here -1 stands for a missing number. An "openpopup" item lacking "u" or "p" matches no
        // later branch either and ends in the not-implemented box.
        updateLeftTopBar(false);
    } else if (type == QLatin1String("openpopup") && contentMap.value(QStringLiteral("u"), -1).toInt() != -1 &&
               contentMap.value(QStringLiteral("p"), -1).toInt() != -1) {
        openExercisePopup(contentMap);
        updateLeftTopBar(true);
    } else if (type == QLatin1String("opendictionary")) {
        Q_EMIT glossaryRequested(contentMap.value(QStringLiteral("asset")).toString());
        updateLeftTopBar(true);
    } else if (type == QLatin1String("audio")) {
        openAudioContent(contentMap);
        updateLeftTopBar(true);
    } else if (type == QLatin1String("openAutomaticIndex")) {
        // Automatic indexes open through automaticIndexAction.
        updateLeftTopBar(true);
    } else if (type == QLatin1String("map")) {
        openMapContent(contentMap);
        updateLeftTopBar(true);
    } else if (type == QLatin1String("EDI")) {
        if (checkAlreadyOpenedEDI()) {
            qCInfo(lcReader) << "EDI is already opened";
        } else {
            openEdiWebApp(contentMap);
            updateLeftTopBar(false);
        }
    } else if (type == QLatin1String("maps")) {
        openWebBrowser(contentMap);
    } else {
        showNotImplemented(type);
        updateLeftTopBar(true);
    }
}

// Returns false only when the volume's level is not among the item's levels and the item also has
// a landing to show. With level "2" and levels "1" and "3", the item still passes if its "landing"
// is absent or "hidden".
bool ContentStack::passesPlusbookGate(const QVariantMap& contentMap)
{
    const QString level = dispatchVolumeOf(m_unit).getPlusBook();
    // An item without a "plusbook" entry is given the volume's own level as default, so it passes.
    const QStringList levels = contentMap.value(QStringLiteral("plusbook"), QStringList{level}).toStringList();
    if (levels.contains(level))
        return true;
    return contentMap.value(QStringLiteral("landing"), QStringLiteral("hidden")).toString() == QLatin1String("hidden");
}

// No window enters the stack for audio: the path and its metadata leave by signal, and the file's
// existence is not checked here.
void ContentStack::openAudioContent(const QVariantMap& contentMap)
{
    const QString path = contentMap.value(QStringLiteral("assetAbsolutePath")).toString();
    const QVariantMap metadata{
        {QStringLiteral("chapter_pgrid"), m_unit.getDirName()},
        {QStringLiteral("chapter_displayTitle"), m_unit.getDisplayTitle()},
        {QStringLiteral("title"), path},
        {QStringLiteral("pgrid"), contentMap.value(QStringLiteral("pgrid")).toString()},
        {QStringLiteral("isbn"), m_unit.getVolumeIsbn()},
    };
    Q_EMIT openAudioRequested(path, objectName(), metadata);
}

// Serves the types openContent() does not know, and also openSheetWidget() when no sheet window
// can be made.
void ContentStack::showNotImplemented(const QString& type)
{
    qCDebug(lcReader) << "No feature was implemented for type " << type;
    AlertManager::showBox(AlertManager::request(
        QStringLiteral("notImplemented"),
        QStringLiteral("Questa feature (%1) non è ancora stata implementata.\nCi scusiamo per il disagio.").arg(type)));
}

void ContentStack::openExercisePopup(const QVariantMap& contentMap)
{
    const int u = contentMap.value(QStringLiteral("u"), -1).toInt();
    const pgr::Volume volume = dispatchVolumeOf(m_unit);
    // The -1 covers two cases at once: the stack's unit has no volume, or the volume has no unit
    // for this tag index.
    const int unitId = volume.getId() == -1 ? -1 : pgr::VolumeParser(volume).getUnitByTagIndex(u);
    if (unitId == -1) {
        qCDebug(lcReader) << "INVALID UNIT" << u;
        return;
    }
    // The unit is loaded to prove that its id can be found, since findById() throws a QString
    // otherwise. Apart from the log it is not used: openPopupWidget() works from the content map.
    try {
        const pgr::Unit unit = pgr::Unit().findById(unitId);
        qCDebug(lcReader) << "Provo ad aprire sheet" << pgr::UnitConfig::isPresent(unit);
        qCDebug(lcReader) << unit.getTitle();
    } catch (const QString&) {
        qCDebug(lcReader) << "INVALID UNIT" << u;
        return;
    }
    // Whatever the popup throws is caught here and turned into a message, so openContent() goes on
    // to update the bar and nothing escapes into Qt's event handling.
    try {
        openPopupWidget(contentMap);
    } catch (...) {
        qCWarning(lcReader) << "The exercise popup failed to open";
        AlertManager::showBox(AlertManager::request(
            QStringLiteral("popupOpenError"),
            QStringLiteral(
                "Si è verificato un errore durante l'apertura del collegamento.\nCi scusiamo per il disagio.")));
    }
    qCInfo(lcReader) << "ContentStack: content type to open: " << contentMap.value(QStringLiteral("type")).toString();
}

void ContentStack::openMapContent(const QVariantMap& contentMap)
{
    const QString templateId = contentMap.value(QStringLiteral("templateId")).toString();
    const QString absolutePath = contentMap.value(QStringLiteral("absolutePath")).toString();
    const QString isbn = contentMap.value(QStringLiteral("isbn")).toString();
    QString mapId = contentMap.value(QStringLiteral("mapId")).toString();
    // An item that names its map is opened under that id; without one, the file is imported first
    // and the import supplies the id.
    if (mapId.isEmpty())
        mapId = pgr::MapImporter::importMap(absolutePath, isbn, templateId);
    const QList<QString> nodes = contentMap.value(QStringLiteral("textForNewNodes")).toStringList();
    const bool isTemplate = contentMap.value(QStringLiteral("isTemplate")).toBool();
    // The file's path is passed on only for a template; for other maps openMap() receives an empty
    // string.
    openMap(mapId, nodes, isTemplate ? absolutePath : QString());
}

void ContentStack::openPlusbookLanding(QVariantMap contentMap)
{
    QString path = contentMap.value(QStringLiteral("landingAbsolutePath")).toString();
    QString type;
    // The test for "pdf" runs on the path the "swf" test left: an existing "swf" wins.
    for (const QString& extension : {QStringLiteral("swf"), QStringLiteral("pdf")}) {
        // With the landing "intro", a found "intro.swf" makes the second candidate
        // "intro.swf.pdf". If only "intro.pdf" exists, the first round changes nothing and the
        // second finds it. With neither, the type stays empty.
        const QString candidate = path + QLatin1Char('.') + extension;
        if (QFileInfo::exists(candidate)) {
            type = extension;
            path = candidate;
        }
    }
    qCDebug(lcReader) << "plusbook landing" << m_unit.getVolumeIsbn() << path << type;
    auto* window = new ToolsViewWidget(this);
    wireToolsViewExternalToRightBar(window, false);
    pgr::Annotation().removeTrivial();
    window->openDocument(path, type, m_unit.getPgrid());
    window->setPageViewMode(DOCFitWidthTop);
}
