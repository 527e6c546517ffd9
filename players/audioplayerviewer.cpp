/*
 * Plays one audio file in a floating bar that can fold down to a small tab. setup() copies the
 * requested file, points a lazily created engine at the copy and starts it; it can be called again
 * for another file. From then on the engine's signals drive the display: state changes swap the
 * play and pause buttons, and position and duration reports move the slider and rewrite the time
 * label. The slider feeds back into the engine through seekToSlider(), so sliderHeld and a
 * one-second tolerance keep the two directions from disturbing each other.
 */
#include "players/audioplayerviewer.h"

#include "foundation/globals.h"
#include "media/audioengine.h"
#include "media/mediafilestorage.h"
#include "media/medialog.h"
#include "players/mediatime.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr float barVolume = 0.8f;

// A radius of 20px is half the buttons' 40px minimum side, which rounds them into circles.
// buildForm() searches this text for "#FFF;" to recolour the close button, so a change to that
// colour must be made in both places.
const char* const roundButtonStyle = "border-style: solid;\nborder-color: #CCCCCC;\nborder-width: 1px;\n"
                                     "border-radius: 20px;\nbackground-color:#FFF;";

QPushButton* roundButton(QWidget* parent, const char* name, const QString& icon, const QString& over)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setMinimumSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QLatin1String(roundButtonStyle));
    QIcon pictures;
    pictures.addFile(icon, QSize(), QIcon::Normal, QIcon::Off);
    pictures.addFile(over, QSize(), QIcon::Normal, QIcon::On);
    button->setIcon(pictures);
    button->setIconSize(QSize(32, 32));
    return button;
}

QLabel* foldLabel(QWidget* parent, const char* name, const QString& picture)
{
    auto* label = new QLabel(parent);
    // The object name is functional: mouseReleaseEvent() compares it to decide whether to fold or
    // unfold the bar.
    label->setObjectName(QLatin1String(name));
    label->setCursor(Qt::PointingHandCursor);
    // The aspect ratio is ignored so that the picture fills exactly 100 by 25, the size the labels
    // are given in buildForm().
    label->setPixmap(QPixmap(picture).scaled(100, 25, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return label;
}

} // namespace

AudioPlayerViewer::AudioPlayerViewer(QWidget* parent) : FloatingPlayer(parent)
{
    // Must come first, since it creates the buttons. Play then starts hidden because setup()
    // begins playback by itself; on_stateChanged() shows it again whenever the engine is not
    // playing.
    buildForm();
    m_playButton->hide();
    tmpFile.setFileName(pgr::media::reserveAudioCopyName());
}

AudioPlayerViewer::~AudioPlayerViewer()
{
    // Cuts the engine's signals first, so that a late report cannot run a slot here during
    // destruction.
    if (player)
        disconnect(player, nullptr, this, nullptr);
    // Removes the copy made under the name reserved in the constructor. Copies made under a disc
    // name are not touched.
    if (!tmpFile.fileName().isEmpty())
        QFile::remove(tmpFile.fileName());
}

void AudioPlayerViewer::buildForm()
{
    setWindowTitle(QStringLiteral("Form"));
    resize(1030, 82);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    // Holds both fold labels above the player frame. It stays visible when that frame is hidden,
    // so the bar can be opened again.
    m_hideFrame = new QFrame(this);
    m_hideFrame->setObjectName(QStringLiteral("hideFPlayerFrame"));
    auto* hide = new QHBoxLayout(m_hideFrame);
    hide->setObjectName(QStringLiteral("hideplayer"));
    hide->setSpacing(0);
    hide->setContentsMargins(0, 0, 0, 0);
    m_showPlayerLabel = foldLabel(m_hideFrame, "showPlayerLabel", QStringLiteral(":/icons/showPlayer@2x.png"));
    m_showPlayerLabel->setFixedSize(100, 25);
    m_hidePlayerLabel = foldLabel(m_hideFrame, "hidePlayerLabel", QStringLiteral(":/icons/hidePlayer@2x.png"));
    m_hidePlayerLabel->setMinimumSize(100, 25);
    m_hidePlayerLabel->setMaximumSize(100, 26);
    hide->addWidget(m_showPlayerLabel, 0, Qt::AlignBottom);
    hide->addWidget(m_hidePlayerLabel, 0, Qt::AlignBottom);
    layout->addWidget(m_hideFrame, 0, Qt::AlignRight | Qt::AlignBottom);

    m_playerFrame = new QFrame(this);
    m_playerFrame->setObjectName(QStringLiteral("playerFrame"));
    m_playerFrame->setMinimumHeight(57);
    m_playerFrame->setStyleSheet(QStringLiteral("background-color:#EEEEEE;"));
    auto* row = new QHBoxLayout(m_playerFrame);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(10);
    row->setContentsMargins(10, 0, 10, 0);
    m_playButton = roundButton(m_playerFrame, "playButton", QStringLiteral(":/icons/Play@2x.png"),
                               QStringLiteral(":/icons/Play_over@2x.png"));
    m_pauseButton = roundButton(m_playerFrame, "pauseButton", QStringLiteral(":/icons/Pause@2x.png"),
                                QStringLiteral(":/icons/Pause_over@2x.png"));
    m_stopButton = roundButton(m_playerFrame, "stopButton", QStringLiteral(":/icons/stop@2x.png"),
                               QStringLiteral(":/icons/stop-over@2x.png"));
    m_timeTrack = new QSlider(Qt::Horizontal, m_playerFrame);
    m_timeTrack->setObjectName(QStringLiteral("timeTrack"));
    m_timeTrack->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #CCCCCC; }\n"
                       "QSlider::handle:horizontal { background: #9A9A9A; border: 1px solid #7A7A7A; width: 10px; "
                       "border-radius: 6px; margin-top: -4px; margin-bottom: -4px; }"));
    // Sample text that stands until the first showTime().
    m_timeLabel = new QLabel(QStringLiteral("00:04 / 2:38"), m_playerFrame);
    m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
    m_timeLabel->setAlignment(Qt::AlignCenter);
    m_timeLabel->setMinimumSize(100, 30);
    m_closeButton = roundButton(m_playerFrame, "closeButton", QStringLiteral(":/icons/Close_player@2x.png"),
                                QStringLiteral(":/icons/Close_panel_over@2x.png"));
    m_closeButton->setBaseSize(30, 30);
    m_closeButton->setIconSize(QSize(32, 20));
    // Same round style with a grey fill in place of the white one.
    m_closeButton->setStyleSheet(
        QString::fromLatin1(roundButtonStyle).replace(QStringLiteral("#FFF;"), QStringLiteral("#EDEDED;")));
    row->addWidget(m_playButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_pauseButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_stopButton);
    row->addWidget(m_timeTrack);
    row->addWidget(m_timeLabel);
    row->addWidget(m_closeButton);
    layout->addWidget(m_playerFrame, 0, Qt::AlignBottom);

    // The slots are connected by hand although their names follow Qt's on_object_signal pattern.
    // Calling connectSlotsByName() as well would run each of them twice per click.
    connect(m_playButton, &QPushButton::clicked, this, &AudioPlayerViewer::on_playButton_clicked);
    connect(m_pauseButton, &QPushButton::clicked, this, &AudioPlayerViewer::on_pauseButton_clicked);
    connect(m_stopButton, &QPushButton::clicked, this, &AudioPlayerViewer::on_stopButton_clicked);
    connect(m_closeButton, &QPushButton::clicked, this, &AudioPlayerViewer::on_closeButton_clicked);
    connect(m_timeTrack, &QSlider::sliderPressed, this, &AudioPlayerViewer::on_timeTrack_sliderPressed);
    connect(m_timeTrack, &QSlider::sliderReleased, this, &AudioPlayerViewer::on_timeTrack_sliderReleased);
}

