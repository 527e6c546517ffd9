import QtQuick

// One group of units: its title, when it has one, over the grid of its units.
Column {
    id: groupView

    property var group

    spacing: 0

    ChapterGroupHeader {
        width: groupView.width
        title: groupView.group ? groupView.group.groupTitle : ""
    }
    // Cells as wide and tall as the largest unit plus 14; a unit that opens its
    // resource list grows and pushes the rows below it down.
    Flow {
        id: grid
        objectName: "unitGrid"
        width: groupView.width
        spacing: 14
        Repeater {
            model: groupView.group ? groupView.group.chapterList : []
            SingleUnit {
                unit: modelData
            }
        }
    }
}
