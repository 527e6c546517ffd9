#include "annotation/editortool.h"
#include "annotation/annotationlog.h"

#include "annotation/iconitem.h"
#include "annotation/linkeditorwidget.h"
#include "annotation/noteeditorwidget.h"
#include "annotation/texteditorwidget.h"
#include "dialogs/alertmanager.h"
#include "docview/toolslayerinterface.h"
#include "foundation/model.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "userdata/annotation.h"
#include "userdata/intentresource.h"
#include "userdata/recordsql.h"
#include "web/contentsafety.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QTextEdit>
#include <QUrl>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace pgr {

namespace {

QPointF editorRounded(QPointF p)
{
    return QPointF(qFloor(p.x() + 0.5), qFloor(p.y() + 0.5));
}

QSize editorDefaultSize(const QString& type)
{
    return type == QLatin1String("textarea") ? EditorTool::kTextAreaSize : EditorTool::kNoteSize;
}

// The editor size a record holds, or the type's default.
QSize editorSizeOf(const Annotation& record)
{
    const QList<QPointF> points = record.getPoints();
    if (points.size() == 2)
        return QSize(qFloor(points.at(1).x() + 0.5), qFloor(points.at(1).y() + 0.5));
    return editorDefaultSize(record.getAnnotationType());
}

// A web address: http or https with a host; "www." without a scheme is taken as http.
QUrl editorAddress(const QString& link)
{
    const QString text = link.trimmed();
    const QUrl url(text.startsWith(QLatin1String("www.")) ? QStringLiteral("http://") + text : text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return {};
    return url;
}

// The link of a stored record as the tool works with it: addresses as stored, file
// links resolved against the user's folder.
QString editorStoredLink(const Annotation& record)
{
    const QString raw = record.internalGetLink();
    if (raw.isEmpty() || editorAddress(raw).isValid())
        return raw;
    return record.getLink();
}

bool editorInsideUserFolder(const QFileInfo& file)
{
    const QString home = QFileInfo(records::userHomePath()).canonicalFilePath();
    const QString path = file.canonicalFilePath();
    return !home.isEmpty() && !path.isEmpty() && path.startsWith(home + QLatin1Char('/'));
}

// Hands a linked file to the desktop once the user agreed to it; a program or a script
// never (the desktop would run it). `shownName` is the name the question gives the file.
// Nothing of the tool is touched once the question is up: a page update meanwhile may
// release the tool.
void editorOpenLinkedFile(const QString& path, const QString& shownName)
{
    const bool opened = reader::openFileWithSystem(path, [&shownName] {
        const MessageBoxRequest box = AlertManager::question(
            QStringLiteral("openLinkedFile"),
            QStringLiteral("Vuoi aprire il file \"%1\" con il programma del computer?").arg(shownName),
            QStringLiteral("Si"), QString(), Qt::PlainText);
        return AlertManager::showBox(box) == QMessageBox::Yes;
    });
    if (opened)
        qCInfo(lcAnnotation) << "Opened linked file" << path;
}

} // namespace

QString EditorTool::iconPicturePath(const QString& toolName)
{
    if (toolName == QLatin1String("linker"))
        return IconItem::linkPicture(true);
    if (toolName == QLatin1String("textarea"))
        return QStringLiteral(":/icons/Textarea_item.png");
    return QStringLiteral(":/icons/Note_item.png");
}

EditorTool::EditorTool(ToolsLayerInterface* layer, pgr::ToolConfig config)
    : DrawingTool(layer, std::move(config)), picture(iconPicturePath(toolName()))
{
}

EditorTool::EditorTool(ToolsLayerInterface* layer, IconItem* icon)
    : DrawingTool(layer, icon ? icon->getConfig() : pgr::ToolConfig()), iconItem(icon),
      picture(iconPicturePath(toolName()))
{
    editMode = true;
    if (!iconItem)
        return;
    iconItem->setEditMode(true);
    const QList<Annotation> records = Annotation().findByPgrId(iconItem->getPgrId());
    if (records.isEmpty()) {
        toolFlag = QStringLiteral("false");
        return;
    }
    const Annotation& record = records.first();
    toolText = record.getText();
    toolLink = editorStoredLink(record);
    toolFlag = record.getFlag();
    const QString type = record.getAnnotationType();
    if (type == QLatin1String("textarea") || type == QLatin1String("note"))
        editorSize = editorSizeOf(record);
}

void EditorTool::setConfig(pgr::ToolConfig newConfig)
{
    config = std::move(newConfig);
}

QGraphicsItem* EditorTool::getCurrItem() const
{
    return iconItem;
}

void EditorTool::setEditMode(bool on)
{
    editMode = on;
    if (iconItem)
        iconItem->setEditMode(on);
    if (on || toolName() != QLatin1String("linker") || !editor)
        return;
    // An editor answers for the link it was opened for, and for no other: a tool that
    // placed another link since keeps that one as it is (its own editor answers later).
    if (!iconItem || editor->pgrid() != iconItem->getPgrId()) {
        editor = nullptr;
        return;
    }
    if (editor->getLink() != toolLink) {
        toolLink = editor->getLink();
        linkGiven = true;
        if (editor->isFile())
            fileMark = true;
        persistAnnotation();
    } else if (toolLink.isEmpty() && iconItem && layer) {
        // Closed without an address, as it was placed: a link to nothing stays nowhere.
        editor->hide();
        deleteLinkIcon();
        return;
    }
    editor->hide();
    if (iconItem)
        iconItem->show();
}

void EditorTool::setEditor(LinkEditorWidget* linkEditor)
{
    editor = linkEditor;
}

void EditorTool::closeEditor()
{
    if (!editor)
        return;
    editor->hide();
    editor->deleteLater();
    editor = nullptr;
    if (iconItem)
        iconItem->show();
}

void EditorTool::ShowLinkerWindow()
{
    if (!iconItem || !layer)
        return;
    // Opened by the user's click: the address field takes the keyboard.
    layer->showLinkerItem(iconItem->getPgrId());
    layer->focusEditor(iconItem->getPgrId());
}

bool EditorTool::mousePressEvent(QMouseEvent* event)
{
    pressPosition = editorRounded(event->position());
    if (editMode) {
        if (iconItem)
            iconItem->mousePressEvent(event);
        return false;
    }
    if (!layer)
        return false;
    iconItem = new IconItem(Model::newPgrId(), picture, config, layer);
    iconItem->setPos(insidePage(layer->toolMapToScene(pressPosition.toPoint()), iconItem->boundingRect().size()));
    layer->addToolItem(toolName(), iconItem);
    // A new link of its own: the editor, link and marks of the one placed before stay
    // with that one.
    editor = nullptr;
    linkGiven = false;
    fileMark = false;
    toolText.clear();
    toolLink.clear();
    toolFlag.clear();
    editorSize = QSize(-1, -1);
    return false;
}

QPointF EditorTool::insidePage(QPointF scenePoint, QSizeF iconSize) const
{
    const std::optional<QRectF> page = layer->pageArea(layer->Widget2Doc(scenePoint));
    if (!page)
        return scenePoint;
    const QRectF area(layer->Doc2Widget(page->topLeft()), layer->Doc2Widget(page->bottomRight()));
    // Whole pixels inside the page; a page smaller than the icon keeps its top-left.
    const auto within = [](double at, double first, double last) {
        return std::max(std::ceil(first), std::min(at, std::floor(last)));
    };
    return {within(scenePoint.x(), area.left(), area.right() - iconSize.width()),
            within(scenePoint.y(), area.top(), area.bottom() - iconSize.height())};
}

bool EditorTool::mouseMoveEvent(QMouseEvent* event)
{
    if (iconItem)
        iconItem->mouseMoveEvent(event);
    return false;
}

bool EditorTool::mouseReleaseEvent(QMouseEvent* event)
{
    if (!iconItem)
        return false;
    iconItem->mouseReleaseEvent(event);
    iconItem->setPos(iconItem->getPos());
    if (iconItem->getXClosed()) {
        deleteLinkIcon();
        return false;
    }
    const QString name = toolName();
    const bool click = editorRounded(event->position()) == pressPosition;
    const bool opensEditor = click && (name == QLatin1String("note") || name == QLatin1String("textarea"));
    if (opensEditor) {
        toolFlag = QStringLiteral("false");
        if (editorSize.width() < 0 || editorSize.height() < 0)
            editorSize = editorDefaultSize(name);
    }
    // One store for the release: the icon's place and, on a click, its open editor.
    persistAnnotation();
    if (!click)
        return false; // a drag: the icon's new place is stored, nothing opens
    if (name == QLatin1String("linker")) {
        followLink();
        return false;
    }
    if (!opensEditor)
        return false;
    const QString pgrid = iconItem->getPgrId();
    if (name == QLatin1String("note"))
        layer->showNoteEditorWidget(pgrid);
    else
        layer->showToolEditorWidget(pgrid);
    layer->focusEditor(pgrid);
    iconItem->hide();
    return false;
}

void EditorTool::deleteLinkIcon()
{
    // The icon's record, when it has one, is marked deleted as it stands: storing its
    // place first would only be written over.
    const QList<Annotation> records = Annotation().findByPgrId(iconItem->getPgrId());
    // The tool lets go of the icon first: a layer that saw its tool's item leave would
    // replace the tool, which is still at work here.
    IconItem* gone = iconItem;
    iconItem = nullptr;
    editMode = false;
    layer->delToolItem(gone);
    if (!records.isEmpty()) {
        Annotation record = records.first();
        record.remove();
    }
    delete gone;
}

void EditorTool::followLink()
{
    const QUrl address = editorAddress(toolLink);
    if (address.isValid()) {
        qCInfo(lcAnnotation) << "Opening link" << address.toString();
        QDesktopServices::openUrl(address);
        return;
    }
    if (toolLink.isEmpty() || QFileInfo(toolLink).isDir()) {
        ShowLinkerWindow();
        return;
    }
    QString path = toolLink;
    path.remove(QStringLiteral("file://"));
    const QFileInfo file(path);
    // A link read from a record opens only a file of the user's own folder (where the
    // copies of picked files live); one the user has just given opens as given.
    if (file.isFile() && (linkGiven || editorInsideUserFolder(file))) {
        // A copy of a picked file is named after the link: the question names the file
        // the user picked.
        const QString shown = QFileInfo(toolText.isEmpty() ? path : toolText).fileName();
        editorOpenLinkedFile(file.absoluteFilePath(), shown);
        return;
    }
    if (file.exists())
        qCWarning(lcAnnotation) << "Link outside the user's folder not opened:" << path;
    ShowLinkerWindow();
}

void EditorTool::persistAnnotation()
{
    if (iconItem)
        DrawingTool::persistAnnotation(iconItem->getPgrId(), {iconItem->pos()});
}

void EditorTool::setAnnotationParameters(Annotation& record)
{
    if (toolName() == QLatin1String("textarea") || toolName() == QLatin1String("note")) {
        QList<QPointF> points = record.getPoints().mid(0, 1);
        points.append(QPointF(editorSize.width(), editorSize.height()));
        record.setPoints(points);
    }
    record.setFlag(toolFlag);
    if (toolName() == QLatin1String("linker") && fileMark) {
        fileMark = false;
        if (createIntentResource(record, toolLink)) {
            toolText = record.getText();
        } else {
            // The record keeps the link it had; the tool follows it.
            toolLink = record.getId() == -1 ? QString() : editorStoredLink(record);
            record.setLink(toolLink);
        }
    } else {
        record.setText(toolText);
        record.setLink(toolLink);
    }
}

bool EditorTool::createIntentResource(Annotation& record, const QString& fileLink)
{
    QString source = fileLink;
    if (source.startsWith(QLatin1String("file:")))
        source = QUrl(fileLink).toLocalFile();
    const QFileInfo picked(source);
    const QString suffix = picked.suffix();
    const QString mime = QMimeDatabase().mimeTypeForFile(picked, QMimeDatabase::MatchExtension).name();
    QDir tmp;
    try {
        tmp = ResourceManager().getTmpDir();
    } catch (const QString& error) {
        qCWarning(lcAnnotation) << "Linked file not copied, no user folder:" << error;
        return false;
    }
    const QString pgrid = record.getPgrId();
    // The pgrid comes from the record (a cloud state may have written it): the copy's
    // name must stay one plain name in the user's folder.
    const QString name = pgrid + QLatin1Char('.') + suffix;
    if (pgrid.isEmpty() || !isSafeName(name)) {
        qCWarning(lcAnnotation) << "Linked file not copied, unsafe name:" << name;
        return false;
    }
    const QString target = tmp.absoluteFilePath(name);
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(source, partial)) {
        qCWarning(lcAnnotation) << "Linked file not copied:" << source << "to" << partial;
        QFile::remove(partial);
        return false;
    }
    // The copy replaces the link's earlier one, whatever its suffix.
    const QString earlier = record.getId() == -1 ? QString() : record.getLink();
    if (!earlier.isEmpty() && QFileInfo(earlier).dir() == QFileInfo(target).dir() &&
        QFileInfo(earlier).fileName().startsWith(pgrid + QLatin1Char('.')))
        QFile::remove(earlier);
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        qCWarning(lcAnnotation) << "Linked file copy not put in place:" << target;
        QFile::remove(partial);
        return false;
    }
    record.setText(picked.absoluteFilePath());
    record.setLink(QUrl::fromLocalFile(target).toString());

    const QList<IntentResource> intents = IntentResource().findById(pgrid);
    IntentResource intent = intents.isEmpty() ? IntentResource() : intents.first();
    intent.setPgrid(pgrid);
    intent.setIntentToUpload(true);
    intent.setMimeType(mime);
    intent.setSize(int(QFileInfo(target).size()));
    intent.setType(QStringLiteral("resources"));
    if (!intent.save()) {
        qCWarning(lcAnnotation) << "Upload of the linked file not queued:" << pgrid;
        return false;
    }
    return true;
}

