import QtQuick

// A Kitaboo unit: its tile, the pin of the last viewed unit and, 15 pixels under
// the tile, the buttons that open its resource list and download its update.
Column {
    id: kitabooUnit

    property var unit
    property bool listOpen: false

    width: 290
    spacing: 15

    Item {
        width: tile.width
        height: tile.height
        KitabooThumbnail {
            id: tile
            unit: kitabooUnit.unit
        }
        IconBinButton {
            objectName: "deleteUnit_" + kitabooUnit.unit.unitID
            visible: chaptersRoot.cleaning && kitabooUnit.unit.ready
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            onClicked: {
                kitabooUnit.listOpen = false
                chaptersViewController.doAskDeleteData(kitabooUnit.unit.unitID, "base")
            }
        }
        IconPin {
            visible: kitabooUnit.unit.thumbnail && kitabooUnit.unit.thumbnail.lastUnit
            firstView: kitabooUnit.unit.thumbnail && kitabooUnit.unit.thumbnail.lastUnitFirstView
            x: tile.width - width / 2 - 6
            y: -10
        }
    }

    Column {
        width: kitabooUnit.width
        UnitResourceButton {
            objectName: "resourcesButton_" + kitabooUnit.unit.unitID
            width: parent.width
            visible: kitabooUnit.unit.hasResourcesButton && !kitabooUnit.unit.needsToBeUpdated
            height: visible ? 36 : 0
            open: kitabooUnit.listOpen
            onClicked: kitabooUnit.listOpen = !kitabooUnit.listOpen
        }
        Row {
            height: 36
            visible: (kitabooUnit.unit.ready && kitabooUnit.unit.hasFolderButton) || kitabooUnit.unit.needsToBeUpdated
            spacing: 4
            Rectangle {
                objectName: "folderButton_" + kitabooUnit.unit.unitID
                width: 36
                height: 36
                color: kitabooFolderArea.containsMouse || kitabooUnit.listOpen ? "#4A4A4A" : "#BDC3C7"
                Image {
                    anchors.centerIn: parent
                    source: chaptersRoot.icon("risorse-m")
                    width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
                    height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
                }
                MouseArea {
                    id: kitabooFolderArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: kitabooUnit.listOpen = !kitabooUnit.listOpen
                }
            }
            Rectangle {
                visible: kitabooUnit.unit.needsToBeUpdated && kitabooUnit.unit.ready
                width: 96
                height: 36
                color: kitabooUpdateArea.containsMouse ? "#339966" : "#2ECC71"
                Text {
                    anchors.centerIn: parent
                    text: chaptersRoot.bytesConverter(kitabooUnit.unit.updateSize)
                    color: "white"
                    font.family: "IBM Plex Sans Condensed"
                    font.pixelSize: 13
                }
                MouseArea {
                    id: kitabooUpdateArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        console.info("Clicked \"Download Unit Update\": " + kitabooUnit.unit.displayTitle)
                        chaptersViewController.downloadChapterUpdates(kitabooUnit.unit)
                    }
                }
            }
        }
        Column {
            visible: kitabooUnit.listOpen
            width: parent.width
            Image {
                x: 12
                source: chaptersRoot.icon("upper_triangle")
                width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
                height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
            }
            Repeater {
                model: kitabooUnit.listOpen ? kitabooUnit.unit.resources : []
                ResourceEntry {
                    width: parent.width
                    resource: modelData
                    unit: kitabooUnit.unit
                    last: index === kitabooUnit.unit.resources.length - 1
                }
            }
        }
    }
}
