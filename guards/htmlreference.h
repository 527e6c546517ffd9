#pragma once

#include <QString>
#include <QStringView>

namespace pgr {

// A character reference of an HTML text as Qt's rich-text reader reads it, in a tag's name,
// an attribute or the text: the guards that walk a text as that reader does read it so.
struct HtmlReference
{
    // What it stands for: the character of a number; a reference by name as it is
    // written (the reader's names give no letter or digit, so that a tag's name holding
    // one is no element the reader knows either way); "&" alone where the reader reads
    // none, and goes on with what follows as it stands.
    QString chars;
    // Where the text goes on after it.
    qsizetype end = 0;
    bool named = false;
};

// The reference at `at` (an "&") of `text` as the reader reads it: up to nine characters
// to a ";" or the text's end, none of them a blank; a number in decimal or, after an "x",
// in hexadecimal, as Qt reads a number of text (the numbers 128 to 159 as the characters of
// Windows' Western code page), or a name of letters and digits (one the reader does not
// know is read as it stands, to the same end).
HtmlReference htmlReferenceAt(QStringView text, qsizetype at);

} // namespace pgr
