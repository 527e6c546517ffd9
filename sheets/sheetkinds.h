#pragma once

#include "content/pageinfo.h"
#include "sheets/sheetitem.h"

#include <QDomElement>
#include <QGraphicsRectItem>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QGraphicsItem;
class QGraphicsObject;
class QWidget;
class SheetController;
class SheetView;

namespace pgr {

// How the sheet controller builds the answer items of the kinds whose widgets live in
// the sheet items' folder, built after this one: that folder fills the table at
// start-up (tests fill it with stand-ins). A row builds the item of one kind on the
// view, places and wires it, and answers the graphics item it put into the scene
// (for a widget, its proxy), or null when it placed nothing. A kind without a row
// draws nothing.
//
//     SheetItemKinds::set(SheetItem::LineInput, [](SheetController& c, SheetView& v, const SheetItem& item, int i) {
//     ... });
class SheetItemKinds
{
public:
    using Row =
        std::function<QGraphicsItem*(SheetController& controller, SheetView& view, const SheetItem& item, int index)>;

    // Replaces the row of a kind (an empty row removes it).
    static void set(int kind, Row row);
    static Row row(int kind);
    static bool has(int kind);
    // Removes every row; tests start from an empty table.
    static void clear();
};

class SheetConfig;

// A tick box of a sheet as the controller and the view work it. The box itself is
// never put into the scene: the controller draws a picture of its current icon at
// its place after every change.
class SheetTickBox
{
public:
    virtual ~SheetTickBox() = default;

    virtual SheetItem getItem() const = 0;
    // The file of the picture that shows the box's state now.
    virtual QString getCurrentIcon() const = 0;
    virtual void doLoadAnswer() = 0;
    // A press on the box: ticks an empty box, unticks a ticked one, and stores it.
    virtual void saveState() = 0;
    virtual void doResetItem() = 0;
    virtual void doCorrectItem() = 0;
    virtual void doResolveItem() = 0;
    // The boxes of the box's group (the box included): one tick at a time.
    virtual void setTickGroup(const QList<SheetTickBox*>& group) = 0;
    // The graphics item that shows `text` over the box, framed transparently; the
    // caller owns it.
    virtual QGraphicsItem* createLabel(const QString& text) const = 0;

    // Builds the tick box of an item; installed by the sheet items' folder.
    using Factory = std::function<SheetTickBox*(const SheetItem& item, SheetConfig* config)>;
    static void setFactory(Factory factory);
    static bool hasFactory();
    // A new box, or null without a factory.
    static SheetTickBox* create(const SheetItem& item, SheetConfig* config);
};

// A link of a sheet as the view works it: a press on its icon hands the content map
// of the link's target on as a sheet item request (an empty map opens nothing). The
// view that made it deletes it at its next page update.
class SheetLinkItem
{
public:
    virtual ~SheetLinkItem() = default;
    virtual QVariantMap getMousePressEvent() = 0;
};

class UnitConfig;

// How the sheet view builds the items it lays over a sheet itself for the sheet's
// "audio", "link" and "video" children: the audio hot spot, the link object and the
// placeholder that stands for a video where none plays inline. The sheet items'
// folder installs its rows at start-up; without a row the view makes the plain forms
// of sheetmediaitems.h.
class SheetMediaKinds
{
public:
    // The hot spot of an audio child: an object item carrying the property
    // "assetPath" that calls view.on_openAudioRequested(assetPath, pgrid) on a press.
    using AudioRow = std::function<QGraphicsObject*(const QDomElement& element, const QString& assetPath,
                                                    const QString& pgrid, SheetView& view)>;
    // The link object of a link child, made for the view `parent`, which deletes it at
    // its next page update.
    using LinkRow = std::function<SheetLinkItem*(const QDomElement& element, UnitConfig* config, QObject* parent)>;
    // The widget standing for a video, a child of `parent`, that opens `file` when clicked.
    using PlaceholderRow = std::function<QWidget*(const QString& file, QWidget* parent)>;

    static void setAudioRow(AudioRow row);
    static void setLinkRow(LinkRow row);
    static void setPlaceholderRow(PlaceholderRow row);
    // Removes the three rows.
    static void clear();

    static QGraphicsObject* createAudio(const QDomElement& element, const QString& assetPath, const QString& pgrid,
                                        SheetView& view);
    static SheetLinkItem* createLink(const QDomElement& element, UnitConfig* config, QObject* parent);
    static QWidget* createPlaceholder(const QString& file, QWidget* parent);
};

} // namespace pgr

// The action and trigger boxes of a sheet as the controller wires them: the rows that
// build them derive from this rectangle. A press on a box that has nothing to open
// emits clicked(); the controller connects it to the hidden labels and pictures of
// the box's group and to its own scroll slot.
class SheetBox : public QObject, public QGraphicsRectItem
{
    Q_OBJECT
public:
    explicit SheetBox(QObject* parent = nullptr) : QObject(parent) {}

    void setScrollToY(int y) { scrollY = y; }
    int getScrollToY() const { return scrollY; }

Q_SIGNALS:
    void clicked();
    void openSheetItemRequested(QVariantMap item);
    void openSheetPageRequested(int page);
    void openPageItemRequested(pgr::PageInfo page, QVariantMap item);

private:
    int scrollY = 0;
};
