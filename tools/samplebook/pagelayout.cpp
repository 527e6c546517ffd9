/*
 * Draws the pages of a school book with QPainter: a unit's opener, lessons and review, a
 * worksheet, the credits and the cover. drawUnitPage() whitens the page and picks the routine for
 * the index. Each unit routine works down the page with a running y, adding the heights that
 * drawHtml() returns and the bottoms that drawTag() and drawNote() answer, so a longer text pushes
 * down what follows it. The Spot rectangles are built from that same y while drawing, which is why
 * they match the printed page. Changes of pen, brush and font are enclosed in save() and
 * restore(), so one step does not colour the next.
 */
#include "pagelayout.h"

#include "pagetext.h"
#include "pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace samplebook {

namespace {

const QColor kTeacher(0xc6, 0x28, 0x28);

// Searches the book's sections in order, and the first one whose id equals the unit's section
// wins. A unit whose section is not listed gets an empty string, so its heading is simply left
// blank.
QString sectionTitle(const Unit& unit)
{
    for (const Section& s : book().sections) {
        if (s.id == unit.section)
            return s.title;
    }
    return QString();
}

// The running head: a band in the unit's light colour with the unit's name.
void drawRunningHead(QPainter& p, const Unit& unit, bool annotated)
{
    p.fillRect(QRectF(0, 0, kPageWidth, 30), unit.light);
    // The accent rule starts where the band ends, at 30, and closes the head at 32.5. The lesson
    // and review pages place their tag at y = 50, clear of it.
    p.fillRect(QRectF(0, 30, kPageWidth, 2.5), unit.accent);
    drawTextLine(p, QRectF(kLeft, 0, kWidth, 30), (unit.label() + QStringLiteral(" · ") + unit.title).toUpper(),
                 sans(8.5, true), unit.accent);
    // The right end of the head holds either the teacher's mark or the section title, as both use
    // the same rectangle; an annotated page therefore does not show its section.
    if (annotated) {
        drawTextLine(p, QRectF(kLeft, 0, kWidth, 30), QStringLiteral("COPIA DEL DOCENTE"), sans(8.5, true), kTeacher,
                     Qt::AlignRight | Qt::AlignVCenter);
    } else {
        drawTextLine(p, QRectF(kLeft, 0, kWidth, 30), sectionTitle(unit), sans(7.5), QColor(0x55, 0x55, 0x55),
                     Qt::AlignRight | Qt::AlignVCenter);
    }
}

// The folio: the printed page number on the outer side, the book's title inside.
void drawFolio(QPainter& p, int number)
{
    // Odd numbers are right-hand pages. Page 7 has its disc at x 517 to 539 and the title
    // left-aligned from 56; page 8 has the disc at 56 to 78 and the title right-aligned, ending at
    // 539.
    const bool right = number % 2 == 1;
    const QRectF circle(right ? kRight - 22 : kLeft, kPageHeight - 44, 22, 22);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x44, 0x44, 0x44));
    p.drawEllipse(circle);
    p.restore();
    drawTextLine(p, circle, QString::number(number), sans(9, true), Qt::white, Qt::AlignCenter);
    // Thirty points are kept free for the disc, 22 wide, and a gap of 8. On an even page the
    // rectangle also moves right by those 30 points, so the title cannot run under the number.
    const QRectF title(right ? kLeft : kLeft + 30, kPageHeight - 44, kWidth - 30, 22);
    drawTextLine(p, title, book().title, sans(7.5), QColor(0x77, 0x77, 0x77),
                 (right ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
}

// Draws a filled label at the left margin, as wide as its text, and returns its lower edge so that
// the caller can continue below: a tag at y = 50 returns 68.
qreal drawTag(QPainter& p, qreal y, const QString& text, const QColor& color)
{
    p.save();
    // The font has to be on the painter before fontMetrics() is asked, and has to equal the one
    // given to drawTextLine() below; otherwise the 8 points of padding on each side would no
    // longer be even.
    p.setFont(sans(8.5, true));
    const qreal w = p.fontMetrics().horizontalAdvance(text) + 16;
    const QRectF tag(kLeft, y, w, 18);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(tag, 4, 4);
    p.restore();
    drawTextLine(p, tag, text, sans(8.5, true), Qt::white, Qt::AlignCenter);
    return tag.bottom();
}

// Lets the picture paint inside a rounded clip and then draws the border over its edge. The
// picture is called without a check, so each lesson needs one.
void drawPictureFrame(QPainter& p, const QRectF& r, Picture picture, const QColor& accent)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(r, 6, 6);
    p.setClipPath(clip);
    picture(p, r);
    // The border is centred on the clip's outline, so with the clip still on, the outer half of
    // its stroke would be cut away.
    p.setClipping(false);
    p.setPen(QPen(accent, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 6, 6);
    p.restore();
}

// A framed note with its title on the left ("Ricorda", "Prova tu"); answers its
// rectangle.
QRectF drawNote(QPainter& p, qreal y, const QString& title, const QString& html, const QColor& border,
                const QColor& fill)
{
    // The text is measured first because the frame must be painted underneath it. The 22 points
    // are the 11 above and below the text: a text 30 high gives a frame of 52, one of 15 would
    // give 37 and is raised to 44.
    const QRectF frame(kLeft, y, kWidth, qMax(44.0, htmlHeight(p, kWidth - 100, html, serif(10.5)) + 22));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1.2));
    p.setBrush(fill);
    p.drawRoundedRect(frame, 8, 8);
    p.restore();
    drawTextLine(p, QRectF(kLeft + 10, y, 76, frame.height()), title, sans(10, true), border);
    // Width, font and alignment must stay the same as in the htmlHeight() call above, or the lines
    // break differently and the text no longer fits its frame. The text starts 90 points in and is
    // 100 narrower than the frame, which leaves 10 at the right.
    drawHtml(p, QPointF(kLeft + 90, y + 11), kWidth - 100, html, serif(10.5), kInk, Qt::AlignLeft);
    return frame;
}

