import QtQuick

// A second-level heading with its third-level headings under it.
Column {
    id: item

    property var entry
    property bool pagora: false

    spacing: 3

    TocHeaderRow {
        width: item.width
        entry: item.entry
        pagora: item.pagora
        level: 2
    }
    Column {
        id: nested
        x: item.entry.entryIndex !== "" ? 30 : 45
        width: item.width - x
        spacing: 3
        Repeater {
            model: item.entry.children
            TocHeader3Item {
                entry: modelData
                pagora: item.pagora
                width: nested.width
            }
        }
    }
}
