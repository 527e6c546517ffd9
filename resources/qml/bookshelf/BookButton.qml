import QtQuick

// A 38 x 38 button of a book card: a picture on a grey square, orange when selected.
MouseArea {
    id: button

    property alias source: picture.source
    property bool selected: false
    property int imgWidth: 26
    property int imgHeight: 26

    width: 38
    height: 38
    cursorShape: Qt.PointingHandCursor

    Rectangle {
        anchors.fill: parent
        color: button.selected ? "#F0A726" : "#BCC1C6"
        opacity: button.enabled ? 1 : 0.5
    }
    Image {
        id: picture
        anchors.centerIn: parent
        width: button.imgWidth
        height: button.imgHeight
        sourceSize.width: button.imgWidth * 2
        sourceSize.height: button.imgHeight * 2
        fillMode: Image.PreserveAspectFit
    }
}