// Lays out a unit's first page: the picture with its title band in fixed places down to y = 410,
// then the introduction, goals and keywords, which flow from y = 440. It takes no annotated flag,
// so both copies get the same opener.
QList<Spot> drawOpener(QPainter& p, const Unit& unit)
{
    QList<Spot> spots;
    const QRectF art(0, 0, kPageWidth, 410);
    unit.openerPicture(p, art);
    // A veil for the section name at the top, the unit's band at the bottom.
    p.fillRect(QRectF(0, 0, kPageWidth, 28), QColor(255, 255, 255, 190));
    drawTextLine(p, QRectF(kLeft, 0, kWidth, 28), sectionTitle(unit).toUpper(), sans(8.5, true), unit.accent);
    const QRectF band(0, 338, kPageWidth, 72);
    p.fillRect(band, unit.accent);
    drawTextLine(p, QRectF(kLeft, 342, kWidth, 22), unit.label().toUpper(), sans(12, true), QColor(255, 255, 255, 220));
    drawTextLine(p, QRectF(kLeft, 362, kWidth, 42), unit.title, sans(28, true), Qt::white);

    qreal y = 440;
    y += drawHtml(p, QPointF(kLeft, y), kWidth, unit.intro, serif(12, false, true), kInk) + 22;
    drawTextLine(p, QRectF(kLeft, y, kWidth, 20), QStringLiteral("In questa unità imparerai a:"), sans(12, true),
                 unit.accent);
    y += 26;
    for (const QString& goal : unit.goals) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(unit.accent);
        // The bullet's centre lies 8 points below the top of the text, level with the first line,
        // so a goal of several lines still has its dot at the start.
        p.drawEllipse(QPointF(kLeft + 6, y + 8), 3.2, 3.2);
        p.restore();
        y += drawHtml(p, QPointF(kLeft + 18, y), kWidth - 18, goal, serif(11), kInk, Qt::AlignLeft) + 5;
    }
    y += 20;
    drawTextLine(p, QRectF(kLeft, y, kWidth, 22), QStringLiteral("Parole chiave"), sans(12, true), unit.accent);
    // The glossary icon sits at the right end of the keywords' heading.
    spots.append({Spot::Glossary, QRectF(kRight - 28, y - 3, 28, 28)});
    y += 30;
    qreal x = kLeft;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const QString& word : unit.keywords) {
        // Set before measuring, since the chip's width comes from the painter's current font. The
        // 22 extra points give 11 on each side, equal to the corner radius, so the text stays
        // clear of the round ends.
        p.setFont(sans(10, true));
        const qreal w = p.fontMetrics().horizontalAdvance(word) + 22;
        const QRectF chip(x, y, w, 22);
        p.setPen(QPen(unit.accent, 1));
        p.setBrush(unit.light);
        p.drawRoundedRect(chip, 11, 11);
        p.setPen(unit.accent);
        p.drawText(chip, Qt::AlignCenter, word);
        // Only x moves on, so the chips form a single row. The keywords of a unit must fit
        // together in the 483 points between the margins.
        x += w + 10;
    }
    p.restore();
    y += 36;
    drawHtml(p, QPointF(kLeft, y), kWidth,
             QStringLiteral("Le parole chiave sono spiegate nel <b>glossario</b>: aprilo con il pulsante qui sopra."),
             serif(9.5, false, true), QColor(0x55, 0x55, 0x55), Qt::AlignLeft);
    drawFolio(p, unit.firstPage);
    return spots;
}

