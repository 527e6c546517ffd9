import QtQuick
import QtQuick.Controls.Basic
import QtQml.Models

// The entries of one tab of the table of contents, under the book's title, as one list
// of rows: an entry's row, then, while it is unfolded, its headings (three levels) and
// its resources. The list makes the rows it shows and no others: a unit of a thousand
// headings costs what the rows in view cost, folded or not.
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
    model: ListModel {
        id: rows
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

    add: Transition {
        enabled: list.animated
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.InOutQuad }
    }
    remove: Transition {
        enabled: list.animated
        NumberAnimation { property: "opacity"; to: 0; duration: 200; easing.type: Easing.InOutQuad }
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

    // The rows of each entry, to find where an entry's rows start.
    property var counts: []

    function headingRows(entry, into) {
        const headings = entry.children
        for (let i = 0; i < headings.length; ++i) {
            const first = headings[i]
            into.push({ entry: first, kind: "header", level: 1, indent: 20, gap: 3 })
            const seconds = first.children
            for (let j = 0; j < seconds.length; ++j) {
                const second = seconds[j]
                into.push({ entry: second, kind: "header", level: 2, indent: 45, gap: 3 })
                const thirds = second.children
                for (let k = 0; k < thirds.length; ++k)
                    into.push({ entry: thirds[k], kind: "header", level: 3,
                                indent: 45 + (second.entryIndex !== "" ? 30 : 45), gap: 3 })
            }
        }
        const resources = entry.resources
        for (let r = 0; r < resources.length; ++r)
            into.push({ entry: resources[r], kind: "resource", level: 0, indent: 20, gap: 3 })
        if (into.length > 0)
            into[into.length - 1].gap = 5
        return into
    }
    function nestedRows(entry) {
        return entry.collapsed ? [] : headingRows(entry, [])
    }
    function entryGap(entry) {
        return entry.children.length > 0 || entry.resources.length > 0 ? (entry.collapsed ? 8 : 3) : 5
    }
    function build() {
        rows.clear()
        const made = []
        for (let i = 0; i < list.entries.length; ++i) {
            const entry = list.entries[i]
            rows.append({ entry: entry, kind: "entry", level: 0, indent: 10, gap: list.entryGap(entry) })
            const nested = list.nestedRows(entry)
            for (let n = 0; n < nested.length; ++n)
                rows.append(nested[n])
            made.push(1 + nested.length)
        }
        list.counts = made
    }
    // Shows or hides the headings and resources of the entry at `index`.
    function refold(index) {
        let start = 0
        for (let i = 0; i < index; ++i)
            start += list.counts[i]
        const entry = list.entries[index]
        if (list.counts[index] > 1)
            rows.remove(start + 1, list.counts[index] - 1)
        const nested = list.nestedRows(entry)
        for (let n = 0; n < nested.length; ++n)
            rows.insert(start + 1 + n, nested[n])
        rows.setProperty(start, "gap", list.entryGap(entry))
        const made = list.counts
        made[index] = 1 + nested.length
        list.counts = made
    }

    onEntriesChanged: build()
    Component.onCompleted: build()

    Instantiator {
        model: list.entries
        delegate: Connections {
            required property var modelData
            required property int index
            target: modelData
            function onCollapsedChanged() { list.refold(index) }
        }
    }
}
