/*
 * Shows the cover of one book as a square thumbnail and reports clicks on it. The constructor only
 * prepares an empty label; showItem finds the cover in the book's folder, reads its declared size,
 * decodes just the part needed and puts it into the label. When any of these steps yields nothing,
 * the widget is still shown and can still be clicked, only without a picture.
 */
#include "rightbar/otherbookthumb.h"

#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "guards/outsidepicture.h"
#include "rightbar/rightbarlog.h"

#include <QCursor>
#include <QDebug>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QtMath>

OtherBookThumb::OtherBookThumb(pgr::Volume& volume, QWidget* parent) : QWidget(parent), m_volume(volume)
{
    setObjectName(QStringLiteral("OtherBookThumb"));
    QWidget::resize(120, 148);
    setMinimumSize(120, 148);
    setBaseSize(120, 148);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Form"));

    m_item = new QLabel(this);
    m_item->setObjectName(QStringLiteral("item"));
    m_item->setGeometry(0, 0, 120, 148);
    // The cover is a square: the form's 148 pixels of height are the thumbnail's.
    m_item->setFixedSize(120, 120);
    m_item->setCursor(Qt::PointingHandCursor);
    m_item->setMouseTracking(true);
    m_item->setText(QString());
}

void OtherBookThumb::showItem()
{
    const QString isbn = m_volume.getIsbn();
    // On a high-density screen the picture is prepared at 240 by 240 pixels; the ratio set on the
    // pixmap below brings it back to 120 by 120 on the form.
    const int factor = Globals::hdpiScreen() ? 2 : 1;
    const QSize side(m_item->width() * factor, m_item->height() * factor);
    QImage picture;
    // The ISBN and the cover path come from the catalogue: the cover must stay in the
    // book's folder.
    if (m_volume.getCoverUrl().isEmpty()) {
        qCDebug(lcRightbar) << "no cover for" << isbn;
    } else if (const QString bookDir = pgr::ResourceManager().getBookFolderFromIsbn(isbn); !bookDir.isEmpty()) {
        const QString path = pgr::safeChildPath(bookDir, m_volume.getCoverUrl());
        const QSize declared = path.isEmpty() ? QSize() : pgr::readOutsidePictureSize(path);
        // A refused path or an unreadable size ends here without a picture, and the division below
        // never meets a height of zero.
        if (declared.isValid() && !declared.isEmpty()) {
            // The cover's top left square as tall as the thumbnail: the picture is decoded
            // that much smaller.
            const double scale = qMin(1.0, double(side.height()) / declared.height());
            const QSize shown(qCeil(declared.width() * scale), qCeil(declared.height() * scale));
            picture = pgr::readShownOutsidePicture(path, shown,
                                                   QRect(0, 0, qMin(shown.width(), shown.height()), shown.height()));
        }
    } else {
        qCWarning(lcRightbar) << "book with an unusable ISBN, no cover:" << isbn;
    }

    if (!picture.isNull()) {
        QPixmap shown = QPixmap::fromImage(
            picture.height() == side.height() || picture.width() == side.width()
                ? picture
                : picture.scaled(side.width(), side.height(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        shown.setDevicePixelRatio(factor);
        m_item->setPixmap(shown);
    }
    m_item->show();
    show();
    // The unique connection keeps a repeated showItem from connecting the slot twice.
    connect(this, &OtherBookThumb::showCropsFromIsbn, this, &OtherBookThumb::on_bookSelected, Qt::UniqueConnection);
}

QPixmap OtherBookThumb::cover() const
{
    return m_item->pixmap();
}

void OtherBookThumb::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT showCropsFromIsbn();
}

void OtherBookThumb::on_bookSelected() {}
