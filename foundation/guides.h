#pragma once

#include <QString>

// The guides of the help ("help1.pdf" ... "help10.pdf", the right bar's "?" then
// "AIUTO") come with the publisher's installation, in its resource file "extra.rcc"
// under ":/help/"; the program copies them into the working folder's
// "common/guida/" and shows them from there. Without them each page of the help says
// which guide is missing and where the program looks for it, as a screen does for a
// missing web app.
namespace pgr::guides {

// The number of guides and the name of the n-th, from 1: "help<n>.pdf".
constexpr int count = 10;
QString fileName(int n);

// "common/guida" of the working folder, without a final separator.
QString folder();

// The message of a help page whose guide `name` is not in folder(): rich text for a
// label, its texts escaped; the folder may break after each separator and within a
// long name (a zero-width space stands there).
QString missingMessage(const QString& name);

} // namespace pgr::guides
