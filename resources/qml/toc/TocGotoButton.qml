import QtQuick

// The arrow that opens a unit (ready) or the button that downloads it.
Rectangle {
    id: button

    property bool ready: true

    signal clicked()

    width: 30
    height: 30
    color: ready ? "#242424" : "#2fcc70"

    Image {
        anchors.centerIn: parent
        width: 16
        height: 16
        source: button.ready ? "icons/arrow-d@2x.png" : "../icons/downdload-small@2x.png"
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