void EditorTool::draw(const Annotation& record, QPointF pageOffset)
{
    if (record.getAnnotationType() != toolName() || !layer)
        return;
    const QList<QPointF> points = record.getPoints();
    if (points.isEmpty()) {
        qCWarning(lcAnnotation) << "Icon annotation without a place:" << record.getPgrId();
        return;
    }
    toolText = record.getText();
    toolFlag = record.getFlag();
    toolLink = editorStoredLink(record);
    auto* item = new IconItem(record.getPgrId(), picture, config, layer);
    item->setPos(layer->Doc2Widget(points.first() + pageOffset));
    item->setEditMode(toolFlag == QLatin1String("true"));
    layer->addToolItem(toolName(), item);
    item->setZValue(record.getId() + 999);
    iconItem = item;
    const QString name = toolName();
    if (name != QLatin1String("textarea") && name != QLatin1String("note"))
        return;
    editorSize = editorSizeOf(record);
    if (toolFlag != QLatin1String("false"))
        return;
    if (name == QLatin1String("textarea"))
        layer->showToolEditorWidget(record.getPgrId());
    else
        layer->showNoteEditorWidget(record.getPgrId());
    item->hide();
}

void EditorTool::updateEditorAnnotation(const QString& text, const QList<QPoint>& points, const QString& flag)
{
    if (!iconItem || !layer || points.isEmpty())
        return;
    toolText = text;
    const QPointF pan(layer->getPanValue());
    iconItem->setPos(QPointF(points.first()) + pan);
    if (points.size() > 1) {
        const QPointF size = layer->Widget2Doc(QPointF(points.at(1))) - layer->Widget2Doc(QPointF(0, 0));
        editorSize = QSize(qFloor(size.x() + 0.5), qFloor(size.y() + 0.5));
    }
    toolFlag = flag;
    persistAnnotation();
    iconItem->setVisible(flag == QLatin1String("true"));
    iconItem->setPos(QPointF(points.first()) + pan);
}

void editorTakesKeys(QWidget* overlay)
{
    QWidget* field = nullptr;
    if (auto* note = qobject_cast<NoteEditorWidget*>(overlay))
        field = note->textEdit();
    else if (auto* area = qobject_cast<TextEditorWidget*>(overlay))
        field = area->textEdit();
    else if (auto* link = qobject_cast<LinkEditorWidget*>(overlay))
        field = link->urlEdit();
    if (!field || !field->isVisible())
        return;
    field->setFocus(Qt::MouseFocusReason);
    if (auto* edit = qobject_cast<QTextEdit*>(field))
        edit->moveCursor(QTextCursor::End);
    else if (auto* address = qobject_cast<QLineEdit*>(field))
        address->end(false);
}

} // namespace pgr
