import QtQuick

// The tile of a Kitaboo unit: its head and its title; a click opens the unit (or
// offers its update), or downloads it when it is not on disk. The title stays in the
// tile: a word longer than its line is broken anywhere, what does not fit is elided.
Rectangle {
    id: tile

    property var unit

    width: 290
    height: 258
    color: tile.unit.ready ? "#1B67B2" : "#848484"

    KitabooUnitHeader {
        width: parent.width
        unit: tile.unit
        tileColor: tile.color
    }
    Text {
        objectName: "unitTitle"
        x: 15
        y: 72
        width: parent.width - 30
        height: parent.height - y - 10
        text: tile.unit.displayTitle
        textFormat: Text.PlainText
        color: "white"
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        maximumLineCount: 5
        elide: Text.ElideRight
        font.family: "IBM Plex Sans"
        font.pixelSize: 30
    }
    MouseArea {
        objectName: "tile_" + tile.unit.unitID + "Area"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (tile.unit.ready) {
                if (tile.unit.needsToBeUpdated)
                    chaptersViewController.downloadUnitUpdates(tile.unit.unitID)
                else
                    chaptersViewController.openUnit(tile.unit.unitID)
            } else if (!tile.unit.downloading) {
                chaptersViewController.downloadChapter(tile.unit)
            }
        }
    }
    Rectangle {
        visible: tile.unit.downloading
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
        DownloadUnitProgressBar {
            anchors.centerIn: parent
            progress: tile.unit.downloadProgress
            onCancelled: tile.unit.cancelDownload()
        }
    }
}
