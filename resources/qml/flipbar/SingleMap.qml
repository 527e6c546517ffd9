import QtQuick

// One map of a book on the maps tab: its preview in a bordered box and its
// title; a click on the box opens it.
Column {
    id: single

    required property var modelData
    signal picked(string pgrid)

    width: 174
    spacing: 10
    Rectangle {
        objectName: "mapBox"
        width: 174
        height: 150
        color: "white"
        border.width: 3
        border.color: boxArea.containsMouse ? "white" : "#BDC3C7"
        Image {
            anchors.fill: parent
            anchors.margins: 3
            fillMode: Image.PreserveAspectFit
            sourceSize: Qt.size(parent.width - 6, parent.height - 6)
            source: single.modelData.preview
        }
        MouseArea {
            id: boxArea
            objectName: "mapArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: single.picked(single.modelData.pgrid)
        }
    }
    Text {
        width: parent.width
        text: single.modelData.title
        textFormat: Text.PlainText
        font.family: "IBM Plex Sans"
        font.pixelSize: 13
        color: "white"
        opacity: 0.6
        wrapMode: Text.WordWrap
    }
}
