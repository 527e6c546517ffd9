import QtQuick
import QtQuick.Controls.Basic

// The user menu: a close control, the current tab's title (with the maps
// service's banner on the maps tab), the tab's list and the row of five tab
// buttons at the foot. It reads flipbarModel, Library and User and calls
// flipbarController.
Rectangle {
    id: root

    readonly property string iconSuffix: Screen.devicePixelRatio > 1 ? "@2x.png" : ".png"
    property int currentTab: 0
    readonly property var tabs: [
        { "title": "Account", "file": "accountTab.qml", "icon": "icons/account", "name": "accountTabButton" },
        { "title": "Cloud", "file": "cloudTab.qml", "icon": "icons/cloudsync", "name": "cloudTabButton" },
        { "title": "Segnalibri", "file": "bookmarksTab.qml", "icon": "icons/bookmarks", "name": "bookmarksTabButton" },
        { "title": "Lavagne", "file": "blackboardsTab.qml", "icon": "icons/boards", "name": "boardsTabButton" },
        { "title": "Mappe", "file": "mapsTab.qml", "icon": "icons/mappe_icon", "name": "mapsTabButton" }
    ]

    width: 430
    height: 768
    color: "#585757"

    function selectTab(index) {
        if (index === root.currentTab)
            return
        if (index === 1)
            flipbarController.onjs_syncStates()
        root.currentTab = index
    }

    Image {
        id: closeButton
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 20
        width: 24
        height: 24
        source: (closeArea.containsMouse ? "icons/Close_panel-over" : "icons/Close_panel") + root.iconSuffix
        MouseArea {
            id: closeArea
            objectName: "closeArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: flipbarController.doClose()
        }
    }

    Column {
        id: header
        anchors.top: closeButton.bottom
        anchors.topMargin: 14
        x: 20
        width: root.width - 40
        spacing: 12

        Text {
            objectName: "tabTitle"
            width: parent.width
            text: root.tabs[root.currentTab].title
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 29
            color: "white"
            wrapMode: Text.WordWrap
        }
        Column {
            objectName: "mapsBanner"
            visible: root.currentTab === 4
            width: 374
            Text {
                width: parent.width
                text: "Passa a laO Mappe per creare le tue mappe in modo semplice e veloce."
                font.family: "IBM Plex Sans"
                font.bold: true
                font.pixelSize: 16
                color: "white"
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "mapsServiceLink"
                text: "Provalo subito!"
                font.family: "IBM Plex Sans"
                font.bold: true
                font.pixelSize: 16
                font.underline: true
                color: "white"
                MouseArea {
                    objectName: "mapsServiceArea"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: flipbarController.goToLaOMappe()
                }
            }
        }
        Item {
            width: parent.width
            height: 8
        }
    }
    Rectangle {
        id: headerLine
        anchors.top: header.bottom
        x: 20
        width: root.width - 40
        height: 2
        color: "#727272"
    }

    ScrollView {
        id: tabArea
        objectName: "tabArea"
        anchors.top: headerLine.bottom
        anchors.bottom: footLine.top
        anchors.topMargin: 20
        x: 20
        width: root.width - 40
        contentWidth: availableWidth
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Loader {
            id: tabLoader
            objectName: "tabLoader"
            width: tabArea.availableWidth
            height: item ? item.implicitHeight : 0
            source: root.tabs[root.currentTab].file
        }
    }

    Rectangle {
        id: footLine
        anchors.bottom: foot.top
        width: root.width
        height: 1
        color: "#727272"
    }
    Row {
        id: foot
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 3
        Repeater {
            model: root.tabs.length
            Rectangle {
                required property int index
                readonly property bool active: index === root.currentTab
                objectName: root.tabs[index].name
                width: 50
                height: 50
                color: active ? "#727272" : "transparent"
                Image {
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    source: root.tabs[index].icon + (parent.active ? "-over" : "") + root.iconSuffix
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !parent.active
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.selectTab(parent.index)
                }
            }
        }
    }
}
