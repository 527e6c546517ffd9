#include "rightbar/otherbookthumb.h"

#include "foundation/globals.h"
#include "foundation/outsidepicture.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "rightbar/rightbarlog.h"

#include <QCursor>
#include <QDebug>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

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
    QImage picture;
    // The ISBN and the cover path come from the catalogue: the cover must stay in the
    // book's folder.
    if (m_volume.getCoverUrl().isEmpty()) {
        qCDebug(lcRightbar) << "no cover for" << isbn;
    } else if (const QString bookDir = pgr::ResourceManager().getBookFolderFromIsbn(isbn); !bookDir.isEmpty()) {
        const QString path = pgr::safeChildPath(bookDir, m_volume.getCoverUrl());
        if (!path.isEmpty())
            picture = pgr::readOutsidePicture(path);
    } else {
        qCWarning(lcRightbar) << "book with an unusable ISBN, no cover:" << isbn;
    }

    const int factor = Globals::hdpiScreen() ? 2 : 1;
    if (!picture.isNull()) {
        const QImage square = picture.copy(QRect(0, 0, picture.height(), picture.height()).intersected(picture.rect()));
        QPixmap shown = QPixmap::fromImage(square.scaled(m_item->width() * factor, m_item->height() * factor,
                                                         Qt::KeepAspectRatio, Qt::SmoothTransformation));
        shown.setDevicePixelRatio(factor);
        m_item->setPixmap(shown);
    }
    m_item->show();
    show();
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
