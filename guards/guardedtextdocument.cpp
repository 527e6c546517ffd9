#include "guards/guardedtextdocument.h"

#include "foundation/dbconfig.h"
#include "foundation/foundationlog.h"
#include "guards/guardedfonts.h"
#include "guards/htmlform.h"
#include "guards/htmlnesting.h"
#include "guards/longwordwrap.h"
#include "guards/markupchars.h"
#include "guards/outsidepicture.h"
#include "guards/styledtextguard.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextFrame>
#include <QThread>

#include <optional>

namespace pgr {

namespace {

// Shown for a picture that is refused or unreadable. The text engine would read
// the file by its name itself when it got no picture at all: it always gets one,
// and always the same one, so that the formats of many refused backgrounds stay
// one format.
QImage emptyPicture()
{
    static const QImage image = [] {
        QImage empty(1, 1, QImage::Format_ARGB32);
        empty.fill(Qt::transparent);
        return empty;
    }();
    return image;
}

// Whether pictures are pixmaps where the document is read: in the program's own thread
// Qt's reader makes a pixmap of every picture it is given as an image, anew for each
// mention of a background, and each new pixmap is a format of its own that the
// document compares with all the others of their kind (4,000 backgrounds took seconds).
// Given the pixmap, it keeps it: one format for each picture.
bool picturesArePixmaps()
{
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application && QThread::currentThread() == application->thread();
}

bool isDataUrl(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
}

// The bytes of a "data:[<media type>][;base64],<data>" address; false for one that
// is not or that carries more than `maxBytes`.
bool decodeDataUrl(const QUrl& url, QByteArray* bytes, qint64 maxBytes)
{
    const QByteArray whole = url.toEncoded();
    const int comma = int(whole.indexOf(','));
    // Percent escapes take three characters a byte, Base64 four for three.
    if (comma < 0 || whole.size() - comma > 3 * maxBytes + 16)
        return false;
    const QByteArray header = whole.mid(5, comma - 5);
    const QByteArray payload = QByteArray::fromPercentEncoding(whole.mid(comma + 1));
    *bytes = header.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
    return bytes->size() <= maxBytes;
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

// The address of a file that a view reads again: every character of the path that
// could end a quoted value, an attribute or a "url(...)" written with % escapes.
QString guardedFileAddress(const QString& path)
{
    return QStringLiteral("file://") + QString::fromLatin1(path.toUtf8().toPercentEncoding("/"));
}

} // namespace

namespace {

// What a label may be shown in place of each picture a text names, decided once per
// name: the address it reads again, or nothing. Pictures are looked at by their
// header only (the view decodes them itself, once per address), within the side,
// the held bytes and the number of pictures of one document.
class GuardedPictureChoice
{
public:
    explicit GuardedPictureChoice(const GuardedTextDocument& reader) : m_reader(reader) {}

    QString shown(const QString& name)
    {
        const auto known = m_decided.constFind(name);
        if (known != m_decided.constEnd())
            return *known;
        const QString address = decide(name);
        m_decided.insert(name, address);
        if (!address.isEmpty())
            m_allowed.insert(QUrl(address));
        return address;
    }
    // Whether `url` is an address this choice handed out.
    bool allowed(const QUrl& url) const { return m_allowed.contains(url); }

private:
    QString decide(const QString& name)
    {
        if (name.isEmpty())
            return {};
        if (++m_looked > GuardedTextDocument::kMaxNames) {
            if (m_looked == GuardedTextDocument::kMaxNames + 1)
                qCWarning(lcFoundation) << "rich text: more than" << GuardedTextDocument::kMaxNames
                                        << "pictures named, the others not looked at";
            return {};
        }
        const QUrl url(name);
        QByteArray bytes;
        QString real;
        QSize size;
        if (isDataUrl(url)) {
            if (decodeDataUrl(url, &bytes, GuardedTextDocument::kMaxFileBytes))
                size = outsidePictureSize(bytes);
        } else {
            real = m_reader.allowedFile(url);
            if (!real.isEmpty())
                size = readOutsidePictureSize(real, GuardedTextDocument::kMaxFileBytes);
        }
        if (!size.isValid() || size.isEmpty() || size.width() > GuardedTextDocument::kMaxPictureSide ||
            size.height() > GuardedTextDocument::kMaxPictureSide) {
            // A file of the text's folders is the book's own; what a text carries is
            // simply not shown.
            if (!real.isEmpty())
                qCWarning(lcFoundation) << "rich text: picture not shown (no PNG, JPEG, GIF or BMP within"
                                        << GuardedTextDocument::kMaxPictureSide << "pixels a side):" << real;
            else if (!bytes.isEmpty())
                qCDebug(lcFoundation) << "rich text: picture written into the text not shown (no PNG, JPEG, GIF"
                                         " or BMP within"
                                      << GuardedTextDocument::kMaxPictureSide << "pixels a side)";
            return {};
        }
        const qint64 held = qint64(size.width()) * size.height() * 4;
        if (m_pictures >= GuardedTextDocument::kMaxPictures ||
            m_heldBytes + held > GuardedTextDocument::kMaxHeldBytes) {
            qCWarning(lcFoundation) << "rich text: picture not shown, the text shows" << m_pictures << "pictures of"
                                    << m_heldBytes << "bytes already";
            return {};
        }
        ++m_pictures;
        m_heldBytes += held;
        if (!real.isEmpty())
            return guardedFileAddress(real);
        return QStringLiteral("data:image/") + QString::fromLatin1(outsidePictureFormat(bytes)) +
               QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
    }

