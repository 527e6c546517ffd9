import QtQuick

// A first-level heading with its second-level headings under it.
Column {
    id: item

    property var entry
    property bool pagora: false

    spacing: 3

    TocHeaderRow {
        width: item.width
        entry: item.entry
        pagora: item.pagora
        level: 1
    }
    Column {
        id: nested
        x: 25
        width: item.width - 25
        spacing: 3
        Repeater {
            model: item.entry.children
            TocHeader2Item {
                entry: modelData
                pagora: item.pagora
                width: nested.width
            }
        }
    }
}
