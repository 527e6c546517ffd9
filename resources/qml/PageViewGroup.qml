import QtQuick

// One page group of the thumbnails screen: its title, a line, and its spreads.
Column {
    id: group

    required property string groupTitle
    required property var pagePairs

    Text {
        objectName: "groupTitle"
        width: parent.width
        height: group.groupTitle === "" ? 0 : 30
        visible: group.groupTitle !== ""
        text: group.groupTitle
        textFormat: Text.PlainText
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
    // The spreads side by side, 35 pixels apart and 40 between rows. The items are
    // made once per number of spreads: a refresh of the group hands each item its
    // spread again, and only a picture whose file changed is loaded anew.
    Flow {
        width: parent.width
        spacing: 35
        Repeater {
            model: group.pagePairs.length
            PageThumbs {
                required property int index
                pair: group.pagePairs[index]
            }
        }
    }
}
