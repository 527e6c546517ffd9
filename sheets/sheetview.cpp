/*
 * Shows one exercise sheet of a unit as a document page with its fields laid over it. Opening
 * first stores the answers of the sheet on show and retires its controller, then takes the path
 * for the book's format: the program's own sheets get a SheetController built from the sheet's
 * element, Kitaboo sheets are opened as a bare file. Each page update deletes the laid-over items
 * beforehand and builds them anew afterwards from the same element and controller. The correct,
 * resolve and reset commands reach the fields partly through signals to the controller and partly
 * through direct calls on its tick boxes and draggables. The flags set while opening say which of
 * these commands the sheet offers.
 */
#include "sheets/sheetview.h"

#include "content/docstructure.h"
#include "content/domhelpers.h"
#include "content/unitconfig.h"
#include "dialogs/alertmanager.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "library/book.h"
#include "library/library.h"
#include "sheets/sheetcontroller.h"
#include "sheets/sheetkinds.h"
#include "sheets/sheetslog.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QHash>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextStream>
#include <QTimer>

using namespace pgr;

namespace {

// One lookup serves all views. Being a local static it is built at the first call, so it can be
// set before any view exists; until then it is empty, which openKitabooSheet tests for.
SheetView::KitabooAssetLookup& kitabooLookup()
{
    static SheetView::KitabooAssetLookup lookup;
    return lookup;
}

// The name without any of the endings (patterns), removed one after the other.
QString withoutEndings(QString name, const QStringList& endings)
{
    // A sheet's opening strips the same few endings from each name: their patterns
    // are compiled once.
    static QHash<QString, QRegularExpression> patterns;
    // The order of the endings matters, as each is tried once on what the one before left. With
    // jpg before pdf, "a.pdf.jpg" becomes "a", but "a.jpg.pdf" becomes "a.jpg".
    for (const QString& ending : endings) {
        // The shared table has no lock, so calls have to stay on one thread.
        auto found = patterns.find(ending);
        if (found == patterns.end())
            found = patterns.insert(ending, QRegularExpression(ending));
        name.remove(found.value());
    }
    return name;
}

} // namespace

namespace {
// How long the fields wait for the page's picture before they show without it.
constexpr int kPaintHoldMs = 150;
} // namespace

SheetView::SheetView(QWidget* parent) : ToolsView(parent), paintHoldLimit(new QTimer(this))
{
    paintHoldLimit->setSingleShot(true);
    paintHoldLimit->setInterval(kPaintHoldMs);
    // The hold is marked as spent before the held paint is released; afterUpdatePage takes the
    // mark back for the next update.
    connect(paintHoldLimit, &QTimer::timeout, this, [this] {
        paintHoldSpent = true;
        releaseHeldPaint();
    });
}

SheetView::~SheetView()
{
    dropLinkCursor();
    // The fields of the last drawing go before the description they write into; the
    // controller saves the answers as it goes.
    clearSheetItems();
    clearSheetLinks();
    // The controller was given the unit configuration as a plain pointer, so it is deleted first.
    // Without a controller this deletes null, which does nothing.
    delete controller.data();
    delete unitConfig;
}

void SheetView::setKitabooAssetLookup(KitabooAssetLookup lookup)
{
    kitabooLookup() = std::move(lookup);
}

// Null before the first sheet and while a Kitaboo sheet is shown, since only sheets of the
// program's own format get a controller. Callers have to test it.
SheetController* SheetView::getController() const
{
    return controller.data();
}

// Follows the scene, with fractions cut off; without a scene it is 0 by 0.
QSize SheetView::sizeHint()
{
    const QRectF rect = scene() ? scene()->sceneRect() : QRectF();
    return QSize(int(rect.width()), int(rect.height()));
}

