import QtQuick

// The sort popover: five orders under an arrow.
Item {
    id: menu

    property var labels: ["Titolo (A-Z)", "Titolo (Z-A)", "Autore (A-Z)", "Autore (Z-A)", "Novità"]
    property string itemName: labels[bookListModel.booksOrder] !== undefined ? labels[bookListModel.booksOrder] : ""

    signal menuItemChanged(int orderType)

    width: 200
    height: arrow.height + panel.height

    Image {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 20
        width: 20
        height: 10
        source: "/qml/icons/right_triangle-up@2x.png"
    }
    Rectangle {
        id: panel
        anchors.top: arrow.bottom
        width: 200
        height: 200
        color: "#a8abae"

        Column {
            anchors.fill: parent
            Repeater {
                model: [
                    { "label": "Titolo (A-Z)", "code": 0 },
                    { "label": "Titolo (Z-A)   ", "code": 1 },
                    { "label": "Autore (A-Z)", "code": 2 },
                    { "label": "Autore (Z-A)", "code": 3 },
                    { "label": "Novità", "code": 4 }
                ]
                SortButton {
                    required property var modelData
                    objectName: "sortRow" + modelData.code
                    required property int index
                    label: modelData.label
                    orderType: modelData.code
                    lastRow: index === 4
                    onClicked: {
                        menu.itemName = label
                        menu.menuItemChanged(orderType)
                    }
                }
            }
        }
    }
}
