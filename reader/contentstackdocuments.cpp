// The content stack's document and sheet openers: PDF, SWF and HTML documents in
// document windows, other files outside the program, exercise sheets in their
// window, and the copies of files for the system's programs.

#include "catalog/unit.h"
#include "content/contentreference.h"
#include "foundation/filehelpers.h"
#include "foundation/safepath.h"
#include "reader/contentfilesaver.h"
#include "web/contentsafety.h"
#include "reader/contentstack.h"
#include "reader/readerlog.h"
#include "reader/sheetalertwidget.h"
#include "contentwindows/sheetviewinterface.h"
#include "reader/toolsviewwidget.h"
#include "reader/webviewwidget.h"
#include "rightbar/rightbarwidget.h"
#include "dialogs/alertmanager.h"
#include "ui_contentstack.h"
#include "userdata/annotation.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>

// Tells whether the bare asset text points outside what belongs to the book. Below the unit's
// folder "img/a.pdf" stays inside, while "../b.pdf" leads out and counts as leaving, unless it is
// an internal asset for which bookFolderPath() finds a place.
bool ContentStack::leavesTheUnit(const QString& asset) const
{
    if (QDir::isAbsolutePath(asset))
        return true;
    const QDir unitFolder = m_unit.getAssetsBaseDir();
    // The comparison needs an absolute base. When the unit's folder is not absolute this test is
    // skipped and only the rule for internal assets can still accept the text.
    if (unitFolder.isAbsolute() && !pgr::safeChildPath(unitFolder.absolutePath(), asset).isEmpty())
        return false;
    // An internal asset is the book's: the openers look for it below the book's folder.
    return !asset.contains(QLatin1String("internalAssets")) || pgr::reader::bookFolderPath(asset).isEmpty();
}

// Gives the path to open, preferring "assetAbsolutePath" over the bare "asset". An empty result
// means the user has already been told, so callers simply return.
QString ContentStack::resolveDocumentPath(const QVariantMap& contentMap, const char* kind) const
{
    QString path = contentMap.value(QStringLiteral("asset")).toString();
    qCDebug(lcReader) << path << kind;
    // The search keeps apart a missing entry and one that is present but empty, which value()
    // would return alike. Only the empty one says that the page looked for the file and found
    // none.
    const auto checked = contentMap.constFind(QStringLiteral("assetAbsolutePath"));
    const QString absolute = checked == contentMap.cend() ? QString() : checked->toString();
    if (!absolute.isEmpty()) {
        path = absolute;
    } else if (checked != contentMap.cend() && !path.isEmpty() && leavesTheUnit(path)) {
        // The page found no file of the book for the asset and its bare text (an absolute
        // path, or one that leads out of the unit's folder) names nothing to open. An
        // ordinary asset may have no path for other reasons (a page without chapter, a
        // book of another format): it is looked for as before.
        qCWarning(lcReader) << "The item's asset is not a file of the book; not opened:" << path;
        AlertManager::resourceNotFound();
        return {};
    }
    // Reached with nothing to open when neither entry holds any text.
    if (path.isEmpty()) {
        MessageBoxRequest box = AlertManager::request(
            QStringLiteral("documentMissing"),
            QStringLiteral("Siamo spiacenti ma il file non è presente.\nCi scusiamo per il disagio."));
        AlertManager::showBox(box);
    }
    return path;
}

// The stack object is the parent and so owns the window from the start, but the window joins the
// stacked widget only in on_externalDocumentOpened().
ToolsViewWidget* ContentStack::buildToolsViewWidget()
{
    doRemoveUselessSheet();
    // Hidden outside the stack until its document has opened.
    auto* window = new ToolsViewWidget(this);
    window->hide();
    wireToolsViewExternalToRightBar(window, false);
    pgr::Annotation().removeTrivial();
    return window;
}

// Leaves the notice built and hidden, as wide as the stack is now and 60 pixels high.
// openContent() discards the previous one at each request, so it is created again when needed.
void ContentStack::prepareToolsNotice()
{
    if (!m_toolsNotice)
        m_toolsNotice = new SheetAlertWidget(this);
    m_toolsNotice->show();
    m_toolsNotice->resize(width(), 60);
    m_toolsNotice->hide();
}

