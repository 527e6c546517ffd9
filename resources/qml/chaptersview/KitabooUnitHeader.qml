import QtQuick

// The white head of a Kitaboo unit's tile: the update mark, the caption, the
// status picture and the size.
Rectangle {
    id: head

    property var unit
    property color tileColor

    height: 60
    color: "white"

    Image {
        visible: head.unit.needsToBeUpdated && head.unit.ready
        source: chaptersRoot.icon("unit_update_triangle")
        width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
        height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
    }
    Text {
        objectName: "unitCaption"
        x: 15
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 110
        text: head.unit.caption.toUpperCase()
        textFormat: Text.PlainText
        color: head.tileColor
        lineHeight: 0.8
        elide: Text.ElideRight
        font.family: "IBM Plex Sans Condensed"
        font.bold: true
        font.pixelSize: 26
    }
    Column {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: chaptersRoot.icon(head.unit.ready ? "kitaboo-chapter-ready" : "kitaboo-chapter-not-ready")
            width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
            height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: head.unit.unitSize !== 0
            text: chaptersRoot.bytesConverter(head.unit.unitSize)
            color: head.unit.ready ? "#1B67B2" : "#2ECC71"
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 14
        }
    }
}
