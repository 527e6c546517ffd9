import QtQuick

// A third-level heading.
TocHeaderRow {
    level: 3
}