// Throws a QString as long as no sheet was opened. The reference is to the view's own copy, which
// the next openSheet overwrites, so a caller that needs the unit longer has to copy it.
const Unit& SheetView::getUnit() const
{
    if (!unitConfig)
        throw QStringLiteral("Not defined");
    return openedUnit;
}

void SheetView::setZoom(int zoom)
{
    ToolsView::setZoom(zoom, false);
}

void SheetView::doScrollToY(int y)
{
    Q_EMIT scrollToY(y);
}

// Opening -----------------------------------------------------------------------

bool SheetView::openSheet(const Unit& unit, const QString& pgrid, PageInfo page, QString path)
{
    // Has to come before anything is changed: when the answers cannot be stored, the view still
    // has its old pgrid, flags and configuration and goes on as before.
    if (!retireController())
        return false;
    pageInfo = page;
    dropLinkCursor();
    dropMissingGuide();
    show();
    viewMode.clear();
    sheetPgrId = pgrid;
    // The fields of the sheet shown so far write into its controller's description:
    // they go with it, also when the new sheet does not open.
    clearSheetItems();
    noCorrectionFlag = false;
    noSolutionFlag = false;
    noResetFlag = false;
    // The standing setting applies first; a sheet of the program's own format can override it with
    // its disableSavePDF attribute.
    pdfHidden = pdfLinkHidden;
    // A book the library does not know is of the program's own format.
    const Book* book = Globals::library ? Globals::library->getBook(unit.getVolumeIsbn()) : nullptr;
    const QString format = book ? book->format() : QStringLiteral("pagora");
    hideComboListWidget();
    dropVideoPlayers(true);
    // Has to follow retireController, so that the deletion of the old controller is posted ahead
    // of that of the configuration it points to.
    retireUnitConfig();
    unitConfig = new UnitConfig(unit);
    openedUnit = unit;
    if (format == QLatin1String("pagora"))
        return openOwnFormatSheet(unit);
    return openKitabooSheet(unit, path);
}

// Returns true when the view is free for another sheet, which includes having had no controller at
// all.
bool SheetView::retireController()
{
    if (!controller)
        return true;
    // The next sheet, perhaps this one again, reads the stored answers at once: the
    // answers given so far are stored first. Answers that cannot be stored (a full
    // disk) would go with the controller: the sheet stays on show as it is instead.
    if (!controller->config()->saveAnswers()) {
        qCWarning(lcSheets) << "sheet" << sheetPgrId << "stays on show: its answers could not be stored";
        return false;
    }
    // The controller itself goes through the event loop, since a press on one of its
    // items may be what opens the next sheet; its fields go before it.
    controller->deleteLater();
    // Cleared at once, since the object itself lives on until the event loop gets to it, and the
    // commands must not reach it through this pointer in the meantime.
    controller = nullptr;
    return true;
}

void SheetView::retireUnitConfig()
{
    if (!unitConfig)
        return;
    // Freeing a unit's configuration takes about as long as building a field: the one of
    // the sheet shown so far goes once the new sheet is on show, not before.
    const bool first = retiredConfigs.empty();
    retiredConfigs.emplace_back(std::exchange(unitConfig, nullptr));
    if (first)
        QMetaObject::invokeMethod(
            this, [this] { retiredConfigs.clear(); }, Qt::QueuedConnection);
}

// Needs sheetElement and unitConfig to be set already. The controller is the receiver of the three
// command signals, so Qt ends these connections when it is deleted. Scroll requests of its fields
// are passed on only when followScroll is set, which extra activities do without.
void SheetView::createController(const Unit& unit, bool followScroll)
{
    // The stored answers are read as the fields are built, while the page renders: the
    // render starts that much sooner.
    controller = new SheetController(sheetElement, unit, this, unitConfig, SheetConfig::Answers::OnFirstUse);
    connect(this, &SheetView::doCorrectItem, controller, &SheetController::doCorrect);
    connect(this, &SheetView::doResetItem, controller, &SheetController::doReset);
    connect(this, &SheetView::doResolveItem, controller, &SheetController::doResolve);
    if (followScroll)
        connect(controller, &SheetController::doScrollToY, this, &SheetView::doScrollToY);
}

