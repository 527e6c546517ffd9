import QtQuick

// The two tabs of the table of contents: "Indice" and "Risorse".
Item {
    id: bar

    property bool resourcesShown: false

    signal indexSelected()
    signal resourcesSelected()

    component TabButton: Rectangle {
        id: button
        property string label
        property bool selected: false
        signal clicked()
        width: 120
        height: 35
        color: selected ? "white" : "transparent"
        border.color: "white"
        border.width: 1
        Text {
            anchors.centerIn: parent
            text: button.label
            color: button.selected ? "#585757" : "white"
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 18
            font.letterSpacing: -0.3
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }
    }

    TabButton {
        objectName: "tabIndice"
        label: "Indice"
        selected: !bar.resourcesShown
        anchors.verticalCenter: parent.verticalCenter
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.horizontalCenterOffset: -60
        onClicked: bar.indexSelected()
    }
    TabButton {
        objectName: "tabRisorse"
        label: "Risorse"
        selected: bar.resourcesShown
        anchors.verticalCenter: parent.verticalCenter
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.horizontalCenterOffset: 60
        onClicked: bar.resourcesSelected()
    }
}
