import QtQuick

// The offer of a unit that is not on disk: the download picture, the text and
// the unit's size.
Column {
    id: offer

    property bool small: false
    property real size: 0
    property real textWidth: 150

    spacing: 6

    Image {
        anchors.horizontalCenter: parent.horizontalCenter
        source: chaptersRoot.icon("download-b")
        width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
        height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
    }
    Text {
        objectName: "downloadUnitText"
        anchors.horizontalCenter: parent.horizontalCenter
        width: offer.textWidth
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "Scarica tutta l’unità"
        color: "white"
        font.family: "IBM Plex Sans"
        font.bold: true
        font.pixelSize: offer.small ? 14 : 18
    }
    Text {
        objectName: "unitSizeText"
        anchors.horizontalCenter: parent.horizontalCenter
        text: chaptersRoot.bytesConverter(offer.size)
        color: "white"
        font.family: "IBM Plex Sans"
        font.pixelSize: 14
    }
}