// Returns true once a document was opened. On false the reason was logged, shown to the user or
// sent out as a request for missing files. If the failure came after createController, the
// controller stays in place until the next openSheet retires it.
bool SheetView::openOwnFormatSheet(const Unit& unit)
{
    try {
        missingResources.clear();
        sheetElement = unitConfig->getSheetConfig(sheetPgrId);
        // Called for what it adds to missingResources, which only the video check does; the
        // returned list is not used here, so a missing audio file does not keep the sheet from
        // opening.
        parseResources(unitConfig, sheetElement);
        const auto isTrue = [this](const char* attribute) {
            return sheetElement.hasAttribute(QLatin1String(attribute)) &&
                   sheetElement.attribute(QLatin1String(attribute)) == QLatin1String("true");
        };
        noCorrectionFlag = isTrue("noCorrection");
        noSolutionFlag = isTrue("noSolution");
        noResetFlag = isTrue("noReset");
        // Only a present attribute changes pdfHidden, so disableSavePDF="false" offers the PDF
        // even where the standing setting hides it.
        if (sheetElement.hasAttribute(QStringLiteral("disableSavePDF")))
            pdfHidden = sheetElement.attribute(QStringLiteral("disableSavePDF")) == QLatin1String("true");
        // What the sheet holds overrules its attributes. Without exercises all three commands go;
        // with exercises but no solutions, for example draggables without a target, correcting and
        // resolving go while resetting stays as the attribute says.
        if (!iCanHazExercises()) {
            noCorrectionFlag = noSolutionFlag = noResetFlag = true;
        } else if (!iCanHazSolutions()) {
            noCorrectionFlag = noSolutionFlag = true;
        }
        // Branches off before createController, because openExtraActivity makes the controller
        // itself, once it has found its picture.
        if (hasExtraActivities())
            return openExtraActivity(unit);

        createController(unit, true);
        // A sheet without a page picture is opened through its pgrid alone, with no file path.
        if (!sheetElement.hasAttribute(QStringLiteral("img"))) {
            if (!missingResources.isEmpty()) {
                askFromMissingResourcesRequest();
                return false;
            }
            openDocument(DocStructure(unit.getPgrid(), QList<QString>{sheetPgrId}));
            goToPhys(1);
            return true;
        }
        static const QList<QString> suffixes{QStringLiteral("swf"), QStringLiteral("pdf"), QStringLiteral("jpg"),
                                             QStringLiteral("mp4")};
        // The ending is taken off because the search gets its own list of suffixes; the file can
        // so be found under another ending than the one the sheet names.
        const QString name = withoutEndings(
            sheetElement.attribute(QStringLiteral("img")),
            {QStringLiteral(".jpg$"), QStringLiteral(".pdf$"), QStringLiteral(".mp4$"), QStringLiteral(".swf$")});
        const QPair<QString, QString> asset = unitConfig->getAssetAbsolutePathWithSuffix(name, suffixes);
        // The page's file joins the videos already noted as missing, so that a single request
        // names them all.
        if (asset.first.isEmpty() || !QFileInfo::exists(asset.first)) {
            qCWarning(lcSheets) << "File does not exist" << name;
            addMissingResources(name);
            askFromMissingResourcesRequest();
            return false;
        }
        // swf is among the suffixes searched so that a Flash page can be told from a missing one:
        // the user gets the notice about Flash and not a request for the file.
        if (asset.second == QLatin1String("swf")) {
            qCWarning(lcSheets) << "File is .swf" << name;
            AlertManager::showFlashEOLResourceError();
            return false;
        }
        // Reached when the page itself is there but videos are not. The sheet is held back until
        // they are, so this has to stay ahead of openDocument.
        if (!missingResources.isEmpty()) {
            askFromMissingResourcesRequest();
            return false;
        }
        openDocument(asset.first, DocStructure(unit.getPgrid(), sheetPgrId), asset.second, false);
        setPagePresentationMode(DOCSinglePage);
        // Read without regard to case, unlike the flags above. Such a page is zoomed freely and
        // moved with the hand tool, as both scroll bars are switched off below; other pages are
        // fitted to the width.
        if (sheetElement.attribute(QStringLiteral("explorable"), QStringLiteral("false")).toLower() ==
            QLatin1String("true")) {
            if (getPlugin())
                getPlugin()->setExplorableSmallSize(unitConfig->getExplorableSize(sheetPgrId));
            setPageViewMode(DOCFreeZoom);
            Globals::getInstance()->setCurrentTool(QStringLiteral("hand"));
        } else {
            setPageViewMode(DOCFitWidthTop);
        }
        setBackgroundColor(255, 255, 255);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        goToPhys(1);
        return true;
    } catch (const QString& error) {
        qCWarning(lcSheets) << "could not open sheet " << sheetPgrId << error;
    } catch (const std::exception& error) {
        qCWarning(lcSheets) << "could not open sheet " << sheetPgrId << error.what();
    } catch (const char* error) {
        qCWarning(lcSheets) << "could not open sheet " << sheetPgrId << error;
    }
    return false;
}

