#include "rightbar/glossaryfile.h"

#include "content/bookxml.h"
#include "rightbar/rightbarlog.h"

#include <QDebug>
#include <QDir>
#include <QDomCDATASection>
#include <QDomDocument>
#include <QFile>

namespace {

// The CDATA text that is the element's first child; empty for anything else.
QString cdataOf(const QDomElement& element)
{
    const QDomNode first = element.firstChild();
    return first.isCDATASection() ? first.toCDATASection().data() : QString();
}

// An audio file must stay below the "assets" folder.
bool staysInAssets(const QString& file)
{
    if (QDir::isAbsolutePath(file) || file.startsWith(QLatin1Char('/')) || file.contains(QLatin1Char('\\')))
        return false;
    const QString clean = QDir::cleanPath(QStringLiteral("assets/") + file);
    return clean.startsWith(QLatin1String("assets/")) && clean.size() > 7;
}

// An entry's text as the window shows it: none when its HTML nests deeper than any
// glossary's, its elements or its tables (its layout would hold the program for as long
// as the square of its depth, or a power of its tables').
QString shownText(const QString& html, const QString& path)
{
    if (!pgr::htmlNestsTooDeep(html))
        return html;
    qCWarning(lcRightbar) << "glossary: a text nests its HTML deeper than" << pgr::kMaxHtmlNesting
                          << "levels or its tables deeper than" << pgr::kMaxHtmlTableNesting << ", not shown:" << path;
    return {};
}

} // namespace

void GlossaryFile::read(const QString& path)
{
    m_path = path;
    m_root = QDomElement();
    m_titles.clear();
    m_descriptions.clear();
    m_audioFiles.clear();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcRightbar) << "glossary: no description file" << path;
        return;
    }
    QDomDocument document;
    // A malformed file gives no entries at all, nor one nested deeper than any glossary.
    pgr::BookXmlError error;
    if (!pgr::parseBookXml(document, file.readAll(), &error)) {
        qCWarning(lcRightbar) << "glossary: unreadable" << path << "line" << error.line << error.message;
        return;
    }
    m_root = document.documentElement();
    const QDomNodeList items = document.elementsByTagName(QStringLiteral("item"));
    for (int i = 0; i < items.size(); ++i) {
        const QDomElement item = items.at(i).toElement();
        const QString title = item.attribute(QStringLiteral("titolo"));
        const QString audio = item.attribute(QStringLiteral("file"));
        if (!audio.isEmpty()) {
            if (staysInAssets(audio))
                m_audioFiles.insert(title, audio);
            else
                qCWarning(lcRightbar) << "glossary: audio outside the assets folder ignored:" << audio;
        }
        const QDomElement description = item.elementsByTagName(QStringLiteral("descrizione")).item(0).toElement();
        m_descriptions.insert(title, shownText(cdataOf(description), path));
        m_titles.append(title);
    }
}

bool GlossaryFile::hasSplash() const
{
    return !m_root.isNull() && !m_root.elementsByTagName(QStringLiteral("splash")).isEmpty();
}

QString GlossaryFile::splashText() const
{
    if (m_root.isNull())
        return {};
    return shownText(cdataOf(m_root.elementsByTagName(QStringLiteral("splash")).item(0).toElement()), m_path);
}
