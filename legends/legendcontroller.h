#pragma once

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class LegendButtonItem;
class LegendIndex;

// The colour legends of the volume opened last: one entry per legend link (with its
// unit, page and icon position), the legend colours, the group elements of the legend
// menu, the legend texts and the passages-panel buttons to restyle when the user's
// text for an entry changes. The user's texts themselves are pgr::Legend records.
//
// One process-wide store, used on the GUI thread only. Entries handed out stay valid
// for the whole run (an open legend window keeps them), so a rebuild only drops them
// from the list.
class LegendController
{
public:
    static LegendController& getInstance();
    ~LegendController();
    LegendController(const LegendController&) = delete;
    LegendController& operator=(const LegendController&) = delete;

    // Rebuilds the store for the catalogue volume with that id. A volume that is not
    // in the catalogue fails with the QString "Not found" and leaves the store empty.
    void create(int volumeId);
    // True when the volume of the last create() has at least one legend link.
    bool available() const { return availableFlag; }
    // The entries of one page: the unit's pgrid (exact) and the 0-based page index.
    QList<LegendIndex*> findLegends(const QString& unitPgrid, int pageIndex) const;
    // The first entry with that id; null when there is none.
    LegendIndex* getLegendIndex(int id) const;
    QList<QString> getColors() const { return colours; }
    QList<QDomElement> getGroupsData() const { return groups; }
    QMap<QString, QVariant> getMetaInfo() const { return texts; }

    // The passages-panel buttons are guarded: a panel torn down before the next
    // create() leaves no dangling button behind, a deleted one is skipped.
    void addLegendButtonItem(LegendButtonItem* button);
    // Restyles the registered legend buttons of an entry by whether the user has a
    // text for it.
    void updateLegendButtonStatus(int id);

    // When a legend button takes its look: built by the passages panel, or restyled
    // after the user's text for its entry changed.
    enum class ButtonLook { Built, Restyled };
    // The style sheet of an entry's legend button: "#666666" once the user has a text
    // for the entry; without one, "#585757" as the panel builds it and "#4a4a4a" after
    // a restyle (the entry whose text was deleted stands out from the untouched ones).
    static QString legendButtonStyle(bool userHasText, ButtonLook look);

private:
    LegendController();

    bool availableFlag = false;
    QList<QDomElement> links;
    QList<LegendIndex*> entries;
    QList<QString> colours;
    QList<QDomElement> groups;
    QMap<QString, QVariant> texts;
    QList<QPointer<LegendButtonItem>> buttons;
    // Every entry ever built, kept until the process ends.
    std::vector<std::unique_ptr<LegendIndex>> keptEntries;
};