// Runs inside the try block of openOwnFormatSheet, which also catches what is thrown here. Only
// swf and jpg are searched, and a swf found is turned down with the Flash notice, so in effect the
// page is a jpg.
bool SheetView::openExtraActivity(const Unit& unit)
{
    static const QList<QString> suffixes{QStringLiteral("swf"), QStringLiteral("jpg")};
    const QString name = withoutEndings(sheetElement.attribute(QStringLiteral("img")),
                                        {QStringLiteral(".swf$"), QStringLiteral(".pdf$"), QStringLiteral(".jpg$")});
    const QPair<QString, QString> asset = unitConfig->getAssetAbsolutePathWithSuffix(name, suffixes);
    if (asset.first.isEmpty() || !QFileInfo::exists(asset.first)) {
        addMissingResources(name);
        askFromMissingResourcesRequest();
        return false;
    }
    if (asset.second == QLatin1String("swf")) {
        qCWarning(lcSheets) << "File is .swf" << name;
        AlertManager::showFlashEOLResourceError();
        return false;
    }
    createController(unit, false);
    // Written before the document is opened, so that both files are in place by the time
    // openDocument runs.
    writeExtraActivityFiles();
    openDocument(asset.first, DocStructure(unit.getPgrid(), sheetPgrId), asset.second, true);
    setPagePresentationMode(DOCSinglePage);
    setBackgroundColor(255, 255, 255);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Set whatever the sheet's noReset attribute said. doReset does not look at this flag: when
    // called, it still resets the plugin's activities.
    noResetFlag = true;
    goToPhys(1);
    return true;
}

// Leaves the unit's file map and the sheet's element as XML in the temporary folder. The names are
// fixed and opening for writing empties the files, so they always belong to the extra activity
// opened last. A file that cannot be written does not stop the sheet from opening.
void SheetView::writeExtraActivityFiles()
{
    const QDir tmp(ResourceManager().getTmpDir().absolutePath());
    const auto serialized = [](const QDomNode& node) {
        QString text;
        QTextStream stream(&text);
        stream.setEncoding(QStringConverter::Utf8);
        node.cloneNode(true).save(stream, 0, QDomNode::EncodingFromTextStream);
        stream.flush();
        return text;
    };
    QFile fileMap(tmp.filePath(QStringLiteral("filemap.xml")));
    if (fileMap.open(QIODevice::WriteOnly)) {
        QTextStream out(&fileMap);
        out << serialized(unitConfig->getFileMap()) << "\n";
    }
    QFile sheet(tmp.filePath(QStringLiteral("sheet.xml")));
    if (!sheet.open(QIODevice::WriteOnly)) {
        qCWarning(lcSheets) << "WRITE ERROR on sheet.xml";
        return;
    }
    QTextStream out(&sheet);
    out << serialized(sheetElement) << "\n";
}