// Draws lesson 1 or 2 of the unit. The number counts from 1 and is also the page's offset from the
// opener; lessons.at() needs an entry at number - 1, so a unit must have both lessons.
QList<Spot> drawLesson(QPainter& p, const Unit& unit, int number, bool annotated)
{
    const Lesson& lesson = unit.lessons.at(number - 1);
    // The opener is printed as firstPage, the lessons as the next two and the review as firstPage
    // + 3. With firstPage 6, lesson 2 is page 8 and the review page 9.
    const int folio = unit.firstPage + number;
    QList<Spot> spots;
    drawRunningHead(p, unit, annotated);
    qreal y = drawTag(p, 50, QStringLiteral("LEZIONE %1").arg(number), unit.accent) + 8;
    // The title is 110 points narrower than the column and ends at x = 429. The audio spot starts
    // at 439, so the two never meet, and the title keeps this width when there is no reading.
    drawTextLine(p, QRectF(kLeft, y, kWidth - 110, 34), lesson.title, sans(21, true), unit.accent);
    if (!lesson.reading.file.isEmpty())
        spots.append({Spot::Audio, QRectF(kRight - 100, y + 5, 100, 25)});
    y += 46;
    for (const QString& paragraph : lesson.paragraphs)
        y += drawHtml(p, QPointF(kLeft, y), kWidth, paragraph, serif(10.5), kInk) + 7;
    y += 6;
    const QRectF art(kLeft + 30, y, kWidth - 60, 240);
    drawPictureFrame(p, art, lesson.picture, unit.accent);
    // Each lesson has one legend spot, in a different place: in the picture's upper right corner
    // for lesson 2, on the edge of the first note for lesson 1.
    if (number == 2)
        spots.append({Spot::Legend, QRectF(art.right() - 30, art.top() + 6, 24, 24)});
    y = art.bottom() + 5;
    y += drawHtml(p, QPointF(art.left(), y), art.width(), lesson.caption, serif(8.5, false, true),
                  QColor(0x55, 0x55, 0x55), Qt::AlignCenter) +
         14;
    drawTextLine(p, QRectF(kLeft, y, kWidth, 22), lesson.subtitle, sans(13, true), unit.accent);
    y += 27;
    for (const QString& paragraph : lesson.more)
        y += drawHtml(p, QPointF(kLeft, y), kWidth, paragraph, serif(10.5), kInk) + 7;
    y += 8;
    const QRectF remember = drawNote(p, y, QStringLiteral("RICORDA"), lesson.remember, unit.accent, unit.light);
    // Twelve points above the note's top with a height of 24 puts the icon's middle on the frame
    // line.
    if (number == 1)
        spots.append({Spot::Legend, QRectF(remember.right() - 30, remember.top() - 12, 24, 24)});
    y = remember.bottom() + 12;
    y = drawNote(p, y, QStringLiteral("PROVA TU"), lesson.tryIt, QColor(0xe2, 0x6a, 0x2c), QColor(0xfd, 0xf0, 0xe6))
            .bottom() +
        16;
    // The row takes up space only when there is a worksheet file. Without one y stays put and the
    // teacher's note moves up into its place.
    if (!lesson.worksheet.file.isEmpty()) {
        spots.append({Spot::Worksheet, QRectF(kLeft, y, 28, 28)});
        drawTextLine(p, QRectF(kLeft + 38, y, kWidth - 38, 28), lesson.worksheet.title, sans(10.5, true),
                     QColor(0xe2, 0x6a, 0x2c));
        y += 34;
    }
    if (annotated) {
        drawHtml(p, QPointF(kLeft, y), kWidth,
                 number == 1 ? QStringLiteral("Nota per la classe: far osservare un cubetto di ghiaccio che fonde "
                                              "in un bicchiere durante la lezione.")
                             : QStringLiteral("Nota per la classe: collegare il ciclo dell'acqua al meteo della "
                                              "settimana."),
                 serif(10, false, true), kTeacher, Qt::AlignLeft);
    }
    drawFolio(p, folio);
    return spots;
}

