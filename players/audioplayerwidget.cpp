/*
 * Lets the user play, pause, seek and drag one audio clip, while the sound itself comes from the
 * shared PGCropAudioPlayer. Button and slider slots call that player with this widget's clip id,
 * and its signals come back with an id that the slots compare with their own before touching the
 * form. lastPos links the two directions: position reports and slider releases write it, and the
 * play button seeks to it. Times travel in milliseconds, but the slider counts whole seconds. The
 * mouse handlers move the widget and ask for a save on release.
 */
#include "players/audioplayerwidget.h"

#include "media/medialog.h"
#include "players/mediatime.h"
#include "media/pgaudioplayer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

QPushButton* clipButton(QWidget* parent, const char* name, const QString& icon, const QString& over)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QIcon pictures;
    pictures.addFile(icon, QSize(), QIcon::Normal, QIcon::Off);
    pictures.addFile(over, QSize(), QIcon::Normal, QIcon::On);
    button->setIcon(pictures);
    button->setIconSize(QSize(40, 30));
    return button;
}

} // namespace

audioPlayerWidget::audioPlayerWidget(const QString& clipId, QWidget* parent) : OverlayAudioPlayer(clipId, parent)
{
    // The form comes first, because the lines below hide widgets that it creates.
    buildForm();
    m_pauseButton->hide();
    m_currentTime->hide();
    m_duration->hide();
    auto* shared = pgr::PGCropAudioPlayer::getIstance();
    connect(shared, &pgr::PGCropAudioPlayer::positionChanged, this, &audioPlayerWidget::on_positionChanged);
    connect(shared, &pgr::PGCropAudioPlayer::durationChanged, this, &audioPlayerWidget::on_durationChanged);
    // This connection is made only here and disconnectPlayer leaves it alone, so the play and
    // pause buttons still follow the state while positions and durations are cut off.
    connect(shared, &pgr::PGCropAudioPlayer::stateChanged, this, &audioPlayerWidget::on_stateChanged);
}

audioPlayerWidget::~audioPlayerWidget()
{
    auto* shared = pgr::PGCropAudioPlayer::getIstance();
    shared->stop(clipId());
    // Leaving the page silences every clip, whichever is current.
    shared->closeAll();
}

void audioPlayerWidget::buildForm()
{
    setWindowTitle(QStringLiteral("Form"));
    resize(270, 50);
    setMinimumSize(0, 0);
    setStyleSheet(QStringLiteral("border: 0px solid #4e4e4e;\nbackground-color:#4e4e4e;"));
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_3"));
    outer->setSpacing(0);
    outer->setContentsMargins(5, 0, 5, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("mediaPlayerFrame"));
    outer->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(5);
    row->setContentsMargins(0, 0, 5, 0);
    m_playButton = clipButton(frame, "mediaPlayButton", QStringLiteral(":/icons/Play.png"),
                              QStringLiteral(":/icons/Play_over.png"));
    m_playButton->setFixedSize(40, 30);
    m_pauseButton = clipButton(frame, "mediaPauseButton", QStringLiteral(":/icons/Pause.png"),
                               QStringLiteral(":/icons/Pause_over.png"));
    m_pauseButton->setFixedSize(40, 30);
    m_timeTrack = new QSlider(Qt::Horizontal, frame);
    m_timeTrack->setObjectName(QStringLiteral("timeTrack"));
    m_timeTrack->setCursor(Qt::PointingHandCursor);
    m_timeTrack->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #EFEFEF; }\n"
                       "QSlider::handle:horizontal { background: #9A9A9A; border: 1px solid #9A9A9A; width: 10px; "
                       "border-radius: 6px; margin-top: -4px; margin-bottom: -4px; }"));
    auto* times = new QFrame(frame);
    times->setObjectName(QStringLiteral("frame_4"));
    auto* column = new QVBoxLayout(times);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 5, 0);
    m_currentTime = new QLabel(QStringLiteral("00:00"), times);
    m_currentTime->setObjectName(QStringLiteral("currentTime"));
    m_currentTime->setStyleSheet(QStringLiteral("color:#ffffff;"));
    m_duration = new QLabel(QStringLiteral("00:00"), times);
    m_duration->setObjectName(QStringLiteral("duration"));
    m_duration->setStyleSheet(QStringLiteral("color:#bbc1c5;"));
    column->addWidget(m_currentTime);
    column->addWidget(m_duration);
    row->addWidget(m_playButton);
    row->addWidget(m_pauseButton);
    row->addWidget(m_timeTrack);
    row->addWidget(times, 0, Qt::AlignRight | Qt::AlignVCenter);

    connect(m_playButton, &QPushButton::clicked, this, &audioPlayerWidget::on_mediaPlayButton_clicked);
    connect(m_pauseButton, &QPushButton::clicked, this, &audioPlayerWidget::on_mediaPauseButton_clicked);
    connect(m_timeTrack, &QSlider::sliderPressed, this, &audioPlayerWidget::on_timeTrack_sliderPressed);
    connect(m_timeTrack, &QSlider::sliderReleased, this, &audioPlayerWidget::on_timeTrack_sliderReleased);
}

void audioPlayerWidget::setMedia(const QString& path)
{
    mediaPath = path;
}

