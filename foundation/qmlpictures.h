#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

class QQuickImageProvider;

namespace pgr {

// What the pictures of one QML view may hold together, decoded, by default: the most
// pictures a panel of a unit's resources or a shelf of covers shows at the size they
// are shown, several times over.
inline constexpr qint64 kQmlPictureBudgetBytes = 128 * 1024 * 1024;
// The largest side of a picture decoded once the view's budget is spent.
inline constexpr int kQmlSpentBudgetSide = 64;

// The image provider "outsidepicture" of one QML engine (the gate's, see qmlguard.h):
// it reads the picture files the gate handed out (ticketQmlPicture()) and no other,
// with the program's raster decoder, at the size they are shown:
// - at the source size the view asks for, never larger than the picture, covering it
//   as the view's fill may crop it (in proportion);
// - without one, at most `shownBound` (the screens' largest, in device pixels): no
//   view shows more of a picture at once;
// - and within `budget` bytes for all the pictures the engine's views hold: past it,
//   a picture is decoded smaller, at most kQmlSpentBudgetSide pixels a side once
//   nothing is left. A picture held counts until Qt lets it go.
// Thread-safe: Qt reads the pictures on its own threads.
QQuickImageProvider* makeOutsidePictureProvider(QSize shownBound, qint64 budget = kQmlPictureBudgetBytes);

// Lets the provider read the picture file `path` (canonical); it reads no other (a
// text item may name the provider's address itself).
void ticketQmlPicture(const QString& path);
// The id of the provider's clear picture of one pixel, shown for a refused address.
QString refusedQmlPictureId();

} // namespace pgr
