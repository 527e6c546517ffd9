// The map window, its bar and the bridge with the map editor app: start, opening of
// maps, text nodes, zoom and hand mode. Storing is in mapswebviewstorage.cpp, pictures,
// printing, export and clip drops in mapswebviewoutput.cpp.
#include "maps/mapswebview.h"

#include "foundation/globals.h"
#include "foundation/model.h"
#include "foundation/resourcemanager.h"
#include "foundation/webapps.h"
#include "legends/mapimporter.h"
#include "maps/draganddropoverlay.h"
#include "maps/mapappframe.h"
#include "maps/mapcontroller.h"
#include "maps/mapslog.h"

#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace {

// The program's importer of map archives: every caller's import becomes a stored map.
class MapsWebViewImporter : public pgr::MapImporter
{
public:
    // The third argument lands in the templateName parameter, so what the caller gives as pgrid is
    // treated as the name of the map's template.
    QString importSME(const QString& path, const QString& isbn, const QString& pgrid) override
    {
        return MapsWebView::importSME(path, isbn, pgrid);
    }
};

// The checked state shares the hover picture, which is how the checkable hand button shows that it
// is on. An empty colour adds no background rule to the style sheet.
QPushButton* barButton(QWidget* parent, const QString& name, const QString& picture, const QString& hover,
                       const QString& background = QString(), const QString& hoverBackground = QString())
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFixedSize(40, 40);
    button->setFocusPolicy(Qt::NoFocus);
    const QString normal = background.isEmpty() ? QString() : QStringLiteral("background-color:%1;").arg(background);
    const QString over =
        hoverBackground.isEmpty() ? QString() : QStringLiteral("background-color:%1;").arg(hoverBackground);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;image:url(%1);%2}"
                                         "QPushButton:hover,QPushButton:checked{image:url(%3);%4}")
                              .arg(picture, normal, hover, over));
    return button;
}

QFrame* separator(QWidget* parent, const QString& name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFixedSize(2, 30);
    line->setFrameShape(QFrame::NoFrame);
    line->setStyleSheet(QStringLiteral("background-color:#f2f2f2;"));
    return line;
}

} // namespace

// The order matters: setupForm() creates the widgets used right after it, and the controller must
// exist before start() hands it to the page. The timer is single shot, so each wait for the editor
// runs out once at most.
MapsWebView::MapsWebView(QWidget* parent) : MapViewInterface(parent)
{
    setupForm();
    m_fullscreenButton->hide();
    m_controller = new pgr::MapController(this);
    m_editorWait = new QTimer(this);
    m_editorWait->setSingleShot(true);
    connect(m_editorWait, &QTimer::timeout, this, &MapsWebView::editorSilent);
    connect(m_webappView, &MapAppFrame::editorEnded, this, &MapsWebView::onEditorEnded);
    // Without the editor's web app the window says so in the editor's place, and
    // closes at once (there is no map to store). The bar's tools act through the
    // editor: they have nothing to act on.
    const QString entry = QStringLiteral("maps/index_o.html");
    if (!pgr::webapps::isInstalled(entry)) {
        m_webappView->showMissingWebapp(entry);
        for (QWidget* tool :
             std::initializer_list<QWidget*>{m_zoomMinusButton, m_zoomSlider, m_zoomPlusButton, m_handButton,
                                             m_insertNodeButton, m_exportButton, m_pdfButton, m_printButton})
            tool->setEnabled(false);
        return;
    }
    // The editor comes from the program's server and reaches the map on show alone of the
    // user's (showMapFolder()): the map's document comes through the bridge.
    const QString page = QFileInfo(pgr::ResourceManager().getWebappsDir(entry).path()).absoluteFilePath();
    m_webappView->start(Globals::resolveInternalUrl(page), this, m_controller);
}

// A window destroyed without reload() still has to drop the record of a template map that was not
// touched.
MapsWebView::~MapsWebView()
{
    cleanTemplateMaps();
}

