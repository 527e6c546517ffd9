#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

class QQuickImageProvider;

namespace pgr {

// The image provider "outsidepicture" of one QML engine (the gate's, see qmlguard.h):
// it reads the picture files the gate handed out (ticketQmlPicture()) and no other,
// with the program's raster decoder, at the size they are shown:
// - at the source size the view asks for, never larger than the picture, covering it
//   as the view's fill may crop it (in proportion);
// - without one, at most `shownBound` (the screens' largest, in device pixels): no
//   view shows more of a picture at once;
// - within the one budget of the process's outside pictures, which every engine's
//   pictures and every widget view's share (outsidepicturebudget.h): past it, a picture
//   is decoded smaller, and not at all once less than a small picture is left. A
//   picture held counts until Qt lets it go.
// A picture it cannot show (past the budget, or one the decoder refuses) is the clear
// picture of one pixel, as a refused address. Thread-safe: Qt reads the pictures on its
// own threads.
QQuickImageProvider* makeOutsidePictureProvider(QSize shownBound);

// Lets go of the pictures the providers keep for the views that no view shows any more
// (they go by themselves at the next picture asked for, and when any view's picture,
// a widget view's too, finds the budget short).
void dropUnshownQmlPictures();

// Lets the provider read the picture file `path` (canonical); it reads no other (a
// text item may name the provider's address itself).
void ticketQmlPicture(const QString& path);
// The id of the provider's clear picture of one pixel, shown for a refused address.
QString refusedQmlPictureId();

} // namespace pgr
