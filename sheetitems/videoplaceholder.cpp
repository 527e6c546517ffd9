/*
 * Builds a black panel filled with a placeholder picture and, on a mouse release, passes the
 * video's path to the system's opener once it has passed a check.
 */
#include "sheetitems/videoplaceholder.h"

#include "web/contentsafety.h"
#include "sheetitems/sheetitemslog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

VideoPlaceHolder::VideoPlaceHolder(QString videoPath, QWidget* parent) : QWidget(parent), path(std::move(videoPath))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VideoPlaceHolder"));
    resize(773, 437);
    setStyleSheet(QStringLiteral("background-color:#000000"));
    horizontalLayout_2 = new QHBoxLayout(this);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A newly made policy drops the label's height-for-width setting, so it is copied over before
    // the policy replaces the old one.
    policy.setHeightForWidth(label->sizePolicy().hasHeightForWidth());
    label->setSizePolicy(policy);
    label->setStyleSheet(QStringLiteral("color:white"));
    label->setTextFormat(Qt::AutoText);
    label->setPixmap(QPixmap(QStringLiteral(":/images/video-placeholder.png")));
    // The picture stretches with the label, which grows in width but keeps its height, so a wide
    // panel widens the picture without making it taller.
    label->setScaledContents(true);
    label->setWordWrap(false);
    verticalLayout->addWidget(label);
    horizontalLayout_2->addLayout(verticalLayout);
    setWindowTitle(tr("Form"));
    QMetaObject::connectSlotsByName(this);
}

void VideoPlaceHolder::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    qCDebug(pgr::lcSheetItems) << "Opening" << path;
    // Only the video's copy is handed to the desktop: an existing ".mp4" file that the
    // system would not run.
    const QFileInfo file(path);
    // The ending is compared without regard to case, so "CLIP.MP4" passes. A missing file or a
    // folder named "clip.mp4" is refused with a warning.
    if (!path.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive) || !file.isFile()) {
        qCWarning(pgr::lcSheetItems) << "VideoPlaceHolder: not opening" << path;
        return;
    }
    pgr::reader::openFileWithSystem(file.absoluteFilePath());
}