void MapsWebView::install()
{
    // A function static lives until the program ends, so the pointer registered on the next line
    // outlives every window.
    static MapsWebViewImporter importer;
    pgr::MapImporter::install(&importer);
    MapViewInterface::setFactory([](QWidget* parent) { return new MapsWebView(parent); });
}

// Stacks the editor, which takes all spare height, over a bar of fixed height. The expanding
// spacers at both ends of the bar keep its controls centred.
void MapsWebView::setupForm()
{
    setObjectName(QStringLiteral("MapsWebView"));
    resize(800, 540);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_webappView = MapAppFrame::create(this);
    m_webappView->setObjectName(QStringLiteral("webappView"));
    m_webappView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_webappView, 1);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFixedHeight(40);
    m_frame->setStyleSheet(QStringLiteral("QFrame#frame{background-color:#FFFFFF}"));
    auto* bar = new QHBoxLayout(m_frame);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(10);
    bar->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bar->addWidget(separator(m_frame, QStringLiteral("separator_3")));

    auto* zoomFrame = new QFrame(m_frame);
    zoomFrame->setObjectName(QStringLiteral("zoomFrame"));
    auto* zoom = new QHBoxLayout(zoomFrame);
    zoom->setContentsMargins(0, 0, 0, 0);
    zoom->setSpacing(0);
    auto zoomButton = [zoomFrame](const QString& name, const QString& icon) {
        auto* button = new QPushButton(zoomFrame);
        button->setObjectName(name);
        button->setFlat(true);
        button->setFixedSize(40, 30);
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(40, 30));
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    m_zoomMinusButton = zoomButton(QStringLiteral("zoomMinusButton"), QStringLiteral(":/icons/Zoom_out.png"));
    m_zoomSlider = new QSlider(Qt::Horizontal, zoomFrame);
    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    m_zoomSlider->setRange(30, 100);
    m_zoomSlider->setFixedWidth(50);
    m_zoomSlider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal{height:4px;background:#c8c8c8;border-radius:2px;}"
                       "QSlider::handle:horizontal{width:10px;margin:-4px 0;background:#8a8a8a;border-radius:5px;}"));
    m_zoomPlusButton = zoomButton(QStringLiteral("zoomPlusButton"), QStringLiteral(":/icons/Zoom_in.png"));
    zoom->addWidget(m_zoomMinusButton);
    zoom->addWidget(m_zoomSlider);
    zoom->addWidget(m_zoomPlusButton);
    bar->addWidget(zoomFrame);

    m_handButton = barButton(m_frame, QStringLiteral("handButton"), QStringLiteral(":/icons/Panel_drag.png"),
                             QStringLiteral(":/icons/Panel_drag-over.png"));
    m_handButton->setCheckable(true);
    m_insertNodeButton = barButton(
        m_frame, QStringLiteral("insertNodeButton"), QStringLiteral(":/icons/Panel_add_node.png"),
        QStringLiteral(":/icons/Panel_add_node-over.png"), QStringLiteral("#9A9A9A"), QStringLiteral("#4A4A4A"));
    m_exportButton = barButton(m_frame, QStringLiteral("exportButton"), QStringLiteral(":/icons/Panel_export.png"),
                               QStringLiteral(":/icons/Panel_export-over.png"));
    m_pdfButton = barButton(m_frame, QStringLiteral("pdfButton"), QStringLiteral(":/icons/Pdf.png"),
                            QStringLiteral(":/icons/Pdf_over.png"));
    m_printButton = barButton(m_frame, QStringLiteral("printButton"), QStringLiteral(":/icons/Panel_print.png"),
                              QStringLiteral(":/icons/Panel_print-over.png"));
    m_fullscreenButton =
        barButton(m_frame, QStringLiteral("fullscreenButton"), QStringLiteral(":/icons/Panel_fullscreen.png"),
                  QStringLiteral(":/icons/Panel_fullscreen-over.png"));
    for (QPushButton* button :
         {m_handButton, m_insertNodeButton, m_exportButton, m_pdfButton, m_printButton, m_fullscreenButton})
        bar->addWidget(button);
    bar->addWidget(separator(m_frame, QStringLiteral("separator_2")));
    bar->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(m_frame);

    // Connected only now because setRange(30, 100) has already moved the slider from 0 to 30; with
    // the slot connected earlier, that change would have sent a setZoom() script before the page
    // was started.
    connect(m_zoomSlider, &QSlider::valueChanged, this, &MapsWebView::on_zoomSlider_valueChanged);
    connect(m_zoomPlusButton, &QPushButton::clicked, this, &MapsWebView::on_zoomPlusButton_clicked);
    connect(m_zoomMinusButton, &QPushButton::clicked, this, &MapsWebView::on_zoomMinusButton_clicked);
    connect(m_handButton, &QPushButton::toggled, this, &MapsWebView::on_handButton_toggled);
    connect(m_insertNodeButton, &QPushButton::clicked, this, &MapsWebView::on_insertNodeButton_clicked);
    connect(m_exportButton, &QPushButton::clicked, this, &MapsWebView::on_exportButton_clicked);
    connect(m_pdfButton, &QPushButton::clicked, this, &MapsWebView::on_pdfButton_clicked);
    connect(m_printButton, &QPushButton::clicked, this, &MapsWebView::on_printButton_clicked);
    // The slider starts at its lowest value, where zooming out has nowhere to go.
    m_zoomMinusButton->setEnabled(false);
}

