#pragma once

#include "contentwindows/automaticindexinterface.h"

#include <QList>
#include <QString>

class AutoMaticIndexModel;
class QFrame;
class QHBoxLayout;
class QQuickWidget;
class QVBoxLayout;

// The widgets of the index window: the QML list above an empty bottom strip.
struct Ui_AutomaticIndexView
{
    QVBoxLayout* verticalLayout = nullptr;
    QQuickWidget* view = nullptr;
    QFrame* verticalFrame = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;

    void setupUi(QWidget* window);
};

// The content window of one automatic index of the volume: every resource of one
// kind, grouped by unit, in a QML list. A click resolves the entry against the unit's
// configuration and files, then asks for the resource to be opened (a page item in
// the content stack, an audio track in the player, a concept map in the map editor)
// or reports the unit's files that are missing; after their download the stack asks
// the view to open the same entry again. An entry that can be neither opened nor
// fetched (its unit unknown, its map archive not imported) tells the user so.
class AutomaticIndexView : public AutomaticIndexInterface
{
    Q_OBJECT
public:
    explicit AutomaticIndexView(QWidget* parent = nullptr);
    ~AutomaticIndexView() override;

    // Builds the model of that index type and title and loads the list.
    void init(const QString& type, const QString& title) override;
    void addResourceMissing(QString name);

    AutoMaticIndexModel* model() const { return m_model; }
    QQuickWidget* quickView() const;
    int currentIndex() const { return m_currentIndex; }

    // Registers the window with the content stack.
    static void install();

public Q_SLOTS:
    // Opens, or reports missing, the entry of that row (the QML list calls it).
    void open(int row);
    void doRefreshAction() override;

private:
    void openRow(int row);

    Ui_AutomaticIndexView* ui = nullptr;
    AutoMaticIndexModel* m_model = nullptr;
    QList<QString> m_missing;
    int m_currentIndex = 0;
};
