import QtQuick

// A button of a cloud state slot: a white condensed label on a colour.
Rectangle {
    id: button

    property string label: ""
    signal clicked()

    height: 30
    Text {
        anchors.centerIn: parent
        width: button.width - 6
        horizontalAlignment: Text.AlignHCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 9
        text: button.label
        font.family: "IBM Plex Sans Condensed"
        font.bold: true
        font.pixelSize: 15
        color: "white"
    }
    MouseArea {
        objectName: button.objectName + "Area"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
