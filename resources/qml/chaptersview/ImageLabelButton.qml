import QtQuick

// A checkable picture with a label, red while checked or under the mouse.
Item {
    id: button

    property string iconName
    property string label
    property bool checked: false
    readonly property bool lit: button.checked || area.containsMouse
    signal toggled()

    width: row.width
    height: 36

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: chaptersRoot.icon(button.lit ? button.iconName + "-over" : button.iconName)
            width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
            height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label.toUpperCase()
            color: button.lit ? "#D0021B" : "#BDC3C7"
            font.family: "IBM Plex Sans Condensed"
            font.bold: true
            font.pixelSize: 18
        }
    }
    MouseArea {
        id: area
        objectName: button.objectName + "Area"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.toggled()
    }
}