// Finds the button by the object name given in setupForm(), for example "handButton"; an unknown
// name gives null.
QPushButton* MapsWebView::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

// Works character by character, so a backslash added by one case is not escaped again by another.
// The text it's becomes it\'s, and a real line break becomes the two characters \n. Double quotes
// pass unchanged, so the result belongs in single quotes only. U+2028 and U+2029 are included
// because older JavaScript engines end a line at them even inside a string.
QString MapsWebView::scriptString(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\'':
            escaped += QStringLiteral("\\'");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        case 0x2028:
            escaped += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            escaped += QStringLiteral("\\u2029");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void MapsWebView::callJs(const QString& call)
{
    m_webappView->callJs(call);
}

// Completes what openMap() could not do while the page was loading. A pending id is moved to
// currentMapId and loaded; with none, a new id is made and an empty map opened. appLoading drops
// first, so an openMap() called by a receiver of appLoaded() goes straight to the editor.
void MapsWebView::onjs_appLoaded()
{
    appLoading = false;
    callJs(QStringLiteral("setDevice('desktop')"));
    if (!pendingMapId.isEmpty()) {
        currentMapId = pendingMapId;
        pendingMapId.clear();
        showCurrentMapFolder();
        callJs(QStringLiteral("loadImportedMap('%1')").arg(scriptString(currentMapId)));
    } else {
        currentMapId = pgr::Model::newPgrId();
        showCurrentMapFolder();
        callJs(QStringLiteral("openEmptyMap('%1')").arg(currentMapId));
    }
    mapOpened();
    Q_EMIT appLoaded();
}

// While the page loads, only the id is noted: a second call replaces the first, and an empty id
// ends in a new empty map. The volume is taken at once in both cases, because onjs_appLoaded()
// does not set it. Call it after reload(), not before, since reload() clears both.
void MapsWebView::openMap(const QString& mapId, const QString& isbn)
{
    volumeIsbn = isbn;
    if (appLoading) {
        pendingMapId = mapId;
        return;
    }
    if (!mapId.isEmpty()) {
        currentMapId = mapId;
        showCurrentMapFolder();
        callJs(QStringLiteral("loadImportedMap('%1')").arg(scriptString(mapId)));
    } else {
        currentMapId = pgr::Model::newPgrId();
        showCurrentMapFolder();
        callJs(QStringLiteral("openEmptyMap('%1')").arg(currentMapId));
    }
    pendingMapId.clear();
    mapOpened();
}

// Reads currentMapId, so callers set the new id before they call it.
void MapsWebView::showCurrentMapFolder()
{
    // Before the editor is asked for the map: its pictures load from that folder.
    m_webappView->showMapFolder(pgr::MapController::mapFolder(currentMapId));
}

void MapsWebView::sendNode(const QString& text)
{
    callJs(QStringLiteral("insertNode(undefined,null,'%1')").arg(scriptString(text)));
    // A node the user sent from a page (text to map) is a change of theirs.
    changedByTheUser();
}

void MapsWebView::insertNode(const QString& text)
{
    // Runs of white space and line breaks shrink to single spaces, so a selection copied over
    // several lines arrives as one line of text.
    const QString simplified = text.simplified();
    // Nodes that come before the map is loaded wait in the list, and onjs_mapLoaded() sends them
    // in the order they came.
    if (mapLoading) {
        nodes2loaded.append(simplified);
        return;
    }
    nodes2loaded.clear();
    sendNode(simplified);
}

void MapsWebView::onjs_mapLoaded()
{
    mapLoading = false;
    if (!nodes2loaded.isEmpty()) {
        // Goes through sendNode() and not insertNode(), which clears the very list this loop
        // walks.
        for (const QString& text : std::as_const(nodes2loaded))
            sendNode(text);
        qCInfo(pgr::lcMaps) << "nodes2loaded cleared";
        nodes2loaded.clear();
    }
    // The delay gives the page time to lay the map out. With this window as the timer's context,
    // the call is dropped if the window is destroyed first.
    QTimer::singleShot(500, this, &MapsWebView::onResizeDelayed);
}

// Brings the slider to the last known zoom without a signal, then steps by one so that the value
// really changes and a script is sent. From the initial "30" the slider is set to 30, the step
// makes it 31, and the editor gets setZoom(31).
void MapsWebView::onResizeDelayed()
{
    layoutDone = true;
    onjs_zoomChanged(zFactor);
    on_zoomPlusButton_clicked();
}

// Decides under which id the editor sends its document. An empty map that still has the
// placeholder id is ignored; one with content gets a new pgrid; a map with an id of its own keeps
// it. The answer goes out as sendJson() with that id.
void MapsWebView::onjs_getMapProps(QString json)
{
    const QJsonObject props = QJsonDocument::fromJson(json.toUtf8()).object();
    const bool empty = props.value(QStringLiteral("empty")).toBool();
    QString mapId = props.value(QStringLiteral("mapId")).toString();
    const QString placeholder = QStringLiteral("defaultMapId");
    if (empty && mapId == placeholder)
        return;
    if (mapId == placeholder)
        mapId = pgr::Model::newPgrId();
    callJs(QStringLiteral("sendJson('%1')").arg(scriptString(mapId)));
}

void MapsWebView::onjs_zoomChanged(QString zoom)
{
    bool number = false;
    const double value = zoom.toDouble(&number);
    // Text that is no number, or a value below the slider's minimum, falls back to 99: both "abc"
    // and "12" end there, while "45" is kept.
    if (!number || value < 30)
        zoom = QStringLiteral("99");
    // The zoom came from the editor, so the slider must follow silently; its signal would send the
    // same zoom back as a setZoom() script.
    const QSignalBlocker blocker(m_zoomSlider);
    m_zoomSlider->setValue(qRound(zoom.toDouble()));
    zFactor = zoom;
}

// Slider moves and button steps both reach the editor here. At 100 the plus button goes off and at
// 30 the minus button, so the buttons stop at the ends of the range.
void MapsWebView::on_zoomSlider_valueChanged(int value)
{
    zFactor = QString::number(value);
    callJs(QStringLiteral("setZoom(") + zFactor + QStringLiteral(")"));
    m_zoomPlusButton->setEnabled(value < m_zoomSlider->maximum());
    m_zoomMinusButton->setEnabled(value > m_zoomSlider->minimum());
}

// Sends nothing itself: setValue() emits valueChanged, and that slot calls the editor before
// setValue() returns. With zFactor "50" and a step of 1 the slider moves to 51 and setZoom(51)
// goes out.
void MapsWebView::stepZoom(int step)
{
    const int value = int(zFactor.toDouble() + step);
    m_zoomSlider->setValue(value);
    zFactor = QString::number(value);
}

void MapsWebView::on_zoomPlusButton_clicked()
{
    stepZoom(1);
}

void MapsWebView::on_zoomMinusButton_clicked()
{
    stepZoom(-1);
}

// Connected to toggled and not clicked, so it also runs when resizeEvent() releases the button in
// code.
void MapsWebView::on_handButton_toggled(bool checked)
{
    callJs(checked ? QStringLiteral("modeHand()") : QStringLiteral("modeDirect()"));
}

void MapsWebView::on_insertNodeButton_clicked()
{
    callJs(QStringLiteral("insertNode()"));
}

void MapsWebView::resizeEvent(QResizeEvent* event)
{
    MapViewInterface::resizeEvent(event);
    // layoutDone holds this script back until the first map has been loaded and laid out, since
    // the window is also resized while it is being built.
    if (layoutDone)
        callJs(QStringLiteral("modeDirect()"));
    m_handButton->setChecked(false);
    if (m_overlay)
        m_overlay->setGeometry(m_webappView->geometry());
}

// The script must go out first, while the page that shows the map is still there to receive it.
void MapsWebView::closeMap()
{
    callJs(QStringLiteral("closeMap()"));
    reload();
}

// Puts the window back to its state before a map was opened. The untouched template is dropped
// first, while currentMapId still names the map on show. With appLoading set again, the next
// openMap() is kept until onjs_appLoaded(); without one, a new empty map opens. The zoom factor is
// not reset and carries over to the next map.
void MapsWebView::reload()
{
    cleanTemplateMaps();
    // The window no longer shows the map it was opened for: whoever looks windows up by
    // their content (the content stack) must not find it under that map any more.
    QVariantMap content = property("contentMap").toMap();
    if (content.remove(QStringLiteral("pgrid")) > 0)
        setProperty("contentMap", content);
    appLoading = true;
    mapLoading = true;
    pendingMapId.clear();
    volumeIsbn.clear();
    nodes2loaded.clear();
    imagePurpose = QStringLiteral("pdf");
    closeAfterSave = false;
    // The page loads again, in a page process of its own: whatever it was asked for
    // will not come, and the saves that waited take what is stored.
    answerSaves();
    m_editorWait->stop();
    m_editorEnded = false;
    m_storeAsked = false;
    // A new number tells a question still open to the user that the wait it was asked for is over.
    ++m_waitNumber;
    m_webappView->reload();
}

// Lays a fresh overlay over the editor so that the drop reaches it and not the web page. One left
// from an earlier drag is deleted first, because m_overlay can point to one only.
void MapsWebView::on_startClipDrag()
{
    if (m_overlay)
        m_overlay->deleteLater();
    m_overlay = new DragAndDropOverLay(this);
    m_overlay->setGeometry(m_webappView->geometry());
    m_overlay->show();
    m_overlay->raise();
    connect(m_overlay, &DragAndDropOverLay::stopClipDrag, this, &MapsWebView::on_stopClipDrag);
}

void MapsWebView::endClipDrag()
{
    // Deferred: the drop that ended the drag is handled first.
    if (m_overlay) {
        // Hidden at once so the editor is visible again, while the object lives until control
        // returns to the event loop; then the QPointer becomes null by itself.
        m_overlay->hide();
        m_overlay->deleteLater();
    }
}
