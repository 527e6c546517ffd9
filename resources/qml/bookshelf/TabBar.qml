import QtQuick

// The main filters of the shelf.
Rectangle {
    id: bar

    readonly property bool adoptedShown: {
        const session = ApiManager ? ApiManager.userSession : null
        return session !== null && session.userName !== "anonymous"
                && (session.myoRole === "Docente / Teacher" || session.myoRole === "Funzionario")
                && session.loggedWithMyo
    }

    // The order in force, shown after "ordina per: ".
    property string orderName: ""

    signal allSelected
    signal downloadSelected
    signal favoriteSelected
    signal newOrderSelected
    signal adoptedBooksSelected

    color: "#909598"

    Row {
        x: 20
        height: parent.height
        spacing: 2

        TabButton {
            objectName: "tabAll"
            width: 160
            title: "LA MIA LIBRERIA"
            selected: bookListModel.mainFilter === "all"
            onClicked: bar.allSelected()
        }
        TabButton {
            objectName: "tabDownloaded"
            title: "SCARICATI"
            imgSource: "/qml/icons/downdload-small.png"
            imgSourceSelected: "/qml/icons/downdload-small_black.png"
            selected: bookListModel.mainFilter === "downloaded"
            onClicked: bar.downloadSelected()
        }
        TabButton {
            objectName: "tabFavorites"
            title: "PREFERITI"
            imgSource: "/qml/icons/favorites-tab.png"
            imgSourceSelected: "/qml/icons/favorites_black.png"
            selected: bookListModel.mainFilter === "favorites"
            onClicked: bar.favoriteSelected()
        }
        TabButton {
            objectName: "tabAdopted"
            width: 230
            visible: bar.adoptedShown
            title: "ADOTTATI E ATTIVATI PER ME"
            selected: bookListModel.mainFilter === "adopted"
            onClicked: bar.adoptedBooksSelected()
        }
    }

    Item {
        objectName: "sortControl"
        anchors.right: parent.right
        anchors.rightMargin: 20
        width: 200
        height: 35

        Image {
            id: sortIcon
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            sourceSize.width: 44
            sourceSize.height: 44
            source: bookListModel.booksOrderEnabled ? "/qml/icons/booksort.png" : "/qml/icons/booksort-over.png"
        }
        Text {
            objectName: "sortLabel"
            anchors.left: sortIcon.right
            anchors.leftMargin: 6
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: ("ordina per: " + bar.orderName).toUpperCase()
            color: bookListModel.booksOrderEnabled ? "#AEB3B7" : "white"
            font.family: "IBM Plex Sans Condensed"
            font.bold: true
            font.pixelSize: 14
            elide: Text.ElideRight
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: bar.newOrderSelected()
        }
    }
}
