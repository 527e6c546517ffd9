#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <functional>

namespace pgr {

// What the pictures of outside data hold decoded, all together in the process: every
// widget view's (a sheet's pictures, a page's icons, the clips, the covers) and every
// QML view's, whatever its engine. A picture holds its part from the moment it is
// decoded until the last copy of its pixels goes (the item, label, pixmap or texture
// that shows it), wherever that happens.
inline constexpr qint64 kOutsidePictureBudgetBytes = qint64(96) * 1024 * 1024;
// The most one picture takes of it: a picture shown larger is decoded smaller. A screen
// of 3840 x 2160 pixels shows no more.
inline constexpr qint64 kOutsidePictureShareBytes = kOutsidePictureBudgetBytes / 2;
// What a picture counts at least, and the least worth decoding once the budget is nearly
// spent: a small picture of 64 x 64 pixels. Less than that left, a picture is not shown.
inline constexpr int kOutsidePictureLeastSide = 64;
inline constexpr qint64 kOutsidePictureLeastBytes = qint64(kOutsidePictureLeastSide) * kOutsidePictureLeastSide * 4;

// The bytes the pictures hold now, and the budget (any thread).
qint64 outsidePicturesHeld();
qint64 outsidePictureBudget();
// Another budget (a test's smaller one); answers the one before.
qint64 setOutsidePictureBudget(qint64 bytes);

// What keeps pictures that no view shows any more, ready for the next view that asks
// (the widget views' pixmaps, the QML providers' pictures): `letGo` lets go of at least
// `bytes` of them where it can, the oldest first. A picture about to be decoded that
// finds too little of the budget left asks every keeper, whichever kind of view it is
// for: what one kind let go comes back to all of them. Called on any thread, with no
// lock of the budget's held; registered once for the process.
void addOutsidePictureKeeper(std::function<void(qint64 bytes)> letGo);
// Asks the keepers to let go of `bytes` of what no view shows (any thread).
void makeOutsidePictureRoom(qint64 bytes);

// `size` made smaller in proportion so that its pixels take at most `bytes`; never
// below a pixel a side.
QSize outsidePictureFitting(QSize size, qint64 bytes);

// The part of the budget one picture about to be decoded may hold: up to what it asks,
// at most one picture's share and what is left once the keepers have let go of what no
// view shows; nothing when less than the least is left. What the decoded picture does not take goes back when the share
// goes.
class OutsidePictureShare
{
public:
    explicit OutsidePictureShare(qint64 wanted);
    ~OutsidePictureShare();
    OutsidePictureShare(OutsidePictureShare&& other) noexcept;
    OutsidePictureShare& operator=(OutsidePictureShare&&) = delete;
    OutsidePictureShare(const OutsidePictureShare&) = delete;
    OutsidePictureShare& operator=(const OutsidePictureShare&) = delete;

    qint64 bytes() const { return m_bytes; }
    bool isEmpty() const { return m_bytes == 0; }

    // `decoded` as a picture whose pixels count against the budget for as long as any
    // copy of them lives (a pixmap made of it shares them: it is in the format a pixmap
    // keeps, ARGB32 premultiplied or RGB32); the share passes to it. A picture larger
    // than the share is held all the same (the decoder rounds sizes up), and logged.
    QImage hold(QImage decoded);

private:
    qint64 m_bytes = 0;
};

} // namespace pgr
