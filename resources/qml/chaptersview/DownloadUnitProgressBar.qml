import QtQuick

// A running download: the percentage, a cancel control and a 100-pixel bar.
Item {
    id: bar

    property int progress: 0
    signal cancelled()

    implicitWidth: 120
    implicitHeight: 36

    Text {
        objectName: "progressText"
        x: 10
        y: 4
        text: bar.progress + "%"
        color: "white"
        font.family: "IBM Plex Sans Condensed"
        font.bold: true
        font.pixelSize: 15
    }
    Image {
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 4
        source: chaptersRoot.icon(cancelArea.containsMouse ? "Close_panel" : "Close_panel-over")
        width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
        height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
        MouseArea {
            id: cancelArea
            objectName: "cancelDownloadArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: bar.cancelled()
        }
    }
    Rectangle {
        x: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 5
        width: 100
        height: 5
        color: "black"
        Rectangle {
            width: Math.max(0, Math.min(100, bar.progress))
            height: parent.height
            color: "#2ECC71"
        }
    }
}