void AudioPlayerViewer::setup(const QString& path)
{
    audioPath = path;
    durationPending = false;
    m_showPlayerLabel->hide();
    // The engine and its connections are made once and kept for later files. Connecting outside
    // this block would add another set at each setup(), and every report would then be handled
    // several times.
    if (!player) {
        player = pgr::AudioEngine::create(this);
        connect(player, &pgr::AudioEngine::positionChanged, this, &AudioPlayerViewer::on_positionChanged);
        connect(player, &pgr::AudioEngine::durationChanged, this, &AudioPlayerViewer::on_durationChanged);
        connect(player, &pgr::AudioEngine::playbackStateChanged, this, &AudioPlayerViewer::on_stateChanged);
        connect(m_timeTrack, &QSlider::valueChanged, this, &AudioPlayerViewer::seekToSlider);
    }
    // Stopping and clearing the source come before the copy, because outside disc mode the new
    // file takes the same name as the one the engine was given before.
    player->stop();
    player->setSource(QUrl());
    // The copy of an earlier setup gives way: every request plays. The disc edition
    // leaves a copy of each request in its temporary folder.
    const QString copy = Globals::dvdMode ? pgr::media::discAudioCopyName() : tmpFile.fileName();
    // If the copy fails, the source stays empty and nothing is played.
    if (pgr::media::copyMediaFile(path, copy)) {
        player->setSource(QUrl::fromLocalFile(copy));
        player->setVolume(barVolume);
        player->play();
    }
    for (QPushButton* button : {m_playButton, m_pauseButton, m_stopButton, m_closeButton})
        button->setCursor(Qt::PointingHandCursor);
}

// Dragging the slider seeks; the position reports that move it stay within a
// second of the playing position and never seek.
void AudioPlayerViewer::seekToSlider(int seconds)
{
    if (!player)
        return;
    // Widened before multiplying, so that the conversion to milliseconds is not done in int.
    const qint64 target = qint64(seconds) * 1000;
    // At 42,700 ms the slider is set to 42, giving a target of 42,000; the gap of 700 causes no
    // seek. Dragging to 60 gives a gap of 17,300 and seeks. A gap of exactly 1000 does not.
    if (qAbs(target - player->position()) > 1000)
        player->setPosition(target);
}

