import QtQuick

// A second-level heading; its third-level headings are the rows under it.
TocHeaderRow {
    level: 2
}