void ContentStack::openPdfWidget(QVariantMap contentMap, pgr::PageInfo page)
{
    Q_UNUSED(page);
    const QString path = resolveDocumentPath(contentMap, "è un pdf");
    qCDebug(lcReader) << "PATH" << path;
    if (path.isEmpty())
        return;
    // The extension is read from "asset" and not from the resolved path, so the item's own text
    // decides whether it counts as a PDF.
    if (contentMap.value(QStringLiteral("asset")).toString().toLower().endsWith(QLatin1String(".pdf"))) {
        if (!QFileInfo::exists(path)) {
            Q_EMIT resource404NotFound(QList<QString>{path}, m_unit);
            return;
        }
        qCDebug(lcReader) << "EXTERNAL PATH" << path;
        ToolsViewWidget* window = buildToolsViewWidget();
        window->openDocument(path, QStringLiteral("pdf"), m_unit.getPgrid());
        // The offer is tied to this window and not to the current one, which may still be another.
        // If so, the button is left alone until the bar is next updated with this window on show.
        recordExternalOffer(window, QUrl::fromLocalFile(path), QStringLiteral("external"));
        prepareToolsNotice();
        return;
    }
    // A "pdf" item whose asset is no PDF opens nothing; a missing file is reported.
    if (QFileInfo::exists(path))
        return;
    // A path that does not exist as given gets a second look below the book's folder before it is
    // reported as missing.
    const QString inBook = pgr::reader::bookFolderPath(path);
    if (!QFileInfo::exists(inBook)) {
        Q_EMIT resource404NotFound(QList<QString>{inBook}, m_unit);
        qCInfo(lcReader) << "External resource has to Download" << inBook;
    }
}

// Chooses by the resolved path's extension: PDF and SWF go to a document window, HTML to a web
// view, and other files leave the stack for the file saver or the system's program.
void ContentStack::openExternalWidget(QVariantMap contentMap)
{
    const QString path = resolveDocumentPath(contentMap, "è un external");
    if (path.isEmpty())
        return;
    const bool internal = path.contains(QLatin1String("internalAssets"));
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".pdf")) || lower.endsWith(QLatin1String(".swf"))) {
        // An internal asset may be given relative to the book's folder, where this test would not
        // find it; finding it is left to openInternalAssetDocument().
        if (!internal && !QFileInfo::exists(path)) {
            Q_EMIT resource404NotFound(QList<QString>{path}, m_unit);
            return;
        }
        ToolsViewWidget* window = buildToolsViewWidget();
        if (internal) {
            window->openInternalAssetDocument(path);
        } else {
            // The type comes from the item's own text, which can differ from the resolved path.
            // When it ends in neither extension, the document is opened without a stated type.
            const QString asset = contentMap.value(QStringLiteral("asset")).toString().toLower();
            QString type;
            if (asset.endsWith(QLatin1String(".pdf")))
                type = QStringLiteral("pdf");
            else if (asset.endsWith(QLatin1String(".swf")))
                type = QStringLiteral("swf");
            if (type.isEmpty())
                window->openDocument(path, m_unit.getPgrid());
            else
                window->openDocument(path, type, m_unit.getPgrid());
        }
        // An SWF document gets no offer, so the external button stays hidden for its window.
        if (lower.endsWith(QLatin1String(".pdf")))
            recordExternalOffer(window, QUrl::fromLocalFile(path), QStringLiteral("external"));
        prepareToolsNotice();
        return;
    }
    if (lower.endsWith(QLatin1String(".html")) || lower.endsWith(QLatin1String(".htm"))) {
        doRemoveUselessSheet();
        // These steps follow buildToolsViewWidget() for another window class, without clearing
        // trivial annotations.
        auto* window = new WebViewWidget(this);
        window->hide();
        wireToolsViewExternalToRightBar(window, false);
        window->openDocument(path, m_unit.getPgrid());
        prepareToolsNotice();
        return;
    }
    QString file = path;
    // A path that exists is used as it stands; only a missing internal asset is looked up below
    // the book's folder.
    if (!QFileInfo::exists(file) && file.contains(QLatin1String("internalAssets"))) {
        file = pgr::reader::bookFolderPath(path);
        if (file.isEmpty()) {
            // A path that would lead out of the book folder names nothing of the book.
            AlertManager::resourceNotFound();
            return;
        }
    }
    if (!QFileInfo::exists(file)) {
        // Reports the path after the lookup above, so for an internal asset the receiver gets the
        // place in the book's folder and not the text of the item.
        Q_EMIT resource404NotFound(QList<QString>{file}, m_unit);
        qCInfo(lcReader) << "External resource has to Download" << file;
        return;
    }
    if (file.endsWith(QLatin1String(".zip")) || file.endsWith(QLatin1String(".ggb"))) {
        ContentFileSaver::handleFileSaver(file);
        return;
    }
    qCInfo(lcReader) << "ContentStack: processType" << QString() << "openPathDirectly"
                     << QFileInfo(file).absolutePath();
    pgr::reader::openFileWithSystem(file);
}

