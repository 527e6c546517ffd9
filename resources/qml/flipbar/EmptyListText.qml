import QtQuick

// The message of a tab whose list is empty.
Text {
    width: parent ? parent.width : 390
    font.family: "IBM Plex Sans"
    font.pixelSize: 14
    color: "#AAAAAA"
    wrapMode: Text.WordWrap
}
