#include "foundation/guardedtextdocument.h"

#include "foundation/dbconfig.h"
#include "foundation/foundationlog.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

namespace pgr {

namespace {

// Shown for a picture that is refused or unreadable. The text engine would read
// the file by its name itself when it got no picture at all: it always gets one.
QImage emptyPicture()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

bool isDataUrl(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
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

// A picture of at most `maxSide` pixels a side; a null image otherwise. The size
// the file declares is looked at before anything is decoded.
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

// The text's reference as a local path: a "file:" address or a plain path; empty
// for any other kind of address.
QString localPath(const QUrl& name)
{
    if (name.isLocalFile())
        return name.toLocalFile();
    if (name.scheme().isEmpty())
        return name.path(QUrl::FullyDecoded);
    return {};
}

} // namespace

GuardedTextDocument::GuardedTextDocument(QObject* parent) : QTextDocument(parent) {}

GuardedTextDocument::GuardedTextDocument(const QStringList& folders, QObject* parent) : QTextDocument(parent)
{
    setFolders(folders);
}

void GuardedTextDocument::setFolders(const QStringList& folders)
{
    m_folders.clear();
    for (const QString& folder : folders) {
        if (!folder.isEmpty())
            m_folders.append(folder);
    }
    forgetResources();
}

void GuardedTextDocument::forgetResources()
{
    m_loaded.clear();
    m_heldBytes = 0;
}

QStringList GuardedTextDocument::userFolders(const QString& bookFolder)
{
    QStringList folders;
    if (!bookFolder.isEmpty())
        folders.append(bookFolder);
    // Before a user's database is open there is no user's folder (the base folder
    // would be the working folder).
    DbConfig* database = DbConfig::getInstance();
    if (database->getDb().isOpen())
        folders.append(database->getBaseDirectory().absolutePath());
    return folders;
}

QVariant GuardedTextDocument::loadResource(int type, const QUrl& name)
{
    const QPair<int, QUrl> key(type, name);
    const auto known = m_loaded.constFind(key);
    if (known != m_loaded.constEnd())
        return *known;
    ++m_requests;
    QVariant loaded;
    if (type == ImageResource)
        loaded = picture(name);
    else if (type == StyleSheetResource)
        loaded = styleSheet(name);
    // Pages and other kinds are never followed: links in the text lead nowhere.
    m_loaded.insert(key, loaded);
    return loaded;
}

QImage GuardedTextDocument::readPicture(const QUrl& name) const
{
    QByteArray bytes;
    const bool data = isDataUrl(name);
    if (data ? !decodeDataUrl(name, &bytes) : !readFile(name, &bytes))
        return {};
    const QImage image = boundedPicture(bytes, kMaxPictureSide);
    if (image.isNull())
        qCWarning(lcFoundation) << "rich text: picture not shown (unreadable or larger than" << kMaxPictureSide
                                << "pixels a side):" << (data ? QStringLiteral("data: address") : name.toString());
    return image;
}

QVariant GuardedTextDocument::picture(const QUrl& name)
{
    const QImage image = readPicture(name);
    if (image.isNull())
        return emptyPicture();
    if (m_heldBytes + image.sizeInBytes() > kMaxHeldBytes) {
        qCWarning(lcFoundation) << "rich text: picture not shown, the text holds" << m_heldBytes
                                << "bytes of pictures already";
        return emptyPicture();
    }
    m_heldBytes += image.sizeInBytes();
    return image;
}

QVariant GuardedTextDocument::styleSheet(const QUrl& name) const
{
    QByteArray bytes;
    if (!readFile(name, &bytes))
        return QString();
    return QString::fromUtf8(bytes);
}

QString GuardedTextDocument::allowedFile(const QUrl& name) const
{
    // A text without folders (a message, a title, a server's news) reads no file
    // by design: what it names is simply not shown.
    if (m_folders.isEmpty()) {
        qCDebug(lcFoundation) << "rich text without folders: not read:" << name.toString();
        return {};
    }
    const QString path = localPath(name);
    if (path.isEmpty()) {
        qCWarning(lcFoundation) << "rich text: reference not followed:" << name.toString();
        return {};
    }
    // Relative references are taken inside the first folder; links are resolved
    // first, so that none leads out of the folders.
    const QFileInfo file(QDir::isAbsolutePath(path) ? path : QDir(m_folders.first()).filePath(path));
    const QString real = file.canonicalFilePath();
    bool inside = false;
    for (const QString& folder : m_folders) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (!root.isEmpty() && !real.isEmpty() && real.startsWith(root + QLatin1Char('/'))) {
            inside = true;
            break;
        }
    }
    if (!inside) {
        qCWarning(lcFoundation) << "rich text: file outside the text's folders not read:" << name.toString();
        return {};
    }
    const QFileInfo target(real);
    if (!target.isFile() || target.size() > kMaxFileBytes) {
        qCWarning(lcFoundation) << "rich text: not a file or larger than" << kMaxFileBytes << "bytes:" << real;
        return {};
    }
    return real;
}

bool GuardedTextDocument::readFile(const QUrl& name, QByteArray* bytes) const
{
    const QString real = allowedFile(name);
    if (real.isEmpty())
        return false;
    QFile input(real);
    if (!input.open(QIODevice::ReadOnly)) {
        qCWarning(lcFoundation) << "rich text: cannot read" << real << input.errorString();
        return false;
    }
    *bytes = input.read(kMaxFileBytes + 1);
    return bytes->size() <= kMaxFileBytes;
}

QString GuardedTextDocument::shownHtml(const QString& html, const QStringList& folders)
{
    // Without a tag a text names nothing (character references are words).
    if (!html.contains(QLatin1Char('<')))
        return html;
    // The text is read by a guarded document (backgrounds and style sheets are
    // read while it is parsed), and each picture it names is kept only when this
    // document shows it: by its full path, so that the view finds the same file.
    GuardedTextDocument document(folders);
    document.setHtml(html);
    // Style sheets are asked for while the text is parsed, pictures and
    // backgrounds are found below: a text that names none goes as it came.
    bool names = document.m_requests > 0;
    const auto shown = [&document, &names](const QString& name) -> QString {
        names = true;
        const QUrl url(name);
        if (name.isEmpty() || document.readPicture(url).isNull())
            return {};
        if (isDataUrl(url))
            return name;
        return QUrl::fromLocalFile(document.allowedFile(url)).toString();
    };
    const auto guarded = [&shown](QTextFormat format) {
        if (format.hasProperty(QTextFormat::BackgroundImageUrl)) {
            const QString name = shown(format.stringProperty(QTextFormat::BackgroundImageUrl));
            if (name.isEmpty())
                format.clearProperty(QTextFormat::BackgroundImageUrl);
            else
                format.setProperty(QTextFormat::BackgroundImageUrl, name);
        }
        if (format.isImageFormat()) {
            QTextImageFormat image = format.toImageFormat();
            image.setName(shown(image.name()));
            return QTextFormat(image);
        }
        return format;
    };

    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        cursor.setBlockFormat(guarded(block.blockFormat()).toBlockFormat());
        QList<QPair<QPair<int, int>, QTextCharFormat>> fragments;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            fragments.append({{fragment.position(), fragment.length()}, fragment.charFormat()});
        }
        // From the block's end, so that a picture taken out moves no fragment still
        // to be seen.
        for (auto it = fragments.crbegin(); it != fragments.crend(); ++it) {
            const auto& [place, format] = *it;
            const QTextCharFormat changed = guarded(format).toCharFormat();
            if (changed == format)
                continue;
            cursor.setPosition(place.first);
            cursor.setPosition(place.first + place.second, QTextCursor::KeepAnchor);
            // A refused picture goes with its place: a picture with no name would
            // still be looked for (a QML text item resolves it to its own file).
            if (changed.isImageFormat() && changed.toImageFormat().name().isEmpty())
                cursor.removeSelectedText();
            else
                cursor.setCharFormat(changed);
        }
    }
    QList<QTextFrame*> frames{document.rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeFirst();
        frames += frame->childFrames();
        frame->setFrameFormat(guarded(frame->frameFormat()).toFrameFormat());
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            for (int row = 0; row < table->rows(); ++row) {
                for (int column = 0; column < table->columns(); ++column) {
                    QTextTableCell cell = table->cellAt(row, column);
                    cell.setFormat(guarded(cell.format()).toCharFormat());
                }
            }
        }
    }
    return names ? QTextDocumentFragment(&document).toHtml() : html;
}

QString GuardedTextDocument::shownText(const QString& text, Qt::TextFormat format, const QStringList& folders)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? shownHtml(text, folders) : text;
}

QString GuardedTextDocument::shownStyledText(const QString& text)
{
    // The styled format's picture tag, as its reader finds it: blanks may follow
    // the "<", and a tag the text leaves open runs to its end.
    static const QRegularExpression picture(QStringLiteral("<\\s*img(?![\\w-])[^>]*>?"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(QLatin1Char('<')))
        return text;
    return QString(text).remove(picture);
}

QString QmlTextGuard::rich(const QString& html) const
{
    return GuardedTextDocument::shownHtml(html, {});
}

QString QmlTextGuard::styled(const QString& text) const
{
    return GuardedTextDocument::shownStyledText(text);
}

} // namespace pgr
