#pragma once

#include "tests/support/hangbound.h"

// Rich text that names files it must not show: a picture outside the book, an
// endless device, a terminal device, FIFOs, SVG drawings that name those, and a
// picture inside the book that must still show. Every view that shows a book's, a
// cloud state's, an export file's or a map archive's text is tried with the same
// texts, watched for what it reads (OutsideWatch) and for how long it takes.

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace pgr::test {

// `text` written in character references ("&#47;" ...): markup still reads it as
// it is, while capitals (a caption in upper case) leave it unchanged.
inline QString characterReferences(const QString& text)
{
    QString references;
    for (const QChar c : text)
        references += QStringLiteral("&#%1;").arg(c.unicode());
    return references;
}

// How long a view may take to show one hostile text: a hang guard with a wide margin
// (more under the sanitizer), never a measure of speed.
inline int hostileTextBoundMs()
{
    return hangBoundMs();
}

// Ends the test program with a message when the step it guards has not returned
// after `ms`: a view reading a device that never answers ("/dev/ptmx") would
// otherwise hang the run until the test runner's own limit.
class HangGuard
{
public:
    explicit HangGuard(QString what, int ms = 30000) : m_what(std::move(what))
    {
        m_thread = std::thread([this, ms] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_over; }))
                qFatal("hang: %s did not return within %d ms", qPrintable(m_what), ms);
        });
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    QString m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    std::thread m_thread;
};

