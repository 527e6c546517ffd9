#include "rightbar/glossaryfile.h"

#include "rightbar/rightbarlog.h"

#include <QDebug>
#include <QDir>
#include <QDomCDATASection>
#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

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

// No glossary nests its elements this deep (a root, its items, their texts). A
// deeper file is refused before its tree is built: looking up an item's text walks
// everything inside the item, which a file of items nested in one another turns
// into a wait of minutes.
constexpr int kMaxDepth = 64;

bool nestsTooDeep(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxDepth)
            return true;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return false;
}

} // namespace

void GlossaryFile::read(const QString& path)
{
    m_root = QDomElement();
    m_titles.clear();
    m_descriptions.clear();
    m_audioFiles.clear();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcRightbar) << "glossary: no description file" << path;
        return;
    }
    const QByteArray bytes = file.readAll();
    if (nestsTooDeep(bytes)) {
        qCWarning(lcRightbar) << "glossary: elements nested deeper than" << kMaxDepth << "levels, not read:" << path;
        return;
    }
    QDomDocument document;
    // A malformed file gives no entries at all.
    QString error;
    int line = 0;
    if (!document.setContent(bytes, &error, &line)) {
        qCWarning(lcRightbar) << "glossary: unreadable" << path << "line" << line << error;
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
        m_descriptions.insert(title, cdataOf(description));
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
    return cdataOf(m_root.elementsByTagName(QStringLiteral("splash")).item(0).toElement());
}
