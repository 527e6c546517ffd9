#pragma once

// Rich text that names files it must not show: a picture outside the book, an
// endless device, and a picture inside the book that must still show. Every view
// that shows a book's, a cloud state's, an export file's or a map archive's text
// is tried with the same texts.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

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

// A picture outside the book (60 x 60) and one inside it (40 x 40), in a
// temporary folder, or in the given book folder for the one inside.
class HostilePictures
{
public:
    static constexpr QSize kOutsideSize{60, 60};
    static constexpr QSize kInsideSize{40, 40};

    explicit HostilePictures(const QString& bookFolder = QString())
        : m_book(bookFolder.isEmpty() ? m_dir.filePath(QStringLiteral("libro")) : bookFolder)
    {
        QDir().mkpath(m_book);
        QDir().mkpath(m_dir.filePath(QStringLiteral("fuori")));
        save(outside(), kOutsideSize, Qt::red);
        save(inside(), kInsideSize, Qt::green);
    }

    QString book() const { return m_book; }
    QString outside() const { return m_dir.filePath(QStringLiteral("fuori/segreto.png")); }
    QString inside() const { return m_book + QStringLiteral("/immagini/verde.png"); }

    // The texts to try: a picture outside the book, the same by its address, a
    // background and a style sheet outside, and the endless device as a picture,
    // a background and a style sheet.
    QList<QPair<QString, QString>> refusedTexts() const
    {
        const QString out = outside();
        return {
            {QStringLiteral("picture outside"), QStringLiteral("<p>testo</p><img src=\"%1\">").arg(out)},
            {QStringLiteral("picture outside by address"),
             QStringLiteral("<p>testo</p><img src=\"%1\">").arg(QUrl::fromLocalFile(out).toString())},
            {QStringLiteral("background outside"),
             QStringLiteral("<p style=\"background-image: url(%1)\">testo</p>").arg(out)},
            {QStringLiteral("endless device"), QStringLiteral("<p>testo</p><img src=\"/dev/zero\">")},
            {QStringLiteral("endless device background"),
             QStringLiteral("<table background=\"/dev/zero\"><tr><td>testo</td></tr></table>")},
            {QStringLiteral("endless device style sheet"),
             QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"/dev/zero\"></head>"
                            "<body><p>testo</p></body></html>")},
        };
    }
    // The texts to try on a QML view's text item, where a bare path is looked for
    // among the program's own resources: the same things named by their address,
    // and a picture in character references (that a capitalised title keeps).
    QList<QPair<QString, QString>> refusedAddressTexts() const
    {
        const QString out = QUrl::fromLocalFile(outside()).toString();
        const QString device = QStringLiteral("file:///dev/zero");
        return {
            {QStringLiteral("picture outside"), QStringLiteral("testo<img src=\"%1\">").arg(out)},
            {QStringLiteral("picture outside in references"),
             QStringLiteral("testo<img src=\"%1\">").arg(characterReferences(out))},
            {QStringLiteral("endless device"), QStringLiteral("testo<img src=\"%1\">").arg(device)},
            {QStringLiteral("endless device background"),
             QStringLiteral("<table background=\"%1\"><tr><td>testo</td></tr></table>").arg(device)},
            {QStringLiteral("endless device style sheet"),
             QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"></head>"
                            "<body>testo</body></html>")
                 .arg(device)},
        };
    }
    QString insideText() const { return QStringLiteral("<p>testo</p><img src=\"%1\">").arg(inside()); }
    // A text of addRefusedRows() with this object's picture outside in place of "%OUT%".
    // ("%REF%" for it in character references).
    QString named(QString text) const
    {
        return text.replace(QStringLiteral("%OUT%"), outside())
            .replace(QStringLiteral("%REF%"), characterReferences(outside()));
    }
    // What the text asks for while it is parsed (a background or a style sheet; a
    // picture only when it is laid out): the file it names, or empty.
    QString askedWhileParsed(const QString& text) const
    {
        if (text.contains(QLatin1String("<img")))
            return {};
        return text.contains(QLatin1String("/dev/zero")) ? QStringLiteral("/dev/zero") : outside();
    }

private:
    static void save(const QString& path, QSize size, Qt::GlobalColor colour)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        QVERIFY(image.save(path, "PNG"));
    }

    QTemporaryDir m_dir;
    QString m_book;
};

// The rows of refusedTexts() in a data table of one text column, the picture outside
// written "%OUT%": each test makes its own pictures and puts them in (named()).
// With `addresses`, the rows of refusedAddressTexts().
inline void addRefusedRows(const char* column, bool addresses = false)
{
    QTest::addColumn<QString>(column);
    const HostilePictures names;
    for (const auto& [name, html] : addresses ? names.refusedAddressTexts() : names.refusedTexts()) {
        QTest::newRow(qPrintable(name)) << QString(html)
                                               .replace(characterReferences(names.outside()), QStringLiteral("%REF%"))
                                               .replace(names.outside(), QStringLiteral("%OUT%"));
    }
}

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

} // namespace pgr::test
