import QtQuick

// One heading of a unit: its numbering and title, its page label and the arrow
// that opens the unit at the heading's page. A word longer than its line (a book's
// titles and labels may hold any) is broken anywhere; the label takes a third of the
// row at most, the title what is left. Plain titles and labels go through the guard
// too: it bounds what a long word costs to break.
Item {
    id: row

    property var entry
    property bool pagora: false
    property int level: 1

    height: Math.max(30, titleText.height + 6, labelText.height + 6)

    Text {
        id: titleText
        objectName: "headerTitle"
        width: row.width - labelText.width - 40
        anchors.verticalCenter: parent.verticalCenter
        // The book's markup shows; what it names is never read.
        text: row.pagora ? TextGuard.rich("<font color=\"#999999\">" + row.entry.entryIndex + "</font> "
                                          + row.entry.title)
                         : TextGuard.plain(row.entry.title)
        textFormat: row.pagora ? Text.RichText : Text.PlainText
        color: row.entry.ready ? "white" : "#BDC3C7"
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        font.family: "IBM Plex Sans"
        font.pixelSize: 12
    }
    Text {
        id: labelText
        objectName: "headerLabel"
        width: Math.min(implicitWidth, row.width / 3)
        anchors.right: goButton.left
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        text: row.level === 1 || row.pagora ? TextGuard.rich(row.entry.label)
                                            : TextGuard.plain(row.entry.label)
        color: "#999"
        textFormat: row.level === 1 || row.pagora ? Text.RichText : Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        horizontalAlignment: Text.AlignRight
        font.family: "IBM Plex Sans"
        font.pixelSize: row.level === 1 ? 14 : 12
    }
    TocGotoButton {
        id: goButton
        objectName: "headerGo_" + row.entry.page
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        ready: true
        visible: row.entry.ready
        onClicked: controller.openUnit(row.entry.unitPgrid, row.entry.page)
    }
}
