// The audio strip of an audio callout.
#include "pageview/pgraudioplayerwidget.h"
#include "pageview/pageviewlog.h"

#include "catalog/toolconfig.h"
#include "foundation/globals.h"

#include <QDebug>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {

const QString mediaClipping = QStringLiteral("mediaclipping");

// The tool is looked up afresh on each call, and its name has to match exactly, case included.
bool mediaClippingCurrent()
{
    return Globals::getInstance()->getCurrentTool().getName() == mediaClipping;
}

} // namespace

PGRAudioPlayerWidget::PGRAudioPlayerWidget(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PGRAudioPlayerWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(100, 25);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMinimumSize(100, 25);
    setMaximumSize(100, 25);
    setAutoFillBackground(false);
    // A plain widget draws its style sheet's border only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);

    // The label covers the whole strip, so presses reach it first; a plain QLabel ignores them and
    // Qt hands them on to this widget.
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(0, 0, 100, 25);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The minimum is the room inside the 3-pixel border: 100 - 2 * 3 = 94 and 25 - 2 * 3 = 19.
    label->setMinimumSize(94, 19);
    label->setMaximumSize(100, 25);
    label->setStyleSheet(
        QStringLiteral("\nborder-image: url(\":/images/icons/audio-norm.svg\") 0 0 0 0 stretch stretch;"));
    label->setScaledContents(false);
    setStyleSheet(QStringLiteral("border: 3px dashed #000000"));
}

PGRAudioPlayerWidget::~PGRAudioPlayerWidget() = default;

// Built from the fields as they stand at the call, so the setters have to run before a press. Note
// that "title" holds the media string, while the unit's own title is under "chapter_displayTitle".
QMap<QString, QVariant> PGRAudioPlayerWidget::playInfo() const
{
    return {{QStringLiteral("chapter_pgrid"), unit.getDirName()},
            {QStringLiteral("chapter_displayTitle"), unit.getDisplayTitle()},
            {QStringLiteral("chapter_caption"), unit.getCaption()},
            {QStringLiteral("title"), media},
            {QStringLiteral("pgrid"), pgrid},
            {QStringLiteral("page"), page.pgrId()},
            {QStringLiteral("page_number"), page.label()}};
}

void PGRAudioPlayerWidget::mousePressEvent(QMouseEvent* event)
{
    // Any button, anywhere on the strip; the press goes no further.
    event->accept();
    Q_EMIT selected(media, pgrid, playInfo());
}

void PGRAudioPlayerWidget::enterEvent(QEnterEvent*)
{
    qCDebug(lcPageview) << "ENTER" << Globals::getInstance()->getCurrentTool().getName();
    if (mediaClippingCurrent())
        setStyleSheet(QStringLiteral("border: 3px dashed #FF0000"));
    // Sent whatever tool is current, so the receiver has to check the tool itself. Leaving sends
    // the same signal with the same argument, so the two cannot be told apart by it.
    Q_EMIT mediaCaptureClicked(media);
}

void PGRAudioPlayerWidget::leaveEvent(QEvent*)
{
    qCDebug(lcPageview) << "LEAVE";
    if (mediaClippingCurrent())
        setStyleSheet(QStringLiteral("border: 3px dashed #000000"));
    Q_EMIT mediaCaptureClicked(media);
}