bool SheetView::openKitabooSheet(const Unit& unit, const QString& path)
{
    QString source = path;
    // A pgrid goes before the path: with one given, the path passed in is ignored and the lookup
    // decides, and without a lookup the source is empty.
    if (!sheetPgrId.isEmpty())
        source = kitabooLookup() ? kitabooLookup()(unit.getVolumeIsbn(), sheetPgrId) : QString();
    // Only the last part of the source is kept: "pkg/pages/p3.html" gives the file "p3.html" and
    // the suffix "html". A name without a dot is its own suffix.
    const QString fileName = source.section(QLatin1Char('/'), -1);
    const QString suffix = fileName.section(QLatin1Char('.'), -1);
    // No controller is made for these sheets, so there is nothing for the commands to act on.
    noCorrectionFlag = noSolutionFlag = noResetFlag = true;
    pdfHidden = true;
    // The name comes from the book's package: only a plain name inside the temporary
    // folder is opened.
    if (!isSafeName(fileName)) {
        qCWarning(lcSheets) << "Kitaboo sheet" << sheetPgrId << "names no plain file:" << source;
        return false;
    }
    const QString file = ResourceManager().getTmpDir().absoluteFilePath(fileName);
    openDocument(file, DocStructure(unit.getPgrid(), sheetPgrId), suffix, false);
    setPagePresentationMode(DOCSinglePage);
    setBackgroundColor(255, 255, 255);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    goToPhys(1);
    return true;
}

// What the sheet offers ---------------------------------------------------------

bool SheetView::hasDescendant(const QStringList& tags) const
{
    // A null element, as before the first sheet, or one without children offers nothing. The
    // search below covers all depths, not just direct children, but not the sheet element itself.
    if (sheetElement.isNull() || !sheetElement.hasChildNodes())
        return false;
    for (const QString& tag : tags) {
        if (!sheetElement.elementsByTagName(tag).isEmpty())
            return true;
    }
    return false;
}

bool SheetView::iCanHazExercises()
{
    return hasDescendant({QStringLiteral("draggable"), QStringLiteral("inputable"), QStringLiteral("selectable"),
                          QStringLiteral("tickable"), QStringLiteral("hidden")});
}

// Differs from iCanHazExercises only in leaving out hidden, which parseHidden uses to tell whether
// a sheet has anything besides hidden parts.
bool SheetView::iCanHazOtherExercises()
{
    return hasDescendant({QStringLiteral("draggable"), QStringLiteral("inputable"), QStringLiteral("selectable"),
                          QStringLiteral("tickable")});
}

// All kinds but draggables count as having a solution by their mere presence. A draggable counts
// only with a target somewhere inside it, since otherwise there is no place to put its pieces.
bool SheetView::iCanHazSolutions()
{
    if (hasDescendant({QStringLiteral("inputable"), QStringLiteral("selectable"), QStringLiteral("tickable"),
                       QStringLiteral("hidden")}))
        return true;
    if (sheetElement.isNull() || !sheetElement.hasChildNodes())
        return false;
    for (const QDomElement& draggable : pgr::dom::elementsNamed(sheetElement, QStringLiteral("draggable"))) {
        if (!pgr::dom::firstOf(draggable, QStringLiteral("target")).isNull())
            return true;
    }
    return false;
}

