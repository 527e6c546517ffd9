import QtQuick

// One unit of a group: the tile of its book's format. Units to the left lie over
// those to their right, so an opened resource list covers its neighbours.
Loader {
    id: single

    property var unit

    objectName: single.unit ? "unit_" + single.unit.unitID : ""
    z: single.unit ? -single.unit.unitID : 0
    Component.onCompleted: {
        const pagora = single.unit && single.unit.book && single.unit.book.format === PAGORA_FORMAT
        single.setSource(pagora ? "PagoraUnit.qml" : "KitabooUnit.qml", { "unit": single.unit })
    }
}
