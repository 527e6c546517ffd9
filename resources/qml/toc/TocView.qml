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

    TocRows {
        id: contents
        objectName: "contentsList"
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !root.resourcesShown
        entries: Book ? Book.tocEntries : []
        title: Book ? Book.title : ""
    }

    Item {
        id: resources
        objectName: "resourcesList"
        readonly property bool empty: !Book || Book.tocResourceEntries.length === 0
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: root.resourcesShown

        Text {
            objectName: "noResourcesText"
            visible: resources.empty
            y: 50
            width: parent.width - 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Nessuna risorsa disponibile per questo libro"
            color: "white"
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 18
        }
        TocRows {
            objectName: "resourcesRows"
            anchors.fill: parent
            visible: !resources.empty
            entries: Book ? Book.tocResourceEntries : []
            title: Book ? Book.title : ""
        }
    }
}
