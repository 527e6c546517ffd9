import QtQuick
import QtQuick.Controls.Basic as Controls

// The bookshelf: the publisher's news, the subject and search bar, the tabs with
// the sort order, and the grid of book cards (with the new books above it), or the
// empty state of the tab. Everything it shows comes from the page's objects:
// bookListModel, bookShelfcontroller, ApiManager and dvdMode.
Rectangle {
    id: root

    property int firstVisibleIndex: -1
    readonly property bool filtersOnAllSubjects: bookListModel.topicFilter.indexOf("Tutte le materie") !== -1
    readonly property bool headerShown: bookListModel.newbooks.length > 0 && bookListModel.mainFilter === "all"
                                        && bookListModel.searchFilter === "" && filtersOnAllSubjects

    // Reports the message's height to the page and gives the bar its height.
    function resizzalo() {
        const height = notificationBar.text.text === "" ? 0 : notificationBar.text.paintedHeight
        bookShelfcontroller.notifyTextChanged(height)
        notificationBar.height = notificationBar.text.text === "" ? 0 : height + 40
        notificationBar.visible = !dvdMode && notificationBar.text.text !== ""
    }

    function selectTab(filter, name, toStart) {
        console.log("User Clicked \"" + name + "\" Tab.")
        bookListModel.mainFilter = filter
        bookShelfcontroller.on_mainFilterChanged()
        if (toStart)
            grid.positionViewAtBeginning()
    }

    width: 640
    height: 480
    color: "#909598"

    NotificationBar {
        id: notificationBar
        objectName: "notificationBar"
        anchors.top: parent.top
        width: parent.width
        height: 0
        visible: false
        Component.onCompleted: root.resizzalo()
        onWidthChanged: root.resizzalo()
        Connections {
            target: notificationBar.text
            function onTextChanged() { root.resizzalo() }
            function onContentHeightChanged() { root.resizzalo() }
        }
    }

    FilterBar {
        id: filterBar
        objectName: "filterBar"
        anchors.top: notificationBar.bottom
        width: parent.width
        height: dvdMode ? 0 : 60
        visible: !dvdMode
        // Clear of the sign-in reminder where it lies over the bar.
        leftInset: {
            const covered = bookShelfcontroller.reminderRect
            return covered.width > 0 && covered.y < y + height && covered.y + covered.height > y
                    ? covered.x + covered.width : 0
        }
        onCategoryMenuOpened: {
            console.log("User Clicked \"Filtra per:\"")
            bookShelfcontroller.on_topicsMenuButtonClicked(32 + filterBar.leftInset, 40 + (notificationBar.visible ? notificationBar.height : 0))
        }
        onSearchEdited: text => {
            bookListModel.searchFilter = text
            if (text.length > 2) {
                grid.positionViewAtBeginning()
                root.firstVisibleIndex = -1
            }
        }
    }

    TabBar {
        id: tabBar
        objectName: "tabBar"
        anchors.top: filterBar.bottom
        width: parent.width
        height: dvdMode ? 0 : 35
        visible: !dvdMode
        orderName: sortMenu.itemName
        onAllSelected: root.selectTab("all", "La mia Libreria", true)
        onDownloadSelected: root.selectTab("downloaded", "Scaricati", true)
        onFavoriteSelected: root.selectTab("favorites", "Preferiti", true)
        onAdoptedBooksSelected: root.selectTab("adopted", "Adottati e attivati per me", false)
        onNewOrderSelected: {
            console.log("User Clicked \"Ordina per:\"")
            sortMenu.visible = !sortMenu.visible
        }
    }

    Rectangle {
        id: booksArea
        anchors.top: tabBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        color: "#909598"

        Rectangle {
            anchors.fill: parent
            color: "#F2F2F2"

            GridView {
                id: grid
                objectName: "grid"
                anchors.fill: parent
                anchors.leftMargin: 10
                clip: true
                cellWidth: 320
                cellHeight: 220
                snapMode: GridView.SnapToRow
                boundsBehavior: Flickable.StopAtBounds
                model: bookListModel
                // The cards of rows that leave or scroll away serve the rows that come.
                reuseItems: true
                Controls.ScrollBar.vertical: Controls.ScrollBar {}

                header: Item {
                    width: grid.width
                    height: root.headerShown ? newBooks.height + 20 : 0
                    visible: root.headerShown
                    Grid {
                        id: newBooks
                        x: 10
                        y: 10
                        spacing: 17
                        columns: Math.max(1, Math.floor(grid.width / 320))
                        Repeater {
                            model: root.headerShown ? bookListModel.newbooks : []
                            Book {
                                required property var modelData
                                bookObject: modelData
                                activeGlow: true
                                onBookSelected: bookShelfcontroller.bookClicked(isbn)
                            }
                        }
                    }
                }

                delegate: Item {
                    id: cell
                    required property int index
                    width: 320
                    height: 220
                    GridView.onReused: bookCard.rearm()
                    Book {
                        id: bookCard
                        anchors.centerIn: parent
                        // Read again at every change of the rows: a card kept for another
                        // row may be given a new book at the address of the one it held.
                        bookObject: {
                            bookListModel.revision
                            return bookListModel.bookAt(cell.index)
                        }
                        onBookSelected: {
                            grid.currentIndex = cell.index
                            bookShelfcontroller.bookClicked(isbn)
                            root.firstVisibleIndex = grid.currentIndex
                        }
                    }
                }

                // A filter run changes the count once per run of rows it removes or
                // inserts: the grid goes back to its start once, after the run.
                function returnToStart() {
                    grid.positionViewAtBeginning()
                    if (root.firstVisibleIndex !== -1)
                        grid.currentIndex = root.firstVisibleIndex
                }
                onCountChanged: Qt.callLater(grid.returnToStart)
            }

            // The empty states of the tabs and of a subject filter.
            Rectangle {
                id: emptyState
                objectName: "emptyState"
                anchors.fill: parent
                color: "#F2F2F2"
                readonly property string mode: {
                    if (grid.count > 0)
                        return ""
                    if (!root.filtersOnAllSubjects)
                        return "subjects"
                    if (bookListModel.mainFilter === "downloaded" || bookListModel.mainFilter === "favorites"
                            || bookListModel.mainFilter === "adopted")
                        return bookListModel.mainFilter
                    return ""
                }
                visible: mode !== ""

                Column {
                    anchors.centerIn: parent
                    width: parent.width - 40
                    spacing: 20

                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: emptyState.mode === "downloaded" || emptyState.mode === "favorites"
                        width: 90
                        height: 90
                        sourceSize.width: 180
                        sourceSize.height: 180
                        source: emptyState.mode === "favorites" ? "/qml/icons/favorites-xlarge.png"
                                                                : "/qml/icons/download-xlarge.png"
                    }
                    Text {
                        objectName: "emptyText"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        font.family: "IBM Plex Sans"
                        font.pixelSize: 20
                        lineHeight: 25
                        lineHeightMode: Text.FixedHeight
                        color: "#565656"
                        text: {
                            switch (emptyState.mode) {
                            case "downloaded":
                                return "Qui troverai i libri\nche hai scaricato"
                            case "favorites":
                                return "Aggiungi libri ai preferiti\ntoccando il pulsante stella"
                            case "adopted":
                                return "Qui troverai i libri adottati dalla tua scuola\ne i libri che ti sono stati "
                                        + "assegnati come saggio.\n\nSe non vedi il libro che hai adottato,\ndevi "
                                        + "aggiornare i dati relativi alla tua scuola\nnel tuo profilo su "
                                        + bookShelfcontroller.portalHost
                            case "subjects":
                                return "Hai dei filtri per materia attivi.\nSe non trovi il libro che stai cercando,"
                                        + "\nprova a rimuoverli."
                            }
                            return ""
                        }
                    }
                    Text {
                        id: emptyLink
                        objectName: "emptyLink"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: emptyState.mode === "adopted" || emptyState.mode === "subjects"
                        text: emptyState.mode === "adopted" ? "Aggiorna la tua scuola" : "Rimuovi i filtri"
                        color: "#0000ee"
                        font.underline: true
                        font.family: "IBM Plex Sans"
                        font.pixelSize: 20
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                if (emptyState.mode === "adopted")
                                    bookShelfcontroller.openMyoProfileExternallyAsLoggedUser()
                                else
                                    bookShelfcontroller.resetSubjectFilters()
                            }
                        }
                    }
                }
            }
        }
    }

    SortMenuList {
        id: sortMenu
        objectName: "sortMenu"
        visible: false
        z: 10
        x: root.width - 238
        y: tabBar.y + tabBar.height
        onMenuItemChanged: orderType => {
            console.log("Order changed: " + orderType)
            sortMenu.visible = false
            bookListModel.orderBy(orderType)
        }
    }
}
