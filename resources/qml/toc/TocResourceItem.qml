import QtQuick

// A resource listed under a unit: its kind's icon and its title; a click opens it
// once the unit is downloaded.
Item {
    id: row

    property var entry
    property bool pagora: false

    readonly property var iconNames: ({
        "video": "type-video-mini-bg", "videos": "type-video-mini-bg",
        "audio": "type-audio-mini-bg",
        "external": "type-external-mini-bg",
        "browser": "type-browser-mini-bg",
        "link": "type-link-mini-bg", "links": "type-link-mini-bg",
        "pdf": "type-pdf-mini-bg",
        "karaoke": "type-karaoke-mini-bg",
        "map": "type-map-mini-bg", "maps": "type-map-mini-bg"
    })

    objectName: "resource_" + row.entry.title
    height: Math.max(40, titleText.height)

    Image {
        id: icon
        width: 30
        height: 30
        anchors.verticalCenter: parent.verticalCenter
        opacity: row.entry.ready ? 1 : 0.5
        source: "icons/" + (row.iconNames[row.entry.icon] || "box") + (pixelratio >= 2 ? "@2x" : "") + ".png"
    }
    Text {
        id: titleText
        objectName: "tocResourceTitle"
        anchors.left: icon.right
        anchors.leftMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - 35
        opacity: row.entry.ready ? 1 : 0.5
        text: row.pagora ? TextGuard.rich(row.entry.title.toUpperCase())
                         : TextGuard.plain(row.entry.title.toUpperCase())
        textFormat: row.pagora ? Text.RichText : Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        color: "white"
        font.family: "IBM Plex Sans"
        font.pixelSize: 15
        font.letterSpacing: -0.3
    }
    MouseArea {
        objectName: "resourceArea_" + row.entry.title
        anchors.fill: parent
        enabled: row.entry.ready
        cursorShape: row.entry.ready ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: controller.openUnitResource(row.entry.itemType, row.entry.pgrid, row.entry.unitPgrid, row.entry.title)
    }
}
