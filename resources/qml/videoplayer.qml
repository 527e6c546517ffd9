import QtQuick
import QtMultimedia

// The video player's view: the video with its subtitles on top, the control row
// below. The C++ player (VideoPlayer) loads the video, turns the subtitles on and
// reads the two signals.
Rectangle {
    id: root
    color: "black"


    property var supportedTagsList: supportedTags
    property bool subtitlesAvailable: false
    property bool subtitlesOn: false
    property bool mutedStatus: false
    property bool playingStatus: false
    property string notFoundText: ""

    // The tag family and the tag that moves a line to the top.
    Item {
        id: tags
        readonly property string tagFamily: "\\an"
        readonly property string topTag: "{\\an8}"
    }

    function loadVideo(videoPath) {
        console.log("VideoPlayer: loading", videoPath)
        player.source = videoPath
    }
    function play() {
        playingStatus = true
        videoWindow.playEventTrigger()
        player.play()
    }
    function stop() {
        playingStatus = false
        player.pause()
    }
    function turnOnSubsAvailability() {
        subtitlesAvailable = true
    }
    function showVideoNotFoundMessage() {
        notFoundText = "Video non trovato"
    }
    function twoDigits(n) {
        return n < 10 ? "0" + n : "" + n
    }
    function clock(ms) {
        var seconds = Math.floor(ms / 1000)
        return twoDigits(Math.floor(seconds / 60) % 60) + ":" + twoDigits(seconds % 60)
    }
    function showTime() {
        timeDisplay.text = clock(player.position) + " / " + clock(player.duration)
    }
    // The cue of the current position, in the subtitles' line.
    function showCue() {
        subtitle.text = TextGuard.styled(root.applyTags(Subtitles.subtitleFor(player.position)))
    }
    // Strips the first supported tag the line holds; the top tag moves the line up.
    function applyTags(line) {
        var list = supportedTagsList || []
        for (var i = 0; i < list.length; ++i) {
            var tag = list[i]
            if (line.indexOf(tag) !== -1) {
                line = line.replace(tag, "")
                if (tag === tags.topTag)
                    subtitle.state = tags.topTag
                return line
            }
            subtitle.state = "default"
        }
        return line
    }

    MediaPlayer {
        id: player
        objectName: "mediaPlayer"
        videoOutput: videoOut
        audioOutput: AudioOutput {
            muted: root.mutedStatus
        }
        onPositionChanged: root.showTime()
        onMediaStatusChanged: {
            if (mediaStatus === MediaPlayer.LoadedMedia)
                root.showTime()
        }
        onErrorStringChanged: console.log("VideoPlayer error:", errorString)
        onPlaybackStateChanged: {
            if (playbackState === MediaPlayer.PlayingState && root.subtitlesAvailable)
                subtitleTimer.start()
            else
                subtitleTimer.stop()
        }
    }

    Column {
        anchors.fill: parent

        Item {
            id: videoArea
            width: root.width
            height: root.height - 30

            VideoOutput {
                id: videoOut
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectFit
            }

            Text {
                id: errorText
                objectName: "errorText"
                anchors.centerIn: parent
                width: parent.width - 20
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                style: Text.Outline
                styleColor: "black"
                font.capitalization: Font.AllUppercase
                font.pixelSize: 18
                font.family: "IBM Plex Sans Condensed"
                font.bold: true
                visible: root.notFoundText !== "" || player.error !== MediaPlayer.NoError
                text: root.notFoundText !== "" ? root.notFoundText
                                               : "Per avviare il video è necessario installare un decoder H264."
            }

            Text {
                id: subtitle
                objectName: "subtitleText"
                visible: root.subtitlesAvailable && root.subtitlesOn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 15
                color: "white"
                style: Text.Outline
                styleColor: "black"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 15
                wrapMode: Text.WordWrap
                // Styled text keeps the cues' <i> and <b> and their <br/> line breaks.
                textFormat: Text.StyledText
                state: "default"
                states: [
                    State {
                        name: "default"
                        AnchorChanges {
                            target: subtitle
                            anchors.top: undefined
                            anchors.bottom: videoArea.bottom
                        }
                    },
                    State {
                        name: "{\\an8}"
                        AnchorChanges {
                            target: subtitle
                            anchors.top: videoArea.top
                            anchors.bottom: undefined
                        }
                    }
                ]
            }

            Timer {
                id: subtitleTimer
                objectName: "subtitleTimer"
                interval: 500
                repeat: true
                onTriggered: root.showCue()
            }
        }

        Row {
            id: controls
            width: root.width
            height: 30
            spacing: 5

            PlayerButton {
                id: playButton
                objectName: "playButton"
                icon: root.playingStatus ? "../icons/video-pause.png" : "../icons/video-play.png"
                onClicked: root.playingStatus ? root.stop() : root.play()
            }

            // The seek slider: its handle follows the position; a press or a drag
            // that lands elsewhere seeks there.
            Item {
                id: seekSlider
                objectName: "seekSlider"
                width: Math.max(0, root.width - 145 - timeDisplay.width)
                height: 30
                readonly property real maximum: player.duration
                readonly property real value: player.position

                Rectangle {
                    id: groove
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 4
                    color: "gray"
                }
                Rectangle {
                    id: handle
                    width: 10
                    height: 10
                    radius: 5
                    anchors.verticalCenter: parent.verticalCenter
                    x: seekSlider.maximum > 0 ? (seekSlider.width - width) * seekSlider.value / seekSlider.maximum : 0
                    border.color: "red"
                    border.width: 2
                    color: seekArea.pressed ? "white" : "red"
                }
                MouseArea {
                    id: seekArea
                    anchors.fill: parent
                    function seekTo(x) {
                        if (seekSlider.maximum <= 0)
                            return
                        var target = Math.round(Math.max(0, Math.min(1, x / width)) * seekSlider.maximum)
                        if (target !== player.position)
                            player.position = target
                    }
                    onPressed: mouse => seekTo(mouse.x)
                    onPositionChanged: mouse => seekTo(mouse.x)
                }
            }

            Text {
                id: timeDisplay
                objectName: "timeDisplay"
                anchors.verticalCenter: parent.verticalCenter
                color: "#BABABA"
                text: "00:00 / 00:00"
            }

            PlayerButton {
                objectName: "subtitlesButton"
                visible: root.subtitlesAvailable
                icon: root.subtitlesOn ? "../icons/video-subs.png" : "../icons/video-no-subs.png"
                onClicked: root.subtitlesOn = !root.subtitlesOn
            }

            PlayerButton {
                objectName: "muteButton"
                icon: root.mutedStatus ? "../icons/video-mute.png" : "../icons/video-unmute.png"
                onClicked: root.mutedStatus = !root.mutedStatus
            }

            PlayerButton {
                objectName: "fullscreenButton"
                icon: "../icons/video-fullscreen.png"
                visible: Qt.platform.os !== "osx"
                onClicked: videoWindow.toggleFullScreen()
            }
        }
    }
}
