import QtQuick

// The book's title over a list, with the panel's close control.
Item {
    id: header

    property string title

    height: Math.max(120, titleText.height + 70)

    Text {
        id: titleText
        x: 10
        y: 45
        width: header.width - 26
        // A word longer than the line is broken anywhere; the guard bounds what breaking
        // it costs.
        text: TextGuard.plain(header.title)
        textFormat: Text.PlainText
        color: "white"
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        font.family: "IBM Plex Sans"
        font.bold: true
        font.pixelSize: 18
        font.letterSpacing: -0.3
    }
    Image {
        objectName: "closeButton"
        width: 16
        height: 16
        anchors.top: parent.top
        anchors.topMargin: 15
        anchors.right: parent.right
        anchors.rightMargin: 10
        source: closeArea.containsMouse ? "../../icons/Close_over@2x.png" : "../../icons/Close@2x.png"
        MouseArea {
            id: closeArea
            objectName: "closeArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: controller.closePanel()
        }
    }
    Rectangle {
        x: 10
        width: header.width - 20
        height: 1
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        color: "white"
        opacity: 0.2
    }
}
