import QtQuick

// The publisher's news above the shelf; it takes no room without a message.
Rectangle {
    id: bar

    property alias text: message

    signal closed

    color: "#F5A623"
    clip: true

    Text {
        id: title
        x: 20
        y: 20
        text: "novità e suggerimenti"
        font.capitalization: Font.AllUppercase
        font.family: "IBM Plex Sans"
        font.bold: true
        font.pixelSize: 16
        color: "white"
    }
    Text {
        id: message
        objectName: "messageText"
        x: title.x + 240
        y: 20
        width: Math.max(0, bar.width - x - 56)
        text: ApiManager ? TextGuard.rich(ApiManager.message) : ""
        textFormat: Text.RichText
        wrapMode: Text.WordWrap
        font.family: "IBM Plex Sans"
        font.pixelSize: 14
        color: "white"
        linkColor: "white"
        onLinkActivated: link => bookShelfcontroller.openLink(link)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
    Image {
        objectName: "closeMessage"
        anchors.right: parent.right
        anchors.rightMargin: 20
        y: 20
        width: 16
        height: 16
        sourceSize.width: 32
        sourceSize.height: 32
        source: "/qml/icons/close.png"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                ApiManager.clearMessage()
                bar.closed()
            }
        }
    }
}
