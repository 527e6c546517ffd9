/*
 * Produces small PDF files for tests along two routes. Painted documents go through QPdfWriter and
 * QPainter, page by page, with text and an optional picture. Documents that need a rotation, an
 * exact size or an empty page tree are lists of PDF objects written by hand, which one shared
 * function numbers, joins and indexes. A separate helper computes from constants, not from the
 * file, where a painted line lies, so those constants and the painting code have to change
 * together.
 */
#include "pdffixtures.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>

namespace pgr::test {

namespace {
// The left edge and first baseline repeat the default origin of FixturePage, so boxes computed
// from them fit only pages that keep that origin.
constexpr double kLeft = 72;
constexpr double kFirstBaseline = 100;
constexpr double kLineStep = 40;
constexpr int kFontPt = 20;
} // namespace

bool writeFixturePdf(const QString& path, const QList<FixturePage>& pages)
{
    // The first page's size is needed before painting starts, so an empty list is refused before
    // any writer exists.
    if (pages.isEmpty())
        return false;
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(pages.first().size);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(kFontPt);
    for (int i = 0; i < pages.size(); ++i) {
        const FixturePage& page = pages[i];
        // begin() has already opened the first page. Later pages set their size before newPage(),
        // because a page takes the size in force when it starts.
        if (i > 0) {
            writer.setPageSize(page.size);
            writer.newPage();
        }
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int l = 0; l < page.lines.size(); ++l)
            painter.drawText(page.origin + QPointF(0, kLineStep * l), page.lines[l]);
        if (page.picture) {
            const QSizeF points = page.size.size(QPageSize::Point);
            QImage picture(400, 300, QImage::Format_RGB32);
            QPainter p(&picture);
            QLinearGradient gradient(0, 0, 400, 300);
            gradient.setColorAt(0, QColor(30, 90, 200));
            gradient.setColorAt(1, QColor(240, 180, 40));
            p.fillRect(picture.rect(), gradient);
            // The moduli leave room for a 20-pixel square inside 400 x 300. For k = 11 the corner
            // is 407 % 380 = 27 and 583 % 280 = 23.
            for (int k = 0; k < 40; ++k)
                p.fillRect(QRect((k * 37) % 380, (k * 53) % 280, 20, 20), QColor((k * 50) % 255, 80, 120));
            p.end();
            painter.drawImage(QRectF(kLeft, points.height() / 2, points.width() - 2 * kLeft, points.height() / 3),
                              picture);
        }
    }
    return painter.end();
}

QRectF fixtureLineBox(int line, int characters)
{
    const double baseline = kFirstBaseline + kLineStep * line;
    return QRectF(kLeft, baseline - kFontPt, characters * kFontPt * 0.62, kFontPt * 1.3);
}

// Objects are numbered from 1 in list order, and the trailer names object 1 as the root, so the
// catalog must come first.
static bool writeRaw(const QString& path, const QList<QByteArray>& objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended. The header is 9 bytes long, so object
        // 1 starts at 9.
        offsets.append(int(out.size()));
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(out.size());
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // A cross-reference entry must be exactly 20 bytes: ten digits padded with zeros, then ten
    // more characters including the space before the newline.
    for (int offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(out) == out.size();
}

bool writeRotatedPdf(const QString& path, int rotate, const QString& text, int pages)
{
    const QByteArray content = "BT /F1 24 Tf 72 700 Td (" + text.toLatin1() + ") Tj ET";
    // Objects: 1 catalog, 2 page tree, 3 font, 4 contents, then one object per page.
    QByteArray kids;
    // Four fixed objects come first, so pages start at 5, and two pages give "5 0 R 6 0 R ". The
    // pages share one content stream.
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(5 + i) + " 0 R ";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    for (int i = 0; i < pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate " + QByteArray::number(rotate) +
                       " /Contents 4 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
    return writeRaw(path, objects);
}

bool writeSizedPdf(const QString& path, const QSizeF& points)
{
    const QByteArray content = "BT /F1 24 Tf 72 400 Td (Misura) Tj ET";
    // Twelve significant digits keep a width such as 595.27559, which the default of six would
    // round.
    return writeRaw(path,
                    {
                        "<< /Type /Catalog /Pages 2 0 R >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(points.width(), 'g', 12) +
                            " " + QByteArray::number(points.height(), 'g', 12) +
                            "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
                        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                    });
}

bool writeEmptyPdf(const QString& path)
{
    return writeRaw(path, {
                              "<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [] /Count 0 >>",
                          });
}

QList<FixturePage> bookPages(int count)
{
    QList<FixturePage> pages;
    for (int i = 0; i < count; ++i) {
        FixturePage page;
        page.picture = true;
        // On A4 the last baseline is at 100 + 11 * 40 = 540, below the picture's top at 421. The
        // picture is painted after the text and lies over rows 10 to 12.
        for (int l = 0; l < 12; ++l)
            page.lines << QStringLiteral("Pagina %1 riga %2: il gatto dorme sul tetto caldo").arg(i + 1).arg(l + 1);
        pages.append(page);
    }
    return pages;
}

} // namespace pgr::test
