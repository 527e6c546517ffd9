#pragma once

#include "annotation/imageitem.h"
#include "annotation/itemtool.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSizeF>

namespace pgr {

// The tool of the media annotations ("media" for videos, "audio"): redraws an
// annotation's thumbnail as a hidden item and asks the layer for its player, and
// stores the place and size a player reports. Its records hold exactly two points:
// the player's top-left corner and its size, in page-relative document units.
class mediaTool : public ItemTool<ImageItem>
{
public:
    static constexpr QSizeF kVideoSize{333, 300};
    static constexpr QSizeF kAudioSize{270, 50};

    mediaTool(ToolsLayerInterface* layer, pgr::ToolConfig config);
    // On the thumbnail of a stored annotation: the player size comes from its record.
    mediaTool(ToolsLayerInterface* layer, ImageItem* item);

    bool mouseMoveEvent(QMouseEvent* event) override;
    bool mousePressEvent(QMouseEvent* event) override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    // Keeps the record's first point; the player size becomes the second.
    void setAnnotationParameters(pgr::Annotation& record) override;

    // Rebuilds the thumbnail of a stored annotation of the tool's type and opens its player.
    void draw(pgr::Annotation annotation, QPointF offset);
    // A player's report: its top-left corner without the pan (and its size in pixels when
    // it changed).
    void updateMediaAnnotation(const QList<QPoint>& points);
    void closeMedia();

    QSizeF playerSize() const { return size; }
    // The player size of a stored annotation: its second point, or the type's default.
    static QSizeF storedSize(const pgr::Annotation& annotation);

private:
    QPointF pressPosition;
    QSizeF size{-1, -1};
};

} // namespace pgr