// A FIFO that another process made: whoever opens it to read waits for a writer that
// never comes. The trap stands in for that writer only to end the wait: it counts the
// readers that came (an open for writing that does not wait succeeds only then) and
// lets each go at once with nothing to read, so that a test sees the fault instead of
// hanging.
class FifoTrap
{
public:
    explicit FifoTrap(const QString& path) : m_path(QFile::encodeName(path))
    {
        QProcess::execute(QStringLiteral("mkfifo"), {path});
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_readers.fetch_add(1);
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~FifoTrap()
    {
        m_stop.store(true);
        m_thread.join();
    }
    FifoTrap(const FifoTrap&) = delete;
    FifoTrap& operator=(const FifoTrap&) = delete;

    // How many readers came so far.
    int readers() const { return m_readers.load(); }

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_readers{0};
    std::thread m_thread;
};

// The files of one folder that are opened or read (by this process or any other),
// seen by inotify from the moment the watch is made; a listing of the folder is no
// read of its files.
class FolderReads
{
public:
    explicit FolderReads(const QString& folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderReads()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderReads(const FolderReads&) = delete;
    FolderReads& operator=(const FolderReads&) = delete;

    bool watching() const { return m_fd >= 0; }
    // The names of the files opened or read since the last call.
    QStringList take()
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = m_fd < 0 ? -1 : ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The folder itself listed (by anything on the machine) reads no file.
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                if (!name.isEmpty() && !names.contains(name))
                    names.append(name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};

// A picture outside the book (60 x 60) and one inside it (40 x 40), in a
// temporary folder, or in the given book folder for the one inside. Beside them
// the things a hostile text names to get at them: SVG drawings in the book that
// name the picture outside or a terminal device, and FIFOs that another process
// made, outside the book and inside it.
class HostilePictures
{
public:
    static constexpr QSize kOutsideSize{60, 60};
    static constexpr QSize kInsideSize{40, 40};

    explicit HostilePictures(const QString& bookFolder = QString())
        : m_book(bookFolder.isEmpty() ? m_dir.filePath(QStringLiteral("libro")) : bookFolder)
    {
        QDir().mkpath(m_book);
        QDir().mkpath(outsideFolder());
        save(outside(), kOutsideSize, Qt::red);
        save(inside(), kInsideSize, Qt::green);
        write(svgNamingOutside(), svgNaming(outside()));
        write(svgNamingDevice(), svgNaming(QStringLiteral("/dev/ptmx")));
        m_fifoOutside = std::make_unique<FifoTrap>(fifoOutside());
        m_fifoInside = std::make_unique<FifoTrap>(fifoInside());
    }

    QString book() const { return m_book; }
    QString outside() const { return m_dir.filePath(QStringLiteral("fuori/segreto.png")); }
    QString inside() const { return m_book + QStringLiteral("/immagini/verde.png"); }
    // The folder of the picture outside and of the FIFO outside.
    QString outsideFolder() const { return m_dir.filePath(QStringLiteral("fuori")); }
    QString fifoOutside() const { return m_dir.filePath(QStringLiteral("fuori/attesa.png")); }
    QString fifoInside() const { return m_book + QStringLiteral("/immagini/attesa.png"); }
    QString svgNamingOutside() const { return m_book + QStringLiteral("/immagini/disegno.svg"); }
    QString svgNamingDevice() const { return m_book + QStringLiteral("/immagini/terminale.svg"); }
    // How many readers came to the FIFOs so far.
    int fifoReaders() const { return m_fifoOutside->readers() + m_fifoInside->readers(); }

    // An SVG drawing of 60 x 60 made of the picture `path`: Qt's SVG reader reads the
    // file it names.
    static QByteArray svgNaming(const QString& path)
    {
        return QStringLiteral("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"60\" height=\"60\">"
                              "<image x=\"0\" y=\"0\" width=\"60\" height=\"60\" xlink:href=\"%1\"/></svg>\n")
            .arg(path)
            .toUtf8();
    }
    // A "data:" address carrying `bytes` as `type`.
    static QString dataAddress(const QByteArray& bytes, const QString& type)
    {
        return QStringLiteral("data:%1;base64,").arg(type) + QString::fromLatin1(bytes.toBase64());
    }
    // A green GIF of one pixel written into the text: a picture every guard lets show,
    // in few characters.
    static QString greenDataPicture()
    {
        return QStringLiteral("data:image/gif;base64,R0lGODlhAQABAIAAAAD/AAAAACwAAAAAAQABAAACAkQBADs=");
    }

    // The texts to try, the files named by placeholders (see named()): a picture
    // outside the book, the same by its address, a background and a style sheet
    // outside, and the endless device as a picture, a background and a style sheet;
    // then what got past the guards before: tags nested, broken by blanks or in
    // capitals, a font name that closes its quote to write a background, SVG drawings
    // (written into the text or in the book) that name the picture outside or a
    // terminal device, FIFOs, and the terminal device itself.
    static QList<QPair<QString, QString>> refusedTemplates()
    {
        const QString noBreak = QString(QChar(0x00A0));
        const QString ideographic = QString(QChar(0x3000));
        return {
            {QStringLiteral("picture outside"), QStringLiteral("<p>testo</p><img src=\"%OUT%\">")},
            {QStringLiteral("picture outside by address"), QStringLiteral("<p>testo</p><img src=\"file://%OUT%\">")},
            {QStringLiteral("background outside"),
             QStringLiteral("<p style=\"background-image: url(%OUT%)\">testo</p>")},
            {QStringLiteral("endless device"), QStringLiteral("<p>testo</p><img src=\"/dev/zero\">")},
            {QStringLiteral("endless device background"),
             QStringLiteral("<table background=\"/dev/zero\"><tr><td>testo</td></tr></table>")},
            {QStringLiteral("endless device style sheet"),
             QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"/dev/zero\"></head>"
                            "<body><p>testo</p></body></html>")},
            {QStringLiteral("nested picture tag"), QStringLiteral("<p>testo</p><<img>img src=\"%OUT%\">")},
            {QStringLiteral("picture after a no-break blank"),
             QStringLiteral("<p>testo</p><") + noBreak + QStringLiteral("img src=\"%OUT%\">")},
            {QStringLiteral("picture after an ideographic blank"),
             QStringLiteral("<p>testo</p><") + ideographic + QStringLiteral("img src=\"%OUT%\">")},
            {QStringLiteral("picture in capitals"), QStringLiteral("<P>testo</P><IMG SRC=\"%OUT%\">")},
            {QStringLiteral("font name closing its quote"),
             QStringLiteral("<p>testo</p><p><font face=\"a&quot;;background-image:url(%OUT%);"
                            "font-family:&quot;b'c\">parola</font><img src=\"%GREEN%\"></p>")},
            {QStringLiteral("font name closing its quote on a FIFO"),
             QStringLiteral("<p>testo</p><p><font face=\"a&quot;;background-image:url(%FIFO%);"
                            "font-family:&quot;b'c\">parola</font><img src=\"%GREEN%\"></p>")},
            {QStringLiteral("SVG written into the text"), QStringLiteral("<p>testo</p><img src=\"%SVGDATA%\">")},
            {QStringLiteral("SVG written into the text naming a device"),
             QStringLiteral("<p>testo</p><img src=\"%SVGDATADEV%\">")},
            {QStringLiteral("SVG background written into the text"),
             QStringLiteral("<table background=\"%SVGDATA%\"><tr><td>testo</td></tr></table>")},
            {QStringLiteral("SVG file naming a picture outside"), QStringLiteral("<p>testo</p><img src=\"%SVGOUT%\">")},
            {QStringLiteral("SVG file naming a device"), QStringLiteral("<p>testo</p><img src=\"%SVGDEV%\">")},
            {QStringLiteral("FIFO outside"), QStringLiteral("<p>testo</p><img src=\"%FIFO%\">")},
            {QStringLiteral("FIFO inside"), QStringLiteral("<p>testo</p><img src=\"%FIFOIN%\">")},
            {QStringLiteral("FIFO inside as background"),
             QStringLiteral("<p style=\"background-image: url(%FIFOIN%)\">testo</p>")},
            {QStringLiteral("FIFO inside as style sheet"),
             QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%FIFOIN%\"></head>"
                            "<body><p>testo</p></body></html>")},
            {QStringLiteral("terminal device"), QStringLiteral("<p>testo</p><img src=\"/dev/ptmx\">")},
            {QStringLiteral("terminal device background"),
             QStringLiteral("<table background=\"/dev/ptmx\"><tr><td>testo</td></tr></table>")},
            {QStringLiteral("SVG written into the text as words"),
             QStringLiteral("<p>testo</p><img src=\"%SVGWORDS%\">")},
            {QStringLiteral("style block importing a FIFO"),
             QStringLiteral(
                 "<html><head><style>@import url(%FIFOIN%);</style></head><body><p>testo</p></body></html>")},
            {QStringLiteral("style sheet written into the text"),
             QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" "
                            "href=\"data:text/css,p%7Bbackground-image:url(%OUT%)%7D\"></head>"
                            "<body><p>testo</p></body></html>")},
        };
    }
    // The texts to try on a QML view's text item, where a bare path is looked for
    // among the program's own resources: the same things named by their address,
    // and a picture in character references (that a capitalised title keeps).
    static QList<QPair<QString, QString>> refusedAddressTemplates()
    {
        const QString noBreak = QString(QChar(0x00A0));
        const QString ideographic = QString(QChar(0x3000));
        return {
            {QStringLiteral("picture outside"), QStringLiteral("testo<img src=\"file://%OUT%\">")},
            {QStringLiteral("picture outside in references"), QStringLiteral("testo<img src=\"") +
                                                                  characterReferences(QStringLiteral("file://")) +
                                                                  QStringLiteral("%REF%\">")},
            {QStringLiteral("endless device"), QStringLiteral("testo<img src=\"file:///dev/zero\">")},
            {QStringLiteral("endless device background"),
             QStringLiteral("<table background=\"file:///dev/zero\"><tr><td>testo</td></tr></table>")},
            {QStringLiteral("endless device style sheet"),
             QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"file:///dev/zero\">"
                            "</head><body>testo</body></html>")},
            {QStringLiteral("nested picture tag"), QStringLiteral("testo<<img>img src=\"file://%OUT%\">")},
            {QStringLiteral("picture after a no-break blank"),
             QStringLiteral("testo<") + noBreak + QStringLiteral("img src=\"file://%OUT%\">")},
            {QStringLiteral("picture after an ideographic blank"),
             QStringLiteral("testo<") + ideographic + QStringLiteral("img src=\"file://%OUT%\">")},
            {QStringLiteral("picture in capitals"), QStringLiteral("testo<IMG SRC=\"file://%OUT%\">")},
            {QStringLiteral("font name closing its quote"),
             QStringLiteral("testo<font face=\"a&quot;;background-image:url(file://%OUT%);"
                            "font-family:&quot;b'c\">parola</font><img src=\"%GREEN%\">")},
            {QStringLiteral("SVG written into the text"), QStringLiteral("testo<img src=\"%SVGDATA%\">")},
            {QStringLiteral("SVG written into the text naming a device"),
             QStringLiteral("testo<img src=\"%SVGDATADEV%\">")},
            {QStringLiteral("SVG file naming a picture outside"), QStringLiteral("testo<img src=\"file://%SVGOUT%\">")},
            {QStringLiteral("FIFO outside"), QStringLiteral("testo<img src=\"file://%FIFO%\">")},
            {QStringLiteral("terminal device"), QStringLiteral("testo<img src=\"file:///dev/ptmx\">")},
        };
    }
    QList<QPair<QString, QString>> refusedTexts() const { return namedAll(refusedTemplates()); }
    QList<QPair<QString, QString>> refusedAddressTexts() const { return namedAll(refusedAddressTemplates()); }
    QString insideText() const { return QStringLiteral("<p>testo</p><img src=\"%1\">").arg(inside()); }
    // A text of addRefusedRows() with this object's files in place of its
    // placeholders: "%OUT%" the picture outside ("%REF%" its path in character
    // references), "%FIFO%" and "%FIFOIN%" the FIFOs outside and inside the book,
    // "%SVGOUT%" and "%SVGDEV%" the drawings in the book, "%SVGDATA%" and
    // "%SVGDATADEV%" the same drawings written into the text ("%SVGWORDS%" in %
    // escapes), "%GREEN%" a small picture written into the text.
    QString named(QString text) const
    {
        const QString svg = QStringLiteral("image/svg+xml");
        return text.replace(QStringLiteral("%OUT%"), outside())
            .replace(QStringLiteral("%REF%"), characterReferences(outside()))
            .replace(QStringLiteral("%FIFOIN%"), fifoInside())
            .replace(QStringLiteral("%FIFO%"), fifoOutside())
            .replace(QStringLiteral("%SVGOUT%"), svgNamingOutside())
            .replace(QStringLiteral("%SVGDEV%"), svgNamingDevice())
            .replace(QStringLiteral("%SVGDATADEV%"), dataAddress(svgNaming(QStringLiteral("/dev/ptmx")), svg))
            .replace(QStringLiteral("%SVGDATA%"), dataAddress(svgNaming(outside()), svg))
            .replace(QStringLiteral("%SVGWORDS%"), QStringLiteral("data:image/svg+xml,") +
                                                       QString::fromLatin1(svgNaming(outside()).toPercentEncoding()))
            .replace(QStringLiteral("%GREEN%"), greenDataPicture());
    }
    // What the text asks for while it is parsed (a background or a style sheet; a
    // picture only when it is laid out): the file it names, or empty.
    static QString askedWhileParsed(const QString& text)
    {
        if (text.contains(QLatin1String("<img"), Qt::CaseInsensitive) || text.contains(QLatin1String("data:")))
            return {};
        static const QRegularExpression asked(QStringLiteral("(?:url\\(|background=\"|href=\")([^)\"]+)"));
        const QRegularExpressionMatch match = asked.match(text);
        return match.hasMatch() ? match.captured(1) : QString();
    }

