#pragma once

#include "catalog/volume.h"
#include "content/automaticindexes.h"
#include "content/infopopup.h"

#include <QList>
#include <QListWidgetItem>
#include <QString>
#include <QVariant>
#include <QWidget>

class QFrame;
class QLabel;
class QListWidget;

// One line of an info popups panel: an extra content of the book or one of its
// automatic indexes.
class PopupItemModel
{
public:
    enum PopupModelType { AutomaticIndexModel = 0, InfoPopupModel = 1 };

    PopupItemModel(QString label, QString type) : m_label(std::move(label)), m_type(std::move(type)) {}

    QString label() const { return m_label; }
    QString type() const { return m_type; }
    bool getPriority() const { return m_priority; }
    void setPriority(bool priority) { m_priority = priority; }
    PopupModelType getModelType() const { return m_modelType; }
    void setModelType(PopupModelType type) { m_modelType = type; }
    // False for the help types ("crediti", "aiuto"), true for every other content.
    bool isTypeContent() const;

private:
    QString m_label;
    QString m_type;
    bool m_priority = false;
    PopupModelType m_modelType = InfoPopupModel;
};

// The sort of the panel's lines: those with priority first.
bool getPopupItemsOrder(const PopupItemModel& a, const PopupItemModel& b);

// A line of the list that remembers its entry.
class InfopopupItem : public QListWidgetItem
{
public:
    InfopopupItem(const PopupItemModel& model, QListWidget* list);
    PopupItemModel getPopupModel() const { return m_model; }

private:
    PopupItemModel m_model;
};

// The dark list that the right bar opens beside its help or extra-contents button:
// the book's credits and help pages (HelpList), or its other extra contents with
// its automatic indexes (ExtraContentsList). A click reports the entry and hides
// the panel; the bar passes it on to its screen.
class InfoPopupWidget : public QWidget
{
    Q_OBJECT

public:
    enum InfoPopupType { ExtraContentsList = 0, HelpList = 1 };

    InfoPopupWidget(InfoPopupType type, QWidget* parent);

    InfoPopupType popupType() const { return m_type; }
    void setInfoPopupWidgetContents(const pgr::Volume& volume);
    int count() const;
    // The height of the frame as the last fill set it.
    int getPopupListHeight() const;
    void updateTriangleYPosition(int y);
    // The entries of the last fill, sorted, also those that got no line.
    QList<PopupItemModel> models() const { return m_models; }

    static PopupItemModel createItemModelFromInfoPopup(const InfoPopup& popup);
    static PopupItemModel createItemModelFromAutomaticIndex(const pgr::Indexes::VolumeIndex& index);
    InfoPopup findInfoPopup(const QString& label) const;
    void eventEmitterCallback(InfopopupItem* item);

public Q_SLOTS:
    // Reports the first line without hiding the panel (a list of one line opens at once).
    void openLinkDirectly();

Q_SIGNALS:
    void onItemClicked(InfoPopup popup);
    void automatiIndexClicked(QVariant type, QString label);

private Q_SLOTS:
    void on_popupsList_itemClicked(QListWidgetItem* item);

private:
    InfoPopupType m_type;
    QFrame* m_frame = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_triangle = nullptr;
    QList<PopupItemModel> m_models;
    QList<InfoPopup> m_infoPopups;
};
