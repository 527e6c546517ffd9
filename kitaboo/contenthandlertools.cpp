// The editors and clip players that a Kitaboo page shows over its annotations,
// and the book's files handed to the desktop or saved by the user.
#include "kitaboo/contenthandler.h"

#include "annotation/linkeditorwidget.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/texteditorwidget.h"
#include "docview/toolslayerinterface.h"
#include "kitaboo/kitaboolog.h"
#include "players/audioplayerwidget.h"
#include "players/mediaoverlays.h"
#include "players/videoplayer.h"
#include "reader/contentfilesaver.h"
#include "web/contentsafety.h"
#include "dialogs/alertmanager.h"

#include <QFileInfo>
#include <QtMath>

#include <optional>

namespace {

// With its left edge 130 pixels left of the link, the 300 wide editor has the link 20 pixels left
// of its middle. The height is also how far the editor is raised above a link, so its bottom edge
// then meets the link's point.
constexpr int kLinkEditorWidth = 300;
constexpr int kLinkEditorHeight = 160;
constexpr int kLinkEditorLeft = 130;
constexpr int kLinkEditorBelow = 20;
constexpr QSize kAudioPlayerSize(270, 50);
constexpr QSize kVideoPlayerSize(333, 300);

// A null layer counts as a page that is not panned, so the helpers below need no check of their
// own.
QPoint panOf(ToolsLayerInterface* layer)
{
    return layer ? layer->getPanValue() : QPoint();
}

// Halves go up: 10.5 gives 11 and -2.5 gives -2.
int nearest(double value)
{
    return qFloor(value + 0.5);
}

QPoint nearest(QPointF point)
{
    return {nearest(point.x()), nearest(point.y())};
}

// `anchor` is the place on the unpanned page: an anchor of (200, 120) under a pan of (30, 0) puts
// the widget at (170, 120).
void moveInto(QWidget* widget, QPoint anchor, QPoint pan)
{
    const QPoint target = anchor - pan;
    qCDebug(lcKitaboo) << "Moving into" << target;
    widget->move(target);
}

// Places an editor at `anchor` (less the pan) and shows it unless the annotation
// was closed ("true"); a panned page gets the move once more once it is shown.
template <typename Editor>
void placeEditor(Editor* editor, const QRect& geometry, const KitabooToolContext& context)
{
    const QPoint pan = panOf(context.layer);
    editor->setGeometry(geometry);
    // The origin is stored without the pan, so a later move can start from it again without adding
    // up earlier pans.
    editor->setOrigin(geometry.topLeft());
    moveInto(editor, editor->origin(), pan);
    editor->setVisible(context.annotation.getFlag() != QLatin1String("true"));
    if (!pan.isNull())
        moveInto(editor, editor->origin(), pan);
}

// Fractions of the size are cut, not rounded: a width of 120.9 gives 120.
QRect contextRect(const KitabooToolContext& context)
{
    return {context.position, QSize(int(context.width), int(context.height))};
}

// The annotation of a clip player; the caller has just shown it, so a missing one
// is a fault of the caller, logged.
std::optional<pgr::Annotation> clipAnnotation(const QString& pgrid, const char* kind)
{
    const QList<pgr::Annotation> found = pgr::Annotation().findByPgrId(pgrid);
    if (found.isEmpty()) {
        qCWarning(lcKitaboo) << "No" << kind << "clip annotation" << pgrid << "- no player";
        return std::nullopt;
    }
    return found.first();
}

// The clip's first point in widget pixels, with the pan still to be taken off by the caller. An
// annotation without points gives the document's (0, 0), and without a layer the point is used
// unmapped.
QPoint clipAnchor(ToolsLayerInterface* layer, const pgr::Annotation& annotation)
{
    const QList<QPointF> points = annotation.getPoints();
    const QPointF first = points.isEmpty() ? QPointF() : points.first();
    return nearest(layer ? layer->Doc2Widget(first) : first);
}

// Returned by reference because setExternalOpener assigns to it. It starts empty, which
// openWithExternalApplication reads as "use the desktop's".
ContentHandler::ExternalOpener& externalOpener()
{
    static ContentHandler::ExternalOpener opener;
    return opener;
}

} // namespace

NoteEditorWidget* ContentHandler::handleNotes(KitabooToolContext context)
{
    const pgr::Annotation annotation = context.annotation;
    auto* editor = new NoteEditorWidget(annotation.getPgrId(), context.parent);
    editor->setText(annotation.getText());
    placeEditor(editor, contextRect(context), context);
    qCDebug(lcKitaboo) << "rectangle" << editor->geometry() << context.position;
    return editor;
}

TextEditorWidget* ContentHandler::handleTextAreas(KitabooToolContext context)
{
    const pgr::Annotation annotation = context.annotation;
    auto* editor = new TextEditorWidget(annotation.getPgrId(), context.parent);
    editor->setText(annotation.getText());
    placeEditor(editor, contextRect(context), context);
    return editor;
}