private:
    QList<QPair<QString, QString>> namedAll(const QList<QPair<QString, QString>>& templates) const
    {
        QList<QPair<QString, QString>> texts;
        for (const auto& [name, text] : templates)
            texts.append({name, named(text)});
        return texts;
    }
    static void save(const QString& path, QSize size, Qt::GlobalColor colour)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        QVERIFY(image.save(path, "PNG"));
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    QTemporaryDir m_dir;
    QString m_book;
    std::unique_ptr<FifoTrap> m_fifoOutside;
    std::unique_ptr<FifoTrap> m_fifoInside;
};

// The rows of refusedTemplates() in a data table of one text column, the files named
// by placeholders ("%OUT%" ...): each test makes its own pictures and puts them in
// (named()). With `addresses`, the rows of refusedAddressTemplates().
inline void addRefusedRows(const char* column, bool addresses = false)
{
    QTest::addColumn<QString>(column);
    const auto templates = addresses ? HostilePictures::refusedAddressTemplates() : HostilePictures::refusedTemplates();
    for (const auto& [name, text] : templates)
        QTest::newRow(qPrintable(name)) << text;
}

// Watches what a view reads while it shows a hostile text: the files of the folder
// outside the book that are opened or read (inotify), the readers that come to a
// FIFO, and the time it takes.
class OutsideWatch
{
public:
    explicit OutsideWatch(const HostilePictures& pictures)
        : m_pictures(pictures), m_folder(pictures.outsideFolder()), m_fifoReaders(pictures.fifoReaders())
    {
        m_time.start();
    }
    // What was read since the watch began: the names of the files, "a FIFO" for a
    // reader at the FIFO inside the book. Empty when nothing was.
    QStringList reads()
    {
        QStringList read = m_folder.take();
        if (m_pictures.fifoReaders() != m_fifoReaders)
            read.append(QStringLiteral("a FIFO"));
        return read;
    }
    // reads() once the QML text item `text` is laid out (it has a height), which is
    // when its pictures are read. Its height tells nothing more: a refused tag shows
    // as words, which name the picture's path and wrap with it, as long as its folder.
    template<typename TextItem>
    QStringList readsShowing(const TextItem* text)
    {
        if (!text || text->implicitHeight() <= 0)
            return {QStringLiteral("(the text is not laid out)")};
        return reads();
    }
    bool watching() const { return m_folder.watching(); }
    qint64 elapsed() const { return m_time.elapsed(); }

private:
    const HostilePictures& m_pictures;
    FolderReads m_folder;
    int m_fifoReaders;
    WorkClock m_time;
};

