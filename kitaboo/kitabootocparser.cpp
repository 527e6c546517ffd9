// The Kitaboo description reader: the loading of the three package files and
// the package description (content.opf). The tables of contents and the extra
// contents are in kitabootoc.cpp.
#include "kitaboo/kitabootocparser.h"

#include "content/bookxml.h"
#include "kitaboo/kitaboolog.h"

#include <QDebug>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>

namespace pgr {

namespace {
// Reads `path` into `document` unless it holds a document already (or `force`).
// A file that cannot be opened leaves the document as it was, so a document
// never loaded stays null and the next use tries again.
void loadPackageFile(QDomDocument& document, const QString& path, bool force, const char* warning)
{
    if (!document.isNull() && !force)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcKitaboo).noquote().nospace() << warning << path;
        return;
    }
    // Without namespace processing: a prefix such as "dc:" is part of the name.
    BookXmlError error;
    if (!parseBookXml(document, file.readAll(), &error))
        qCWarning(lcKitaboo).noquote() << "Kitaboo package file not well-formed:" << path << "line" << error.line
                                       << error.message;
}
} // namespace

KitabooTocParser::KitabooTocParser(QDir bookFolder) : m_bookFolder(std::move(bookFolder))
{
    // Book folders are absolute; a relative one (the "." of an ISBN that names no
    // book folder) would read the working folder's files: it has no package.
    if (m_bookFolder.isRelative()) {
        qCWarning(lcKitaboo) << "No Kitaboo package in the folder" << m_bookFolder.path();
        return;
    }
    const QDir ops(m_bookFolder.absoluteFilePath(QStringLiteral("OPS/")));
    m_bookTocPath = ops.absoluteFilePath(QStringLiteral("book_toc.xml"));
    m_tocPath = ops.absoluteFilePath(QStringLiteral("toc.xml"));
    m_contentOpfPath = ops.absoluteFilePath(QStringLiteral("content.opf"));
}

KitabooTocParser::~KitabooTocParser() = default;

void KitabooTocParser::loadContentOpf()
{
    loadPackageFile(m_contentOpfDocument, m_contentOpfPath, false, "Cannot open content.opf: ");
}

void KitabooTocParser::loadTocXml(bool force)
{
    loadPackageFile(m_tocDocument, m_tocPath, force, "Cannot open toc.xml: ");
}

void KitabooTocParser::loadBookTocXml()
{
    if (!m_bookTocDocument.isNull())
        return;
    loadPackageFile(m_bookTocDocument, m_bookTocPath, false, "Cannot open book_toc: ");
    // Every entry of the chapter tree names its page by file: the pages are looked
    // up in one index made as the file is read, not in a walk of the document each.
    m_pageUuids.clear();
    const QDomNodeList pages = m_bookTocDocument.elementsByTagName(QStringLiteral("page"));
    for (int i = 0; i < pages.size(); ++i) {
        const QDomElement page = pages.item(i).toElement();
        const QString src = page.attribute(QStringLiteral("src"));
        if (!m_pageUuids.contains(src))
            m_pageUuids.insert(src, page.attribute(QStringLiteral("uuid")));
    }
}

double KitabooTocParser::parseKitabooDVDFormatVersion() const
{
    const QDomNodeList metas = m_contentOpfDocument.elementsByTagName(QStringLiteral("meta"));
    for (int i = 0; i < metas.size(); ++i) {
        const QDomElement meta = metas.item(i).toElement();
        if (meta.attribute(QStringLiteral("content")) == QLatin1String("kitaboo:format-version"))
            return meta.text().toDouble(); // 0.0 for a text that is no number
    }
    return 2.0;
}

QMap<QString, QVariant> KitabooTocParser::parseMetadataInfo()
{
    loadContentOpf();
    const auto firstText = [this](const QString& tag) {
        return m_contentOpfDocument.elementsByTagName(tag).item(0).toElement().text();
    };
    QVariantMap info{{QStringLiteral("title"), firstText(QStringLiteral("dc:title"))},
                     {QStringLiteral("authors"), firstText(QStringLiteral("dc:authors"))},
                     {QStringLiteral("formatVersionFromContentOpf"), parseKitabooDVDFormatVersion()}};

    if (m_contentOpfPath.isEmpty())
        return info; // no package folder
    const QString cover = m_bookFolder.absoluteFilePath(QStringLiteral("OPS/images/thumbnails/coverPage.png"));
    const QString cover2x = m_bookFolder.absoluteFilePath(QStringLiteral("OPS/images/thumbnails/coverPageHD.png"));
    if (QFileInfo::exists(cover) && QFileInfo::exists(cover2x)) {
        info.insert(QStringLiteral("cover"), cover);
        info.insert(QStringLiteral("cover2x"), cover2x);
        return info;
    }
    const QDomNodeList items = m_contentOpfDocument.elementsByTagName(QStringLiteral("item"));
    for (int i = 0; i < items.size(); ++i) {
        const QDomElement item = items.item(i).toElement();
        const QString id = item.attribute(QStringLiteral("id"));
        const QString path =
            m_bookFolder.absoluteFilePath(QStringLiteral("OPS/") + item.attribute(QStringLiteral("href")));
        if (id == QLatin1String("imagesthumbnailscoverPagepng"))
            info.insert(QStringLiteral("cover"), path);
        else if (id == QLatin1String("imagesthumbnailscoverPageHDpng"))
            info.insert(QStringLiteral("cover2x"), path);
    }
    return info;
}

QList<MediaNavigatorItem> KitabooTocParser::mediaList()
{
    return {};
}

} // namespace pgr
