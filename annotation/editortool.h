#pragma once

#include "annotation/drawingtool.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>

class IconItem;
class LinkEditorWidget;
class QWidget;
class ToolsLayerInterface;

namespace pgr {

class Annotation;

// The note ("note"), text-area ("textarea") and link ("linker") tool. Chosen from the
// palette it places a new icon at every press; built on an existing icon it drags it,
// opens its editor on a click (notes, text areas) or follows its link (links), and
// applies what an editor reports. The icon belongs to the layer's scene, the editors
// to the layer; the tool writes the icon's annotation record as a one-point drawing
// (two points for notes and text areas: the second holds the editor's size).
class EditorTool : public QObject, public DrawingTool
{
    Q_OBJECT
public:
    // A placing tool.
    EditorTool(ToolsLayerInterface* layer, pgr::ToolConfig config);
    // A tool on an existing icon, which it puts in edit mode; text, link, flag and
    // editor size come from the icon's record.
    EditorTool(ToolsLayerInterface* layer, IconItem* icon);

    static constexpr QSize kNoteSize{200, 200};
    static constexpr QSize kTextAreaSize{333, 300};

    void setConfig(pgr::ToolConfig config) override;
    // Off, on a link tool with a link editor attached: takes the editor's link (and
    // stores it when it changed), hides the editor and shows the icon again; a link
    // that never had an address and got none goes, icon and record.
    void setEditMode(bool editMode) override;
    QGraphicsItem* getCurrItem() const override;
    IconItem* icon() const { return iconItem; }
    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;

    void setEditor(LinkEditorWidget* editor);
    void closeEditor();
    // Asks the layer for the link editor of the icon.
    void ShowLinkerWindow();

    // Re-creates the icon of a saved record of the tool's type, shifted by `pageOffset`
    // document units; an open note or text area opens its editor again.
    void draw(const pgr::Annotation& record, QPointF pageOffset);
    // The editor's size, state, text and link (a picked file copied into the user's
    // folder first).
    void setAnnotationParameters(pgr::Annotation& record) override;
    // An editor's report: its text, its top-left in its parent (and its size in pixels
    // when it changed), its state ("true" closed, "false" open).
    void updateEditorAnnotation(const QString& text, const QList<QPoint>& points, const QString& flag);
    // Copies a file picked as the link's target into the user's "tmp" folder as
    // "<pgrid>.<suffix>" (replacing an earlier copy), points the record at the copy and
    // queues its upload. False, with the record untouched, when the copy fails.
    bool createIntentResource(pgr::Annotation& record, const QString& link);

    QString text() const { return toolText; }
    QString link() const { return toolLink; }
    QString flag() const { return toolFlag; }
    QSize size() const { return editorSize; }

    // The icon pictures by tool name.
    static QString iconPicturePath(const QString& toolName);

public Q_SLOTS:
    // Stores the icon's record (a new one is announced to the layer).
    void persistAnnotation();

private:
    void followLink();
    void deleteLinkIcon();
    // Where a new icon pressed at `scenePoint` goes: there, or as near as the page it
    // belongs to lets it lie whole on that page.
    QPointF insidePage(QPointF scenePoint, QSizeF iconSize) const;

    IconItem* iconItem = nullptr; // owned by the layer's scene
    QPixmap picture;
    QPointer<LinkEditorWidget> editor; // owned by the layer
    QString toolText;
    QString toolLink;
    QPointF pressPosition;
    bool fileMark = false;
    // The link came from the link editor in this tool's life (picked or typed), not
    // from a stored record: it opens as given.
    bool linkGiven = false;
    QString toolFlag;
    QSize editorSize{-1, -1};
};

// The text of a note or text-area editor on show, or the address of a link editor,
// takes the keyboard, its cursor at the end; any other overlay (or none) is left as it is.
void editorTakesKeys(QWidget* overlay);

} // namespace pgr
