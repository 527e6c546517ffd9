import QtQuick

// The book's own maps of one chapter; a tile makes a map from the template.
Column {
    id: section

    property var maps: []
    property string unitTitle: ""
    property bool last: false

    spacing: 15

    Text {
        width: section.width
        text: TextGuard.styled(section.unitTitle !== "" ? section.unitTitle
                                                        : (section.maps.length > 0 ? section.maps[0]["chapter_title"] || "" : ""))
        color: "white"
        wrapMode: Text.WordWrap
        font.family: "IBM Plex Sans"
        font.bold: true
        font.pixelSize: 16
    }
    Grid {
        columns: 2
        columnSpacing: 26
        rowSpacing: 20
        Repeater {
            model: section.maps
            SingleResource {
                entry: modelData
                bookMap: true
            }
        }
    }
    Rectangle {
        visible: !section.last
        width: section.width
        height: 1
        color: "white"
        opacity: 0.2
    }
}
