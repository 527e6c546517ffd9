import QtQuick

// The cloud tab: a header while the cloud-states service works (or the list is
// on its way), else four state slots: the states in their order, then boxes
// that create a new one.
Item {
    id: tab

    readonly property int maxSlotsOfStates: 4
    property bool showHeader: true

    width: parent ? parent.width : 390
    implicitHeight: showHeader ? header.height : grid.height

    Connections {
        target: flipbarModel
        function onToShowCloudHeaderChanged() { tab.showHeader = flipbarModel.toShowCloudHeader }
        function onUserCloudStatesChanged() { tab.showHeader = false }
    }

    Column {
        id: header
        objectName: "cloudHeader"
        visible: tab.showHeader
        width: tab.width
        spacing: 20
        Text {
            objectName: "cloudHeaderMessage"
            width: parent.width
            text: flipbarModel.cloudHeaderMessage
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 16
            color: "#f5a623"
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "cloudProgressInfo"
            width: parent.width
            text: flipbarModel.cloudProgressInfo
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 16
            color: "#f5a623"
            wrapMode: Text.WordWrap
        }
    }

    Grid {
        id: grid
        objectName: "cloudStates"
        visible: !tab.showHeader
        columns: 2
        Repeater {
            model: tab.maxSlotsOfStates
            Item {
                required property int index
                width: 194
                height: 168
                CloudState {
                    objectName: "cloudState" + parent.index
                    entry: parent.index < flipbarModel.userCloudStates.length
                           ? flipbarModel.userCloudStates[parent.index] : null
                }
            }
        }
    }
}
