#pragma once

#include "catalog/volume.h"

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;

// The right bar's list of the book's glossaries, by title; a click reports the
// glossary's name. The bar opens it only for two glossaries or more.
class GlossarySelectWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GlossarySelectWidget(QWidget* parent);

    // Lists the volume's glossaries and fits the popup to them; false, with the
    // list left as it was, when the volume has none.
    bool setVolume(const pgr::Volume& volume);
    int count() const;
    QString getGlossaryNameAt(int row) const;

Q_SIGNALS:
    void glossaryRequested(QString name);

private Q_SLOTS:
    void on_glossaryList_itemClicked(QListWidgetItem* item);

private:
    QFrame* m_frame = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_triangle = nullptr;
};
