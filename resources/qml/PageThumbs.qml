import QtQuick

// One spread of the thumbnails screen: its picture (or a placeholder), its two
// page labels, the search marks, the bookmark and the last viewed pin.
Item {
    id: spread

    required property var pair

    readonly property real ratio: Screen.devicePixelRatio
    readonly property string suffix: ratio > 1 ? "@2x.png" : ".png"
    readonly property string empty: pair.empty
    readonly property string pageNumber: String(pair.page_number).replace(/ /g, "")
    readonly property var labels: String(pair.title).replace(/-1/g, "").split("-")
    readonly property int found: pair["search-found"] === undefined ? -1 : pair["search-found"]
    readonly property string thumb: pair.thumbPath ? String(pair.thumbPath) : ""

    readonly property string placeholderSource: "icons/" + (empty === "left" ? "thumb-empty-left"
                                                          : empty === "right" ? "thumb-empty-right"
                                                                              : "thumb-double") + suffix
    // The picture on show: the thumbnail once it is loaded, the placeholder until then.
    readonly property Image shown: picture.status === Image.Ready ? picture : placeholder
    // Thumbnails that come while the screen is up are read off the GUI thread; those
    // already made when the spread is built are read at once, so that they come up
    // without a placeholder first.
    property bool built: false
    Component.onCompleted: built = true

    objectName: "spread_" + pair.id
    width: picture.width
    // The labels and the gap to the next row.
    height: picture.height + 30 + 40

    // One picture shared by every spread that waits for its thumbnail: read once.
    Image {
        id: placeholder
        objectName: "spreadPlaceholder"
        visible: spread.shown === placeholder
        source: visible ? spread.placeholderSource : ""
        width: picture.width
        height: picture.height
    }
    Image {
        id: picture
        objectName: "spreadPicture"
        source: spread.thumb
        width: spread.shown.sourceSize.width / (spread.ratio >= 2 ? 2 : 1)
        height: spread.shown.sourceSize.height / (spread.ratio >= 2 ? 2 : 1)
        // A thumbnail made again keeps its file name: it is always read from its file.
        cache: false
        asynchronous: spread.built

        Rectangle {
            visible: spread.empty === "left"
            width: parent.width / 2
            height: parent.height
            color: "#F2F2F2"
        }
        Rectangle {
            visible: spread.empty === "right"
            x: parent.width / 2
            width: parent.width / 2
            height: parent.height
            color: "#F2F2F2"
        }
        Rectangle {
            visible: spread.found === 0 || spread.found === 2
            width: parent.width / 2
            height: parent.height
            color: "#D2D2D2"
            opacity: 0.8
        }
        Rectangle {
            visible: spread.found === 0 || spread.found === 1
            x: parent.width / 2
            width: parent.width / 2
            height: parent.height
            color: "#D2D2D2"
            opacity: 0.8
        }
        Image {
            visible: spread.pair.bookmarked === true
            width: 40
            height: 40
            x: spread.empty === "left" ? (parent.width - width) / 2 : parent.width / 4 - width / 2
            source: "icons/bookmark@2x.png"
        }
        Rectangle {
            visible: spread.pair.isLastViewedPage === true
            width: 42
            height: 42
            radius: 22
            color: "#F5A623"
            border.width: 3
            border.color: "#D9911E"
            x: spread.empty === "right" ? (parent.width - width) / 2 : parent.width - width
            Image {
                anchors.centerIn: parent
                width: 24
                height: 24
                source: "icons/marker@2x.png"
            }
        }
        MouseArea {
            objectName: "spreadArea"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                console.info("Clicked pages: " + spread.pair.title)
                thumbnailsViewController.showPage(parseInt(spread.pageNumber.split("-")[0]))
            }
        }
    }
    Row {
        anchors.top: picture.bottom
        anchors.topMargin: 6
        Repeater {
            model: 2
            Text {
                required property int index
                objectName: "pageLabel"
                width: picture.width / 2
                horizontalAlignment: Text.AlignHCenter
                text: index < spread.labels.length ? TextGuard.styled(spread.labels[index].trim().toUpperCase()) : ""
                font.family: "IBM Plex Sans Condensed"
                font.bold: true
                font.pixelSize: 17
                font.letterSpacing: -1.5
                color: "#4A4A4A"
            }
        }
    }
}
