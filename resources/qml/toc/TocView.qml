import QtQuick
import QtQuick.Controls.Basic

// The table of contents of the open book: the contents and the resources of the
// book in two tabs. It reads Book (title, format, tocEntries, tocResourceEntries)
// and PAGORA_FORMAT, and asks controller to open, download and close.
Rectangle {
    id: root

    property bool resourcesShown: false

    width: 430
    height: 600
    color: "#585757"

    TocTabButtonsBar {
        id: tabs
        objectName: "tabBar"
        width: parent.width
        height: 45
        resourcesShown: root.resourcesShown
        onIndexSelected: root.resourcesShown = false
        onResourcesSelected: root.resourcesShown = true
    }

    ScrollView {
        id: contents
        objectName: "contentsList"
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !root.resourcesShown
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Item {
            width: root.width - 20
            implicitHeight: contentsHeader.height + contentsColumn.height + 20

            TocHeader {
                id: contentsHeader
                width: parent.width
                title: Book ? Book.title : ""
            }
            Column {
                id: contentsColumn
                anchors.top: contentsHeader.bottom
                x: 10
                width: parent.width - 20
                spacing: 5
                Repeater {
                    model: Book ? Book.tocEntries : []
                    TocListItem {
                        entry: modelData
                        width: contentsColumn.width
                    }
                }
            }
        }
    }

    ScrollView {
        id: resources
        objectName: "resourcesList"
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: root.resourcesShown
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Item {
            readonly property bool empty: !Book || Book.tocResourceEntries.length === 0
            width: root.width - 20
            implicitHeight: empty ? 100 : resourcesHeader.height + resourcesColumn.height + 20

            Text {
                objectName: "noResourcesText"
                visible: parent.empty
                y: 50
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Nessuna risorsa disponibile per questo libro"
                color: "white"
                font.family: "IBM Plex Sans"
                font.bold: true
                font.pixelSize: 18
            }
            TocHeader {
                id: resourcesHeader
                visible: !parent.empty
                width: parent.width
                title: Book ? Book.title : ""
            }
            Column {
                id: resourcesColumn
                visible: !parent.empty
                anchors.top: resourcesHeader.bottom
                x: 10
                width: parent.width - 20
                spacing: 5
                Repeater {
                    model: Book ? Book.tocResourceEntries : []
                    TocListItem {
                        entry: modelData
                        width: resourcesColumn.width
                    }
                }
            }
        }
    }
}
