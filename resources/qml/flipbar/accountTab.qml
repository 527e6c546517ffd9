import QtQuick

// The account tab: the user's name with the sign-out button, the number of
// books, and the developer switch (eight clicks on the name within 2000 ms).
Column {
    id: tab

    property int nameClicks: 0

    width: parent ? parent.width : 390
    spacing: 24

    Timer {
        id: clickWindow
        objectName: "developerClickWindow"
        interval: 2000
        onTriggered: tab.nameClicks = 0
    }

    Item {
        width: tab.width
        height: 80
        Text {
            objectName: "userName"
            anchors.left: parent.left
            anchors.right: logoutButton.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: User ? User.myoUserName : ""
            textFormat: Text.PlainText
            font.family: "IBM Plex Sans"
            font.pixelSize: 15
            color: "#AAAAAA"
            wrapMode: Text.WrapAnywhere
            MouseArea {
                objectName: "userNameArea"
                anchors.fill: parent
                onClicked: {
                    if (!clickWindow.running)
                        clickWindow.start()
                    tab.nameClicks += 1
                    if (tab.nameClicks === 8) {
                        tab.nameClicks = 0
                        flipbarController.toggleDM()
                    }
                }
            }
        }
        Rectangle {
            id: logoutButton
            objectName: "logoutButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 80
            height: 40
            color: "#9B9B9B"
            Text {
                anchors.centerIn: parent
                text: "LOGOUT"
                font.family: "IBM Plex Sans Condensed"
                font.bold: true
                font.pixelSize: 16
                font.capitalization: Font.AllUppercase
                color: "white"
            }
            MouseArea {
                objectName: "logoutArea"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: flipbarController.doPagoraLogout()
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 2
            color: "#727272"
        }
    }

    Column {
        objectName: "booksCount"
        visible: Library !== null && Library.length > 0
        width: tab.width
        spacing: 15
        Text {
            text: "LIBRI"
            font.family: "IBM Plex Sans Condensed"
            font.bold: true
            font.pixelSize: 19
            color: "white"
        }
        Text {
            width: parent.width
            textFormat: Text.StyledText
            text: "Ci sono <b>" + (Library ? Library.length : 0) + "</b> volumi nella tua libreria"
            font.family: "IBM Plex Sans"
            font.pixelSize: 15
            color: "#AAAAAA"
            wrapMode: Text.WordWrap
        }
    }
}
