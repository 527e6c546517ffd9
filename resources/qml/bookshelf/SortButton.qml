import QtQuick

// One row of the sort menu.
Item {
    id: row

    property string label: ""
    property real separatorAlpha: 0.6
    property int orderType: 0
    property bool lastRow: false

    signal clicked

    width: parent ? parent.width : 200
    height: 40

    Text {
        anchors.verticalCenter: parent.verticalCenter
        x: 15
        text: row.label
        color: "white"
        font.family: "IBM Plex Sans"
        font.bold: true
        font.pixelSize: 18
    }
    Rectangle {
        visible: !row.lastRow
        anchors.bottom: parent.bottom
        x: 10
        width: parent.width - 20
        height: 1
        color: "white"
        opacity: row.separatorAlpha
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
