import QtQuick
import QtQuick.Controls.Basic

// The resources and maps panel: a header with the back arrow (resources mode)
// and the close control, then the resources of a unit or the user's maps. It
// reads resourcesViewModel and calls resourcesViewController.
Rectangle {
    id: root

    readonly property var volume: resourcesViewModel.volume
    readonly property bool resourceMode: root.volume["resourceMode"] === true
    readonly property string iconSuffix: Screen.devicePixelRatio > 1 ? "@2x.png" : ".png"

    width: 450
    height: 600
    color: "#585757"

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Item {
            width: scroll.availableWidth
            implicitHeight: header.height + 10 + loader.height + 50

            Item {
                id: header
                x: 20
                y: 10
                width: 374
                height: 30

                Rectangle {
                    objectName: "backButton"
                    visible: root.resourceMode
                    width: 30
                    height: 30
                    color: backArea.containsMouse ? "#373737" : "#262626"
                    Image {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        source: "icons/arrow-s" + root.iconSuffix
                    }
                    MouseArea {
                        id: backArea
                        objectName: "backArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: resourcesViewController.backToToc()
                    }
                }
                Image {
                    objectName: "closeButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    source: (closeArea.containsMouse ? "icons/Close_panel-over" : "icons/Close_panel") + root.iconSuffix
                    MouseArea {
                        id: closeArea
                        objectName: "closeArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: resourcesViewController.closeView()
                    }
                }
            }

            Loader {
                id: loader
                objectName: "modeLoader"
                x: 20
                anchors.top: header.bottom
                width: 374
                height: item ? item.implicitHeight : 0
                source: root.resourceMode ? "resourcesMode.qml" : "mapsMode.qml"
            }
        }
    }
}
