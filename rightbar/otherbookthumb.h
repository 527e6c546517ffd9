#pragma once

#include "catalog/volume.h"

#include <QString>
#include <QWidget>

class QLabel;

// A book in the other-books view of a clips panel: the left square of its cover.
// A click (release of any button) picks the book.
class OtherBookThumb : public QWidget
{
    Q_OBJECT

public:
    OtherBookThumb(pgr::Volume& volume, QWidget* parent);

    // Loads and shows the cover.
    void showItem();
    QString getVolumeIsbn() const { return m_volume.getIsbn(); }
    QPixmap cover() const;

Q_SIGNALS:
    void showCropsFromIsbn();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private Q_SLOTS:
    void on_bookSelected();

private:
    QLabel* m_item = nullptr;
    pgr::Volume m_volume;
};
