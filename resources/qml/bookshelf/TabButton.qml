import QtQuick

// One tab of the tab bar: a title, and a picture when it has one.
Rectangle {
    id: tab

    property bool selected: false
    property string title: ""
    property string imgSource: ""
    property string imgSourceSelected: ""
    property color defaultColor: "#A8ABAE"

    signal clicked

    width: 140
    height: 35
    color: selected ? "#F2F2F2" : defaultColor

    Row {
        anchors.centerIn: parent
        spacing: 6
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: tab.imgSource !== ""
            width: 18
            height: 18
            sourceSize.width: 36
            sourceSize.height: 36
            fillMode: Image.PreserveAspectFit
            source: tab.selected && tab.imgSourceSelected !== "" ? tab.imgSourceSelected : tab.imgSource
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: tab.title
            color: tab.selected ? "#565656" : "white"
            font.family: "IBM Plex Sans Condensed"
            font.bold: true
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tab.clicked()
    }
}
