import QtQuick

// The maps tab: the covers of the books that have maps, then a book's maps; a
// map opens it.
Item {
    id: tab

    readonly property var books: flipbarModel.userMaps
    // The book whose maps are open (its id, -1 for the grid of covers); a book
    // that leaves the list closes its maps.
    property int openId: -1
    readonly property var openBook: {
        for (let i = 0; i < books.length; ++i) {
            if (books[i].id === openId)
                return books[i]
        }
        return null
    }

    width: parent ? parent.width : 390
    implicitHeight: openBook ? list.implicitHeight : (books.length === 0 ? empty.height : covers.height)

    EmptyListText {
        id: empty
        objectName: "emptyMaps"
        visible: tab.books.length === 0
        text: "Non hai ancora salvato mappe."
    }
    BookCovers {
        id: covers
        objectName: "mapCovers"
        visible: !tab.openBook && tab.books.length > 0
        model: tab.books
        onPicked: (entry) => tab.openId = entry.id
    }
    Column {
        id: list
        objectName: "mapList"
        visible: tab.openBook !== null
        width: tab.width
        spacing: 20
        BackTitle {
            title: tab.openBook ? tab.openBook.title : ""
            onBack: tab.openId = -1
        }
        Flow {
            width: parent.width
            spacing: 20
            Repeater {
                model: tab.openBook ? tab.openBook.maps : []
                SingleMap {
                    onPicked: (pgrid) => {
                        // The call first: going back to the covers destroys this delegate.
                        flipbarController.onMapSelected(tab.openId, pgrid)
                        tab.openId = -1
                    }
                }
            }
        }
    }
}
