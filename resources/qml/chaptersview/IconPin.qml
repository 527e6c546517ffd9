import QtQuick

// The pin of the last viewed unit, with "Eri qui" behind it on the first view.
Item {
    id: pin

    property bool firstView: false

    width: 42
    height: 42

    Rectangle {
        objectName: "eriQuiBadge"
        visible: pin.firstView
        anchors.right: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        width: 120
        height: 42
        radius: 21
        color: "#D9911E"
        Text {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Eri qui"
            color: "white"
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 17
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 22
        color: "#F5A623"
        border.width: 3
        border.color: "#D9911E"
        Image {
            anchors.centerIn: parent
            source: chaptersRoot.icon("marker")
            width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
            height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
        }
    }
}
