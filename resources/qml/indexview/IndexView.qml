import QtQuick
import QtQuick.Controls.Basic

// One automatic index of the volume: the index title, a heading per unit and a
// clickable line per resource (type icon, title, page label). It reads
// indexListModel and pixelratio, and asks controller to open a row.
Rectangle {
    id: root
    objectName: "indexRoot"

    readonly property var iconNames: ["video", "audio", "external", "browser", "link", "pdf", "karaoke", "map"]

    // On a wide window the lines keep an 800-pixel column in the middle.
    function calculateMargin() {
        return root.width > 900 ? root.width / 2 - 400 : 0
    }
    function contentWidth() {
        return root.width - 2 * calculateMargin() - 40
    }
    function iconSource(name) {
        if (iconNames.indexOf(name) < 0)
            return ""
        return "../../icons/type-" + name + (pixelratio >= 2 ? "-mini@2x.png" : "-mini.png")
    }

    width: 800
    height: 600
    color: "#ffffff"

    onWidthChanged: console.log("width change!!! " + root.width)

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ListView {
            id: mainList
            objectName: "indexList"
            width: scroll.availableWidth
            topMargin: 10
            leftMargin: 10
            rightMargin: 0
            bottomMargin: 10
            spacing: 25
            model: indexListModel

            onWidthChanged: console.log("widthChanged " + mainList.width)

            delegate: Item {
                id: line
                objectName: "line_" + index

                readonly property bool isTitle: model.header === true
                readonly property bool isUnit: !isTitle && (model.unitTitle || "") !== ""
                readonly property bool isResource: !isTitle && !isUnit && (model.title || "") !== ""

                width: mainList.width - mainList.leftMargin
                height: isTitle ? 30 : (isUnit ? 60 : (isResource ? 40 : 0))
                visible: height > 0

                Row {
                    anchors.fill: parent

                    // The pad of the side margin.
                    Item {
                        width: root.calculateMargin()
                        height: 1
                    }

                    Item {
                        width: root.contentWidth()
                        height: line.height

                        Text {
                            objectName: "title_" + index
                            visible: line.isTitle
                            y: 10
                            text: model.title || ""
                            textFormat: Text.PlainText
                            font.family: "IBM Plex Sans"
                            font.bold: true
                            font.pixelSize: 18
                            color: "#333333"
                        }

                        Item {
                            objectName: "unit_" + index
                            visible: line.isUnit
                            anchors.fill: parent
                            Component.onCompleted: if (line.isUnit)
                                console.log("(mainList.width -calculateMargin()) " + (root.calculateMargin() - mainList.width - 40))

                            Rectangle {
                                width: parent.width
                                height: 1
                                color: "#CCCCCC"
                            }
                            Rectangle {
                                y: 60
                                width: parent.width
                                height: 1
                                color: "#CCCCCC"
                            }
                            Text {
                                y: 20
                                text: model.unitTitle || ""
                                textFormat: Text.PlainText
                                font.family: "IBM Plex Sans"
                                font.pixelSize: 20
                                color: "#666666"
                            }
                        }

                        MouseArea {
                            id: area
                            objectName: "area_" + index
                            visible: line.isResource
                            width: parent.width
                            height: 50
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                controller.open(index)
                                console.log(index + " " + model.packageName + " assetPath: " + model.assetPath)
                            }

                            Image {
                                id: icon
                                objectName: "icon_" + index
                                source: line.isResource ? root.iconSource(model.icon || "") : ""
                                width: sourceSize.width / Math.max(1, pixelratio)
                                height: sourceSize.height / Math.max(1, pixelratio)
                                visible: source != ""
                            }
                            Text {
                                id: pageLabel
                                objectName: "pageLabel_" + index
                                anchors.right: parent.right
                                anchors.verticalCenter: icon.source != "" ? icon.verticalCenter : undefined
                                text: TextGuard.rich(model.pageLabel || "")
                                textFormat: Text.RichText
                                font.family: "IBM Plex Sans"
                                font.pixelSize: 16
                                color: "#666666"
                            }
                            Text {
                                objectName: "resourceTitle_" + index
                                x: (icon.source != "" ? icon.width : 0) + 10
                                anchors.verticalCenter: icon.source != "" ? icon.verticalCenter : undefined
                                width: Math.max(0, pageLabel.x - pageLabel.width - x - 10)
                                text: (model.title || "").toUpperCase()
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: "IBM Plex Sans"
                                font.pixelSize: 16
                                color: "#666666"
                            }
                        }
                    }
                }
            }
        }
    }
}
