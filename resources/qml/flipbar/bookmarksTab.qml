import QtQuick

// The bookmarks tab: the covers of the books with bookmarks in downloaded
// units, then a book's bookmarks; a row opens its page.
Item {
    id: tab

    readonly property var books: Library ? Library.bookmarks : []
    // The book whose bookmarks are open (its volume id, -1 for the grid of
    // covers), taken again from the list whenever it changes: a book that has
    // no bookmarks left returns the tab to the grid.
    property int openId: -1
    readonly property var openBook: {
        for (let i = 0; i < books.length; ++i) {
            if (books[i].volume === openId)
                return books[i]
        }
        return null
    }

    width: parent ? parent.width : 390
    implicitHeight: openBook ? list.implicitHeight : (books.length === 0 ? empty.height : covers.height)

    EmptyListText {
        id: empty
        objectName: "emptyBookmarks"
        visible: tab.books.length === 0
        text: "Non hai ancora salvato segnalibri."
    }
    BookCovers {
        id: covers
        objectName: "bookmarkCovers"
        visible: !tab.openBook && tab.books.length > 0
        coverKey: "book"
        model: tab.books
        onPicked: (entry) => tab.openId = entry.volume
    }
    Column {
        id: list
        objectName: "bookmarkList"
        visible: tab.openBook !== null
        width: tab.width
        spacing: 20
        BackTitle {
            title: tab.openBook ? tab.openBook.book.title : ""
            onBack: tab.openId = -1
        }
        Column {
            spacing: 10
            width: parent.width
            Repeater {
                model: tab.openBook ? tab.openBook.bookmarks : []
                Row {
                    required property var modelData
                    objectName: "bookmarkRow"
                    spacing: 8
                    Image {
                        width: 20
                        height: 20
                        source: "icons/bookmarks" + (Screen.devicePixelRatio > 1 ? "@2x.png" : ".png")
                    }
                    Text {
                        width: 340
                        text: parent.modelData.unitTitle + " - Pag. " + parent.modelData.pageLabel
                        textFormat: Text.PlainText
                        font.family: "IBM Plex Sans"
                        font.pixelSize: 16
                        color: "#f1f1f1"
                        wrapMode: Text.WordWrap
                        MouseArea {
                            objectName: "bookmarkArea"
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                const row = parent.parent.modelData
                                // The call first: going back to the covers destroys this row.
                                flipbarController.onBookmarkSelected(tab.openId, row.unitId, row.pageIndex)
                                tab.openId = -1
                            }
                        }
                    }
                }
            }
        }
    }
}
