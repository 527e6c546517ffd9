import QtQuick

// The user's concept maps of the volume: new map, import, the web service's
// banner, the book's own maps and the user's maps. In new-node mode it asks
// which map receives the selected texts.
Column {
    id: mode

    readonly property var volume: resourcesViewModel.volume
    readonly property bool newNodeMode: resourcesViewModel.isNewNodeMode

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
    Rectangle { width: parent.width; height: 1; color: "white"; opacity: 0.2 }

    Column {
        visible: !mode.newNodeMode
        width: parent.width
        Item { width: 1; height: 40 }
        Text {
            objectName: "mapsHeading"
            text: "MAPPE"
            color: "white"
            font.family: "IBM Plex Sans Condensed"
            font.bold: true
            font.pixelSize: 18
        }
        Item { width: 1; height: 12 }
        Text {
            width: parent.width
            text: "Passa a laO Mappe per creare le tue mappe in modo semplice e veloce."
            color: "white"
            wrapMode: Text.WordWrap
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 16
        }
        Text {
            objectName: "laoMappeLink"
            text: "Provalo subito!"
            color: "white"
            font.underline: true
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 16
            MouseArea {
                objectName: "laoMappeArea"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: resourcesViewController.goToLaoMappe()
            }
        }
    }
    Item { visible: mode.newNodeMode; width: 1; height: 40 }
    Text {
        objectName: "newNodeQuestion"
        visible: mode.newNodeMode
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "A quale mappa va aggiunto il nodo?"
        color: "#E89F25"
        font.family: "IBM Plex Sans Condensed"
        font.bold: true
        font.pixelSize: 19
    }
    Item { width: 1; height: 30 }

    Row {
        spacing: 26
        component ActionTile: Rectangle {
            id: action
            property string icon
            property string caption
            signal clicked()
            width: 174
            height: 150
            color: "#666666"
            border.width: 3
            border.color: actionArea.containsMouse ? "white" : "#BDC3C7"
            Column {
                anchors.centerIn: parent
                spacing: 15
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48
                    height: 48
                    source: "icons/" + action.icon + (Screen.devicePixelRatio > 1 ? "@2x.png" : ".png")
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: action.caption
                    color: "#BDC3C7"
                    font.family: "IBM Plex Sans Condensed"
                    font.bold: true
                    font.pixelSize: 18
                }
            }
            MouseArea {
                id: actionArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: action.clicked()
            }
        }
        ActionTile {
            objectName: "createMap"
            icon: "add-resource"
            caption: "CREA MAPPA"
            onClicked: resourcesViewController.manageMapRequest("")
        }
        ActionTile {
            objectName: "importMap"
            icon: "import_resource"
            caption: "IMPORTA .SME"
            onClicked: resourcesViewController.importMapRequested()
        }
    }

    Item { width: 1; height: 40 }
    Column {
        objectName: "bookMaps"
        visible: !mode.newNodeMode && resourcesViewModel.bookMaps.length > 0
        width: parent.width
        Repeater {
            id: chapters
            model: resourcesViewModel.bookMaps
            MapsByChapter {
                width: mode.width
                maps: modelData
                unitTitle: mode.volume["unitId"] !== "" ? "Mappe in questo capitolo" : ""
                last: index === chapters.count - 1
            }
        }
    }

    Column {
        visible: resourcesViewModel.userMapsNumber > 0
        width: parent.width
        Rectangle { width: parent.width; height: 1; color: "white"; opacity: 0.2 }
        Item { width: 1; height: 45 }
        Text {
            objectName: "userMapsHeading"
            text: "LE TUE MAPPE"
            color: "white"
            font.family: "IBM Plex Sans Condensed"
            font.bold: true
            font.pixelSize: 18
        }
        Item { width: 1; height: 20 }
        Grid {
            objectName: "userMapsGrid"
            columns: 2
            columnSpacing: 26
            rowSpacing: 20
            Repeater {
                model: resourcesViewModel.userMaps
                SingleResource {
                    objectName: "userMap_" + modelData["id"]
                    entry: modelData
                    mapTile: true
                }
            }
        }
    }
}
