import QtQuick

// The book box (cover, author, title, download of the whole book) and the
// cleaning toggle.
Item {
    id: header

    height: Math.max(200, info.height)

    Image {
        id: cover
        objectName: "bookCover"
        width: 150
        height: 200
        fillMode: Image.PreserveAspectFit
        sourceSize: Qt.size(width, height)
        source: Book && Book.thumbnail.toString() !== "" ? Book.thumbnail : chaptersRoot.icon("placeholder_cover")
    }

    Column {
        id: info
        anchors.left: cover.right
        anchors.leftMargin: 20
        anchors.right: cleaningToggle.left
        anchors.rightMargin: 20
        spacing: 8

        Text {
            objectName: "bookAuthor"
            width: parent.width
            text: Book ? Book.author : ""
            textFormat: Text.PlainText
            color: "#4A4A4A"
            elide: Text.ElideRight
            font.family: "IBM Plex Sans"
            font.pixelSize: 19
        }
        Text {
            objectName: "bookTitle"
            width: parent.width
            text: Book ? Book.title : ""
            textFormat: Text.PlainText
            color: "#262626"
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            elide: Text.ElideRight
            maximumLineCount: Book && Book.hasEdi ? 2 : 3
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 32
            font.letterSpacing: -1.5
        }
        TextEdit {
            objectName: "debugInfo"
            visible: chaptersViewModel.debugMode
            width: parent.width
            readOnly: true
            selectByMouse: true
            text: Book ? Book.isbn + "  " + Book.format + "  " + Book.version : ""
            color: "#4A4A4A"
            font.family: "IBM Plex Sans"
            font.pixelSize: 16
        }
        Rectangle {
            objectName: "ediTag"
            visible: Book !== null && Book.hasEdi
            width: 34
            height: visible ? 22 : 0
            radius: 6
            color: "#0056C1"
            Text {
                anchors.centerIn: parent
                text: "EDI"
                color: "white"
                font.family: "IBM Plex Sans"
                font.bold: true
                font.pixelSize: 13
            }
        }
        Rectangle {
            id: downloadAll
            objectName: "downloadAllButton"
            visible: Book !== null && !Book.downloading && !Book.fullyDownloaded
            width: downloadRow.width + 24
            height: 36
            color: downloadAllArea.containsMouse ? "#339966" : "#2ECC71"
            Row {
                id: downloadRow
                anchors.centerIn: parent
                spacing: 8
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: chaptersRoot.icon("download-s")
                    width: sourceSize.width / (chaptersRoot.highDensity ? 2 : 1)
                    height: sourceSize.height / (chaptersRoot.highDensity ? 2 : 1)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "SCARICA"
                    color: "white"
                    font.family: "IBM Plex Sans Condensed"
                    font.bold: true
                    font.pixelSize: 15
                }
                Text {
                    objectName: "remainingSize"
                    anchors.verticalCenter: parent.verticalCenter
                    text: Book ? chaptersRoot.bytesConverter(Book.remainingPagesDownloadSize) : ""
                    color: "white"
                    font.family: "IBM Plex Sans Condensed"
                    font.pixelSize: 15
                }
            }
            MouseArea {
                id: downloadAllArea
                objectName: "downloadAllArea"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    console.info("Clicked \"Scarica\"")
                    chaptersViewController.downloadBookPages(Book)
                    chaptersRoot.cleaning = false
                }
            }
        }
        Rectangle {
            objectName: "bookProgress"
            visible: Book !== null && Book.downloadingAllPages
            width: 120
            height: 36
            color: "#4A4A4A"
            DownloadUnitProgressBar {
                anchors.fill: parent
                progress: Book ? Book.downloadProgress : 0
                onCancelled: {
                    console.info("Cancelling whole volume download.")
                    Book.cancelDownload()
                }
            }
        }
    }

    ImageLabelButton {
        id: cleaningToggle
        objectName: "cleaningToggle"
        anchors.right: parent.right
        anchors.top: parent.top
        visible: !dvdMode
        iconName: "cestino-m"
        label: "fai pulizia"
        checked: chaptersRoot.cleaning
        onToggled: chaptersRoot.cleaning = !chaptersRoot.cleaning
    }
}