    const GuardedTextDocument& m_reader;
    QHash<QString, QString> m_decided;
    QSet<QUrl> m_allowed;
    int m_looked = 0;
    int m_pictures = 0;
    qint64 m_heldBytes = 0;
};

// Where the tag whose name ends at `from` ends: at the ">" outside a quoted value (a
// value is quoted when its quote follows "="), or the text's end.
qsizetype guardedTagEnd(QStringView html, qsizetype from)
{
    QChar quote;
    QChar last;
    const qsizetype size = html.size();
    for (qsizetype end = from; end < size; ++end) {
        const QChar c = html.at(end);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'>')
            return end;
        if ((c == u'"' || c == u'\'') && last == u'=')
            quote = c;
        if (!c.isSpace())
            last = c;
    }
    return size;
}

// The tags after which Qt's reader starts a new line or block: a word does not go on
// past them.
bool guardedEndsLine(const QString& tag)
{
    static const QList<QLatin1String> lineEnds{
        QLatin1String("br"),     QLatin1String("p"),          QLatin1String("div"),  QLatin1String("li"),
        QLatin1String("tr"),     QLatin1String("table"),      QLatin1String("h1"),   QLatin1String("h2"),
        QLatin1String("h3"),     QLatin1String("h4"),         QLatin1String("h5"),   QLatin1String("h6"),
        QLatin1String("ul"),     QLatin1String("ol"),         QLatin1String("dl"),   QLatin1String("dt"),
        QLatin1String("dd"),     QLatin1String("blockquote"), QLatin1String("pre"),  QLatin1String("hr"),
        QLatin1String("center"), QLatin1String("caption"),    QLatin1String("body"), QLatin1String("qt")};
    return lineEnds.contains(tag);
}

bool guardedIsCell(const QString& tag)
{
    return tag == QLatin1String("td") || tag == QLatin1String("th");
}

// The elements whose content Qt's reader does not show.
bool guardedIsUnshown(const QString& tag)
{
    return tag == QLatin1String("head") || tag == QLatin1String("style") || tag == QLatin1String("script") ||
           tag == QLatin1String("title");
}

// A tag of an HTML text as the guard's walks read it: its name in lower case (none for a
// comment) and where the walk goes on.
struct GuardedTag
{
    QString name;
    qsizetype next = 0;
};

// The tag at `at`, a "<": a comment, or a tag whose name is made of the characters
// `nameChar` takes, up to its end; an unshown element with what it holds, up to its own
// end tag (or the text's end). Nothing where the "<" names nothing: it is then a character
// of the words.
std::optional<GuardedTag> guardedTagAt(QStringView html, qsizetype at, bool (*nameChar)(QChar))
{
    const qsizetype size = html.size();
    if (html.mid(at, 4) == QLatin1String("<!--")) {
        const qsizetype end = html.indexOf(QLatin1String("-->"), at + 4);
        return GuardedTag{QString(), end < 0 ? size : end + 3};
    }
    qsizetype name = at + 1;
    while (name < size && html.at(name).isSpace())
        ++name;
    const bool closing = name < size && html.at(name) == u'/';
    if (closing)
        ++name;
    qsizetype nameEnd = name;
    while (nameEnd < size && nameChar(html.at(nameEnd)))
        ++nameEnd;
    if (nameEnd == name && !closing && !(name < size && html.at(name) == u'!'))
        return std::nullopt;
    GuardedTag tag{html.mid(name, nameEnd - name).toString().toLower(), guardedTagEnd(html, nameEnd) + 1};
    if (!closing && guardedIsUnshown(tag.name)) {
        const qsizetype end = html.indexOf(QStringLiteral("</") + tag.name, tag.next, Qt::CaseInsensitive);
        tag.next = end < 0 ? size : end;
    }
    return tag;
}

// How a text is written: as HTML (its tags and character references are markup) or as
// plain text (its every character shows).
enum class Written { Html, Plain };

// Where the character of `text` at `at` ends, as the view of a text so written reads it.
qsizetype guardedCharacterEnd(QStringView text, qsizetype at, Written written)
{
    return written == Written::Html ? markupCharacterEnd(text, at) : plainCharacterEnd(text, at);
}

// `html` with a place to break a line (a zero-width space) after every `longest`
// characters of a word, outside tags and what is not shown. Qt lays out a word too long
// for its line again for each line it fills, in the time of the square of its length
// (a word of 200,000 characters held a view for seconds), while a book's or a user's
// words are far shorter. A character reference counts as one character, and so does a
// blank that lets no line break (a no-break space); a text with no such word is returned
// as it is. A plain text has neither tags nor references.
QString guardedLongWordsBroken(const QString& html, int longest, Written written = Written::Html)
{
    QString out;
    qsizetype copied = 0;
    int run = 0;
    const qsizetype size = html.size();
    qsizetype at = 0;
    while (at < size) {
        const QChar c = html.at(at);
        if (c == u'<' && written == Written::Html) {
            if (const auto tag = guardedTagAt(html, at, [](QChar n) { return n.isLetterOrNumber(); })) {
                at = tag->next;
                if (guardedEndsLine(tag->name) || guardedIsCell(tag->name))
                    run = 0;
                continue;
            }
            // A "<" that names nothing is a character of the word.
        }
        // Only a blank that lets a line break ends a word: a no-break space does not.
        if (markupBreaksLine(c)) {
            run = 0;
            ++at;
            continue;
        }
        at = guardedCharacterEnd(html, at, written);
        if (++run < longest)
            continue;
        out += QStringView(html).mid(copied, at - copied);
        out += QChar(0x200B);
        copied = at;
        run = 0;
    }
    if (copied == 0)
        return html;
    out += QStringView(html).mid(copied);
    return out;
}

// `html` cut to its first `most` characters, before the tag (with what it holds, for an
// element whose content is not shown), the character reference or the pair of surrogates
// that would pass them, with an ellipsis in place of the rest; a shorter text is returned
// as it is. No view of that kind shows more (a title is a line or two), and Qt lays out
// all it is given. A plain text is cut before the character that would pass them.
QString guardedCut(const QString& html, qsizetype most, Written written = Written::Html)
{
    if (html.size() <= most)
        return html;
    qsizetype at = 0;
    while (at < most) {
        qsizetype next = guardedCharacterEnd(html, at, written);
        if (html.at(at) == u'<' && written == Written::Html) {
            if (const auto tag = guardedTagAt(html, at, [](QChar n) { return n.isLetterOrNumber(); }))
                next = tag->next;
        }
        if (next > most)
            break;
        at = next;
    }
    qCDebug(lcFoundation) << (written == Written::Html ? "rich text:" : "plain text:") << "only its first" << at
                          << "characters of" << html.size() << "shown";
    return html.left(at) + QChar(0x2026);
}

// The words of an HTML text as rich text that names nothing, read in one walk and not
// by Qt's reader (whose time grows with the depth of what it reads): every tag taken
// out, those that end a line or a block as a line break and a cell's as a blank; the
// comments, and what the head, style sheets and scripts hold, left out. Character
// references stay, for the view to show as the words they stand for. No more than `most`
// characters are written (a view lays out a long text of words for seconds too): what
// follows is an ellipsis.
QString guardedWordsOf(QStringView html, qsizetype most)
{
    const QLatin1String lineBreak("<br>");
    QString words = QStringLiteral("<p>");
    words.reserve(html.size() + 8);
    const qsizetype size = html.size();
    qsizetype at = 0;
    while (at < size) {
        const QChar c = html.at(at);
        if (words.size() >= most && !c.isLowSurrogate()) {
            words += QChar(0x2026);
            break;
        }
        if (c == u'>') {
            words += QLatin1String("&gt;");
            ++at;
            continue;
        }
        if (c != u'<') {
            words += c;
            ++at;
            continue;
        }
        const auto tag = guardedTagAt(
            html, at, [](QChar n) { return n.isLetterOrNumber() || n == u'!' || n == u'?' || n == u'-' || n == u':'; });
        // A "<" that names nothing is a word.
        if (!tag) {
            words += QLatin1String("&lt;");
            ++at;
            continue;
        }
        at = tag->next;
        if (guardedEndsLine(tag->name)) {
            if (words.size() > 3 && !words.endsWith(lineBreak))
                words += lineBreak;
        } else if (guardedIsCell(tag->name)) {
            if (!words.endsWith(u' ') && !words.endsWith(lineBreak))
                words += u' ';
        }
    }
    words += QLatin1String("</p>");
    return words;
}

// Logs that a text is shown as its words alone.
void warnWordsOnly()
{
    qCWarning(lcFoundation) << "rich text: its markup nests deeper than" << kMaxHtmlNesting << "levels, its tables"
                            << "deeper than" << kMaxHtmlTableNesting << "or wider than a view lays out in time, or"
                            << "it names more fonts than a text may; only its words are shown";
}

// The address of a style sheet a text links, resolved inside the folders of `reader`:
// the sheet's text the first time its file is named, however the address spells it
// ("a.css?0" and "a.css?1" are one file), and nothing after, nor for a file refused
// (which is remembered as well, by the address as written).
class GuardedLinkedSheets
{
public:
    explicit GuardedLinkedSheets(const GuardedTextDocument& reader) : m_reader(reader) {}