// Draws the unit's fourth page: the written exercises, a drawing task, the review link, the answer
// key and the links to the interactive exercises. The annotated flag adds the answers on the
// writing lines; the key is printed in both copies and reported as a Box spot.
QList<Spot> drawReview(QPainter& p, const Unit& unit, bool annotated)
{
    QList<Spot> spots;
    const int folio = unit.firstPage + 3;
    drawRunningHead(p, unit, annotated);
    qreal y = drawTag(p, 50, QStringLiteral("VERIFICA"), QColor(0xe2, 0x6a, 0x2c)) + 8;
    drawTextLine(p, QRectF(kLeft, y, kWidth, 34), QStringLiteral("Mettiti alla prova"), sans(21, true), unit.accent);
    y += 50;
    int n = 1;
    for (const Exercise& e : unit.exercises) {
        drawNumberBadge(p, y, n, unit.accent);
        // Only the first exercise of unit 2 carries a legend icon on this page.
        if (n == 1 && unit.number == 2)
            spots.append({Spot::Legend, QRectF(kRight - 24, y - 2, 24, 24)});
        QString text = e.text;
        // The pupil writes on the line below the question.
        text.replace(QStringLiteral("____"), QStringLiteral("…"));
        // The question is plain text and is escaped, so a sign such as < prints as typed. The kind
        // is joined in as HTML, between the bold tags.
        y += drawHtml(p, QPointF(kLeft + 30, y + 1), kWidth - 30,
                      QStringLiteral("<b>") + e.kind + QStringLiteral(".</b> ") + text.toHtmlEscaped(), serif(11), kInk,
                      Qt::AlignLeft);
        // The line where the answer is written.
        y += 24;
        p.save();
        p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 0.8));
        p.drawLine(QPointF(kLeft + 30, y), QPointF(kRight, y));
        p.restore();
        if (annotated) {
            // The answer's box ends 2 points above the writing line and the text is aligned to its
            // bottom, so it stands on the line as handwriting would. It takes no extra height, and
            // both copies keep the same positions and spots.
            drawTextLine(p, QRectF(kLeft + 40, y - 22, kWidth - 40, 20), e.answer, serif(12, true, true), kTeacher,
                         Qt::AlignLeft | Qt::AlignBottom);
        }
        y += 22;
        ++n;
    }
    // The last exercise: a drawing.
    drawNumberBadge(p, y, n, unit.accent);
    y +=
        drawHtml(p, QPointF(kLeft + 30, y + 1), kWidth - 30,
                 QStringLiteral("<b>Disegna.</b> ") + unit.drawPrompt.toHtmlEscaped(), serif(11), kInk, Qt::AlignLeft) +
        10;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(unit.accent, 1, Qt::DashLine));
    // No brush is set here; the frame stays hollow because a painter starts with none and the
    // steps before it restore theirs.
    p.drawRoundedRect(QRectF(kLeft + 30, y, kWidth - 30, 150), 8, 8);
    p.restore();
    y += 170;
    // The review link.
    spots.append({Spot::PageLink, QRectF(kLeft, y, 28, 28)});
    drawTextLine(p, QRectF(kLeft + 38, y, kWidth - 38, 28), unit.reviewText, sans(10.5, true), QColor(0x6a, 0x4c, 0x9c),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap);
    y += 44;
    // The answer key under a cover that the toggle shows and hides.
    drawTextLine(p, QRectF(kLeft, y, kWidth, 28), QStringLiteral("Controlla le risposte"), sans(13, true), unit.accent);
    spots.append({Spot::Toggle, QRectF(kRight - 28, y, 28, 28)});
    y += 36;
    QString key;
    // The numbers are counted from 1 over the same list as the badges above, so key and questions
    // agree. Two fixed spaces and a normal one follow each answer, and the line may break at the
    // normal one.
    for (int i = 0; i < unit.exercises.size(); ++i)
        key += QStringLiteral("<b>%1.</b> %2&nbsp;&nbsp; ").arg(i + 1).arg(unit.exercises.at(i).answer.toHtmlEscaped());
    // Measured with the width and font used for drawing below: 12 points are left free at each
    // side, 10 above and 10 below. The same rectangle becomes the Box spot, so the cover fits
    // however long the key grows.
    const QRectF keyBox(kLeft, y, kWidth, htmlHeight(p, kWidth - 24, key, serif(10)) + 20);
    p.save();
    p.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 0.8, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(keyBox);
    p.restore();
    drawHtml(p, QPointF(kLeft + 12, y + 10), kWidth - 24, key, serif(10), kInk, Qt::AlignLeft);
    spots.append({Spot::Box, keyBox});
    // The exercises that the program corrects, side by side under the key.
    y = keyBox.bottom() + 16;
    qreal x = kLeft;
    for (const auto& [kind, title] :
         {std::pair{Spot::Sheet, unit.sheet.linkTitle}, std::pair{Spot::Qti, unit.qti.linkTitle}}) {
        // A missing title gives neither spot nor text, and x stays where it is, so a lone second
        // link takes the left place. With both, the icons stand at x = 56 and 297.5.
        if (title.isEmpty())
            continue;
        spots.append({kind, QRectF(x, y, 28, 28)});
        drawTextLine(p, QRectF(x + 36, y, kWidth / 2 - 40, 28), title, sans(10, true), unit.accent,
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap);
        x += kWidth / 2;
    }
    drawFolio(p, folio);
    return spots;
}

} // namespace

