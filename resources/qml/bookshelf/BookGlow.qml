import QtQuick
import Qt5Compat.GraphicalEffects

// The blue glow around a new book's card (Book.qml loads it when the card glows).
RectangularGlow {
    glowRadius: 6
    spread: 0.2
    color: "#2E8FD2"
    cornerRadius: glowRadius
}
