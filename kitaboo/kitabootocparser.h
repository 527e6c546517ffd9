#pragma once

#include "content/xmlparserinterface.h"

#include <QDir>
#include <QDomDocument>
#include <QHash>
#include <QString>
#include <QVariant>

namespace pgr {

// The description reader of a book in the Kitaboo package format: title, authors,
// covers and format version from "OPS/content.opf", the chapter tree from
// "OPS/book_toc.xml", the resource groups and the extra contents from
// "OPS/toc.xml". Each file is read on first use and kept; a file that cannot be
// opened logs a warning, gives empty answers and is tried again at the next use.
// Only "toc.xml" is read again, through reloadExtraContents(). Nothing throws.
// A relative book folder has no package (book folders are absolute).
class KitabooTocParser : public XmlParserInterface
{
public:
    explicit KitabooTocParser(QDir bookFolder);
    ~KitabooTocParser() override;

    // "title", "authors", "formatVersionFromContentOpf" (double, 2.0 when the
    // package names none) and, when found, the absolute paths "cover" and "cover2x".
    QMap<QString, QVariant> parseMetadataInfo() override;
    // "units" (the chapter tree of book_toc.xml) and "resourceSection" (the
    // resource groups of toc.xml).
    QMap<QString, QVariant> parseToc() override;
    QString getTocXmlAsString() override;
    QString getBookTocXmlAsString() override;
    // The "extraContent" elements of toc.xml of type "html", ids from 0.
    QList<InfoPopup> parseExtraContents() override;
    void reloadExtraContents() override;
    // A Kitaboo package has no media list.
    QList<MediaNavigatorItem> mediaList() override;

    // The format version of content.opf as loaded so far (2.0 when none is named).
    double parseKitabooDVDFormatVersion() const;

    void loadContentOpf();
    void loadTocXml(bool force);
    void loadBookTocXml();

    QVariantList parseBookToc();
    QVariantList parseTocXml();
    QVariantMap createTocLevel(const QDomElement& chapterNode) const;
    // The "h1" entry of a section node: its title, its page and its children as "h2".
    QVariant sectionEntry(const QDomElement& section) const;
    // The uuid of the first page of book_toc.xml whose "src" is `src` (empty
    // until loadBookTocXml() has read the file).
    QString findPage(const QString& src) const;
    QString findChapterCompleteName(const QString& chapterId, const QString& fallback) const;

private:
    QDir m_bookFolder;
    QString m_bookTocPath;
    QString m_tocPath;
    QString m_contentOpfPath;
    QDomDocument m_tocDocument;
    QDomDocument m_bookTocDocument;
    QDomDocument m_contentOpfDocument;
    QVariantMap m_toc;
    QHash<QString, QString> m_chapterUuids;
    QHash<QString, QString> m_pageUuids; // page "src" -> "uuid", the first of each src
};

} // namespace pgr
