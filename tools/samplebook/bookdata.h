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
    int firstPage = 1; // printed number of its first page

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
