import QtQuick

// One page group of the thumbnails screen: its title, a line, and its spreads.
Column {
    id: group

    required property string groupTitle
    required property var pagePairs

    Text {
        width: parent.width
        height: group.groupTitle === "" ? 0 : 30
        visible: group.groupTitle !== ""
        text: group.groupTitle
        font.family: "IBM Plex Sans"
        font.bold: true
        font.pixelSize: 23
        color: "#BDC3C7"
    }
    Rectangle {
        width: parent.width
        height: 1
        color: "#BDC3C7"
    }
    Item {
        width: parent.width
        height: 30
    }
    // The spreads side by side, 35 pixels apart and 40 between rows.
    Flow {
        width: parent.width
        spacing: 35
        Repeater {
            model: group.pagePairs
            PageThumbs {
            }
        }
    }
}
