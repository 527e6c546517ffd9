#pragma once

#include "catalog/unit.h"
#include "foundation/dbwork.h"
#include "sheets/sheetitem.h"
#include "userdata/sheetanswer.h"

#include <QDomElement>
#include <QDomNode>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointF>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace pgr {

class UnitConfig;

// The description of one open exercise sheet: its items in reading order, the drop
// targets of its drag-and-drop exercise and the stored answer of every answerable
// item, keyed by the item's pgrid.
//
// The constructor reads the sheet element once (it throws the QString "image not
// found" when a picture cannot be resolved) and finds the stored answers, or leaves
// that to their first use (`Answers::OnFirstUse`). The items change their answers here,
// in memory; saveAnswers() writes the answers that changed, in one transaction, and
// the destructor does so too.
class SheetConfig
{
public:
    // `known`, when given, is the unit's configuration already read: the sheet's pictures
    // are looked up in it while the sheet is read, instead of reading it once more.
    enum class Answers { Now, OnFirstUse };
    SheetConfig(const QDomNode& sheet, const Unit& unit, UnitConfig* known = nullptr, Answers when = Answers::Now);
    ~SheetConfig();
    SheetConfig(const SheetConfig&) = delete;
    SheetConfig& operator=(const SheetConfig&) = delete;

    QList<SheetItem> getItems() const { return items; }
    // The text, picture and SWF draggables (kinds 9, 10, 11), in reading order.
    QList<SheetItem> getDraggableItems() const;
    QList<QRect> getTargets() const { return targets; }
    // The drop target with that index; an empty rectangle (and a log line) for an
    // index outside the targets.
    QRect& getTargetAt(int index);
    // The index of the first drop target that a 10 x 10 probe at the point touches,
    // or -1.
    int getTargetAt(QPointF point) const;
    bool isMultiTarget(int index) const;

    QString getSheetPgrId() const;
    // The reader's unit cloud name when there is one, else the unit's pgrid.
    QString getUnitPgrId() const;
    const Unit& getUnit() const { return unit; }
    QDomNode getSheetNode() const { return sheetNode; }

    // The stored answer of an item, in memory. Each throws the QString
    // "SheetAnswer not found: <pgrid>" when the item has no answer.
    QString getAnswerFlag(const SheetItem& item) const;
    void setAnswerFlag(const SheetItem& item, const QString& flags);
    QString getAnswerText(const SheetItem& item) const;
    void setAnswerText(const SheetItem& item, const QString& userAnswer, const QString& textAnswer);
    // The whole answer records, keyed by item pgrid (read only).
    const QMap<QString, SheetAnswer>& getAnswers() const
    {
        attachPendingAnswers();
        return answers;
    }

    // Writes the answers changed since they were read or last written, with their
    // sheet's header row, in one transaction. Nothing is written when none changed,
    // nor once the database the sheet was read from has closed: the rows are written
    // by their ids, which in another user's database are that user's rows.
    // False when they could not be stored (a full disk): none was written, and the
    // sheet keeps them as they are for the next save.
    bool saveAnswers();

private:
    void parse();
    void parseBox(const QDomElement& e);
    void parseImg(const QDomElement& e);
    void parseHidden(const QDomElement& e);
    void parseSelectable(const QDomElement& e);
    void parseDraggable(const QDomElement& e);
    void parseInputable(const QDomElement& e);
    void parseTickable(const QDomElement& e);
    void parseAudio(const QDomElement&) {}
    void parseVideo(const QDomElement&) {}

    // The picture of an "img" element; none when the picture is refused.
    std::optional<SheetItem> doParseImg(const QDomElement& e, const QString& fallbackPgrid = QString());
    QPair<QString, QString> resolveUnitAsset(const QString& name, const QList<QString>& suffixes);
    QString resolveBookFile(const QString& name) const;
    void doSetupTargets(const QDomElement& e);
    QList<QDomNode> doSetupSources(const QDomElement& e);
    int draggableSolutionIndex(const QDomElement& e) const;

    // Notes an answerable item while the sheet is read; attachAnswers() then finds the
    // stored row of each (all in one query) or creates it, and keeps it in `answers`.
    void attachAnswer(const SheetItem& item, const QString& type, const QString& flags, const QString& parentPgrid);
    void attachAnswers();
    // Finds the answers noted and not found yet (a description is only ever used by one
    // thread).
    void attachPendingAnswers() const;
    SheetAnswer& answerOf(const SheetItem& item);
    const SheetAnswer& answerOf(const SheetItem& item) const;
    UnitConfig& unitConfig();

    QDomNode sheetNode;
    Unit unit;
    // The database open when the sheet was read, which its answers belong to.
    DbGeneration database;
    QMap<QString, SheetAnswer> answers;
    QList<SheetItem> items;
    QList<QRect> targets;
    // The target elements, in order, read once (a node list walks the sheet again at
    // each read once the configuration that parsed it is gone).
    QList<QDomElement> targetElements;

    // What each answer held when it was read or last written: saveAnswers() writes
    // only the answers that differ from it.
    struct StoredValue
    {
        QString flags;
        QString userAnswer;
        QString textAnswer;
        bool operator==(const StoredValue&) const = default;
    };
    static StoredValue storedValue(const SheetAnswer& answer);
    QMap<QString, StoredValue> stored;
    // Hidden pictures read so far: the place of the next one, for the pgrid of a
    // picture whose group has none.
    int hiddenPictures = 0;
    QRect noTarget;
    // The answerable items read so far, in reading order: only while the sheet is read.
    struct PendingAnswer
    {
        SheetItem item;
        QString type;
        QString flags;
        QString parentPgrid;
    };
    QList<PendingAnswer> pendingAnswers;
    std::unique_ptr<UnitConfig> ownConfig;
    UnitConfig* knownConfig = nullptr; // only while the constructor reads the sheet
};

} // namespace pgr
