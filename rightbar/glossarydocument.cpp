#include "rightbar/glossarydocument.h"

#include "rightbar/rightbarlog.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace {

// Shown for a picture that is refused or unreadable. The text engine would read
// the file by its name itself when it got no picture at all: it always gets one.
QImage emptyPicture()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The bytes of a "data:[<media type>][;base64],<data>" address.
bool decodeDataUrl(const QUrl& url, QByteArray* bytes)
{
    const QByteArray whole = url.toEncoded();
    const int comma = int(whole.indexOf(','));
    if (comma < 0)
        return false;
    const QByteArray header = whole.mid(5, comma - 5);
    const QByteArray payload = QByteArray::fromPercentEncoding(whole.mid(comma + 1));
    *bytes = header.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
    return true;
}

// A picture of at most `maxSide` pixels a side; a null image otherwise.
QImage boundedPicture(const QByteArray& bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    if (declared.isValid() && (declared.width() > maxSide || declared.height() > maxSide))
        return {};
    const QImage image = reader.read();
    if (image.width() > maxSide || image.height() > maxSide)
        return {};
    return image;
}

} // namespace

GlossaryDocument::GlossaryDocument(QObject* parent) : QTextDocument(parent) {}

void GlossaryDocument::setFolder(const QString& folder)
{
    m_folder = folder;
    forgetResources();
}

void GlossaryDocument::forgetResources()
{
    m_loaded.clear();
}

QVariant GlossaryDocument::loadResource(int type, const QUrl& name)
{
    const QPair<int, QUrl> key(type, name);
    const auto known = m_loaded.constFind(key);
    if (known != m_loaded.constEnd())
        return *known;
    QVariant loaded;
    if (type == ImageResource)
        loaded = picture(name);
    else if (type == StyleSheetResource)
        loaded = styleSheet(name);
    // Pages and other kinds are never followed: links in an entry lead nowhere.
    m_loaded.insert(key, loaded);
    return loaded;
}

QVariant GlossaryDocument::picture(const QUrl& name) const
{
    QByteArray bytes;
    const bool data = name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
    if (data ? !decodeDataUrl(name, &bytes) : !readFromFolder(name, &bytes))
        return emptyPicture();
    const QImage image = boundedPicture(bytes, kMaxPictureSide);
    if (image.isNull()) {
        qCWarning(lcRightbar) << "glossary: picture not shown (unreadable or larger than" << kMaxPictureSide
                              << "pixels a side):" << (data ? QStringLiteral("data: address") : name.toString());
        return emptyPicture();
    }
    return image;
}

QVariant GlossaryDocument::styleSheet(const QUrl& name) const
{
    QByteArray bytes;
    if (!readFromFolder(name, &bytes))
        return QString();
    return QString::fromUtf8(bytes);
}

bool GlossaryDocument::readFromFolder(const QUrl& name, QByteArray* bytes) const
{
    QString path;
    if (name.isLocalFile())
        path = name.toLocalFile();
    else if (name.scheme().isEmpty())
        path = name.path(QUrl::FullyDecoded);
    if (path.isEmpty() || m_folder.isEmpty()) {
        qCWarning(lcRightbar) << "glossary: reference not followed:" << name.toString();
        return false;
    }
    // Relative references are taken inside the glossary's folder; links are
    // resolved first, so that none leads out of it.
    const QString folder = QFileInfo(m_folder).canonicalFilePath();
    const QFileInfo file(QDir::isAbsolutePath(path) ? path : QDir(m_folder).filePath(path));
    const QString real = file.canonicalFilePath();
    if (folder.isEmpty() || !real.startsWith(folder + QLatin1Char('/'))) {
        qCWarning(lcRightbar) << "glossary: file outside the glossary's folder not read:" << name.toString();
        return false;
    }
    const QFileInfo target(real);
    if (!target.isFile() || target.size() > kMaxFileBytes) {
        qCWarning(lcRightbar) << "glossary: not a file or larger than" << kMaxFileBytes << "bytes:" << real;
        return false;
    }
    QFile input(real);
    if (!input.open(QIODevice::ReadOnly)) {
        qCWarning(lcRightbar) << "glossary: cannot read" << real << input.errorString();
        return false;
    }
    *bytes = input.read(kMaxFileBytes + 1);
    return bytes->size() <= kMaxFileBytes;
}