// The constructor has already made these two connections. Qt::UniqueConnection refuses a second
// copy, which would otherwise run the slots twice for one report.
void audioPlayerWidget::connectPlayer()
{
    auto* shared = pgr::PGCropAudioPlayer::getIstance();
    connect(shared, &pgr::PGCropAudioPlayer::positionChanged, this, &audioPlayerWidget::on_positionChanged,
            Qt::UniqueConnection);
    connect(shared, &pgr::PGCropAudioPlayer::durationChanged, this, &audioPlayerWidget::on_durationChanged,
            Qt::UniqueConnection);
    qCInfo(lcMedia) << "player.connected(" << mediaPath << ")";
}

void audioPlayerWidget::disconnectPlayer()
{
    auto* shared = pgr::PGCropAudioPlayer::getIstance();
    // The pause goes before the disconnects, so a position reported during the call can still
    // reach lastPos.
    shared->pause(clipId());
    disconnect(shared, &pgr::PGCropAudioPlayer::positionChanged, this, &audioPlayerWidget::on_positionChanged);
    disconnect(shared, &pgr::PGCropAudioPlayer::durationChanged, this, &audioPlayerWidget::on_durationChanged);
}

void audioPlayerWidget::on_mediaPlayButton_clicked()
{
    if (mediaPath.isEmpty())
        return;
    qCInfo(lcMedia) << "on_mediaPlayButton_clicked" << clipId();
    // The constructor hid both times, and they stay visible from the first play on.
    m_currentTime->show();
    m_duration->show();
    // The reports made while the clip loads do not reach this player, so the seek
    // goes to where this clip was left.
    disconnectPlayer();
    auto* shared = pgr::PGCropAudioPlayer::getIstance();
    shared->play(mediaPath, clipId());
    // A clip left at 42 seconds has lastPos 42000 and resumes there, while one that has not played
    // yet starts from 0.
    shared->seek(lastPos, clipId());
    connectPlayer();
}

void audioPlayerWidget::on_mediaPauseButton_clicked()
{
    qCDebug(lcMedia) << "PauseMediaClicked";
    pgr::PGCropAudioPlayer::getIstance()->pause(clipId());
}

void audioPlayerWidget::on_timeTrack_sliderPressed()
{
    // While this is set, on_positionChanged returns early, so playback neither pulls the handle
    // away from the user nor changes lastPos.
    sliderHeld = true;
}

void audioPlayerWidget::on_timeTrack_sliderReleased()
{
    sliderHeld = false;
    // The slider holds seconds and the player wants milliseconds: a value of 75 becomes 75000. The
    // widening to qint64 comes before the multiplication, so the product is not limited to the
    // range of int.
    const qint64 target = qint64(m_timeTrack->value()) * 1000;
    pgr::PGCropAudioPlayer::getIstance()->seek(target, clipId());
    // Stored here without waiting for a position report, so the next press of play starts from the
    // chosen place.
    lastPos = target;
}

void audioPlayerWidget::on_stateChanged(QMediaPlayer::PlaybackState state, const QString& id)
{
    qCDebug(lcMedia) << "clip state" << state << id << clipId();
    if (id != clipId())
        return;
    // Paused and stopped look the same: either one shows the play button, and exactly one of the
    // two buttons is left unhidden.
    const bool playing = state == QMediaPlayer::PlayingState;
    m_pauseButton->setVisible(playing);
    m_playButton->setVisible(!playing);
}

void audioPlayerWidget::on_positionChanged(long long position, const QString& id)
{
    if (sliderHeld || id != clipId())
        return;
    // Integer division drops the part second: 83456 ms sets the slider to 83 and the label to
    // 01:23. Setting the value from code does not emit sliderReleased, so this causes no seek.
    m_timeTrack->setValue(int(position / 1000));
    m_currentTime->setText(pgr::media::timeText(position));
    lastPos = position;
}

void audioPlayerWidget::on_durationChanged(long long duration, const QString& id)
{
    if (id != clipId())
        return;
    // The range must be in the same whole seconds as the position, because QSlider clamps a value
    // above its maximum. A clip of 200500 ms gives a maximum of 200.
    m_timeTrack->setMaximum(int(duration / 1000));
    m_duration->setText(pgr::media::timeText(duration));
}

void audioPlayerWidget::save()
{
    // The signal carries only the clip id, not the new place.
    Q_EMIT audioPlayerUpdated(clipId());
}

void audioPlayerWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // A QWidget subclass does not draw its style sheet background by itself, so the fill is done
    // here, in the same grey as the #4e4e4e of buildForm.
    painter.fillRect(rect(), QColor(78, 78, 78));
}

void audioPlayerWidget::mousePressEvent(QMouseEvent* event)
{
    // Kept in the widget's own coordinates, as the grip that mouseMoveEvent holds under the
    // cursor.
    pressPoint = event->position().toPoint();
    dragging = 1;
}

void audioPlayerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    // With the widget at (100, 50), a grip of (10, 10) and the cursor at (15, 12) inside it, the
    // mapped point is (115, 62) and the widget goes to (105, 52). Without a parent, move() expects
    // screen coordinates, hence the global position.
    const QPoint mapped = parentWidget() ? mapToParent(event->position().toPoint()) : event->globalPosition().toPoint();
    move(mapped - pressPoint);
}

// A release with no press before it does nothing. The press sets the mark, so a click without
// movement asks for a save too, while a release that ends a pan only clears the mark.
void audioPlayerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    if (!dragging)
        return;
    if (!isPanning())
        save();
    dragging = 0;
}
