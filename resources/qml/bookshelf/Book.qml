import QtQuick
import QtQuick.Controls.Basic as Controls

// One book card: the cover at the left, author and title at the right, the
// favourite, last-page and bin buttons at the bottom right, the ribbon of the last
// book read and the tag of a teacher's edition.
Item {
    id: card

    property var bookObject: null
    property bool activeGlow: false
    readonly property string isbn: bookObject ? bookObject.isbn : ""

    objectName: "book_" + isbn

    signal bookSelected

    width: 302
    height: 202

    // Gives the marker and the ribbon back after their click, once the card shows
    // the shelf anew (the next filter run, or reused for another book).
    function rearm() {
        markerButton.enabled = true
        ribbon.enabled = true
    }

    Connections {
        target: bookListModel
        function onEndSearch() { card.rearm() }
    }

    // The glow of a new book. Its effect module is loaded only when a card glows:
    // its shader tools take longer to load than the rest of the shelf.
    Loader {
        anchors.fill: frame
        active: card.activeGlow
        source: "BookGlow.qml"
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        color: "#d5d5d5"

        Rectangle {
            id: area
            anchors.centerIn: parent
            width: 300
            height: 200
            color: "white"
            clip: true

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    console.log("BookSelected: " + card.isbn)
                    card.bookSelected()
                }
            }

            Image {
                id: cover
                x: 0
                y: 0
                width: 150
                height: 200
                cache: false
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(width, height)
                source: card.bookObject && card.bookObject.thumbnailReady ? card.bookObject.thumbnail : ""
                visible: card.bookObject ? card.bookObject.thumbnailReady : false
                opacity: card.bookObject && card.bookObject.ready ? 1 : 0.25
            }
            Loader {
                anchors.centerIn: cover
                width: 40
                height: 40
                active: card.bookObject ? !card.bookObject.thumbnailReady : false
                sourceComponent: Controls.BusyIndicator {
                    running: true
                }
            }

            Column {
                x: 160
                y: 10
                width: 130
                spacing: 6

                Text {
                    id: author
                    objectName: "bookAuthor"
                    width: parent.width
                    text: card.bookObject ? card.bookObject.author : ""
                    textFormat: Text.PlainText
                    font.family: "IBM Plex Sans"
                    font.pixelSize: 13
                    lineHeight: 16
                    lineHeightMode: Text.FixedHeight
                    maximumLineCount: 3
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                    color: "#3F3F3F"
                }
                Text {
                    id: title
                    objectName: "bookTitle"
                    width: parent.width
                    height: (card.bookObject && card.bookObject.hasEdi ? 78 : 100) - author.height
                    text: card.bookObject ? card.bookObject.title : ""
                    textFormat: Text.PlainText
                    font.family: "IBM Plex Sans Condensed"
                    font.bold: true
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                    color: "#3F3F3F"
                }
            }

            Rectangle {
                id: ediTag
                x: ribbon.x - 40
                y: 130
                width: 34
                height: card.bookObject && card.bookObject.hasEdi ? 22 : 0
                visible: height > 0
                radius: 4
                color: "#0056C1"
                opacity: card.bookObject && card.bookObject.ready ? 1 : 0.5
                Text {
                    anchors.centerIn: parent
                    text: "EDI"
                    color: "white"
                    font.family: "IBM Plex Sans Condensed"
                    font.bold: true
                    font.pixelSize: 13
                }
            }

            Image {
                id: ribbon
                x: 200
                y: 130
                width: 100
                height: 22
                source: "/qml/icons/ribbon-L.png"
                visible: card.bookObject ? card.bookObject.lastViewed && bookListModel.mainFilter === "all" : false
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        ribbon.enabled = false
                        console.log("User Clicked Last Visited Page of " + card.isbn + " from ribbon.")
                        bookShelfcontroller.onLastPageVisitedClicked(card.bookObject.lastViewedPage, card.isbn)
                    }
                }
            }

            Row {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                layoutDirection: Qt.RightToLeft
                spacing: 2

                BookButton {
                    id: favoriteButton
                    objectName: "favoriteButton"
                    visible: !dvdMode
                    source: card.bookObject && card.bookObject.favorite ? "/qml/icons/favorite-added.png"
                                                                         : "/qml/icons/favorite-toadd.png"
                    selected: card.bookObject ? card.bookObject.favorite : false
                    onClicked: {
                        card.bookObject.favorite = !card.bookObject.favorite
                        console.log("User Clicked favorite button on " + card.isbn)
                        bookShelfcontroller.favoriteChanged(card.isbn, card.bookObject.favorite)
                        if (bookListModel.mainFilter === "favorites")
                            bookListModel.applyFilter()
                    }
                }
                BookButton {
                    id: markerButton
                    objectName: "markerButton"
                    visible: card.bookObject ? card.bookObject.lastViewedPage !== "" : false
                    selected: card.bookObject ? card.bookObject.lastViewed : false
                    source: "/qml/icons/marker.png"
                    onClicked: {
                        console.log("User Clicked Last Visited Page of " + card.isbn)
                        markerButton.enabled = false
                        bookShelfcontroller.onLastPageVisitedClicked(card.bookObject.lastViewedPage, card.isbn)
                    }
                }
                BookButton {
                    id: binButton
                    objectName: "binButton"
                    visible: card.bookObject ? card.bookObject.ready && !dvdMode : false
                    source: "/qml/icons/cestino-m.png"
                    onClicked: {
                        console.log("User clicked Reset Book " + card.isbn)
                        bookShelfcontroller.resetBook(card.isbn)
                    }
                }
            }
        }
    }
}
