// The pages of the generated sample book opened in the program's PDF layer: real
// A4 pages with text that reads back, the teacher's copy of the first unit, the
// worksheets, page items that lie over what the pages draw, and the interactive
// sheet's fields in the blanks of its page.
#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/unitconfig.h"
#include "docview/plugins/pdflib.h"
#include "foundation/dbconfig.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"

#include <QDomElement>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

using pgr::test::SampleBookFacts;
namespace pdflib = pgr::pdflib;

class TestSampleBookPages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pgr::test::TempUser> m_user;
    QList<pgr::Unit> m_units;

    QString unitFile(int unit, const QString& relative) const
    {
        return pgr::DbConfig::getInstance()->getBaseDirectory().absoluteFilePath(
            SampleBookFacts::isbn() + '/' + SampleBookFacts::units().at(unit) + '/' + relative);
    }
    // The page items of the n-th real page (1-based) of a unit.
    QList<pgr::PageItem> itemsOfPage(pgr::UnitConfig& config, int n)
    {
        return config.getPageItemsForPage(config.getDocStructure().getPageWithPhysIndex(n));
    }
    // The box of the first line of `text` on a page; a null rectangle when the page
    // does not hold it.
    static QRectF boxOf(const pdflib::Document& doc, int page, const QString& text)
    {
        const int at = doc.pageText(page).indexOf(text);
        if (at < 0)
            return QRectF();
        const QList<QRectF> boxes = doc.textBoxes(page, at, text.size());
        return boxes.isEmpty() ? QRectF() : boxes.first();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.info=false"));
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        pgr::Volume volume;
        QVERIFY(pgr::test::installSampleBook(&volume));
        m_units = volume.getUnits();
        QCOMPARE(m_units.size(), 3);
    }
    void cleanupTestCase() { m_user.reset(); }

    void unitPages_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("lesson");
        QTest::addColumn<int>("firstLabel");
        QTest::addColumn<QString>("word"); // found by the search
        QTest::newRow("L'acqua") << 0 << QStringLiteral("L'acqua") << QStringLiteral("Gli stati dell'acqua") << 1
                                 << QStringLiteral("superficie");
        QTest::newRow("L'aria") << 1 << QStringLiteral("L'aria") << QStringLiteral("Che cos'è l'aria") << 5
                                << QStringLiteral("pressione");
        QTest::newRow("Le piante") << 2 << QStringLiteral("Le piante") << QStringLiteral("Le parti della pianta") << 9
                                   << QStringLiteral("fiori");
    }
    void unitPages()
    {
        QFETCH(int, unit);
        QFETCH(QString, title);
        QFETCH(QString, lesson);
        QFETCH(int, firstLabel);
        QFETCH(QString, word);
        pgr::UnitConfig config(m_units.at(unit));
        const std::shared_ptr<pdflib::Document> doc =
            pdflib::Document::open(config.getDocumentAbsolutePath(false).first);
        QCOMPARE(doc->pageCount(), 4);
        for (int page = 1; page <= 4; ++page) {
            QCOMPARE(doc->pageSize(page).toSize(), QSize(595, 842));
            // The printed page number is the page's label.
            QVERIFY(doc->pageText(page).contains(QString::number(firstLabel + page - 1)));
        }
        QVERIFY(doc->pageText(1).contains(title));
        QVERIFY(doc->pageText(1).contains("In questa unità imparerai a:"));
        QVERIFY(doc->pageText(2).contains(lesson));
        QVERIFY(doc->pageText(2).contains("RICORDA"));
        QVERIFY(doc->pageText(4).contains("Mettiti alla prova"));
        QVERIFY(!doc->pageText(4).contains("COPIA DEL DOCENTE"));

        // A page renders with its pictures: the opener's picture is not white paper.
        const QImage opener = doc->renderPage(1, QSize(119, 168));
        QVERIFY(!opener.isNull());
        int coloured = 0;
        for (int y = 0; y < opener.height() / 2; y += 4) {
            for (int x = 0; x < opener.width(); x += 4) {
                const QColor c = opener.pixelColor(x, y);
                coloured += c.saturation() > 60 ? 1 : 0;
            }
        }
        QVERIFY2(coloured > 100, qPrintable(QString::number(coloured)));

        // The search finds the words of the pages (ligatures would hide a "fi").
        pdflib::TextSearch search;
        search.begin(doc, word, pdflib::TextSearch::PageStop | pdflib::TextSearch::Highlight);
        int hits = 0;
        for (QString match;;) {
            pdflib::Highlight highlight;
            const pdflib::TextSearch::Result result = search.run(&match, &highlight);
            if (result == pdflib::TextSearch::Done)
                break;
            hits += result == pdflib::TextSearch::Found ? 1 : 0;
        }
        QVERIFY(hits > 0);
    }

    void itemsLieOverWhatThePagesDraw_data() { unitPages_data(); }
    void itemsLieOverWhatThePagesDraw()
    {
        QFETCH(int, unit);
        pgr::UnitConfig config(m_units.at(unit));
        const std::shared_ptr<pdflib::Document> doc =
            pdflib::Document::open(config.getDocumentAbsolutePath(false).first);

        // The worksheet icon stands at the left of the worksheet's line.
        const QList<pgr::PageItem> lesson = itemsOfPage(config, 3);
        QCOMPARE(lesson.size(), 1);
        const QRectF sheetLine = boxOf(*doc, 3, "Scheda di lavoro:");
        QVERIFY(sheetLine.isValid());
        QVERIFY(qAbs(sheetLine.center().y() - (lesson.at(0).getPos().y() + 14)) < 8);
        QVERIFY(sheetLine.left() > lesson.at(0).getPos().x() + 28);

        // On the review page the box covers the answer key, the toggle sits by its
        // heading and the page link by the review line.
        const QList<pgr::PageItem> review = itemsOfPage(config, 4);
        QCOMPARE(review.size(), unit == 0 ? 5 : 3);
        const QVariantMap box = review.at(1).getQMap();
        const QRectF cover(review.at(1).getPos(),
                           QSizeF(box.value("boxWidth").toInt(), box.value("boxHeight").toInt()));
        const QRectF key = boxOf(*doc, 4, "1.");
        QVERIFY(key.isValid());
        // "1." also opens the first exercise: the key's is the last one on the page.
        const QString text = doc->pageText(4);
        const QList<QRectF> last = doc->textBoxes(4, text.lastIndexOf("1."), 2);
        QVERIFY(!last.isEmpty());
        QVERIFY2(cover.contains(last.first()), "the box covers the answer key");
        const QRectF heading = boxOf(*doc, 4, "Controlla le risposte");
        QVERIFY(qAbs(heading.center().y() - (review.at(2).getPos().y() + 14)) < 8);
        const QRectF link = QRectF(review.at(0).getPos(), QSizeF(28, 28));
        QVERIFY(text.contains("Ripassa") || text.contains("ripassa"));
        const int at = text.indexOf(text.contains("Ripassa") ? "Ripassa" : "ripassa");
        const QList<QRectF> line = doc->textBoxes(4, at, 7);
        QVERIFY(!line.isEmpty());
        QVERIFY(line.first().top() < link.bottom() + 12 && line.first().bottom() > link.top() - 12);
        // The first unit's exercises: each icon at the left of its title.
        if (unit == 0) {
            for (const auto& [item, title] : {std::pair{3, "Scheda interattiva"}, std::pair{4, "Esercizio: colora"}}) {
                const QRectF titleBox = boxOf(*doc, 4, QString::fromUtf8(title));
                QVERIFY2(titleBox.isValid(), title);
                const QPoint icon = review.at(item).getPos();
                QVERIFY(qAbs(titleBox.center().y() - (icon.y() + 14)) < 10);
                QVERIFY(titleBox.left() > icon.x() + 28 && titleBox.left() < icon.x() + 48);
                QVERIFY(icon.y() + 28 < 842 - 44); // above the folio
            }
        }
    }

    // The interactive sheet's page: its fields lie in the blanks of the sentences they
    // complete, in line with their text, and no field covers a printed word or another
    // field.
    void interactiveSheetPage()
    {
        pgr::UnitConfig config(m_units.at(0));
        QDomElement sheet;
        for (const pgr::PageItem& item : itemsOfPage(config, 4)) {
            if (item.getQMap().value("type").toString() == QLatin1String("sheet"))
                sheet = config.getSheetConfig(item.getQMap().value("pgrid").toString());
        }
        QVERIFY(!sheet.isNull());
        const std::shared_ptr<pdflib::Document> doc = pdflib::Document::open(
            config.getAssetAbsolutePathWithSuffix(sheet.attribute("img"), {"swf", "pdf", "jpg", "mp4"}).first);
        QVERIFY(doc);
        QCOMPARE(doc->pageCount(), 1);
        QCOMPARE(doc->pageSize(1).toSize(), QSize(595, 842));
        const QString text = doc->pageText(1);
        QVERIFY(text.contains("Gli stati dell'acqua"));
        QVERIFY(text.contains("Verifica"));
        // The box of every word (the engine joins the words of a line into one box).
        QList<QRectF> words;
        static const QRegularExpression word(QStringLiteral("\\S+"));
        for (QRegularExpressionMatchIterator it = word.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            words += doc->textBoxes(1, int(m.capturedStart()), int(m.capturedLength()));
        }
        QVERIFY(words.size() > 100);

        const auto rectOf = [](const QDomElement& e) {
            return QRectF(e.attribute("x").toInt(), e.attribute("y").toInt(), e.attribute("width").toInt(),
                          e.attribute("height").toInt());
        };
        QList<QPair<QString, QRectF>> fields;
        for (const char* tag : {"input", "select", "checkbox", "label", "target"}) {
            const QDomNodeList found = sheet.elementsByTagName(tag);
            for (int i = 0; i < found.size(); ++i) {
                const QDomElement e = found.at(i).toElement();
                // The words to drag have no size: they stand in their bank.
                if (e.parentNode().toElement().tagName() == QLatin1String("draggable") && e.tagName() == "label")
                    continue;
                fields.append({QStringLiteral("%1 %2").arg(tag).arg(i), rectOf(e)});
            }
        }
        QCOMPARE(fields.size(), 4 + 2 + 6 + 1 + 7);
        const QRectF page(0, 0, 595, 842);
        for (int i = 0; i < fields.size(); ++i) {
            const auto& [name, field] = fields.at(i);
            QVERIFY2(page.contains(field) && !field.isEmpty(), qPrintable(name));
            for (int j = i + 1; j < fields.size(); ++j)
                QVERIFY2(!field.intersects(fields.at(j).second), qPrintable(name + " and " + fields.at(j).first));
            for (const QRectF& word : words)
                QVERIFY2(!field.intersects(word), qPrintable(name + " covers a printed word"));
        }

        // A text field or a choice inside a sentence: the sentence's words end just left
        // of it and go on just right of it, on its line.
        int sentences = 0;
        for (const char* tag : {"input", "select"}) {
            const QDomNodeList found = sheet.elementsByTagName(tag);
            for (int i = 0; i < found.size(); ++i) {
                const QRectF field = rectOf(found.at(i).toElement());
                if (field.height() >= 50)
                    continue; // the list of several lines stands alone
                ++sentences;
                qreal before = -1, after = 1000;
                for (const QRectF& word : words) {
                    if (qAbs(word.center().y() - field.center().y()) > 5)
                        continue;
                    if (word.right() <= field.left())
                        before = qMax(before, word.right());
                    if (word.left() >= field.right())
                        after = qMin(after, word.left());
                }
                QVERIFY2(field.left() - before < 10, qPrintable(QStringLiteral("%1 %2").arg(tag).arg(i)));
                QVERIFY2(after - field.right() < 10, qPrintable(QStringLiteral("%1 %2").arg(tag).arg(i)));
            }
        }
        QCOMPARE(sentences, 5);
        // The help button covers its printed label.
        const QRectF help = rectOf(sheet.elementsByTagName("trigger").at(0).toElement());
        QVERIFY(help.contains(boxOf(*doc, 1, "Aiuto")));
    }

    void annotatedCopy()
    {
        pgr::UnitConfig config(m_units.at(0));
        QVERIFY(config.hasAnnotatedDocument());
        const QString path = config.getDocumentAbsolutePath(true).first;
        QVERIFY(path.endsWith("doc/u01-annotato.pdf"));
        const std::shared_ptr<pdflib::Document> doc = pdflib::Document::open(path);
        QCOMPARE(doc->pageCount(), 4);
        QVERIFY(doc->pageText(2).contains("COPIA DEL DOCENTE"));
        // The teacher's copy has the answers written in; the pupil's has the lines.
        QVERIFY(doc->pageText(4).contains("evaporazione"));
        QVERIFY(doc->pageText(4).contains("il calore del Sole"));
        QCOMPARE(doc->pageSize(1), pdflib::Document::open(config.getDocumentAbsolutePath(false).first)->pageSize(1));
    }

    void worksheetsAndCredits_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("evaporazione") << 0 << "schede/scheda_evaporazione.pdf"
                                      << "Osserva l'evaporazione";
        QTest::newRow("pressione") << 1 << "schede/scheda_pressione.pdf"
                                   << "L'aria preme";
        QTest::newRow("fagiolo") << 2 << "schede/scheda_fagiolo.pdf"
                                 << "Fai germogliare un fagiolo";
    }
    void worksheetsAndCredits()
    {
        QFETCH(int, unit);
        QFETCH(QString, file);
        QFETCH(QString, title);
        const std::shared_ptr<pdflib::Document> doc = pdflib::Document::open(unitFile(unit, file));
        QCOMPARE(doc->pageCount(), 1);
        QVERIFY2(doc->pageText(1).contains(title), qPrintable(doc->pageText(1)));
        QVERIFY(doc->pageText(1).contains("Che cosa devi fare"));
        const std::shared_ptr<pdflib::Document> credits =
            pdflib::Document::open(pgr::DbConfig::getInstance()->getBaseDirectory().absoluteFilePath(
                SampleBookFacts::isbn() + "/assets/crediti.pdf"));
        QVERIFY(credits->pageText(1).contains("Anna Rossi, Bruno Bianchi"));
    }
};

QTEST_MAIN(TestSampleBookPages)
#include "tst_pages.moc"
