#pragma once

#include <QString>
#include <QStringList>

namespace pgr {

// A part of the publisher's installation that a screen needs and this computer lacks
// (a web app, a guide of the help). Every screen that shows one says the same four
// things in its place, in this order: what is missing, what it needs it for and that
// it is not here, where it comes from, and where the program looks for it.
struct MissingPart
{
    QString title;
    QString needed;
    QString origin;
    QString lookup;
    // The folders or files looked in, in order, as the user would type them.
    QStringList places;
};

// The message as rich text (a heading, three paragraphs, the places as a list), every
// text escaped, inside a box with the id `boxId` and the attribute data-entry
// `entry`: the same markup for a web view's page and a label.
QString missingPartBox(const MissingPart& part, const QString& boxId, const QString& entry);

} // namespace pgr