// One of these tags at any depth is enough to send the sheet to openExtraActivity and to make
// doReset turn to the plugin as well.
bool SheetView::hasExtraActivities()
{
    return hasDescendant({QStringLiteral("memory"), QStringLiteral("slot_machines"), QStringLiteral("start_button"),
                          QStringLiteral("solution_button"), QStringLiteral("extraimg"), QStringLiteral("arrows"),
                          QStringLiteral("extra_draggable"), QStringLiteral("hotspots"), QStringLiteral("status"),
                          QStringLiteral("clocks")});
}

// The element plays no part; the answer depends on the whole sheet. When hidden parts are its only
// exercises, correcting is switched off as a side effect.
bool SheetView::parseHidden(QDomElement element)
{
    Q_UNUSED(element)
    const bool others = iCanHazOtherExercises();
    if (!others)
        noCorrectionFlag = true;
    return others;
}

// The media check ---------------------------------------------------------------

QStringList SheetView::parseResources(const UnitConfig* config, const QDomElement& sheet)
{
    QStringList missing;
    const auto add = [&missing](const QStringList& names) {
        for (const QString& name : names) {
            if (!missing.contains(name))
                missing.append(name);
        }
    };
    // Only direct children of the sheet are checked. The returned list holds each name once, while
    // missingResources, which the video check fills on the side, can hold a name twice when two
    // videos share it.
    for (QDomElement child = sheet.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("audio"))
            add(parseAudioResources(config, child));
        else if (child.tagName() == QLatin1String("video"))
            add(parseVideoResources(config, child));
    }
    return missing;
}

// Gives an empty list when the file exists, otherwise one name without its ".mp3" ending. Unlike
// the video check it leaves missingResources alone.
QStringList SheetView::parseAudioResources(const UnitConfig* config, const QDomElement& audio)
{
    const QString text = audio.text();
    const QString path = config->getAssetAbsolutePath(text).first;
    if (!path.isEmpty() && QFileInfo::exists(path))
        return {};
    return {withoutEndings(text, {QStringLiteral(".mp3$")})};
}

QStringList SheetView::parseVideoResources(const UnitConfig* config, const QDomElement& video)
{
    const QString text = video.text();
    const QString path = config->getAssetAbsolutePath(text).first;
    if (!path.isEmpty() && QFileInfo::exists(path))
        return {};
    const QString name = withoutEndings(text, {QStringLiteral(".flv$"), QStringLiteral(".mp4$")});
    addMissingResources(name);
    return {name};
}

void SheetView::addMissingResources(QString name)
{
    missingResources.append(name);
}

void SheetView::askFromMissingResourcesRequest()
{
    // The names are copied and the list emptied before the signal goes out, so a receiver that
    // opens a sheet at once starts with a clean list and does not change the names being sent.
    const QStringList names = missingResources;
    missingResources.clear();
    Q_EMIT resource404NotFound(names, unitConfig ? unitConfig->getUnit() : Unit());
}

// Commands ----------------------------------------------------------------------

void SheetView::doCorrect()
{
    hideComboListWidget();
    // Sent before the test for a controller, so other receivers of the signal are served for
    // sheets without one too. doResolve and doReset send theirs last.
    Q_EMIT doCorrectItem();
    if (!controller)
        return;
    const QMap<QString, SheetTickBox*> boxes = controller->getCheckBox();
    for (SheetTickBox* box : boxes)
        box->doCorrectItem();
    // One repaint after the whole loop shows the result of all boxes together.
    if (!boxes.isEmpty())
        controller->repaintCheckBoxes();
    const QMap<QString, QGraphicsProxyWidget*> proxies = controller->draggables();
    // The draggables are known to the controller by the "pgrid" property set on their proxy
    // widget; without it the call would get an empty name.
    for (QGraphicsProxyWidget* proxy : proxies)
        controller->verifySolution(proxy->property("pgrid").toString());
}

