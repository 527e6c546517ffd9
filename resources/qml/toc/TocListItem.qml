import QtQuick
import QtQuick.Controls.Basic
import Orvessa 1.0

// One entry of the table of contents: a section bar, a unit row or a separator. Its
// headings and resources are the rows of the list under it (TocRows) while it is unfolded.
Column {
    id: item

    property var entry
    readonly property bool pagora: Book !== null && Book.format === PAGORA_FORMAT
    readonly property bool isUnit: item.entry.type === TocEntry.Unit

    Rectangle {
        visible: item.entry.type === TocEntry.Section
        width: item.width
        height: 30
        color: "#999999"
        Text {
            x: 15
            width: parent.width - 20
            anchors.verticalCenter: parent.verticalCenter
            text: TextGuard.styled(item.entry.title)
            color: "#4a4a4a"
            // The bar holds one line: a title of many (lists, line breaks) shows its first,
            // within the bar.
            maximumLineCount: 1
            clip: true
            elide: Text.ElideRight
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 16
        }
    }

    Item {
        objectName: item.isUnit ? "unit_" + item.entry.unitPgrid : ""
        visible: item.isUnit
        width: item.width
        height: Math.max(30, unitTitle.height)
        Text {
            id: unitTitle
            objectName: "tocUnitTitle"
            width: parent.width - 65
            anchors.verticalCenter: parent.verticalCenter
            text: item.pagora ? TextGuard.rich(item.entry.title) : TextGuard.plain(item.entry.title)
            color: item.entry.ready ? "white" : "#BDC3C7"
            textFormat: item.pagora ? Text.RichText : Text.PlainText
            // A word longer than the line is broken anywhere, not laid over the buttons;
            // the guard bounds what breaking it costs.
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 16
        }
        TocCollapseButton {
            objectName: item.isUnit ? "collapse_" + item.entry.unitPgrid : ""
            anchors.right: goButton.left
            anchors.verticalCenter: parent.verticalCenter
            visible: item.entry.children.length > 0 || item.entry.resources.length > 0
            collapsed: item.entry.collapsed
            onClicked: item.entry.collapsed = !item.entry.collapsed
        }
        TocGotoButton {
            id: goButton
            objectName: item.isUnit ? "go_" + item.entry.unitPgrid : ""
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: !item.entry.busy
            ready: item.entry.ready
            onClicked: {
                if (item.entry.ready)
                    controller.openUnit(item.entry.unitPgrid)
                else
                    controller.downloadUnit(item.entry.unitPgrid)
            }
        }
        BusyIndicator {
            objectName: item.isUnit ? "busy_" + item.entry.unitPgrid : ""
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            running: item.entry.busy && item.visible
            visible: item.entry.busy
        }
    }

    Item {
        visible: item.entry.type === TocEntry.Separator
        width: item.width
        height: 30
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: "white"
            opacity: 0.2
        }
    }
}
