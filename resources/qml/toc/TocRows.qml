import QtQuick
import QtQuick.Controls.Basic
import Orvessa 1.0

// The entries of one tab of the table of contents, under the book's title, as one list
// of rows: an entry's row, then, while it is unfolded, its headings (three levels) and
// its resources. The rows are a model of the program's (TocRowModel), made in one pass
// and folded at once; the list makes the rows it shows and no others: a unit of a
// thousand headings costs what the rows in view cost, folded or not.
ListView {
    id: list

    // The entries (TocEntry) of the tab, and the book's title above them.
    property var entries: []
    property string title: ""
    readonly property bool pagora: Book !== null && Book.format === PAGORA_FORMAT
    // The rows move in and out once the list has loaded, not while it loads.
    property bool animated: false

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    header: TocHeader {
        width: list.width - 20
        title: list.title
    }
    model: TocRowModel {
        entries: list.entries
    }
    delegate: Item {
        id: row

        required property var entry
        required property string kind
        required property int level
        required property int indent
        required property int gap

        width: list.width
        height: shown.item ? shown.item.height + row.gap : row.gap

        Loader {
            id: shown
            x: row.indent
            width: list.width - 30 - row.indent
            sourceComponent: row.kind === "entry" ? entryRow
                           : row.kind === "resource" ? resourceRow
                           : row.level === 1 ? firstHeading : row.level === 2 ? secondHeading : thirdHeading
        }
        Component {
            id: entryRow
            TocListItem {
                entry: row.entry
                width: shown.width
            }
        }
        Component {
            id: firstHeading
            TocHeader1Item {
                entry: row.entry
                pagora: list.pagora
                width: shown.width
            }
        }
        Component {
            id: secondHeading
            TocHeader2Item {
                entry: row.entry
                pagora: list.pagora
                width: shown.width
            }
        }
        Component {
            id: thirdHeading
            TocHeader3Item {
                entry: row.entry
                pagora: list.pagora
                width: shown.width
            }
        }
        Component {
            id: resourceRow
            TocResourceItem {
                entry: row.entry
                pagora: list.pagora
                width: shown.width
            }
        }
    }

    // Rows that go fade where they are, and only then do the rows below them move up;
    // rows that come wait for the rows below them to move down, and then fade in: a
    // moving row never passes over one that comes or goes.
    add: Transition {
        enabled: list.animated
        SequentialAnimation {
            PropertyAction { property: "opacity"; value: 0 }
            PauseAnimation { duration: 100 }
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 100; easing.type: Easing.InOutQuad }
        }
    }
    addDisplaced: Transition {
        enabled: list.animated
        NumberAnimation { property: "y"; duration: 100; easing.type: Easing.InOutQuad }
    }
    remove: Transition {
        enabled: list.animated
        NumberAnimation { property: "opacity"; to: 0; duration: 100; easing.type: Easing.InOutQuad }
    }
    removeDisplaced: Transition {
        enabled: list.animated
        SequentialAnimation {
            PauseAnimation { duration: 100 }
            NumberAnimation { property: "y"; duration: 100; easing.type: Easing.InOutQuad }
        }
    }
    displaced: Transition {
        enabled: list.animated
        NumberAnimation { property: "y"; duration: 200; easing.type: Easing.InOutQuad }
    }

    Timer {
        interval: 300
        running: true
        onTriggered: list.animated = true
    }
}
