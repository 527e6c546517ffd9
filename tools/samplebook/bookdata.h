#pragma once

// What the sample book says: its metadata, its units with their lessons and
// exercises, and its glossary. Everything else (pages, descriptions, files) is
// made from these values, so a change of text or of a name is made here once.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

namespace samplebook {

// An illustration drawn with QPainter into the given rectangle.
using Picture = void (*)(QPainter&, const QRectF&);

// A word of the glossary.
struct GlossaryEntry
{
    QString title;
    QString description; // HTML
    QString audio;       // file below the glossary's "assets" folder, or empty
};

// A worksheet: a one-page PDF of its own that a page item opens.
struct Worksheet
{
    QString file; // below the unit folder
    QString title;
    QStringList steps;
    QString pgrid; // of the "external" element
};

// A recording read aloud on a lesson page (a short silent MP3 stands in for it).
struct Reading
{
    QString file; // below the unit folder
    QString title;
    QString pgrid;
};

struct Lesson
{
    QString title;
    QString subtitle;       // heading of the second part of the lesson
    QStringList paragraphs; // HTML
    QStringList more;       // paragraphs after the picture
    Picture picture = nullptr;
    QString caption;
    QString remember;    // HTML of the "Ricorda" frame
    QString tryIt;       // HTML of the "Prova tu" activity
    Reading reading;     // empty file: none
    Worksheet worksheet; // empty file: none
};

// A sentence of the interactive sheet with an answer field inside it.
struct SheetSentence
{
    QString before;
    QString after;
    QString solutions;   // text fields: the accepted answers, "|" between them
    QStringList options; // drop-down choices: the options in order
    int correct = 0;     //   and the 1-based number of the right one
};

struct SheetStatement
{
    QString text;
    bool isTrue = false;
};

// A word that the pupil drags next to what it means.
struct SheetMatch
{
    QString word;
    QString meaning;
};

// A picture that the pupil drags into one of the columns of the sheet.
struct SheetPicture
{
    QString name; // file name, below the unit folder's "schede/figure"
    Picture picture = nullptr;
    int column = 0;
};

// An exercise sheet that the program lays its answer fields over: a one-page PDF
// of its own, opened from an icon of the unit's review page, with one exercise of
// every kind of field. Its answers are in the description, so that "Verifica"
// marks them.
struct InteractiveSheet
{
    QString pgrid;
    QString file; // below the unit folder
    QString title;
    QString linkTitle; // beside its icon on the review page
    QString instructions;
    QList<SheetSentence> fillIns; // text fields inside sentences
    QString hint;                 // shown by the help button of the fill-ins
    QList<SheetSentence> choices; // drop-down choices inside sentences
    QList<SheetStatement> statements;
    QList<SheetMatch> matches;
    QStringList columns;
    QList<SheetPicture> pictures;
    QString listPrompt;     // a text field of several lines
    QStringList listAnswer; //   and its answer, one line each

    bool isEmpty() const { return file.isEmpty(); }
};

// A colour of a QTI exercise's popup.
struct QtiColour
{
    QString identifier;
    QString label;
    QColor colour;
};

// A QTI exercise in which the pupil colours the passages of a text: each passage is
// written "[words|n]" in `text`, n the 0-based number of its colour.
struct QtiExercise
{
    QString pgrid;
    QString file; // below the unit folder
    QString title;
    QString linkTitle;
    QString instructions;
    QList<QtiColour> colours;
    QString text;

    bool isEmpty() const { return file.isEmpty(); }
};

struct Exercise
{
    QString kind;   // "Completa", "Vero o falso", "Rispondi"
    QString text;   // with "____" where the pupil writes
    QString answer; // what the annotated copy writes in, and the key at the bottom
};

struct Unit
{
    int number = 0; // 1-based
    QString pgrid;
    QString section; // id of its spine section
    QString title;   // "L'acqua"
    QColor accent;
    QColor light;
    QString intro; // HTML of the opener
    QStringList goals;
    QStringList keywords; // words of the glossary met in the unit
    Picture openerPicture = nullptr;
    QList<Lesson> lessons; // two
    QList<Exercise> exercises;
    QString drawPrompt; // the last exercise: a drawing
    int reviewUnit = 0; // target of the page link of the review page: unit index
    int reviewPage = 0; //   and 0-based page index in that unit
    QString reviewText;
    bool annotatedCopy = false;
    int firstPage = 1;      // printed number of its first page
    InteractiveSheet sheet; // on the review page; empty: none
    QtiExercise qti;        //   and beside it; empty: none

    QString label() const { return QStringLiteral("Unità %1").arg(number); }
    QString content() const { return QStringLiteral("u%1").arg(number, 2, 10, QLatin1Char('0')); }
    int pageCount() const { return 4; }
    QString thumb() const { return QStringLiteral("thumbs/unita%1.jpg").arg(number); }
};

struct Section
{
    QString id;
    QString title;
};

struct Book
{
    QString isbn;
    QString title;
    QString authors;
    QString publisher;
    QString year;
    QList<Section> sections;
    QList<Unit> units;
    QList<GlossaryEntry> glossary;
    QString glossaryName; // the volume resource's name and folder
    QString glossaryTitle;
};

// The one book.
const Book& book();

// A stable identifier for a named part of the book: the same name always gives
// the same UUID (without braces), so the files are the same on every run.
QString pgridFor(const QString& name);

} // namespace samplebook