void SheetView::doResolve()
{
    hideComboListWidget();
    if (controller) {
        // A QString thrown for one item ends the work on the remaining boxes and draggables, but
        // the signal below is still sent.
        try {
            const QMap<QString, SheetTickBox*> boxes = controller->getCheckBox();
            if (!boxes.isEmpty()) {
                for (SheetTickBox* box : boxes)
                    box->doResolveItem();
                controller->repaintCheckBoxes();
            }
            const QMap<QString, QGraphicsProxyWidget*> proxies = controller->draggables();
            for (QGraphicsProxyWidget* proxy : proxies)
                controller->showSolution(proxy->property("pgrid").toString());
        } catch (const QString& error) {
            qCDebug(lcSheets) << "solving the sheet stopped:" << error;
        }
    }
    Q_EMIT doResolveItem();
}

void SheetView::doReset()
{
    hideComboListWidget();
    // Done outside the controller's part, so the plugin's activities are reset even when there is
    // no controller or when one of its fields throws.
    if (hasExtraActivities() && getPlugin())
        getPlugin()->resetExtraActivities();
    if (controller) {
        try {
            const QMap<QString, SheetTickBox*> boxes = controller->getCheckBox();
            if (controller->hasCheckboxes() && !boxes.isEmpty()) {
                controller->repaintCheckBoxes();
                for (SheetTickBox* box : boxes)
                    box->doResetItem();
                controller->repaintCheckBoxes();
            }
            const QMap<QString, QGraphicsProxyWidget*> proxies = controller->draggables();
            for (QGraphicsProxyWidget* proxy : proxies)
                controller->restoreDraggable(proxy->property("pgrid").toString());
        } catch (const QString& error) {
            qCDebug(lcSheets) << "resetting the sheet stopped:" << error;
        }
    }
    Q_EMIT doResetItem();
}

// Page updates ------------------------------------------------------------------

void SheetView::removeCheckBoxes(QGraphicsItem* item)
{
    // Nothing is removed here: the item joins the list that clearSheetItems deletes at the next
    // page update. From this call on the view owns it, and nobody else may delete it.
    if (item)
        sheetItems.append(item);
}

void SheetView::discardSheetItem(QGraphicsItem* item)
{
    // An item not in the list is left untouched, which keeps one that was already cleared from
    // being deleted a second time. The pointer is only compared up to here, so a stale one does no
    // harm.
    if (!sheetItems.removeOne(item))
        return;
    if (item->scene())
        item->scene()->removeItem(item);
    delete item;
}

void SheetView::clearSheetItems()
{
    // The list is emptied before the first deletion. If deleting an item leads back to
    // discardSheetItem, that finds nothing and does not delete the item again.
    const QList<QGraphicsItem*> items = std::exchange(sheetItems, {});
    for (QGraphicsItem* item : items) {
        if (item->scene())
            item->scene()->removeItem(item);
        delete item;
    }
}

// The counterpart of afterUpdatePage: the items go before the page changes and are built anew
// afterwards, so no pointer to an item may be kept across an update.
void SheetView::beforeUpdatePage()
{
    clearSheetItems();
    clearSheetLinks();
    if (scene())
        scene()->update();
    ToolsView::beforeUpdatePage();
}

void SheetView::afterUpdatePage()
{
    // The paints of this update wait for its picture, once more.
    paintHoldLimit->stop();
    paintHoldSpent = false;
    setupSheetItems(sheetElement);
    if (controller) {
        try {
            // The items drawn become the view's own here and go with the next clearSheetItems.
            // They are connected only after all of them were drawn; a throw from drawItems skips
            // both steps.
            sheetItems.append(controller->drawItems(this));
            controller->connectAllItems();
        } catch (const QString& error) {
            qCDebug(lcSheets) << "the items of sheet" << sheetPgrId << "were not all drawn:" << error;
        } catch (const std::exception& error) {
            qCDebug(lcSheets) << "the items of sheet" << sheetPgrId << "were not all drawn:" << error.what();
        }
    }
    // The user's annotations of the sheet are drawn whatever became of its items.
    ToolsView::afterUpdatePage();
}
