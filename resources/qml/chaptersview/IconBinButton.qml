import QtQuick

// The red delete button of the cleaning mode.
Rectangle {
    id: bin

    signal clicked()

    width: 36
    height: 36
    color: "#D0021B"

    Image {
        anchors.centerIn: parent
        source: chaptersRoot.icon("delete-m")
        width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
        height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
    }
    MouseArea {
        objectName: bin.objectName + "Area"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: bin.clicked()
    }
}
