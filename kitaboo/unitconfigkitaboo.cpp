/*
 * Answers questions about a Kitaboo book from its table of contents, parsed into one document that
 * the methods share. findPage loads that document afresh on each call, while getThumbnailPath and
 * getDocStructure read whatever is already there, so openVolume or findPage has to run before them
 * or they search an empty document. Pages are looked up by scanning the page elements, units by
 * comparing a page's sequence number with the chapters' ranges.
 */
#include "kitaboo/unitconfigkitaboo.h"

#include "catalog/bookpaths.h"
#include "content/bookxml.h"
#include "content/domhelpers.h"
#include "content/kitaboochapters.h"
#include "kitaboo/kitaboolog.h"

#include <QDebug>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>

UnitConfigKitaboo::UnitConfigKitaboo(const QString& isbn) : m_isbn(isbn) {}

UnitConfigKitaboo::UnitConfigKitaboo(const pgr::Volume& volume) : UnitConfigKitaboo(volume.getIsbn()) {}

bool UnitConfigKitaboo::openVolume()
{
    qCInfo(lcKitaboo) << "Parsing book_toc.";
    // An ISBN that is no plain folder name gives no path (and opens nothing).
    m_bookTocPath = pgr::bookChildPath(m_isbn, QStringLiteral("OPS/book_toc.xml"));
    qCDebug(lcKitaboo) << "BookToc path:" << m_bookTocPath;
    qCDebug(lcKitaboo) << "BookToc Exists:" << (QFileInfo::exists(m_bookTocPath) ? "true" : "false");
    QFile file(m_bookTocPath);
    if (m_bookTocPath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcKitaboo).noquote().nospace() << "Cannot open book_toc: " << m_bookTocPath;
        return false;
    }
    pgr::BookXmlError error;
    // Malformed XML is logged and nothing more: the method still returns true, so the result says
    // that the file could be opened, not that the document holds pages.
    if (!pgr::parseBookXml(m_bookToc, file.readAll(), &error))
        qCWarning(lcKitaboo).noquote() << "book_toc.xml not well-formed:" << m_bookTocPath << error.message;
    return true;
}

QPair<QString, QString> UnitConfigKitaboo::findPage(QString src)
{
    openVolume();
    // Stays 0 when no page matches or the attribute is no number; a chapter is then found only if
    // its range takes in 0.
    int sequence = 0;
    QString pagePgrid;
    const QDomNodeList pages = m_bookToc.elementsByTagName(QStringLiteral("page"));
    for (int i = 0; i < pages.size(); ++i) {
        const QDomElement page = pages.item(i).toElement();
        if (page.attribute(QStringLiteral("src")) != src)
            continue;
        // No break: of several pages with one file the last one counts.
        sequence = page.attribute(QStringLiteral("sequenceNumber")).toInt(nullptr, 10);
        pagePgrid = page.attribute(QStringLiteral("uuid"));
    }
    QString unitPgrid;
    for (const pgr::KitabooChapter& chapter : pgr::kitabooChapters(m_bookToc)) {
        // A range that is not two numbers is left out, as the page structure does.
        int first = 0;
        int last = 0;
        if (!pgr::dom::readRange(chapter.pageRange, first, last))
            continue;
        // Both ends belong to the range and the first match wins: with chapters 1 to 10 and 10 to
        // 20, sequence 10 gives the first chapter's uuid.
        if (first <= sequence && sequence <= last) {
            unitPgrid = chapter.uuid;
            break;
        }
    }
    qCInfo(lcKitaboo) << "found page infos" << src << sequence;
    qCInfo(lcKitaboo) << "unit: " << unitPgrid << "page:" << pagePgrid;
    return {unitPgrid, pagePgrid};
}

QPair<QString, QString> UnitConfigKitaboo::getThumbnailPath(QString firstPgrid, QString secondPgrid)
{
    QString first;
    QString second;
    const QDomNodeList pages = m_bookToc.elementsByTagName(QStringLiteral("page"));
    qCDebug(lcKitaboo) << "pagesData" << pages.size() << firstPgrid << secondPgrid;
    for (int i = 0; i < pages.size(); ++i) {
        const QDomElement page = pages.item(i).toElement();
        const QString uuid = page.attribute(QStringLiteral("uuid"));
        const QString thumbnail = QStringLiteral("OPS/") + page.attribute(QStringLiteral("thumbsrc"));
        // Two separate tests, not an else, so the same pgrid asked for twice fills both results.
        if (uuid == firstPgrid)
            first = thumbnail;
        if (uuid == secondPgrid)
            second = thumbnail;
    }
    qCDebug(lcKitaboo) << "   found:" << first << second;
    return {first, second};
}

pgr::DocStructure UnitConfigKitaboo::getDocStructure(pgr::Unit unit)
{
    return pgr::DocStructure::fromKitabooConfig(unit, m_bookToc);
}

bool UnitConfigKitaboo::isPresent(const pgr::Unit&)
{
    return true;
}
