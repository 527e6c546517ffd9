import QtQuick

// The cover of an own-format unit at its own size; a click opens the unit, or
// first offers its update.
Image {
    id: thumb

    property var unit

    objectName: "thumbnail_" + thumb.unit.unitID
    source: thumb.unit.thumbnail ? thumb.unit.thumbnail.url : ""
    width: thumb.unit.thumbnail && thumb.unit.thumbnail.width > 0 ? thumb.unit.thumbnail.width : 180
    height: thumb.unit.thumbnail && thumb.unit.thumbnail.height > 0 ? thumb.unit.thumbnail.height : 240
    fillMode: Image.PreserveAspectFit
    sourceSize: Qt.size(width, height)

    MouseArea {
        objectName: "thumbnail_" + thumb.unit.unitID + "Area"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (thumb.unit.needsToBeUpdated)
                chaptersViewController.downloadUnitUpdates(thumb.unit.unitID)
            else
                chaptersViewController.openUnit(thumb.unit.unitID)
        }
    }
}
