import QtQuick
import QtQuick.Controls.Basic as Controls

// The subject menu button with the current subjects, and the search field.
Rectangle {
    id: bar

    property alias searchText: field.text
    // Room kept at the left for what lies over the bar there (the sign-in reminder).
    property int leftInset: 0

    signal categoryMenuOpened
    signal searchEdited(string text)

    color: "#909598"

    Image {
        id: menuIcon
        objectName: "topicsButton"
        x: bar.leftInset + 20
        anchors.verticalCenter: parent.verticalCenter
        width: 26
        height: 26
        sourceSize.width: 52
        sourceSize.height: 52
        source: "/qml/icons/categoriesmenu.png"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            cursorShape: Qt.PointingHandCursor
            onClicked: bar.categoryMenuOpened()
        }
    }
    Text {
        objectName: "topicTitle"
        anchors.left: menuIcon.right
        anchors.leftMargin: 12
        anchors.right: searchBox.left
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: bookListModel.topicFilter
        textFormat: Text.PlainText
        color: "white"
        font.family: "IBM Plex Sans"
        font.bold: true
        font.pixelSize: 26
        elide: Text.ElideRight
    }
    Rectangle {
        id: searchBox
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 200
        height: 26
        color: "white"

        Controls.TextField {
            id: field
            objectName: "searchField"
            anchors.left: parent.left
            anchors.right: searchIcon.left
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height
            leftPadding: 6
            topPadding: 0
            bottomPadding: 0
            placeholderText: "CERCA..."
            placeholderTextColor: "#8a8a8a"
            color: "black"
            font.family: "IBM Plex Sans"
            font.bold: true
            font.pixelSize: 16
            background: Item {}
            text: bookListModel.searchFilter
            onTextEdited: bar.searchEdited(text)
        }
        Image {
            id: searchIcon
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            sourceSize.width: 36
            sourceSize.height: 36
            source: "/qml/icons/search.png"
        }
    }
}
