import QtQuick
import QtQuick.Controls.Basic
import "sizes.js" as Sizes

// The chapters screen of one book: its header (cover, title, the download of the
// whole book, the cleaning toggle) and its units in their groups. It reads Book,
// chaptersViewModel, dvdMode and PAGORA_FORMAT and asks chaptersViewController to
// open, download and delete.
Rectangle {
    id: chaptersRoot
    objectName: "chaptersRoot"

    // High-density screens take the "@2x" pictures, drawn at half their size.
    readonly property bool highDensity: Screen.devicePixelRatio > 1
    readonly property string iconSuffix: highDensity ? "@2x.png" : ".png"
    // The "fai pulizia" toggle: every unit and resource row shows its delete button.
    property bool cleaning: false

    function icon(name) {
        return "icons/" + name + chaptersRoot.iconSuffix
    }
    function bytesConverter(bytes) {
        return Sizes.bytesConverter(bytes)
    }

    width: 1000
    height: 700
    color: "#F2F2F2"

    ScrollView {
        id: scroll
        objectName: "chaptersScroll"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.topMargin: 20
        anchors.bottomMargin: 20
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Column {
            id: column
            width: scroll.availableWidth
            spacing: 20

            ChaptersHeader {
                width: column.width - 30
            }
            Repeater {
                model: Book ? Book.chapterGroups : []
                ChapterGroupView {
                    group: modelData
                    width: column.width - 30
                    // A group's opened resource lists lie over the groups below it.
                    z: 9999 - index
                }
            }
        }
    }
}
