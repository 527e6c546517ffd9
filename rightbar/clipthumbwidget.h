#pragma once

#include "userdata/annotation.h"

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// One clip of a clips panel: its picture cut to a square (or the audio icon), the
// caption of a media clip, and a delete button at the top right. A press starts
// the clip's drag (the panel does it on mousePressed).
//
// The panel rebuilds its thumbnails on every refresh, also while this thumbnail
// runs a nested event loop of its own (the deletion question, the drag). Such a
// thumbnail is only hidden then and deletes itself once its handler has returned.
class ClipThumbWidget : public QWidget
{
    Q_OBJECT

public:
    ClipThumbWidget(pgr::Annotation clip, QWidget* parent);

    QString getClipPgrId() const { return m_annotation.getPgrId(); }
    QString getClipLink() const { return m_annotation.getLink(); }
    QString getClipRef() const { return m_annotation.getRef(); }
    QPixmap pixmap() const;
    const pgr::Annotation& annotation() const { return m_annotation; }

    // Takes the thumbnail out of use: hidden at once, deleted (deferred) now or,
    // while one of its handlers runs, right after that handler.
    void discard();

Q_SIGNALS:
    void clipDeleted(QString pgrid);
    void mousePressed(QPoint centre);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private Q_SLOTS:
    void on_deleteButton_clicked();

private:
    friend class ClipThumbBusy;
    void showPicture(int side);

    QLabel* m_thumbLabel = nullptr;
    QPushButton* m_deleteButton = nullptr;
    pgr::Annotation m_annotation;
    int m_busy = 0;
    bool m_discarded = false;
};
