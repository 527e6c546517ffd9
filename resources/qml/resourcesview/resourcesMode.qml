import QtQuick
import "../chaptersview/sizes.js" as Sizes

// The resources of one kind of one unit, with the download of the package they
// lie in.
Column {
    id: mode

    readonly property var volume: resourcesViewModel.volume
    readonly property var entries: resourcesViewModel.resources.length > 0 ? resourcesViewModel.resources[0] : []
    readonly property var lastEntry: mode.entries.length > 0 ? mode.entries[mode.entries.length - 1] : null
    readonly property int progress: resourcesViewModel.resourceDownloadProgress
    readonly property bool downloading: mode.progress > 0 && mode.progress < 100
    readonly property string heading: {
        if (mode.entries.length > 0 && (mode.entries[0]["mapResourceLabel"] || "") !== "")
            return mode.entries[0]["mapResourceLabel"]
        const type = mode.volume["resourceType"]
        if (type === "maps")
            return "MAPPE"
        if (type === "videos" || type === "video")
            return "VIDEO"
        if (type === "animations")
            return "ANIMAZIONI"
        return ""
    }

    width: 374
    spacing: 0

    Item { width: 1; height: 12 }
    Text {
        objectName: "volumeTitle"
        width: parent.width
        text: mode.volume["volumeTitle"] || ""
        textFormat: Text.PlainText
        color: "white"
        wrapMode: Text.WordWrap
        font.family: "IBM Plex Sans"
        font.bold: true
        font.pixelSize: 19
    }
    Item { width: 1; height: 12 }
    Text {
        objectName: "unitTitle"
        width: parent.width
        text: TextGuard.styled(mode.volume["unitTitle"] || "")
        color: "#cccccc"
        wrapMode: Text.WordWrap
        font.family: "IBM Plex Sans"
        font.pixelSize: 15
    }
    Item { width: 1; height: 12 }
    Rectangle { width: parent.width; height: 1; color: "white"; opacity: 0.2 }
    Item { width: 1; height: 40 }

    Item {
        width: parent.width
        height: 40
        Text {
            objectName: "listHeading"
            anchors.verticalCenter: parent.verticalCenter
            text: TextGuard.styled(mode.heading)
            color: "white"
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 19
        }
        Rectangle {
            objectName: "downloadButton"
            anchors.right: parent.right
            height: 40
            width: buttonRow.width + 20
            visible: resourcesViewModel.spineVersion >= 2.0 && !resourcesViewModel.isResourcePackageDownloaded
                     && !mode.downloading && mode.lastEntry !== null
            color: downloadArea.containsMouse ? "#339966" : "#2ECC71"
            Row {
                id: buttonRow
                anchors.centerIn: parent
                spacing: 8
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    source: "icons/download-m" + (Screen.devicePixelRatio > 1 ? "@2x.png" : ".png")
                }
                Text {
                    objectName: "downloadSize"
                    anchors.verticalCenter: parent.verticalCenter
                    text: mode.lastEntry ? Sizes.bytesConverter(mode.lastEntry["size"]).toUpperCase() : ""
                    color: "white"
                    font.family: "IBM Plex Sans Condensed"
                    font.bold: true
                    font.pixelSize: 15
                    font.letterSpacing: 0.4
                }
            }
            MouseArea {
                id: downloadArea
                objectName: "downloadArea"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: resourcesViewController.downloadUnitResource(mode.lastEntry["packageName"])
            }
        }
        Rectangle {
            objectName: "progressBlock"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 36
            visible: mode.downloading
            color: "transparent"
            Text {
                objectName: "progressText"
                x: 4
                y: 4
                text: mode.progress + "%"
                color: "white"
                font.family: "IBM Plex Sans Condensed"
                font.bold: true
                font.pixelSize: 15
            }
            Image {
                anchors.right: parent.right
                anchors.rightMargin: 4
                y: 2
                width: 20
                height: 20
                source: (cancelArea.containsMouse ? "icons/Close_panel-over" : "icons/Close_panel")
                        + (Screen.devicePixelRatio > 1 ? "@2x.png" : ".png")
                MouseArea {
                    id: cancelArea
                    objectName: "cancelDownload"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: resourcesViewController.cancelDownload()
                }
            }
            Rectangle {
                x: 4
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                width: 100
                height: 5
                color: "black"
                Rectangle {
                    width: Math.min(100, Math.max(0, mode.progress))
                    height: parent.height
                    color: "#2ECC71"
                }
            }
        }
    }

    Item { width: 1; height: 40 }

    Grid {
        id: grid
        objectName: "resourceGrid"
        columns: 2
        columnSpacing: 26
        rowSpacing: 20
        Repeater {
            id: tiles
            model: mode.entries
            SingleResource {
                entry: modelData
                mapTile: false
                objectName: "tile_" + index
                Component.onCompleted: {
                    if (index === mode.entries.length - 1)
                        resourcesViewController.checkActiveDownloads(modelData["packageName"] || "")
                }
            }
        }
    }
}
