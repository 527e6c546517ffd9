#pragma once

#include <QDomElement>
#include <QGraphicsObject>
#include <QPixmap>
#include <QString>

class SheetView;

// The clickable part of an audio icon of a sheet: nearly transparent over the icon the
// sheet view draws, a press with any button asks the view to play the audio of its
// "audio" element. The object carries the audio's path as its "assetPath" property.
// It shows the audio icon's picture, as an object item the view can fade.
class SheetAudio : public QGraphicsObject
{
public:
    SheetAudio(QDomElement element, QString path, QString id, SheetView* view);

    QString audioPath() const { return path; }
    QString audioId() const { return id; }
    QPixmap pixmap() const { return picture; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    SheetView* view = nullptr;
    QDomElement element;
    QString path;
    QString id;
    QPixmap picture;
};
