#pragma once

// The description files of the sample book: "volume.xml", "spine.xml", each
// unit's "config.xml", the glossary's "glossary.xml" and the book's
// "manifest.json". They are written after the pages, because the page items are
// placed where the pages drew their icons.

#include "bookdata.h"
#include "pagelayout.h"
#include "sheetpage.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace samplebook {

// Where each page of each unit drew its interactive parts: [unit][page].
using BookSpots = QList<QList<QList<Spot>>>;

// File names inside a unit folder and the pgrids of the pages.
QString documentFile(const Unit& unit, bool annotated);
QString readingFile(const Lesson& lesson);
QString pagePgrid(const Unit& unit, int index);
QString posterFile(const Worksheet& sheet, bool highDensity);
QString iconFile(const QString& name, const QString& suffix);
QStringList iconNames();

QByteArray volumeXml(const Book& book, const BookSpots& spots);
QByteArray spineXml(const Book& book);
// `sheetSpots`: where the interactive sheet's page, when the unit has one, placed its
// fields.
QByteArray unitConfigXml(const Unit& unit, const QList<QList<Spot>>& spots, const QList<SheetSpot>& sheetSpots);
QByteArray glossaryXml(const Book& book);
// Scans the written book folder for the files of each package.
QByteArray manifestJson(const Book& book, const QString& bookFolder);

} // namespace samplebook
