import QtQuick

// One downloadable resource of a unit: its label, its download button or progress,
// its delete button in cleaning mode and, for the unit's base, the go-to arrow.
Rectangle {
    id: entry

    property var resource
    property var unit
    property bool last: false
    readonly property bool isBase: entry.resource.name === "base"
    readonly property bool offered: (!entry.resource.ready || entry.resource.hasUpdates) && !entry.resource.downloading
                                    && (entry.isBase || entry.unit.ready)

    height: 50
    color: "#4a4a4a"

    Rectangle {
        objectName: "updateMark"
        visible: entry.resource.hasUpdates
        x: 4
        y: 4
        width: 10
        height: 10
        color: "#2ECC71"
    }
    Row {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        IconBinButton {
            id: bin
            objectName: "deleteResource_" + entry.resource.name
            visible: chaptersRoot.cleaning && entry.resource.ready
            width: 30
            height: 30
            onClicked: chaptersViewController.doAskDeleteData(entry.resource.unitId, entry.resource.name)
        }
        Text {
            objectName: "resourceTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: entry.width - 116 - (bin.visible ? 40 : 0)
            text: entry.resource.label.toUpperCase()
            textFormat: Text.PlainText
            color: "white"
            elide: Text.ElideRight
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 16
        }
    }
    Rectangle {
        objectName: "downloadResource_" + entry.resource.name
        visible: entry.offered
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 80
        height: 30
        color: downloadArea.containsMouse ? "#339966" : "#2ECC71"
        Row {
            anchors.centerIn: parent
            spacing: 4
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: chaptersRoot.icon("download-s")
                width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
                height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chaptersRoot.bytesConverter(entry.resource.size)
                color: "white"
                font.family: "IBM Plex Sans Condensed"
                font.pixelSize: 13
            }
        }
        MouseArea {
            id: downloadArea
            objectName: "downloadResource_" + entry.resource.name + "Area"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: chaptersViewController.downloadResource(entry.resource)
        }
    }
    DownloadUnitProgressBar {
        visible: entry.resource.downloading
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        progress: entry.resource.downloadProgress
        onCancelled: {
            console.info("Cancelling resource download.")
            entry.resource.cancelDownload()
        }
    }
    Rectangle {
        objectName: "goToResource_" + entry.resource.name
        visible: entry.isBase && entry.resource.ready && !entry.offered
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 30
        height: 30
        color: "#262626"
        Image {
            anchors.centerIn: parent
            source: chaptersRoot.icon("arrow-d")
            width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
            height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
        }
        MouseArea {
            objectName: "goToResource_" + entry.resource.name + "Area"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                console.info("Clicked \"Go to Resource\": " + entry.resource.title)
                chaptersViewController.openUnit(entry.resource.unitId)
            }
        }
    }
    Rectangle {
        visible: !entry.last
        anchors.bottom: parent.bottom
        width: parent.width
        height: 2
        color: "#BDC3C7"
        opacity: 0.3
    }
}
