import QtQuick

// The boards tab: the covers of the books that have boards; a cover opens them.
Item {
    id: tab

    readonly property var books: flipbarModel.userBlackboards

    width: parent ? parent.width : 390
    implicitHeight: books.length === 0 ? empty.height : covers.height

    EmptyListText {
        id: empty
        objectName: "emptyBoards"
        visible: tab.books.length === 0
        text: "Non hai ancora salvato lavagne."
    }
    BookCovers {
        id: covers
        objectName: "boardCovers"
        visible: tab.books.length > 0
        model: tab.books
        onPicked: (entry) => flipbarController.onBlackboardSelected(entry.id)
    }
}
