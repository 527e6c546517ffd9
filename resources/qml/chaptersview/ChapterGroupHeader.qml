import QtQuick

// A group's title with the grey line under it; nothing for a group without title.
// A word longer than the line is broken anywhere; a title longer than three lines is
// elided, so that the group's units follow it.
Item {
    id: groupHeader

    property string title

    height: groupHeader.title === "" ? 0 : titleText.height + 5 + 2 + 25
    visible: groupHeader.title !== ""

    Text {
        id: titleText
        objectName: "groupTitle"
        width: parent.width
        text: groupHeader.title
        textFormat: Text.PlainText
        color: "#262626"
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        maximumLineCount: 3
        elide: Text.ElideRight
        font.family: "IBM Plex Sans"
        font.bold: true
        font.pixelSize: 30
        font.letterSpacing: -1
    }
    Rectangle {
        anchors.top: titleText.bottom
        anchors.topMargin: 5
        width: parent.width
        height: 2
        color: "#BDC3C7"
    }
}
