import QtQuick

// A button of the video player's control row: its icon in the middle of a
// 30 x 30 square that answers a click anywhere.
Item {
    id: button
    width: 30
    height: 30

    property url icon
    signal clicked()

    Image {
        anchors.centerIn: parent
        width: 15
        height: 15
        source: button.icon
        fillMode: Image.PreserveAspectFit
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
