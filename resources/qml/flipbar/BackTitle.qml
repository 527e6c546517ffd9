import QtQuick

// The back button and the book's title above a book's list.
Row {
    id: row

    property string title: ""
    signal back()

    spacing: 10
    Image {
        objectName: "backButton"
        width: 26
        height: 26
        source: (backArea.containsMouse ? "icons/back-over" : "icons/back")
                + (Screen.devicePixelRatio > 1 ? "@2x.png" : ".png")
        MouseArea {
            id: backArea
            objectName: "backArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.back()
        }
    }
    Text {
        objectName: "bookTitle"
        width: 340
        text: row.title
        textFormat: Text.PlainText
        font.family: "IBM Plex Sans"
        font.bold: true
        font.pixelSize: 19
        color: "#e5e5e5"
        wrapMode: Text.WordWrap
    }
}
