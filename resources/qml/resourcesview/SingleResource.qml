import QtQuick

// One tile of the panel: a resource of the unit (its preview or its kind's icon,
// its page) or, in maps mode, a map of the user (its preview, its title, the red
// button that deletes it).
Item {
    id: tile

    property var entry
    property bool mapTile: false
    property bool bookMap: false
    readonly property string suffix: Screen.devicePixelRatio > 1 ? "@2x.png" : ".png"
    readonly property var kindIcons: ({
        "map": "mappe", "videos": "video", "video": "video", "audio": "audio", "external": "external",
        "browser": "browser", "link": "link", "pdf": "pdf", "karaoke": "karaoke"
    })
    readonly property string preview: tile.mapTile ? resourcesViewController.getMapThumb(tile.entry["id"])
                                                   : (tile.entry["preview"] || "")
    readonly property string title: {
        if (tile.mapTile)
            return tile.entry["title"] || "Pagina "
        const pageTitle = tile.entry["pagetitle"] || ""
        return pageTitle !== "" ? pageTitle : "Pagina " + (tile.entry["pagenumber"] || "")
    }

    width: 174
    height: frame.height + 10 + Math.max(titleText.height, pageText.height)

    Rectangle {
        id: frame
        width: 174
        height: 150
        color: "white"
        border.width: 3
        border.color: area.containsMouse ? "white" : "#BDC3C7"
        clip: true

        Image {
            objectName: "preview"
            anchors.fill: parent
            anchors.margins: 3
            visible: tile.preview !== ""
            // Decoded at the size of the tile, however large the book's picture.
            sourceSize: Qt.size(frame.width - 6, frame.height - 6)
            source: tile.preview
            fillMode: tile.mapTile || tile.entry["resourceType"] === "map" ? Image.PreserveAspectFit
                    : (tile.entry["resourceType"] === "videos" || tile.entry["resourceType"] === "video")
                      ? Image.PreserveAspectCrop : Image.Pad
            asynchronous: true
        }
        Image {
            objectName: "kindIcon"
            anchors.centerIn: parent
            width: 56
            height: 56
            visible: tile.preview === "" && !tile.mapTile && source != ""
            source: tile.kindIcons[tile.entry["resourceType"]] ? "icons/" + tile.kindIcons[tile.entry["resourceType"]] + tile.suffix : ""
        }
        MouseArea {
            id: area
            objectName: "tileArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                if (tile.mapTile) {
                    resourcesViewController.manageMapRequest(tile.entry["id"])
                } else if (tile.bookMap) {
                    resourcesViewController.mapTemplateRequested(tile.entry["pgrid"], tile.entry["assetPath"])
                } else {
                    const pgrid = tile.entry["pgrid"] || ""
                    resourcesViewController.resourceSelected(pgrid !== "" ? pgrid : tile.entry["assetPath"],
                                                             tile.entry["packageName"] || "",
                                                             tile.entry["pagepgrid"] || "",
                                                             String(tile.entry["pagenumber"] || ""),
                                                             tile.entry["pagetitle"] || "")
                }
            }
        }
        Rectangle {
            objectName: "deleteButton"
            visible: tile.mapTile
            width: 30
            height: 30
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 3
            color: "#D0021B"
            Image {
                anchors.centerIn: parent
                width: 18
                height: 18
                source: "icons/delete-m" + tile.suffix
            }
            MouseArea {
                objectName: "deleteArea"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: resourcesViewController.removeMap(tile.entry["id"])
            }
        }
    }
    Text {
        id: titleText
        objectName: "tileTitle"
        anchors.top: frame.bottom
        anchors.topMargin: 10
        width: 148
        text: TextGuard.styled(tile.title)
        color: "white"
        opacity: 0.6
        wrapMode: Text.WordWrap
        font.family: "IBM Plex Sans"
        font.pixelSize: 13
    }
    Text {
        id: pageText
        objectName: "tilePage"
        anchors.top: frame.bottom
        anchors.topMargin: 10
        anchors.right: parent.right
        visible: !tile.mapTile && (tile.entry["pagetitle"] || "") !== ""
        text: visible ? TextGuard.styled(String(tile.entry["pagenumber"] || "")) : ""
        color: "#999999"
        opacity: 0.6
        font.family: "IBM Plex Sans"
        font.pixelSize: 13
    }
}
