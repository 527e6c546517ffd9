import QtQuick

// One slot of the cloud tab: an empty slot offers "CREA NUOVO STATO"; a state
// shows its name, when it was last updated on the server and what can be done
// with it.
Rectangle {
    id: slot

    // The state's entry, or null for an empty slot.
    property var entry: null
    readonly property bool filled: entry !== null && entry !== undefined
    readonly property bool current: filled && entry.current === true
    readonly property string iconSuffix: Screen.devicePixelRatio > 1 ? "@2x.png" : ".png"
    readonly property var months: ["gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio",
                                   "agosto", "settembre", "ottobre", "novembre", "dicembre"]

    // Seconds since the epoch, milliseconds dropped; -1 without a time.
    function seconds(time) {
        if (!time || isNaN(time.getTime()))
            return -1
        return Math.floor(time.getTime() / 1000)
    }
    function dateText(time) {
        return seconds(time) < 0 ? "" : time.getDate() + " " + months[time.getMonth()] + " " + time.getFullYear()
    }
    function timeText(time) {
        if (seconds(time) < 0)
            return ""
        const minutes = time.getMinutes()
        return time.getHours() + ":" + (minutes < 10 ? "0" : "") + minutes
    }

    // The server's update time, when there is one to tell: a save answered
    // without a usable time leaves the epoch or no time at all.
    readonly property bool dated: filled && seconds(entry.updated_at) > 0
    readonly property bool canUpload: current && entry.last_action_at !== undefined
                                      && seconds(entry.synced_at) < seconds(entry.last_action_at)
    readonly property bool canDownload: current && seconds(entry.synced_at) < seconds(entry.updated_at)

    width: 176
    height: 150
    color: "#666666"
    border.width: 3
    border.color: current ? "#2ECC71" : "#BDC3C7"

    Column {
        objectName: "createBox"
        visible: !slot.filled
        anchors.top: parent.top
        anchors.topMargin: 35
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 15
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            source: "icons/add-resource" + slot.iconSuffix
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            // Shrinks to the box where the condensed face is missing.
            width: slot.width - 16
            horizontalAlignment: Text.AlignHCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            text: "CREA NUOVO STATO"
            font.family: "IBM Plex Sans Condensed"
            font.bold: true
            font.pixelSize: 19
            color: "#9A9A9A"
        }
    }
    MouseArea {
        objectName: "createArea"
        anchors.fill: parent
        enabled: !slot.filled
        visible: !slot.filled
        cursorShape: Qt.PointingHandCursor
        onClicked: flipbarController.createNewState()
    }

    Item {
        visible: slot.filled
        anchors.fill: parent
        anchors.margins: 3
        Column {
            x: 8
            y: 8
            width: parent.width - 15
            spacing: 10
            Text {
                objectName: "stateTitle"
                width: parent.width
                text: slot.filled ? slot.entry.title : ""
                // The name the user gave the state, as words: markup in it reads nothing.
                textFormat: Text.PlainText
                font.family: "IBM Plex Sans"
                font.bold: true
                font.pixelSize: 19
                color: "white"
                elide: Text.ElideRight
            }
            Column {
                objectName: "stateUpdated"
                visible: slot.dated
                spacing: 2
                Text {
                    text: "Aggiornato il"
                    font.family: "IBM Plex Sans"
                    font.pixelSize: 12
                    color: "white"
                }
                Text {
                    objectName: "stateDate"
                    readonly property string date: slot.filled ? slot.dateText(slot.entry.updated_at) : ""
                    textFormat: Text.StyledText
                    text: "<b>" + date + "</b> alle"
                    font.family: "IBM Plex Sans"
                    font.pixelSize: 12
                    color: "white"
                }
                Text {
                    objectName: "stateTime"
                    readonly property string time: slot.filled ? slot.timeText(slot.entry.updated_at) : ""
                    text: time
                    font.family: "IBM Plex Sans"
                    font.bold: true
                    font.pixelSize: 12
                    color: "white"
                }
            }
        }
        Row {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.leftMargin: 8
            anchors.bottomMargin: 8
            spacing: 4
            StateButton {
                objectName: "selectButton"
                visible: slot.filled && !slot.current
                width: 80
                color: "#9B9B9B"
                label: "SELEZIONA"
                onClicked: flipbarController.loadState(slot.entry.pgrid)
            }
            StateButton {
                objectName: "uploadButton"
                visible: slot.canUpload
                width: 60
                color: "#2ECC71"
                label: "UPLOAD"
                onClicked: flipbarController.saveState(slot.entry.pgrid)
            }
            StateButton {
                objectName: "downloadButton"
                visible: slot.canDownload
                width: 60
                color: "#004276"
                label: "SCARICA"
                onClicked: flipbarController.loadState(slot.entry.pgrid)
            }
        }
        Image {
            objectName: "deleteButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 6
            anchors.bottomMargin: 10
            width: 24
            height: 24
            source: (binArea.containsMouse ? "icons/cestino-neg" : "icons/cestino-m") + slot.iconSuffix
            MouseArea {
                id: binArea
                objectName: "deleteArea"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: flipbarController.deleteState(slot.entry.pgrid)
            }
        }
    }
}
