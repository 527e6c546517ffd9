import QtQuick

// A grid of book covers (100 x 127 in cells of 127 x 154); a click hands the
// entry to `picked`.
GridView {
    id: grid

    signal picked(var entry)
    property string coverKey: "coverUrl"
    property string coverPrefix: ""

    width: parent ? parent.width : 390
    height: contentHeight
    cellWidth: 127
    cellHeight: 154
    interactive: false

    delegate: Item {
        required property var modelData
        width: 127
        height: 154
        Image {
            objectName: "cover"
            width: 100
            height: 127
            fillMode: Image.PreserveAspectFit
            sourceSize: Qt.size(width, height)
            source: {
                const cover = grid.coverKey === "book" ? parent.modelData.book.thumbnail : parent.modelData.coverUrl
                if (!cover || cover === "")
                    return "qrc:/images/placeholder_cover.png"
                return cover
            }
            MouseArea {
                objectName: "coverArea"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: grid.picked(parent.parent.modelData)
            }
        }
    }
}