// Adds the window to the stack now that its document is open; until then it was hidden. The page
// and link sent with PDFView come from members that openContent() overwrites, so they describe the
// latest request.
void ContentStack::on_externalDocumentOpened(QWidget* window)
{
    if (!window)
        return;
    Q_EMIT requestExpandSplit();
    pushWindow(window);
    if (m_rightBar)
        m_rightBar->resetTool();
    Q_EMIT contentLoaded();
    Q_EMIT PDFView(m_unit.getVolumeIsbn(), ChapterEventInfo::createEventInfoFromUnit(m_unit), m_currentPage,
                   m_cachedContentMap.value(QStringLiteral("linkPgrid")).toString());
}

// Call it once for each window: the connections to lambdas cannot be made unique, and a second
// call would handle those signals twice.
void ContentStack::connectSheetWindow(SheetViewInterface* window, SheetWindowKind kind)
{
    // What every kind passes on: its failures, its opening, the contents it opens and
    // the request it caches.
    connect(window, &SheetViewInterface::sheetNotFoundError, this, &ContentStack::resourceNotFound);
    connect(window, &SheetViewInterface::openDocumentOk, this, [this, window] { on_sheetDocumentOpened(window); });
    // An item opened from inside a sheet goes through the whole of openContent(), with its saving,
    // gate and dispatch, and without a forced reload.
    auto open = [this](pgr::PageInfo page, QVariantMap item) { openContent(page, item, false); };
    connect(window, &SheetViewInterface::openSheetItemRequested, this, open);
    connect(window, &SheetViewInterface::openPageItemRequested, this, open);
    connect(window, &SheetViewInterface::cacheVariantMap, this, &ContentStack::cacheVariantMap);
    connect(window, &SheetViewInterface::resource404NotFound, this,
            qOverload<QList<QString>, pgr::Unit>(&ContentStack::resource404NotFound), Qt::UniqueConnection);
    // Beyond that each kind has its own requests: a sheet and an exercise popup ask
    // for automatic indexes, a sheet and an info popup open units, and only a sheet
    // offers a file outside the program (which belongs to its window). A request a
    // kind has no business sending reaches nobody.
    if (kind != SheetWindowKind::InfoPopup)
        connect(window, &SheetViewInterface::automaticIndexRequest, this, &ContentStack::automaticIndexActionRequested);
    if (kind != SheetWindowKind::ExercisePopup)
        connect(window, &SheetViewInterface::openPageContentReady, this, &ContentStack::openUnit);
    if (kind == SheetWindowKind::Sheet) {
        connect(window, &SheetViewInterface::setupExternal, this,
                [this, window](QUrl url, QString type) { recordExternalOffer(window, url, type); });
    }
}

