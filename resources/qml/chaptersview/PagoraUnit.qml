import QtQuick

// An own-format unit: its cover in a white box, the download offer or progress
// over it while it is not on disk, the pin of the last viewed unit, and under it
// the buttons that open its resource list and download its update.
Column {
    id: pagoraUnit

    property var unit
    property bool listOpen: false
    readonly property bool overlayShown: !pagoraUnit.unit.ready || pagoraUnit.unit.downloading

    width: box.width
    spacing: 0

    Rectangle {
        id: box
        width: thumbnail.width + 20
        height: thumbnail.height + 26
        color: "white"

        PagoraThumbnail {
            id: thumbnail
            x: 10
            y: 13
            unit: pagoraUnit.unit
        }
        Image {
            objectName: "updateTriangle"
            visible: pagoraUnit.unit.needsToBeUpdated && pagoraUnit.unit.ready
            source: chaptersRoot.icon("unit_update_triangle")
            width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
            height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
        }
        Rectangle {
            objectName: "downloadOverlay_" + pagoraUnit.unit.unitID
            visible: pagoraUnit.overlayShown
            x: thumbnail.x
            y: thumbnail.y
            width: thumbnail.width
            height: thumbnail.height
            color: Qt.rgba(0, 0, 0, 0.6)

            DownloadNotInProgress {
                visible: !pagoraUnit.unit.downloading
                anchors.centerIn: parent
                small: thumbnail.width <= 200
                textWidth: thumbnail.width - 16
                size: pagoraUnit.unit.unitSize
            }
            DownloadUnitProgressBar {
                visible: pagoraUnit.unit.downloading
                anchors.centerIn: parent
                progress: pagoraUnit.unit.downloadProgress
                onCancelled: pagoraUnit.unit.cancelDownload()
            }
            MouseArea {
                objectName: "downloadOverlay_" + pagoraUnit.unit.unitID + "Area"
                anchors.fill: parent
                enabled: !pagoraUnit.unit.downloading
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    console.info("Clicked To Download Unit: " + pagoraUnit.unit.displayTitle)
                    chaptersViewController.downloadChapter(pagoraUnit.unit)
                }
            }
        }
        IconBinButton {
            objectName: "deleteUnit_" + pagoraUnit.unit.unitID
            visible: chaptersRoot.cleaning && !pagoraUnit.overlayShown
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            onClicked: {
                pagoraUnit.listOpen = false
                chaptersViewController.doAskDeleteData(pagoraUnit.unit.unitID, "base")
            }
        }
        IconPin {
            objectName: "pin_" + pagoraUnit.unit.unitID
            visible: pagoraUnit.unit.thumbnail && pagoraUnit.unit.thumbnail.lastUnit
            firstView: pagoraUnit.unit.thumbnail && pagoraUnit.unit.thumbnail.lastUnitFirstView
            x: box.width - width / 2 - 6
            y: -10
        }
    }

    UnitResourceButton {
        objectName: "resourcesButton_" + pagoraUnit.unit.unitID
        width: pagoraUnit.width
        height: pagoraUnit.unit.hasResourcesButton ? 36 : 0
        visible: pagoraUnit.unit.hasResourcesButton
        open: pagoraUnit.listOpen
        onClicked: pagoraUnit.listOpen = !pagoraUnit.listOpen
    }

    Row {
        height: 36
        visible: pagoraUnit.unit.ready && (pagoraUnit.unit.hasFolderButton || pagoraUnit.unit.needsToBeUpdated)
        spacing: 4
        Rectangle {
            objectName: "folderButton_" + pagoraUnit.unit.unitID
            visible: pagoraUnit.unit.ready && pagoraUnit.unit.hasFolderButton
            width: 36
            height: 36
            color: folderArea.containsMouse || pagoraUnit.listOpen ? "#4A4A4A" : "#BDC3C7"
            Image {
                anchors.centerIn: parent
                source: chaptersRoot.icon("risorse-m")
                width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
                height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
            }
            MouseArea {
                id: folderArea
                objectName: "folderButton_" + pagoraUnit.unit.unitID + "Area"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: pagoraUnit.listOpen = !pagoraUnit.listOpen
            }
        }
        Rectangle {
            objectName: "updateButton_" + pagoraUnit.unit.unitID
            visible: pagoraUnit.unit.needsToBeUpdated && pagoraUnit.unit.ready
            width: 96
            height: 36
            color: updateArea.containsMouse ? "#339966" : "#2ECC71"
            Row {
                anchors.centerIn: parent
                spacing: 4
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: chaptersRoot.icon("download-m")
                    width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
                    height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chaptersRoot.bytesConverter(pagoraUnit.unit.updateSize)
                    color: "white"
                    font.family: "IBM Plex Sans Condensed"
                    font.pixelSize: 13
                }
            }
            MouseArea {
                id: updateArea
                objectName: "updateButton_" + pagoraUnit.unit.unitID + "Area"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    console.info("Clicked \"Download Unit Update\": " + pagoraUnit.unit.displayTitle)
                    chaptersViewController.downloadChapterUpdates(pagoraUnit.unit)
                }
            }
        }
    }

    Column {
        objectName: "resourceList_" + pagoraUnit.unit.unitID
        visible: pagoraUnit.listOpen
        width: Math.max(pagoraUnit.width, 360)
        Image {
            x: 12
            source: chaptersRoot.icon("upper_triangle")
            width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
            height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
        }
        Repeater {
            model: pagoraUnit.listOpen ? pagoraUnit.unit.resources : []
            ResourceEntry {
                width: parent.width
                resource: modelData
                unit: pagoraUnit.unit
                last: index === pagoraUnit.unit.resources.length - 1
            }
        }
    }
}
