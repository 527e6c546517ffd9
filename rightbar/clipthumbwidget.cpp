#include "rightbar/clipthumbwidget.h"

#include "dialogs/alertmanager.h"
#include "foundation/resourcemanager.h"
#include "foundation/safepath.h"
#include "foundation/uihelpers.h"
#include "guards/outsidepicture.h"
#include "guards/outsidepicturepixmaps.h"
#include "rightbar/rightbarlog.h"
#include "userdata/intentresource.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QtMath>

// Marks a handler of the thumbnail as running, so that a rebuild of the panel
// during it only hides the thumbnail; the last one out deletes a discarded one.
// The panel itself may go while the handler waits (its screen closes during the
// drag or the question), taking the thumbnail with it: then there is nothing left
// to mark.
class ClipThumbBusy
{
public:
    explicit ClipThumbBusy(ClipThumbWidget* thumb) : m_thumb(thumb) { ++m_thumb->m_busy; }
    ~ClipThumbBusy()
    {
        if (m_thumb && --m_thumb->m_busy == 0 && m_thumb->m_discarded)
            m_thumb->deleteLater();
    }
    ClipThumbBusy(const ClipThumbBusy&) = delete;
    ClipThumbBusy& operator=(const ClipThumbBusy&) = delete;

    // False once the thumbnail has been deleted.
    bool alive() const { return !m_thumb.isNull(); }

private:
    QPointer<ClipThumbWidget> m_thumb;
};

ClipThumbWidget::ClipThumbWidget(pgr::Annotation clip, QWidget* parent) : QWidget(parent), m_annotation(std::move(clip))
{
    setObjectName(QStringLiteral("ClipThumbWidget"));
    QWidget::resize(120, 120);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMinimumSize(120, 120);
    setMaximumSize(120, 160);
    setWindowTitle(QStringLiteral("Form"));

    m_thumbLabel = new QLabel(this);
    m_thumbLabel->setObjectName(QStringLiteral("thumbLabel"));
    m_thumbLabel->setGeometry(0, 0, 120, 120);
    m_thumbLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_thumbLabel->setMinimumSize(120, 120);
    m_thumbLabel->setMaximumSize(120, 160);
    m_thumbLabel->setText(QString());

    m_deleteButton = new QPushButton(this);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_deleteButton->setGeometry(96, 0, 24, 24);
    m_deleteButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_deleteButton->setAutoFillBackground(false);
    m_deleteButton->setStyleSheet(QString());
    m_deleteButton->setText(QString());
    m_deleteButton->setIcon(QIcon(QStringLiteral(":/icons/Editing_mode_active.png")));
    m_deleteButton->setFlat(true);
    QMetaObject::connectSlotsByName(this);

    int side = 120;
    if (m_annotation.getAnnotationType() == QLatin1String("mediaclipping")) {
        // The minimum size keeps the label at 120 x 120: the 80 x 80 picture sits at
        // its left, centred vertically, above the caption.
        m_thumbLabel->setGeometry(0, 0, 80, 80);
        auto* caption = new QLabel(this);
        caption->setGeometry(0, 0, 120, 22);
        // The clip's title, which a cloud state may have written: words, never markup.
        caption->setTextFormat(Qt::PlainText);
        caption->setText(m_annotation.getText());
        caption->move(0, 100);
        caption->show();
        caption->setFont(getPgrRegularFont(11));
        side = 80;
    }
    if (m_annotation.getRef() == QLatin1String("audio"))
        m_thumbLabel->setPixmap(get2xPixmap(QStringLiteral(":/icons/cattura-audio.png")));
    else
        showPicture(side);
}

void ClipThumbWidget::showPicture(int side)
{
    const QString pgrid = m_annotation.getPgrId();
    // The pgrid comes from the database (and the cloud): it must stay one file name.
    if (!pgr::isSafeName(pgrid)) {
        qCWarning(lcRightbar) << "clip with an unusable pgrid, no picture:" << pgrid;
        return;
    }
    // The clip's top left square, `side` pixels wide: the picture is decoded that much
    // smaller (a cloud state's clip may be of any size), off the GUI thread.
    const QString file = pgr::ResourceManager().getClipDir().filePath(pgrid + QStringLiteral(".png"));
    const QSize declared = pgr::readOutsidePictureSize(file);
    if (!declared.isValid() || declared.isEmpty())
        return;
    const double factor = qMin(1.0, double(side) / qMin(declared.width(), declared.height()));
    const QSize shown(qCeil(declared.width() * factor), qCeil(declared.height() * factor));
    const int square = qMin(shown.width(), shown.height());
    pgr::requestOutsidePixmap(
        file, shown, this,
        [this, side](const QPixmap& picture) {
            if (picture.isNull())
                return;
            m_thumbLabel->setPixmap(picture.width() == side && picture.height() == side
                                        ? picture
                                        : picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        },
        QRect(0, 0, square, square));
}

QPixmap ClipThumbWidget::pixmap() const
{
    return m_thumbLabel->pixmap();
}

void ClipThumbWidget::discard()
{
    hide();
    m_discarded = true;
    if (m_busy == 0)
        deleteLater();
}

void ClipThumbWidget::mousePressEvent(QMouseEvent* event)
{
    ClipThumbBusy busy(this);
    qCDebug(lcRightbar) << "THUMB";
    event->accept();
    Q_EMIT mousePressed(QPoint(x() + width() / 2, y() + height() / 2));
}

void ClipThumbWidget::on_deleteButton_clicked()
{
    ClipThumbBusy busy(this);
    MessageBoxRequest question =
        AlertManager::question(QStringLiteral("askDeleteClip"),
                               QStringLiteral("Sei sicuro di voler cancellare questo ritaglio?"), QStringLiteral("Si"));
    question.styleSheet = QStringLiteral("color:#000000;");
    question.parent = this;
    const QMessageBox::StandardButton answer = AlertManager::showBox(question);
    // Gone with its panel while the question was open: the panel's screen closed,
    // and the clip stays.
    if (!busy.alive() || answer != QMessageBox::Yes)
        return;

    const QString pgrid = m_annotation.getPgrId();
    // The annotations made from this clip carry its pgrid as their text.
    const QList<pgr::Annotation> made = pgr::Annotation().findByText(pgrid);
    for (pgr::Annotation annotation : made)
        annotation.remove();
    const QList<pgr::IntentResource> transfers = pgr::IntentResource().findById(pgrid);
    for (pgr::IntentResource transfer : transfers)
        transfer.remove();
    m_annotation.remove();
    Q_EMIT clipDeleted(pgrid);
}