LinkEditorWidget* ContentHandler::handleLinks(KitabooToolContext context)
{
    qCDebug(lcKitaboo) << "LinkEditor 1";
    auto* editor = new LinkEditorWidget(context.annotation.getPgrId(), context.parent);
    const int x = context.position.x() - kLinkEditorLeft;
    int y = 0;
    // In a parent 800 high, a link at y 500 puts the editor from 340 to 500, one at y 300 puts it
    // from 320 down, and one at exactly 400 still counts as the upper half. Without a parent the
    // half is 0, so a link at a positive y gets the editor above it.
    const int half = context.parent ? context.parent->height() / 2 : 0;
    if (context.position.y() > half) {
        // In the lower half the editor stands above the link, pointing down at it.
        editor->hideTopTriangle();
        y = context.position.y() - kLinkEditorHeight;
    } else {
        editor->hideBottomTriangle();
        y = context.position.y() + kLinkEditorBelow;
    }
    placeEditor(editor, QRect(x, y, kLinkEditorWidth, kLinkEditorHeight), context);
    return editor;
}

audioPlayerWidget* ContentHandler::handleAudioPlayer(ToolsLayerInterface* layer, QString pgrid, QWidget* parent)
{
    const std::optional<pgr::Annotation> annotation = clipAnnotation(pgrid, "audio");
    if (!annotation)
        return nullptr;
    auto* player = new audioPlayerWidget(pgrid, parent);
    const QPoint anchor = clipAnchor(layer, *annotation);
    player->setGeometry(QRect(anchor, kAudioPlayerSize));
    player->setOrigin(anchor);
    player->setMedia(annotation->getLink());
    // The geometry and the origin took the unpanned anchor; the pan is taken off here, before the
    // player is shown.
    moveInto(player, anchor, panOf(layer));
    player->show();
    return player;
}

VideoOverlay* ContentHandler::handleVideoPlayer(ToolsLayerInterface* layer, QString pgrid, QWidget* parent)
{
    const std::optional<pgr::Annotation> annotation = clipAnnotation(pgrid, "video");
    if (!annotation)
        return nullptr;
    auto* player = new VideoOverlay(parent);
    const QPoint anchor = clipAnchor(layer, *annotation);
    // Exactly two points mean a stored size: a video clip dropped on the page carries (400, 300)
    // there and opens at 400 x 300. With another number of points the default size applies.
    const QList<QPointF> points = annotation->getPoints();
    // A clip the user resized keeps its size, not mapped, in its second point.
    const QSize size =
        points.size() == 2 ? QSize(nearest(points.at(1).x()), nearest(points.at(1).y())) : kVideoPlayerSize;
    const QPoint pan = panOf(layer);
    // A link without a scheme is a plain path and is turned into a file URL; one that names its
    // scheme goes to the player as it is.
    QUrl url(annotation->getLink());
    if (url.scheme().isEmpty())
        url = QUrl::fromLocalFile(annotation->getLink());
    player->setGeometry(QRect(anchor, size));
    // Taken right after setGeometry, while the player still stands at the unpanned anchor. Unlike
    // the audio player it is not moved by moveInto: the pan is handed to startPan once the player
    // is shown.
    player->setZoomPoint(player->pos());
    player->playMedia(*annotation, url);
    player->show();
    qCDebug(lcKitaboo) << "playerZoomPoint" << player->zoomPoint() << "point" << pan << "Total"
                       << player->zoomPoint() - pan;
    player->startPan(pan);
    return player;
}

void ContentHandler::openWithExternalApplication(QString path)
{
    const QFileInfo file(path);
    // isFile() is false for a folder as well as for a missing path, so both end in the same box as
    // a program.
    if (!file.isFile() || pgr::reader::isExecutableFile(path)) {
        // Only a document of the book goes to the desktop, never something it would run.
        qCWarning(lcKitaboo) << "Not handing to the desktop:" << path;
        AlertManager::openUnsupportedContent();
        return;
    }
    const QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    // The replaced opener and the desktop's keep the same contract: true ends here, false leads to
    // the box below.
    if (externalOpener() ? externalOpener()(url) : pgr::reader::openWithSystem(url))
        return;
    MessageBoxRequest box = AlertManager::request(
        QStringLiteral("openWithExternalApplication"),
        QStringLiteral("Il computer non dispone di un programma per aprire questo tipo di file."));
    box.format = Qt::RichText;
    box.icon2x = false;
    AlertManager::showBox(box);
}

void ContentHandler::setExternalOpener(ExternalOpener opener)
{
    // The opener is shared by the whole process and stays until the next call, so a test that sets
    // one has to pass an empty one when it ends.
    externalOpener() = std::move(opener);
}

void ContentHandler::handleFileSaver(QString path)
{
    ContentFileSaver::handleFileSaver(path);
}