// The result goes straight to updateLeftTopBar(): false for a "qti" window, true for other sheets
// and also when nothing could be opened.
bool ContentStack::openSheetWidget(QVariantMap contentMap, bool reload, pgr::PageInfo page)
{
    const QString type = contentMap.value(QStringLiteral("type")).toString();
    if (!SheetViewInterface::hasFactory()) {
        showNotImplemented(type);
        return true;
    }
    // The stack's own unit is the default; "unitPgrid" names another one, which is looked up in
    // the selected book.
    pgr::Unit unit = m_unit;
    const QString unitPgrid = contentMap.value(QStringLiteral("unitPgrid")).toString();
    if (!unitPgrid.isEmpty()) {
        try {
            unit = pgr::Unit().findByPgrIdAndVolumeISBN(unitPgrid,
                                                        pgr::ContentReference::getInstance().getSelectedBook());
        } catch (const QString&) {
            qCWarning(lcReader) << "The sheet's unit is not in the selected book:" << unitPgrid;
            AlertManager::resourceNotFound();
            return true;
        }
    }
    // Items without a "pgrid" share the name "local", so a later one finds the window of an
    // earlier one.
    const QString pgrid = contentMap.value(QStringLiteral("pgrid"), QStringLiteral("local")).toString();
    const bool outsideBook = contentMap.value(QStringLiteral("outsideBook")).toBool();
    SheetViewInterface* found = nullptr;
    // The windows are listed before the loop because retireWindow() may take one out of the stack,
    // and the indexes behind it would then shift under the loop.
    QList<QWidget*> windows;
    for (int i = 0; i < ui->stackedWidget->count(); ++i)
        windows.append(ui->stackedWidget->widget(i));
    for (QWidget* window : windows) {
        // An item from outside the book matches no window here, so it gets a new one each time.
        if (outsideBook || window->property("widget_pgrid").toString() != pgrid)
            continue;
        qCDebug(lcReader) << "the sheet is already opened";
        auto* sheet = qobject_cast<SheetViewInterface*>(window);
        if (type == QLatin1String("qti") || !sheet || reload) {
            // A QTI test starts afresh, and so does a sheet whose files just arrived;
            // the window being replaced still saves first.
            retireWindow(window);
            continue;
        }
        found = sheet;
    }
    SheetViewInterface* window = found;
    if (!window) {
        doRemoveUselessSheet();
        window = SheetViewInterface::createWindow(this);
        if (!window) {
            showNotImplemented(type);
            return true;
        }
        window->hide();
        wireToolsViewToRightBar(window);
        // Connected before any content is opened, so that an openDocumentOk sent during the
        // opening still brings the window into the stack.
        connectSheetWindow(window, SheetWindowKind::Sheet);
        // This property is what the search above compares when a later request asks for the same
        // item.
        window->setProperty("widget_pgrid", pgrid);
        window->setPageInfo(page);
    } else {
        ui->stackedWidget->setCurrentWidget(window);
    }
    QList<QPair<QString, QString>> contents;
    for (const QVariant& entry : contentMap.value(QStringLiteral("contents")).toList()) {
        const QVariantList pair = entry.toList();
        // value() yields an empty string for a part that is absent, so an incomplete pair does not
        // read past the end of the list.
        contents.append({pair.value(0).toString(), pair.value(1).toString()});
    }
    // A window that was found is normally just turned to its current page. The exception is a set
    // of two or more contents whose window has not opened yet: with three entries and opened()
    // false, the set is loaded into that same window.
    if (found && (contents.size() < 2 || found->opened())) {
        found->on_currentPage_clicked();
    } else {
        window->handlePDFButton(contentMap.value(QStringLiteral("disableSavePDF"), QStringLiteral("false")).toString()
                                == QLatin1String("true"));
        // A list with a single entry is treated like an empty one: the sheet is opened by the
        // item's own "pgrid" and path.
        if (contents.size() < 2) {
            window->openContent(unit, {contentMap.value(QStringLiteral("pgrid")).toString(), type},
                                contentMap.value(QStringLiteral("assetAbsolutePath")).toString());
        } else {
            window->openContents(unit, contents);
        }
    }
    qCDebug(lcReader) << "sheetType" << window->getSheetType();
    return window->getSheetType() != QLatin1String("qti");
}

// May run again for a window that opens further content, so these connections are unique and each
// signal is still passed on once.
void ContentStack::on_sheetDocumentOpened(SheetViewInterface* window)
{
    qCDebug(lcReader) << "#############################" << window;
    connect(window, &SheetViewInterface::openAudioRequested, this, &ContentStack::openAudioRequested,
            Qt::UniqueConnection);
    connect(window, &SheetViewInterface::closeAudioRequested, this, &ContentStack::closeAudioPlayer,
            Qt::UniqueConnection);
    connect(window, &SheetViewInterface::printEvent, this, &ContentStack::printEvent, Qt::UniqueConnection);
    connect(window, &SheetViewInterface::sheetView, this, &ContentStack::sheetView, Qt::UniqueConnection);
    // Keeps the request with its window, since m_cachedContentMap is replaced by the next
    // openContent().
    window->setProperty("contentMap", m_cachedContentMap);
    pushWindow(window);
    if (m_rightBar)
        m_rightBar->resetTool();
    Q_EMIT contentLoaded();
    Q_EMIT requestExpandSplit();
    // If the sheet opens while openSheetWidget() is still running, openContent() updates the bar
    // once more afterwards and its flag prevails.
    updateLeftTopBar(true);
}

// Returns the absolute path of the copy, or an empty string when there is no temporary folder, no
// usable name or the single file could not be copied.
QString ContentStack::copyFile(QString path, bool folder)
{
    const QString base = pgr::reader::privateTempFolder();
    if (base.isEmpty())
        return {};
    // cleanPath() drops a trailing slash: "/a/b/" becomes "/a/b" and gives the name "b", where
    // fileName() alone would give an empty one.
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    if (!pgr::isSafeName(name)) {
        qCWarning(lcReader) << "Nothing to copy at" << path;
        return {};
    }
    const QString target = QDir(base).filePath(name);
    if (folder) {
        // A folder copied only in part is logged and its target is still returned, unlike a single
        // file that fails.
        if (!copyRecursively(path, target, true))
            qCWarning(lcReader) << "Not every file of" << path << "was copied to" << target;
        return QDir(target).absolutePath();
    }
    // An earlier copy of that name stays.
    if (!QFileInfo::exists(target) && !QFile::copy(path, target)) {
        qCWarning(lcReader) << "Cannot copy" << path << "to" << target;
        return {};
    }
    return QFileInfo(target).absoluteFilePath();
}