    QString sheet(const QString& href)
    {
        if (m_refused.contains(href))
            return {};
        const QString real = m_reader.allowedFile(QUrl(href));
        if (real.isEmpty()) {
            m_refused.insert(href);
            return {};
        }
        if (m_read.contains(real))
            return {};
        m_read.insert(real);
        QByteArray bytes;
        if (!readPlainFile(real, GuardedTextDocument::kMaxFileBytes, &bytes)) {
            qCWarning(lcFoundation) << "rich text: cannot read" << real;
            return {};
        }
        return QString::fromUtf8(bytes);
    }

private:
    const GuardedTextDocument& m_reader;
    QSet<QString> m_refused;
    QSet<QString> m_read;
};

// The bounds of the form of a text for a view of `extent`, its sheets read by `sheets`.
HtmlFormBounds guardedFormBounds(GuardedTextDocument::Extent extent, GuardedLinkedSheets* sheets)
{
    HtmlFormBounds bounds;
    const bool title = extent == GuardedTextDocument::Extent::Title;
    bounds.mostCells = title ? kMaxHtmlTitleCells : kMaxHtmlTableCells;
    bounds.mostHeight = title ? GuardedTextDocument::kMaxTitleHeight : GuardedTextDocument::kMaxTextHeight;
    bounds.linkedSheet = [sheets](const QString& href) { return sheets->sheet(href); };
    bounds.widestWord = GuardedTextDocument::kMaxWordLength;
    return bounds;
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
    m_pictures = 0;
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
    QVariant loaded;
    if (type == ImageResource)
        loaded = picture(name);
    // Style sheets are applied by the form's reader, never by Qt's (the form links none);
    // pages and other kinds are never followed: links in the text lead nowhere.
    m_loaded.insert(key, loaded);
    return loaded;
}

QVariant GuardedTextDocument::shownPicture(const QImage& image)
{
    if (!picturesArePixmaps())
        return image;
    return QPixmap::fromImage(image);
}

QVariant GuardedTextDocument::refusedPicture()
{
    if (!picturesArePixmaps())
        return emptyPicture();
    // One pixmap for every refusal of the document: its backgrounds stay one format.
    if (m_emptyPixmap.isNull())
        m_emptyPixmap = QPixmap::fromImage(emptyPicture());
    return m_emptyPixmap;
}

QVariant GuardedTextDocument::picture(const QUrl& name)
{
    if (m_pictures >= kMaxPictures) {
        if (m_pictures++ == kMaxPictures)
            qCWarning(lcFoundation) << "rich text: more than" << kMaxPictures << "pictures, the others not shown";
        return refusedPicture();
    }
    ++m_pictures;
    QByteArray bytes;
    const bool data = isDataUrl(name);
    if (data ? !decodeDataUrl(name, &bytes, kMaxFileBytes) : !readFile(name, &bytes))
        return refusedPicture();
    // The size its header declares decides before anything is decoded.
    const QSize size = outsidePictureSize(bytes);
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) {
        qCWarning(lcFoundation) << "rich text: picture not shown (no PNG, JPEG, GIF or BMP within" << kMaxPictureSide
                                << "pixels a side):" << (data ? QStringLiteral("data: address") : name.toString());
        return refusedPicture();
    }
    const qint64 held = qint64(size.width()) * size.height() * 4;
    if (m_heldBytes + held > kMaxHeldBytes) {
        qCWarning(lcFoundation) << "rich text: picture not shown, the text holds" << m_heldBytes
                                << "bytes of pictures already";
        return refusedPicture();
    }
    const QImage image = decodeOutsidePicture(bytes, kMaxPictureSide);
    if (image.isNull()) {
        qCWarning(lcFoundation) << "rich text: picture not read:"
                                << (data ? QStringLiteral("data: address") : name.toString());
        return refusedPicture();
    }
    m_heldBytes += qMax(held, qint64(image.sizeInBytes()));
    return shownPicture(image);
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
    if (!readPlainFile(real, kMaxFileBytes, bytes)) {
        qCWarning(lcFoundation) << "rich text: cannot read" << real;
        return false;
    }
    return true;
}

void GuardedTextDocument::keepWordsWhole()
{
    if (m_wordsWhole)
        return;
    m_wordsWhole = true;
    LongWordWrap::keep(this);
}

void GuardedTextDocument::setHtml(const QString& html)
{
    forgetResources();
    // The lines of an editor's long words break anywhere: nothing is written into them.
    const auto wordsBroken = [this](const QString& text) {
        return m_wordsWhole ? text : guardedLongWordsBroken(text, kMaxWordLength);
    };
    if (htmlNestsTooDeep(html)) {
        warnWordsOnly();
        QTextDocument::setHtml(wordsBroken(guardedWordsOf(html, kMaxWordsShown)));
    } else {
        // Qt's reader is given the form alone; the pictures it names are read by this
        // document's own loadResource(), within its bounds.
        GuardedLinkedSheets sheets(*this);
        HtmlFormBounds bounds = guardedFormBounds(Extent::Pages, &sheets);
        bounds.picture = [](const QString& name) { return name; };
        // An editor's words are kept whole: their lines break anywhere instead.
        if (m_wordsWhole)
            bounds.widestWord = 0;
        QTextDocument::setHtml(wordsBroken(htmlForm(html, bounds)));
    }
    // A second line: the form asks for no more fonts than GuardedFonts allows.
    if (!GuardedFonts::within(allFormats()))
        GuardedFonts::bound(this);
    // As a text view sets a text: what is shown is what was read, nothing of the user's.
    setModified(false);
}

QString GuardedTextDocument::shownHtml(const QString& whole, const QStringList& folders, Extent extent)
{
    const bool title = extent == Extent::Title;
    const QString html = guardedCut(whole, title ? kMaxTitleLength : kMaxShownLength);
    // Without a tag a text names nothing (character references are words); its words
    // are laid out all the same.
    if (!html.contains(QLatin1Char('<')))
        return guardedLongWordsBroken(html, kMaxWordLength);
    if (htmlNestsTooDeep(html, title ? kMaxHtmlTitleCells : kMaxHtmlTableCells)) {
        warnWordsOnly();
        return guardedLongWordsBroken(guardedWordsOf(html, kMaxWordsShown), kMaxWordLength);
    }
    // The view is given the form alone, each picture in it named by the address the
    // guard allowed (a view reads its pictures itself), the others left out.
    const GuardedTextDocument reader(folders);
    GuardedLinkedSheets sheets(reader);
    GuardedPictureChoice choice(reader);
    HtmlFormBounds bounds = guardedFormBounds(extent, &sheets);
    bounds.picture = [&choice](const QString& name) { return choice.shown(name); };
    return guardedLongWordsBroken(htmlForm(html, bounds), kMaxWordLength);
}

QString GuardedTextDocument::shownText(const QString& text, Qt::TextFormat format, const QStringList& folders)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? shownHtml(text, folders) : text;
}

QString GuardedTextDocument::shownStyledText(const QString& text)
{
    return styledTextShown(text, kMaxTitleLength);
}

QString GuardedTextDocument::shownPlainTitle(const QString& text)
{
    return guardedLongWordsBroken(guardedCut(text, kMaxTitleLength, Written::Plain), kMaxWordLength, Written::Plain);
}

QString QmlTextGuard::rich(const QString& html) const
{
    return GuardedTextDocument::shownHtml(html, {}, GuardedTextDocument::Extent::Title);
}

QString QmlTextGuard::styled(const QString& text) const
{
    return GuardedTextDocument::shownStyledText(text);
}

QString QmlTextGuard::plain(const QString& text) const
{
    return GuardedTextDocument::shownPlainTitle(text);
}

} // namespace pgr
