#pragma once

#include <QHash>
#include <QImage>
#include <QPair>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace pgr {

// The document of every view that shows rich text the program did not write
// itself: a book's (QTI bodies, solutions, glossary entries), a cloud state's, an
// export file's or a map archive's (the user's text areas and notes, map titles).
// Qt's own document reads whatever file such a text names, as soon as it is laid
// out or, for backgrounds and style sheets, parsed: any picture of the user's, or
// a device that never ends ("/dev/zero" ends the program). This one reads only:
// pictures written into the text ("data:" addresses), and pictures and style
// sheets that are plain files inside its folders (after links are resolved), each
// within a size bound. Anything else (a file elsewhere, a device, a network
// address, a link out of the folders) shows as an empty picture or no style.
// A view sets its text through this document's own setHtml(), never through Qt's
// (QTextEdit::setHtml() included, which reaches Qt's reader directly): Qt's reader is
// given only the program's own form of the text, which bounds what Qt's reader and
// layout would take minutes for.
class GuardedTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    // The largest file a text may show, the largest side of a picture, all the
    // picture bytes one document holds at once, the most pictures one text shows
    // (more than a page has room for) and the most names of one text looked at.
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
    static constexpr int kMaxPictureSide = 4096;
    static constexpr qint64 kMaxHeldBytes = 128 * 1024 * 1024;
    static constexpr int kMaxPictures = 64;
    static constexpr int kMaxNames = 128;
    // The longest word a text shows without a place to break its line (see setHtml()), in
    // characters, and in the form's letters of the base font for a word of larger letters
    // (HtmlFormBounds::widestWord).
    static constexpr int kMaxWordLength = 1000;
    // The most characters a text refused for its nesting shows of its words.
    static constexpr int kMaxWordsShown = 20000;
    // The most characters of a text that a view showing a few pages at most reads (a
    // label, a message box); the first kMaxTitleLength of one shown as a title or a line
    // (the QML views' items). A view lays out all it is given, in a time that grows with
    // its length.
    static constexpr qsizetype kMaxShownLength = 64 * 1024;
    static constexpr qsizetype kMaxTitleLength = 1024;
    // The height a text's form may reach (see HtmlFormBounds), in a view of pages and in a
    // title: Qt's layout loops on a block placed below 2^23 pixels.
    static constexpr qint64 kMaxTextHeight = qint64(1) << 20;
    static constexpr qint64 kMaxTitleHeight = qint64(1) << 16;
    // What a view of text shows at most: a few pages (a label, a message box), or a title
    // or a line, whose tables hold kMaxHtmlTitleCells places at most.
    enum class Extent { Pages, Title };

    explicit GuardedTextDocument(QObject* parent = nullptr);
    GuardedTextDocument(const QStringList& folders, QObject* parent = nullptr);

    // Sets `html` as QTextDocument::setHtml() does, within the bounds of the guard: Qt's
    // reader is given only the form the program's own reader writes of it (htmlForm(): its
    // allowed elements, attributes and styles, its style sheets applied, every length and
    // count bounded, the sheets it links read from the folders, each file once); a text
    // beyond htmlNestsTooDeep() shows its words alone (the first kMaxWordsShown characters
    // of them); a word longer than kMaxWordLength, or as wide as that many letters of the
    // base font, gets a place to break its line after each such part (Qt lays out such a
    // word again for each line it fills), its
    // fonts are bounded as GuardedFonts bounds them, and the pictures of the text before are
    // let go. The document is left unmodified, as a text view leaves the text it is given.
    // Nothing of the text's words is cut: the text areas edit it.
    void setHtml(const QString& html);

    // A document that an editor of the user's own text edits (a text area): its words
    // are never given places to break, which would be written into the user's text when
    // it is stored again; the lines of a long word break anywhere instead
    // (LongWordWrap), which bounds its layout the same way.
    void keepWordsWhole();

    // The folders whose files the text may show; a relative reference is taken
    // inside the first. No folder: no file is read at all.
    void setFolders(const QStringList& folders);
    QStringList folders() const { return m_folders; }
    // Lets go of the pictures and style sheets read so far; called before another
    // text is set, so that only one text's are held.
    void forgetResources();

    // The folders a text of the user's or of a book shows pictures from: the book's
    // own folder (the base of relative references; none when empty) and the
    // current user's folder, which holds the books, the clips and the maps.
    static QStringList userFolders(const QString& bookFolder = QString());

    // `html` as a view that cannot guard its own reading (a label, a tool tip, a QML text
    // item in rich format) may show it: the form the program's own reader writes of its
    // first kMaxShownLength characters, or kMaxTitleLength for a title (from the tag or the
    // character that would pass them, an ellipsis), within the bounds of that view (a
    // title's tables within kMaxHtmlTitleCells places, its height within kMaxTitleHeight);
    // a text beyond htmlNestsTooDeep() as its words alone; a longer or wider word than
    // kMaxWordLength with places to break its line. Every picture the guard refuses is
    // left out, those it allows are named by their full address (a file's path, or the
    // picture written into the text again as what its bytes are); each picture is looked
    // at once, by its header, and no more than kMaxPictures of them. Qt's reader is given
    // nothing the program did not write.
    static QString shownHtml(const QString& html, const QStringList& folders, Extent extent = Extent::Pages);
    // `text` as a label or a message box set to `format` may show it: through
    // shownHtml() when that format shows it as rich text (given, or detected as Qt
    // detects it), as it is otherwise.
    static QString shownText(const QString& text, Qt::TextFormat format, const QStringList& folders = {});
    // `text` as a QML text item in styled format may show it, as a title or a line: its
    // pictures, the one thing that format reads, are taken out, its tags read and written
    // again as the format's reader reads them, within the bounds of a short text
    // (styledTextShown(), the first kMaxTitleLength characters).
    static QString shownStyledText(const QString& text);
    // `text` as a view of plain text that breaks a word anywhere may show it as a title or
    // a line: its first kMaxTitleLength characters (an ellipsis for the rest), a word
    // longer than kMaxWordLength with places to break its line, as shownHtml() bounds a
    // title. Qt lays out a word longer than its line in that mode again for each line it
    // fills (a word of 100 KB held a view for most of a second).
    static QString shownPlainTitle(const QString& text);

    // The file inside the folders that `name` refers to, as a canonical path; empty
    // when it lies elsewhere, is no plain file or is larger than the bound.
    QString allowedFile(const QUrl& name) const;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    // The picture `name` names within the bounds, decided once (loadResource() keeps
    // it); the empty picture when it is refused.
    QVariant picture(const QUrl& name);
    // `image` as the reader is given it in this thread: a pixmap in the program's own,
    // where the reader would make a new one, a format of its own, for every mention.
    QVariant shownPicture(const QImage& image);
    // The empty picture of a refusal, the same one for each.
    QVariant refusedPicture();
    bool readFile(const QUrl& name, QByteArray* bytes) const;

    QStringList m_folders;
    bool m_wordsWhole = false;
    QHash<QPair<int, QUrl>, QVariant> m_loaded;
    qint64 m_heldBytes = 0;
    int m_pictures = 0;
    QPixmap m_emptyPixmap;
};

// The guard of the QML views, set as their context property "TextGuard": a text
// of a book's, a server's or the user's data that a view shows in rich or styled
// format goes through it, so that what it names is never read, and so does one in plain
// format that breaks a word anywhere, so that a long word costs what a title does. The
// QML views show such texts in items of a line or a few (titles, labels, a cue, a
// notice): what they are given is bounded as a title is, to its first kMaxTitleLength
// characters.
class QmlTextGuard : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // For a text item in rich format: shownHtml() without folders, as a title.
    Q_INVOKABLE QString rich(const QString& html) const;
    // For a text item in styled format: shownStyledText().
    Q_INVOKABLE QString styled(const QString& text) const;
    // For a text item in plain format that may break a word anywhere: shownPlainTitle().
    Q_INVOKABLE QString plain(const QString& text) const;
};

} // namespace pgr