// Whitens the whole page, then draws page 0 as the opener and 1 and 2 as lessons, where the index
// serves as the lesson number. Every other index gives the review page, so the caller has to keep
// to 0 to 3.
QList<Spot> drawUnitPage(QPainter& p, const Unit& unit, int index, bool annotated)
{
    p.fillRect(QRectF(0, 0, kPageWidth, kPageHeight), Qt::white);
    switch (index) {
    case 0:
        return drawOpener(p, unit);
    case 1:
    case 2:
        return drawLesson(p, unit, index, annotated);
    default:
        return drawReview(p, unit, annotated);
    }
}

// Fills one page from top to bottom: coloured head, name line, steps, a drawing frame 300 points
// high and lines for notes. The steps decide how far down the rest begins.
void drawWorksheetPage(QPainter& p, const Unit& unit, const Worksheet& sheet)
{
    p.fillRect(QRectF(0, 0, kPageWidth, kPageHeight), Qt::white);
    p.fillRect(QRectF(0, 0, kPageWidth, 80), QColor(0xe2, 0x6a, 0x2c));
    drawTextLine(p, QRectF(kLeft, 14, kWidth, 20), QStringLiteral("SCHEDA DI LAVORO · ") + unit.label().toUpper(),
                 sans(9, true), QColor(255, 255, 255, 220));
    QString title = sheet.title;
    // The head already says what kind of page this is, so the prefix is dropped from the title and
    // the first letter raised: "Scheda di lavoro: il ghiaccio" becomes "Il ghiaccio". An empty
    // title stays empty.
    title.remove(QStringLiteral("Scheda di lavoro: "));
    drawTextLine(p, QRectF(kLeft, 34, kWidth, 36), title.left(1).toUpper() + title.mid(1), sans(20, true), Qt::white);
    drawTextLine(p, QRectF(kLeft, 96, kWidth, 20),
                 QStringLiteral("Nome ______________________   Classe ______   Data ____________"), sans(10), kInk);
    qreal y = 136;
    drawTextLine(p, QRectF(kLeft, y, kWidth, 20), QStringLiteral("Che cosa devi fare"), sans(12, true),
                 QColor(0xe2, 0x6a, 0x2c));
    y += 28;
    int n = 1;
    for (const QString& step : sheet.steps) {
        // The number is filled in before the step is appended, so a percent sign followed by a
        // digit in the step's own text is not taken for a placeholder.
        y += drawHtml(p, QPointF(kLeft, y), kWidth, QStringLiteral("<b>%1.</b> ").arg(n++) + step.toHtmlEscaped(),
                      serif(11), kInk, Qt::AlignLeft) +
             8;
    }
    y += 14;
    const QRectF draw(kLeft, y, kWidth, 300);
    p.save();
    p.setPen(QPen(QColor(0xe2, 0x6a, 0x2c), 1.2, Qt::DashLine));
    p.drawRoundedRect(draw, 8, 8);
    p.restore();
    drawTextLine(p, draw.adjusted(10, 6, -10, 0), QStringLiteral("Disegna qui"), sans(9), QColor(0x99, 0x99, 0x99),
                 Qt::AlignLeft | Qt::AlignTop);
    y = draw.bottom() + 26;
    drawTextLine(p, QRectF(kLeft, y, kWidth, 20), QStringLiteral("Che cosa hai osservato?"), sans(12, true),
                 QColor(0xe2, 0x6a, 0x2c));
    y += 34;
    p.save();
    p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 0.8));
    // Up to six lines, but none at or below y = 782, to keep clear of the footer at 802. From y =
    // 700 there is room for four, at 700, 726, 752 and 778; all six fit as long as the steps take
    // less than 114 points.
    for (int i = 0; i < 6 && y < kPageHeight - 60; ++i, y += 26)
        p.drawLine(QPointF(kLeft, y), QPointF(kRight, y));
    p.restore();
    drawTextLine(p, QRectF(kLeft, kPageHeight - 40, kWidth, 20), book().title + QStringLiteral(" · ") + unit.title,
                 sans(7.5), QColor(0x77, 0x77, 0x77), Qt::AlignCenter);
}

