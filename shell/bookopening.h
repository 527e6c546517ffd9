#pragma once

#include <QDir>
#include <QString>

namespace pgr {

class Volume;

namespace routing {

// Repairs the unit order of a book before its chapters page lists it: a book of
// the own format with description version 3.0 or later whose units share an order
// or carry order 0 gets every unit's order again from its volume description.
// Older books and Kitaboo books are left alone. True when the orders were written.
bool repairUnitOrder(const Volume& volume, const QString& format);

// The help guides: "help1.pdf" ... "help10.pdf" from ":/help/" into
// "<working folder>/common/guida/", and "ote.pdf" from ":/ote/" into
// "<working folder>/common/". Made when missing, never overwritten; a file that
// cannot be copied is skipped (the next book selection tries again).
void copyGuides(const QDir& workingFolder);

// "PagoraX <version>", and with the book (and unit) titles after " | ".
QString shelfTitle();
QString bookTitle(const QString& volumeTitle);
QString unitTitle(const QString& bookTitle, const QString& unitDisplayTitle);

} // namespace routing
} // namespace pgr