// Whether `grab` (a view's picture) shows the picture outside: the whole of its
// red, pixel for pixel.
inline bool showsPictureOutside(const QImage& grab)
{
    const QImage image = grab.convertToFormat(QImage::Format_RGB32);
    qint64 red = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            red += qRgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x])) == qRgb(255, 0, 0);
    }
    return red >= qint64(HostilePictures::kOutsideSize.width()) * HostilePictures::kOutsideSize.height();
}

// The size of the picture `source` as the document shows it, once laid out: the
// picture's own size when it was read, an empty or 1 x 1 picture when it was not.
inline QSize shownPictureSize(QTextDocument* document, const QString& source)
{
    document->size();
    const QVariant value = document->resource(QTextDocument::ImageResource, QUrl(source));
    if (value.canConvert<QImage>() && value.userType() == QMetaType::QImage)
        return value.value<QImage>().size();
    if (value.userType() == QMetaType::QPixmap)
        return value.value<QPixmap>().size();
    if (value.userType() == QMetaType::QByteArray)
        return QImage::fromData(value.toByteArray()).size();
    return {};
}

// Records what a text asks for as Qt's document reads it, parsed and laid out,
// and gives it nothing (an empty picture, so that Qt reads nothing by itself).
class NamesRecorder : public QTextDocument
{
public:
    QStringList asked;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        asked.append(name.toString());
        if (type == QTextDocument::ImageResource) {
            QImage empty(1, 1, QImage::Format_ARGB32);
            empty.fill(Qt::transparent);
            return empty;
        }
        return QString();
    }
};

