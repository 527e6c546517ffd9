#pragma once

#include "sheets/sheetitem.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsTextItem>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>

class SheetView;

namespace pgr {
class SheetConfig;
}

// A picture of a sheet (items of kind 5), over the sheet's page. A plain picture shows
// once the sheet asks for it and hides on reset; an interactive one ("interactive"
// "true", a picture of a hidden group) stays hidden until its trigger or the solution
// shows it, and keeps whether it is shown in its stored answer's flags: "S" shown,
// anything else hidden.
//
//     slot               plain     interactive
//     show()             -         as its flag says
//     showImmediately()  shown     shown
//     doResetItem()      hidden    hidden, flag "U"
//     doResolveItem()    shown     shown, flag "S"
//     doToggleItem()     -         shown with "S" when hidden, else hidden with "U"
//
// The item is as large as its file's picture says from the start; the picture itself is
// decoded off the GUI thread once the item is placed, at the size the view draws it
// (within the budget of outside pictures, outsidepicturepixmaps.h), and shows when it
// is ready: until then, and when it cannot be shown, the item shows nothing.
class SheetImage : public QObject, public QGraphicsPixmapItem
{
    Q_OBJECT
public:
    // The picture of the item's "img" (in the disc edition, a file of the same name in
    // the temporary folder comes first), hidden.
    SheetImage(const pgr::SheetItem& item, pgr::SheetConfig* config, QObject* parent = nullptr);

    // The picture's size in device-independent units, as its file says: half the pixels
    // on a high-density screen; 0 x 0 without a picture.
    QSizeF getSize() const;
    // Shows the picture of another file (a converted PDF page) and applies show().
    void updateAsset(QString path);
    QString imagePath() const { return path; }
    bool isInteractive() const;
    // The picture's size in pixels as its file says (the pixmap, decoded at the size it
    // is shown, may be smaller); invalid without a picture.
    QSize pictureSize() const { return declared; }

    // As large as the file's picture, whatever the size it was decoded at.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public Q_SLOTS:
    void show();
    void showImmediately();
    void doResetItem();
    void doResolveItem();
    void doToggleItem();

private:
    // Reads the size the file says and asks for its picture once the item is placed.
    void loadPicture();
    void askForPicture();
    // The device pixels the view draws the picture at (its own size outside a view).
    QSize shownPixels() const;

    pgr::SheetConfig* config = nullptr;
    pgr::SheetItem item;
    QString path;
    QSize declared;
};

// An SWF picture of a sheet: the page's document view shows the movie as one of its
// overlays, known by the movie's address on the loopback server; this item only keeps
// the state (the same rules as SheetImage) and is never visible itself.
class SheetSwfImage : public QGraphicsTextItem
{
    Q_OBJECT
public:
    SheetSwfImage(const pgr::SheetItem& item, pgr::SheetConfig* config, SheetView* view);

    // The overlay's key: the movie's address on the loopback server, as text.
    QString overlayKey() const;
    bool isInteractive() const;

public Q_SLOTS:
    void show();
    void showImmediately();
    void doResetItem();
    void doResolveItem();
    void doToggleItem();

private:
    void showOverlay();
    void hideOverlay();

    pgr::SheetConfig* config = nullptr;
    pgr::SheetItem item;
    SheetView* view = nullptr;
    QString assetPath;
};
