import QtQuick
import QtQuick.Controls.Basic

// The page thumbnails of one unit: the book and unit titles, then each page
// group with its two-page spreads. It reads pageViewGroupModel and calls
// thumbnailsViewController.showPage().
Rectangle {
    id: root

    width: 1000
    height: 640
    color: "#F2F2F2"

    // Back to the first group (the view is kept when another unit is shown).
    Connections {
        target: thumbnailsViewController
        function onUnitChanged() {
            scroll.ScrollBar.vertical.position = 0
        }
    }

    ScrollView {
        id: scroll
        objectName: "thumbsScroll"
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 50
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Column {
            width: scroll.availableWidth
            Item {
                width: parent.width
                height: 35
            }
            Text {
                objectName: "bookTitle"
                width: parent.width
                text: pageViewGroupModel.lastSearch !== "" ? "Hai cercato: " + pageViewGroupModel.lastSearch
                                                           : pageViewGroupModel.bookTitle
                textFormat: Text.PlainText
                font.family: "IBM Plex Sans"
                font.bold: true
                font.pixelSize: 31
                font.letterSpacing: -1.5
                color: "black"
                wrapMode: Text.WordWrap
            }
            Item {
                width: parent.width
                height: 35
            }
            Text {
                objectName: "chapterTitle"
                width: parent.width
                textFormat: Text.RichText
                text: pageViewGroupModel.lastSearch !== "" ? "" : TextGuard.rich(pageViewGroupModel.chapterTitle)
                font.family: "IBM Plex Sans"
                font.pixelSize: 31
                color: "#4A4A4A"
                wrapMode: Text.WordWrap
            }
            Item {
                width: parent.width
                height: 30
            }
            Column {
                width: parent.width
                spacing: 30
                Repeater {
                    model: pageViewGroupModel
                    PageViewGroup {
                        width: parent.width
                    }
                }
            }
            Item {
                width: parent.width
                height: 50
            }
        }
    }
}
