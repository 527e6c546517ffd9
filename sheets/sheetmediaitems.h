#pragma once

#include "sheets/sheetkinds.h"

#include <QDomElement>
#include <QGraphicsObject>
#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QString>
#include <QVariantMap>

class SheetView;

namespace pgr {

// The plain forms of the items the sheet view lays over a sheet for its "audio",
// "link" and "video" children, made when the sheet items' folder installed no row of
// its own (SheetMediaKinds).

// The audio hot spot: the audio picture, a pointing hand, selectable; a press asks
// the view to play its file.
class SheetAudioSpot : public QGraphicsObject
{
    Q_OBJECT
public:
    SheetAudioSpot(const QString& assetPath, const QString& pgrid, SheetView* view);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QPixmap picture;
    QString assetPath;
    QString pgrid;
    SheetView* view;
};

// The link object: the content map of the link's target, as a page item of the
// link's element reads it. A unit without a volume record gives an empty map.
class PlainSheetLink : public QObject, public SheetLinkItem
{
    Q_OBJECT
public:
    PlainSheetLink(const QDomElement& element, UnitConfig* config, QObject* parent);
    QVariantMap getMousePressEvent() override;

private:
    QVariantMap target;
};

// The panel standing for a video where none plays inline: a dark picture with a play
// sign; a click opens the video with the system's player, only an existing ".mp4" file.
class PlainVideoPlaceholder : public QLabel
{
    Q_OBJECT
public:
    PlainVideoPlaceholder(const QString& file, QWidget* parent);
    QString file() const { return videoFile; }

Q_SIGNALS:
    void openRequested(QString file);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString videoFile;
};

} // namespace pgr