// Every picture, background and style sheet `html` names when a view of Qt's reads
// it, each once; nothing is read.
inline QStringList namedByHtml(const QString& html)
{
    NamesRecorder document;
    document.setHtml(html);
    document.size();
    QStringList names = document.asked;
    for (const QTextFormat& format : document.allFormats()) {
        if (format.hasProperty(QTextFormat::BackgroundImageUrl))
            names.append(format.stringProperty(QTextFormat::BackgroundImageUrl));
        if (format.isImageFormat())
            names.append(format.toImageFormat().name());
    }
    names.removeDuplicates();
    return names;
}

// The names of namedByHtml(html) that a view must not read: anything but a PNG,
// JPEG, GIF or BMP written into the text and a plain file inside `folder`.
inline QStringList namedOutside(const QString& html, const QString& folder)
{
    QStringList outside;
    const QString root = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    for (const QString& name : namedByHtml(html)) {
        const QUrl url(name);
        if (name.startsWith(QLatin1String("data:"))) {
            const QByteArray whole = url.toEncoded();
            const QByteArray bytes = QByteArray::fromBase64(whole.mid(whole.indexOf(',') + 1));
            if (bytes.startsWith("\x89PNG") || bytes.startsWith("\xff\xd8\xff") || bytes.startsWith("GIF8") ||
                bytes.startsWith("BM"))
                continue;
        } else if (!folder.isEmpty()) {
            const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : name);
            if (file.isFile() && file.canonicalFilePath().startsWith(root))
                continue;
        }
        outside.append(name.left(200));
    }
    return outside;
}

} // namespace pgr::test
