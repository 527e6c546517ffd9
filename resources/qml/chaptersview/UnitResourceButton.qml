import QtQuick

// "Scegli che cosa scaricare": opens or closes the unit's resource list.
Rectangle {
    id: chooser

    property bool open: false
    signal clicked()

    height: 36
    color: area.containsMouse || chooser.open ? "#4A4A4A" : "#BDC3C7"
    clip: true

    Text {
        anchors.centerIn: parent
        width: parent.width - 12
        height: parent.height
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 10
        text: "Scegli che cosa scaricare"
        color: "white"
        font.family: "IBM Plex Sans"
        font.pixelSize: 14
    }
    MouseArea {
        id: area
        objectName: chooser.objectName + "Area"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            console.info("Clicked Scegli cosa scaricare button")
            chooser.clicked()
        }
    }
}
