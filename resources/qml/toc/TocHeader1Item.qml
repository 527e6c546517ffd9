import QtQuick

// A first-level heading; its second-level headings are the rows under it.
TocHeaderRow {
    level: 1
}
