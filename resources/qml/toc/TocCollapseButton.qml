import QtQuick

// Opens or closes the headings and resources of a unit.
Rectangle {
    id: button

    property bool collapsed: true

    signal clicked()

    width: 30
    height: 30
    color: "#3a3a3a"
    opacity: 0.6

    Image {
        anchors.centerIn: parent
        width: 11
        height: 11
        sourceSize: Qt.size(22, 22)
        source: button.collapsed ? "icons/collapse-open-over.svg" : "icons/collapse-close-over.svg"
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