void AudioPlayerViewer::on_playButton_clicked()
{
    if (player)
        player->play();
}

void AudioPlayerViewer::on_pauseButton_clicked()
{
    if (player)
        player->pause();
}

void AudioPlayerViewer::on_stopButton_clicked()
{
    if (player)
        player->stop();
}

void AudioPlayerViewer::on_closeButton_clicked()
{
    // Only announces the wish to close; playback is not stopped here.
    Q_EMIT forcetoCloseAudioPlayer();
}

void AudioPlayerViewer::on_timeTrack_sliderPressed()
{
    // While this is set, on_positionChanged() leaves the slider alone, so the handle is not pulled
    // away from the user's drag.
    sliderHeld = true;
}

void AudioPlayerViewer::on_timeTrack_sliderReleased()
{
    // No seek is needed here, as value changes already seek through seekToSlider() during the
    // drag.
    sliderHeld = false;
}

void AudioPlayerViewer::showTime()
{
    // Both halves are kept as text, so a report of either one can redraw the whole label.
    m_timeLabel->setText(positionText + QStringLiteral(" / ") + durationText);
}

void AudioPlayerViewer::on_durationChanged(long long duration)
{
    // A negative duration means the length is not known yet; the next position report handled asks
    // the engine for it again.
    if (duration < 0)
        durationPending = true;
    qCInfo(lcMedia) << "AudioPlayerViewer::on_durationChanged" << duration << (player ? player->position() : 0)
                    << (player ? player->duration() : 0) << (durationPending ? "true" : "false") << duration / 1000;
    // The slider counts whole seconds: 158,400 ms gives a maximum of 158. For -1 the integer
    // division gives 0.
    m_timeTrack->setMaximum(int(duration / 1000));
    durationText = pgr::media::timeText(duration);
    showTime();
}

void AudioPlayerViewer::on_positionChanged(long long position)
{
    if (sliderHeld)
        return;
    // Dropping the fraction leaves the slider less than a second behind the engine, within the
    // tolerance of seekToSlider(), which this call triggers when the value changes.
    m_timeTrack->setValue(int(position / 1000));
    positionText = pgr::media::timeText(position);
    showTime();
    qCDebug(lcMedia) << "AudioPlayerViewer::on_positionChanged() - duration: " << durationText << position
                     << (player ? player->position() : 0) << (player ? player->duration() : 0)
                     << (durationPending ? "true" : "false");
    if (durationPending && player) {
        on_durationChanged(player->duration());
        // Cleared after the call, which may itself set the flag, so each negative report leads to
        // one retry.
        durationPending = false;
    }
}

void AudioPlayerViewer::on_stateChanged(QMediaPlayer::PlaybackState state)
{
    qCInfo(lcMedia) << "AudioPlayerViewer::on_stateChanged" << state << (player ? player->duration() : 0)
                    << (player ? player->position() : 0) << (player ? player->errorString() : QString());
    // Paused and stopped look the same: both offer the play button.
    const bool playing = state == QMediaPlayer::PlayingState;
    m_playButton->setVisible(!playing);
    m_pauseButton->setVisible(playing);
}

void AudioPlayerViewer::mouseReleaseEvent(QMouseEvent* event)
{
    // The labels have no click signal of their own, so the widget under the release point is
    // looked up. It is null over the bare background, and the empty name then matches neither
    // label.
    const QWidget* child = childAt(event->position().toPoint());
    const QString name = child ? child->objectName() : QString();
    if (name == QLatin1String("hidePlayerLabel"))
        on_hidePlayerLabel_mousePressed();
    else if (name == QLatin1String("showPlayerLabel"))
        on_showPlayerLabel_mousePressed();
}

void AudioPlayerViewer::on_hidePlayerLabel_mousePressed()
{
    // Both heights are read before anything is hidden or resized;
    // on_showPlayerLabel_mousePressed() needs fullHeight to restore the bar.
    fullHeight = height();
    frameHeight = m_playerFrame->height();
    m_playerFrame->hide();
    m_showPlayerLabel->show();
    m_hidePlayerLabel->hide();
    // With a bar of 82 and a frame of 57, the height drops to the label's 25 and the move below
    // shifts the top down by 57, so the bottom edge stays where it was.
    setFixedHeight(m_showPlayerLabel->height());
    // The bar folds down onto its bottom edge.
    move(x(), y() + frameHeight);
}

void AudioPlayerViewer::on_showPlayerLabel_mousePressed()
{
    m_playerFrame->show();
    m_hidePlayerLabel->show();
    frameHeight = m_playerFrame->height();
    m_showPlayerLabel->hide();
    // Folding fixed the height at the label's, so it has to be fixed anew, not just resized. The
    // value comes from the preceding fold, which is also what makes this label visible.
    setFixedHeight(fullHeight);
    // Moves the top up by the frame's height, the reverse of the fold, so the bar grows upwards
    // from its bottom edge.
    move(x(), y() - frameHeight);
}