// The parameter hides the namespace's book() function here, so this page shows the book it is
// given, whereas the unit and worksheet pages ask book().
void drawCreditsPage(QPainter& p, const Book& book)
{
    p.fillRect(QRectF(0, 0, kPageWidth, kPageHeight), Qt::white);
    qreal y = 90;
    drawTextLine(p, QRectF(kLeft, y, kWidth, 40), QStringLiteral("Crediti"), sans(26, true), QColor(0x1f, 0x6f, 0xb2));
    y += 60;
    // The four values go into one arg() call, which replaces all markers in a single pass; a title
    // that itself contains %2 therefore stays as it is.
    const QString html =
        QStringLiteral(
            "<p><b>%1</b><br/>Scienze per la scuola primaria</p>"
            "<p>Testi: %2<br/>Illustrazioni e impaginazione: Redazione %3</p>"
            "<p>Prima edizione %4.</p>"
            "<p>Questa copia di prova accompagna il programma di lettura: contiene tre unità, un glossario e alcune "
            "risorse di esempio.</p>"
            "<p>Tutti i diritti riservati. Nessuna parte di questo libro può essere riprodotta senza il permesso "
            "dell'editore.</p>")
            .arg(book.title.toHtmlEscaped(), book.authors.toHtmlEscaped(), book.publisher.toHtmlEscaped(), book.year);
    drawHtml(p, QPointF(kLeft, y), kWidth, html, serif(12), kInk, Qt::AlignLeft);
}

// Scales with the rectangle, so the cover can be drawn at different sizes. Font sizes are in
// points and match the other measures only at 72 dots per inch.
void drawCover(QPainter& p, const QRectF& r, const Book& book)
{
    p.save();
    p.fillRect(r, QColor(0x1f, 0x6f, 0xb2));
    // One hundredth of the width is the unit for every margin, height and font size below. For a
    // page 595 wide it is 5.95, and the title is set in about 62 points.
    const qreal u = r.width() / 100;
    drawTextLine(p, QRectF(r.left() + 7 * u, r.top() + 6 * u, 86 * u, 10 * u), book.authors, sans(4.2 * u), Qt::white);
    drawTextLine(p, QRectF(r.left() + 7 * u, r.top() + 16 * u, 86 * u, 30 * u), book.title, sans(10.5 * u, true),
                 Qt::white, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap);
    // Fifty units are kept for the heading and twenty for the white strip, so the height must
    // exceed 0.7 of the width. On 595 by 842 the art runs from 297.5 to 723, exactly where the
    // strip begins, and each of the two scenes gets half.
    const QRectF art(r.left(), r.top() + 50 * u, r.width(), r.height() - 70 * u);
    drawSeaLandscape(p, QRectF(art.left(), art.top(), art.width(), art.height() / 2));
    drawMeadow(p, QRectF(art.left(), art.top() + art.height() / 2, art.width(), art.height() / 2));
    p.fillRect(QRectF(r.left(), r.bottom() - 20 * u, r.width(), 20 * u), Qt::white);
    drawTextLine(p, QRectF(r.left() + 7 * u, r.bottom() - 20 * u, 86 * u, 20 * u), book.publisher.toUpper(),
                 sans(4.2 * u, true), QColor(0x1f, 0x6f, 0xb2));
    drawTextLine(p, QRectF(r.left() + 7 * u, r.bottom() - 20 * u, 86 * u, 20 * u), QStringLiteral("Scuola primaria"),
                 sans(3.8 * u), QColor(0x55, 0x55, 0x55), Qt::AlignRight | Qt::AlignVCenter);
    p.restore();
}

} // namespace samplebook
