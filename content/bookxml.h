#pragma once

// The HTML nesting check of a book's texts (htmlNestsTooDeep, kMaxHtmlTableNesting) is
// the guard's of every rich text: it lives with it.
#include "guards/htmlnesting.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QStringView>

namespace pgr {

// How deep the elements of a book's files go at most: its descriptions, tables of
// contents, glossaries, exercises and the HTML of their texts are a handful of levels
// deep. Qt's document tree is written out, searched for text and freed recursively, its
// parser slows down with every level, and many searches walk everything below an
// element: a file nested thousands of levels deep overflows the stack or holds the
// program for minutes. Such a file is refused before it becomes a tree.
constexpr int kMaxBookNesting = 64;

// Why a book file was not read, as Qt's parser reports it.
struct BookXmlError
{
    QString message;
    int line = 0;
    int column = 0;
};

// QDomDocument::setContent for the files of a book (namespace processing only when
// `namespaces`), every reader's way in. Bytes that nest their elements deeper than
// kMaxBookNesting are refused before any tree is built: false, as for a file that is
// not well-formed, with the document left empty and `error` saying where. A file that
// is not well-formed gives what Qt's parser gives (false, the tree read up to the fault).
bool parseBookXml(QDomDocument& document, const QByteArray& bytes, BookXmlError* error = nullptr,
                  bool namespaces = false);
bool parseBookXml(QDomDocument& document, const QString& text, BookXmlError* error = nullptr, bool namespaces = false);

} // namespace pgr
