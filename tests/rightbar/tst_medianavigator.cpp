// The media navigator: its keyword search and order, its media table from the book,
// the bridge with its page (a stand-in page in tests/data/webapps) and its place in
// the right bar.
#include "catalog/unit.h"
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "library/library.h"
#include "rightbar/mediakeywordsearch.h"
#include "rightbar/medianavigatorwidget.h"
#include "rightbar/rightbarwidget.h"
#include "tests/support/foreignvisit.h"
#include "tests/support/localserver.h"
#include "tests/support/otherlistener.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"
#include "tests/support/webpagecalls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <algorithm>
#include <memory>

using pgr::test::SampleBookFacts;

namespace {

// Builds one record in the shape the search reads. The id is not in it, since it is the key in the
// table, and the score is added by the search itself.
QVariant medium(const QString& type, const QString& title, const QString& tags)
{
    return QVariantMap{{"title", title}, {"type", type}, {"tags", tags}, {"filePath", QString()}, {"fileExists", true}};
}

// The worked example of the search, with a square in a city and a far tag.
QMap<QString, QVariant> mediaTable()
{
    // Tags stand joined without a separator, as the navigator stores them: "storia" and "roma"
    // become "storiaroma", where "roma" starts at 6. In the last entry "lontano" starts at 4 + 200
    // = 204, past the 100 points a word can earn.
    return {
        {"U1-media-colosseo.jpg", medium("img", "Colosseo", "romaanfiteatro")},
        {"U1-media-fori.mp4", medium("video", "Fori", "storiaroma")},
        {"U2-media-inno.mp3", medium("audio", "Inno", "musica")},
        {"U2-media-piazza.jpg", medium("img", "Piazza", "città")},
        {"U3-media-lontano.mp3", medium("audio", "Lontano", "roma" + QString(200, QLatin1Char('x')) + "lontano")},
    };
}

// Writes each result as "title score" in the order received, so that one comparison of string
// lists checks the ranking and the points together.
QStringList titlesAndScores(const QList<QVariant>& results)
{
    QStringList out;
    for (const QVariant& result : results)
        out.append(result.toMap().value("title").toString() + QLatin1Char(' ') +
                   QString::number(result.toMap().value("score").toInt()));
    return out;
}

// Gives the path of a file in the installed book. An empty argument gives the book's folder with
// its closing slash, which the tests use as a prefix; the slash keeps a folder whose name merely
// begins with the same ISBN from matching.
QString bookFile(const QString& relative)
{
    return pgr::ResourceManager().getPagoraCurrentUserHome().filePath(SampleBookFacts::isbn() + QLatin1Char('/') +
                                                                      relative);
}

// More media in the installed book's description: one with a space in its name in
// a folder that is no unit, one of unit 1 whose file is missing, the same file
// twice, one that climbs out of the book.
bool extendMedia()
{
    // Of the five entries added, three reach the table: the two for doppio.mp4 share one id, and
    // the one outside the book is left out. With the sample's own three media that makes the 6
    // entries mediaOfTheBook() counts.
    QFile file(bookFile(QStringLiteral("volume.xml")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString xml = QString::fromUtf8(file.readAll());
    file.close();
    // One arg() fills each of the three %1 places, so the missing picture and both videos land in
    // the same real unit.
    const QString unit = SampleBookFacts::units().first();
    xml.replace(QStringLiteral("</media>"),
                QStringLiteral("<img title=\"Foto\" tags=\"a,b,c\">U1/media/a b.jpg</img>\n"
                               "<img title=\"Manca\">%1/media/manca.jpg</img>\n"
                               "<video title=\"Prima\" tags=\"x\">%1/media/doppio.mp4</video>\n"
                               "<video title=\"Seconda\" tags=\"y\">%1/media/doppio.mp4</video>\n"
                               "<img title=\"Fuori\" tags=\"fuori\">../fuori.jpg</img>\n</media>")
                    .arg(unit));
    // Truncate drops the old text before the longer one is written. A write of nothing counts as a
    // failure too, so a test never goes on with an empty description.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml.toUtf8()) <= 0)
        return false;
    file.close();
    // The folder must exist before the picture can be opened for writing, as QFile creates the
    // file but not its parent folders.
    QDir().mkpath(QFileInfo(bookFile(QStringLiteral("U1/media/a b.jpg"))).absolutePath());
    QFile picture(bookFile(QStringLiteral("U1/media/a b.jpg")));
    // Three bytes are enough, because the table only asks whether the file exists. No file is made
    // for manca.jpg, which the test needs to be absent.
    return picture.open(QIODevice::WriteOnly) && picture.write("jpg") == 3;
}

} // namespace

// Runs the navigator at three levels: the search functions on a hand-made table, the widget with
// its page, and the widget as the bar builds it. Tests that need a book call installBook() first,
// and cleanup() takes everything down again, so no test sees another's book or page.
class TestMediaNavigator : public QObject
{
    Q_OBJECT

private:
    // The user whose home holds the installed book. It has to outlive the screen and the library,
    // so cleanup() drops it last.
    std::unique_ptr<pgr::test::TempUser> m_user;
    // One server for the whole run, started before the first test; the pages of the navigator are
    // loaded from it.
    std::unique_ptr<pgr::test::LocalServer> m_server;
    pgr::Volume m_volume;
    // Globals::library points here without owning it, so the two have to be set and cleared
    // together.
    std::unique_ptr<Library> m_library;
    // Parent of the bars and navigators the tests create. Those made with new are deleted with it.
    std::unique_ptr<QWidget> m_screen;

    void installBook(bool extended)
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(pgr::test::installSampleBook(&m_volume));
        // The description is changed here, before the library and the navigator are built, so that
        // neither starts from the old text.
        if (extended)
            QVERIFY(extendMedia());
        QVERIFY(pgr::test::installWebAppPage(QStringLiteral("media-navigator")));
        m_library = std::make_unique<Library>();
        m_library->generateBooks();
        // A plain pointer to the library owned by this class; cleanup() sets it back to null
        // before the library is destroyed.
        Globals::library = m_library.get();
        pgr::ContentReference::getInstance().setSelectedBook(m_volume.getIsbn());
        m_screen = std::make_unique<QWidget>();
        // The positions in shownBar() and barOpensTheNavigator() are worked out from this size: a
        // bar 50 wide at x = 950 ends at 1000, and one 670 high at y = 30 ends at 700.
        m_screen->resize(1000, 700);
    }
    // A right bar of the installed book on the exposed screen, and its media button.
    RightBarWidget* shownBar(QPushButton** button)
    {
        // Owned by the screen, also when this function returns null, so the caller has nothing to
        // delete.
        auto* bar = new RightBarWidget(m_screen.get());
        bar->setGeometry(950, 30, 50, 670);
        m_screen->show();
        if (!QTest::qWaitForWindowExposed(m_screen.get()))
            return nullptr;
        bar->setVolume(m_volume);
        *button = bar->findChild<QPushButton*>(QStringLiteral("mediaNavigatorButton"));
        // Null stands for a missing button as well as for a screen that was not exposed, so the
        // caller's one check of the bar also covers the button.
        return *button ? bar : nullptr;
    }
    // Runs a script in the page and gives its value as text. The callers turn counts, lists and
    // objects into strings inside the script, so that the values can be compared or parsed here.
    static QString pageValue(MediaNavigatorWidget* view, const QString& script)
    {
        return pgr::test::runScript(view->page(), script).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // If this fails, Qt Test runs none of the test functions, so they can rely on a listening
        // server.
        m_server = std::make_unique<pgr::test::LocalServer>();
        QVERIFY(m_server->listening());
    }
    // Runs after the last cleanup(), when no view that loads from the server is left.
    void cleanupTestCase() { m_server.reset(); }
    // Runs after each test, also after a failed one. The order matters: the views go first, then
    // the pointer to the library, then the library, and the user's home only when nothing that may
    // still use it remains.
    void cleanup()
    {
        m_screen.reset();
        Globals::library = nullptr;
        m_library.reset();
        // No event loop runs between tests, so objects released with deleteLater() would otherwise
        // live on into the next test. They are deleted here while the user still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_user.reset();
    }

    void cleansTheText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("punctuation") << "Roma!"
                                     << "Roma";
        QTest::newRow("only punctuation") << "?!"
                                          << "";
        // A run of blanks shrinks to one blank, not to nothing. That difference decides whether
        // the search lists all media or none, as the rows of scoresAndOrders_data() show.
        QTest::newRow("blanks") << " \t  "
                                << " ";
        // The capital À is dropped while the lower-case à of the next row stays. The shortened
        // "CITT" still finds "città", because the search ignores case.
        QTest::newRow("upper-case accent") << "CITTÀ"
                                           << "CITT";
        QTest::newRow("lower-case accents") << "città è"
                                            << "città è";
        // Underscores go only at the two ends; the next row keeps the one between letters.
        QTest::newRow("underscores at the ends") << "__roma__"
                                                 << "roma";
        QTest::newRow("underscore inside") << "a_b"
                                           << "a_b";
    }
    void cleansTheText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cleaned);
        QCOMPARE(pgr::media::cleanSearchText(typed), cleaned);
    }

    // Only tags are searched: 100 less the position, a phrase bonus for more than
    // one word, an empty word found everywhere at 0.
    void scoresAndOrders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("results");
        // "roma" starts at 0 in the tags of Colosseo and Lontano, hence 100, and at 6 in
        // "storiaroma", hence 94. On equal points the image comes before the audio.
        QTest::newRow("one word") << "Roma!" << QStringList{"Colosseo 100", "Lontano 100", "Fori 94"};
        // The points of the words are added: for Fori, "roma" at 6 gives 94 and "storia" at 0
        // gives 100, together 194. The others have only "roma".
        QTest::newRow("two words") << "roma storia" << QStringList{"Fori 194", "Colosseo 100", "Lontano 100"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("punctuation") << "?!" << QStringList{};
        // The single blank left after cleaning splits into two empty words, each found at 0, so
        // each medium gets 100 + 100. With all points equal the order shows the tie rule: images,
        // audio, video, and by title within a type.
        QTest::newRow("blanks list all") << "   "
                                         << QStringList{"Colosseo 200", "Piazza 200", "Inno 200", "Lontano 200",
                                                        "Fori 200"};
        // The blank at the end adds one empty word worth 100 to each medium. Fori gets 94 + 100 =
        // 194, and Piazza and Inno, which lack "roma", are listed with 100.
        QTest::newRow("trailing space lists all")
            << "roma " << QStringList{"Colosseo 200", "Lontano 200", "Fori 194", "Piazza 100", "Inno 100"};
        QTest::newRow("upper-case accent") << "CITTÀ" << QStringList{"Piazza 100"};
        // The joined tags let a match run over a border: in "storiaroma" the text "aroma" starts
        // at 5, so 100 - 5 = 95.
        QTest::newRow("across two tags") << "aroma" << QStringList{"Fori 95"};
        // Lontano gets 100 for "roma" and 100 - 204 = -104 for "lontano". The sum is -4, and the
        // medium is expected to be absent from the results.
        QTest::newRow("a match past 100 lowers") << "roma lontano" << QStringList{"Colosseo 100", "Fori 94"};
        // A repeated word is not merged: "musica" is found at 0 twice, giving 100 + 100.
        QTest::newRow("a word twice counts twice") << "musica musica" << QStringList{"Inno 200"};
    }
    void scoresAndOrders()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, results);
        const QList<QVariant> found = pgr::media::searchMedia(mediaTable(), text);
        QCOMPARE(titlesAndScores(found), results);
        for (const QVariant& result : found) {
            const QVariantMap entry = result.toMap();
            // The id in a result must be a key of the table, since it is what the page hands back
            // when a medium is picked.
            QVERIFY(mediaTable().contains(entry.value("id").toString()));
            QCOMPARE(entry.value("title"), mediaTable().value(entry.value("id").toString()).toMap().value("title"));
        }
    }

    // Results of one score and several types: a strict total order, and every
    // arrangement sorts to the same list.
    void orderIsTotal()
    {
        // Eight entries of equal score, four types by two titles that differ only in case, so that
        // the order must come from the type and the title alone. A ninth with a higher score joins
        // them below.
        QList<QVariant> results;
        int n = 0;
        for (const QString type : {"img", "audio", "video", "pdf"}) {
            for (const QString title : {"Alba", "alba"}) {
                QVariantMap entry = medium(type, title, QString()).toMap();
                entry.insert("score", 100);
                entry.insert("id", QStringLiteral("id%1").arg(n++));
                results.append(entry);
            }
        }
        // A copy of the first entry that has one point more but a type that ranks lower. It must
        // still come first, which shows that the score is compared before the type.
        QVariantMap higher = results.first().toMap();
        higher.insert("type", "video");
        higher.insert("score", 101);
        higher.insert("id", "top");
        results.append(higher);

        // std::sort needs a strict ordering; with an inconsistent comparison its behaviour is
        // undefined. The loops check each rule directly: no entry is less than itself, of two
        // different entries exactly one is less, and the relation carries over from a to b to c.
        const compareSearchResultMediaList less;
        for (const QVariant& a : results) {
            QVERIFY(!less(a, a));
            for (const QVariant& b : results) {
                if (a != b)
                    QVERIFY2(less(a, b) != less(b, a),
                             qPrintable(a.toMap().value("id").toString() + " " + b.toMap().value("id").toString()));
                for (const QVariant& c : results) {
                    if (less(a, b) && less(b, c))
                        QVERIFY(less(a, c));
                }
            }
        }
        QList<QVariant> first = results;
        std::sort(first.begin(), first.end(), less);
        QCOMPARE(first.first().toMap().value("id").toString(), QStringLiteral("top"));
        QCOMPARE(first.at(1).toMap().value("type").toString(), QStringLiteral("img"));
        // Seven of the eight equal-score entries give 7! = 5040 arrangements, each sorted once;
        // with all eight there would be 40320.
        QList<QVariant> arranged = results.mid(0, 7);
        // std::next_permutation visits all arrangements only when it starts from the lowest one,
        // so the list is first sorted by id, with the same comparison the loop uses. The ids id0
        // to id6 are distinct and have one digit, so text order is also number order.
        std::sort(arranged.begin(), arranged.end(), [](const QVariant& a, const QVariant& b) {
            return a.toMap().value("id").toString() < b.toMap().value("id").toString();
        });
        QList<QVariant> expected = arranged;
        std::sort(expected.begin(), expected.end(), less);
        do {
            QList<QVariant> sorted = arranged;
            std::sort(sorted.begin(), sorted.end(), less);
            // Whole entries are compared, ids included, so two entries that merely look alike to
            // the sort cannot change places unnoticed.
            QVERIFY(sorted == expected);
        } while (std::next_permutation(arranged.begin(), arranged.end(), [](const QVariant& a, const QVariant& b) {
            return a.toMap().value("id").toString() < b.toMap().value("id").toString();
        }));
    }

    // The media table of the book: ids, file URLs, tags joined, one entry per file
    // (the later), nothing outside the book; a picked medium opens or asks for its
    // file with its unit.
    void mediaOfTheBook()
    {
        installBook(true);
        // A local object although it has a parent: it is destroyed at the end of the test, before
        // cleanup() deletes the screen, and takes itself off the screen's children.
        MediaNavigatorWidget navigator(m_screen.get());
        navigator.setVolume(m_volume);
        QVERIFY(navigator.hasMediaAvailable());
        const QMap<QString, QVariant>& table = navigator.mediaTable();
        const QString unit = SampleBookFacts::units().first();
        // The sample's 3 media, the picture with a blank in its name, the missing one, and a
        // single entry for the file listed twice.
        QCOMPARE(table.size(), 6);
        // The id is the path within the book with its slashes turned into dashes: "U1/media/a
        // b.jpg" gives "U1-media-a b.jpg". The blank stays in the id, while the file URL checked
        // below has it as %20.
        const QVariantMap photo = table.value(QStringLiteral("U1-media-a b.jpg")).toMap();
        QCOMPARE(photo.value("tags").toString(), QStringLiteral("abc"));
        QCOMPARE(photo.value("type").toString(), QStringLiteral("img"));
        QVERIFY(photo.value("fileExists").toBool());
        QVERIFY(photo.value("filePath").toString().startsWith(QStringLiteral("file:///")));
        QVERIFY(photo.value("filePath").toString().endsWith(QStringLiteral("/U1/media/a%20b.jpg")));
        QCOMPARE(table.value(unit + QStringLiteral("-media-manca.jpg")).toMap().value("tags").toString(), QString());
        // The two videos have the same path and so the same id; the later one replaces the
        // earlier, title and tags together.
        QCOMPARE(table.value(unit + QStringLiteral("-media-doppio.mp4")).toMap().value("title").toString(),
                 QStringLiteral("Seconda"));
        for (const QString& id : table.keys())
            QVERIFY2(!id.contains(QStringLiteral("fuori")), qPrintable(id));

        QSignalSpy selected(&navigator, &MediaNavigatorWidget::mediaSelected);
        QSignalSpy missing(&navigator, &MediaNavigatorWidget::resource404NotFound);
        // The signal carries the title, the plain path on disk rather than the URL, and the unit.
        // The unit is the first folder of the path, here "U1", even though the book has no such
        // unit.
        navigator.loadMedia(QStringLiteral("U1-media-a b.jpg"));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().at(0).toString(), QStringLiteral("Foto"));
        QCOMPARE(selected.first().at(1).toString(), bookFile(QStringLiteral("U1/media/a b.jpg")));
        QCOMPARE(selected.first().at(2).toString(), QStringLiteral("U1"));

        // For a missing file the other signal goes out, with the list of paths wanted and the
        // book's unit as a whole record.
        navigator.loadMedia(unit + QStringLiteral("-media-manca.jpg"));
        QCOMPARE(missing.count(), 1);
        QCOMPARE(missing.first().at(0).value<QList<QString>>(),
                 QList<QString>{bookFile(unit + QStringLiteral("/media/manca.jpg"))});
        QCOMPARE(missing.first().at(1).value<pgr::Unit>().getPgrid(), unit);

        // A file that appeared after the table was built still counts as missing.
        QVERIFY(QDir().mkpath(bookFile(unit + QStringLiteral("/media"))));
        QFile late(bookFile(unit + QStringLiteral("/media/manca.jpg")));
        QVERIFY(late.open(QIODevice::WriteOnly));
        late.close();
        navigator.loadMedia(unit + QStringLiteral("-media-manca.jpg"));
        QCOMPARE(missing.count(), 2);

        // An unknown unit, an unknown or empty id: nothing.
        QFile::remove(bookFile(QStringLiteral("U1/media/a b.jpg")));
        navigator.rebuildMediaList();
        navigator.loadMedia(QStringLiteral("U1-media-a b.jpg"));
        navigator.loadMedia(QStringLiteral("nessuno"));
        navigator.loadMedia(QString());
        QCOMPARE(missing.count(), 2);
        QCOMPARE(selected.count(), 1);
    }

    // The bridge: the page's load is answered with refresh(); a search with the
    // results best first; a refresh of the table with refreshLastSearch(); a pick
    // opens the medium; the page's close request reaches the widget's signal.
    void bridgeWithThePage()
    {
        installBook(false);
        auto* navigator = new MediaNavigatorWidget(m_screen.get());
        // Watched before setVolume(), which starts the load, so the signal cannot be missed.
        QSignalSpy loaded(navigator, &QWebEngineView::loadFinished);
        navigator->setVolume(m_volume);
        m_screen->show();
        navigator->show();
        QVERIFY(loaded.wait(20000));
        QVERIFY(loaded.first().at(0).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(navigator, "window.calls.join(',')"), QStringLiteral("refresh"), 20000);

        QSignalSpy replies(navigator, &MediaNavigatorWidget::sendMediaList);
        // The second argument comes back unchanged as "reopen" in the reply, which is checked
        // below.
        pgr::test::runScript(navigator->page(), QStringLiteral("search('acqua', false)"));
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(navigator, "String(window.replies.length)"), QStringLiteral("1"), 20000);
        // The reply is passed over as JSON text and parsed here, so that types and missing keys
        // can be checked as the page received them.
        const QJsonObject reply =
            QJsonDocument::fromJson(pageValue(navigator, "JSON.stringify(window.replies[0])").toUtf8()).object();
        QCOMPARE(reply.value("reopen").toBool(), false);
        const QJsonArray list = reply.value("list").toArray();
        QCOMPARE(list.size(), 1);
        const QJsonObject first = list.first().toObject();
        QCOMPARE(first.value("title").toString(), QStringLiteral("Ascolta: gli stati dell'acqua"));
        for (const char* key : {"title", "type", "tags", "filePath", "fileExists", "id", "score"})
            QVERIFY2(first.contains(QLatin1String(key)), key);
        // The medium's joined tags begin with "ascoltol'acqua". The nine characters before "acqua"
        // put the match at 9, so the score is 100 - 9 = 91.
        QCOMPARE(first.value("score").toInt(), 100 - int(QStringLiteral("ascoltol'").size()));
        // The page comes from the program's server and gets the medium's file there,
        // where it reads it.
        QCOMPARE(navigator->url().scheme(), QStringLiteral("http"));
        // The table holds a file URL, but the page is given an http one. The path of this URL,
        // once decoded, is the path of the file on disk, which the next checks rely on.
        const QUrl file(first.value("filePath").toString());
        QCOMPARE(file.scheme(), QStringLiteral("http"));
        QCOMPARE(file.authority(), Globals::getInstance()->serverAddress().authority());
        QVERIFY2(QFileInfo::exists(file.path(QUrl::FullyDecoded)), qPrintable(file.toString()));
        QVERIFY(file.path(QUrl::FullyDecoded).startsWith(bookFile(QString())));
        QFile medium(file.path(QUrl::FullyDecoded));
        QVERIFY(medium.open(QIODevice::ReadOnly));
        // fetch() answers later, so the script only starts it and leaves the outcome in
        // window.medium: null while it runs, the number of bytes when it succeeds, -1 when it is
        // refused or fails. The closing 0 gives the script a plain value instead of a promise.
        pgr::test::runScript(navigator->page(),
                             QStringLiteral("window.medium = null; fetch(%1).then(function (r) { return r.ok ? "
                                            "r.arrayBuffer() : null; }).then(function (b) { window.medium = b ? "
                                            "b.byteLength : -1; }, function () { window.medium = -1; }); 0")
                                 .arg(JSInjector::literal(file.toString())));
        // Equal byte counts show that the page received the whole file and not an error page in
        // its place.
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(navigator, "String(window.medium)"), QString::number(medium.size()), 20000);

        // Every medium for a blank search, best first.
        pgr::test::runScript(navigator->page(), QStringLiteral("search(' ', false)"));
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(navigator, "String(window.replies.length)"), QStringLiteral("2"), 20000);
        QCOMPARE(QJsonDocument::fromJson(pageValue(navigator, "JSON.stringify(window.replies[1].list)").toUtf8())
                     .array()
                     .size(),
                 3);

        // The calls add up in the page, so the expected text also proves that the table's refresh
        // did not cause a second plain "refresh".
        navigator->doRefreshAction();
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(navigator, "window.calls.join(',')"),
                                  QStringLiteral("refresh,refreshLastSearch"), 20000);

        QSignalSpy selected(navigator, &MediaNavigatorWidget::mediaSelected);
        const QString id = first.value("id").toString();
        pgr::test::runScript(navigator->page(), QStringLiteral("pick('%1')").arg(id));
        QTRY_COMPARE_WITH_TIMEOUT(selected.count(), 1, 20000);
        QCOMPARE(selected.first().at(2).toString(), SampleBookFacts::units().first());

        QSignalSpy closed(navigator, &MediaNavigatorWidget::close);
        pgr::test::runScript(navigator->page(), QStringLiteral("closeMe()"));
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 20000);
        pgr::test::keepPicture(m_screen->grab().toImage(), QStringLiteral("media-navigator"));
    }

    // A script in the navigator's page (a medium's title or tags shown as markup) reads
    // its book through the server, and nothing else: neither the user's database nor
    // another book, by "file:" or through the server; nothing it sends reaches a
    // listener of another process on 127.0.0.1 or [::1]. The navigator still lists and
    // opens the book's media.
    void aHostileNavigatorPageReachesNothing()
    {
        installBook(false);
        // A second book with a real file in its folder, so that a failed read of it comes from a
        // refusal and not from a file that is not there.
        pgr::Volume other;
        other.setIsbn(QStringLiteral("9788800000093"));
        QVERIFY(other.save());
        const QString otherFolder = pgr::ResourceManager().getBookFolderFromIsbn(other.getIsbn());
        QVERIFY(QDir().mkpath(otherFolder));
        QFile otherVolume(otherFolder + QStringLiteral("/volume.xml"));
        QVERIFY(otherVolume.open(QIODevice::WriteOnly) && otherVolume.write("<volume/>") == 9);
        // Closing writes the buffered bytes to disk before the page's scripts try to read the
        // file.
        otherVolume.close();

        auto* navigator = new MediaNavigatorWidget(m_screen.get());
        navigator->resize(460, 700);
        QSignalSpy loaded(navigator, &QWebEngineView::loadFinished);
        navigator->setVolume(m_volume);
        m_screen->show();
        navigator->show();
        QVERIFY(loaded.wait(20000));
        // The first call from the program shows that the bridge works, so the scripts below run in
        // a page that is fully set up.
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(navigator, "window.calls.join(',')"), QStringLiteral("refresh"), 20000);
        const QUrl address = navigator->url();

        // Declared here so that the listeners stay open until the end of the test and can still
        // notice a late connection.
        const pgr::test::OtherListeners listeners;
        pgr::test::checkHostileBook(
            navigator->page(),
            pgr::test::hostileBook(bookFile(QStringLiteral("volume.xml")), otherVolume.fileName(), listeners),
            listeners);
        // A failed check inside the helper leaves only the helper, so the test has to ask for the
        // outcome and stop here itself.
        if (QTest::currentTestFailed())
            return;
        // The scripts must not have moved the view to another address; the searches below are then
        // answered in the same page.
        QCOMPARE(navigator->url(), address);
        pgr::test::runScript(navigator->page(), QStringLiteral("search(' ', false)"));
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(navigator, "String(window.replies.length)"), QStringLiteral("1"), 20000);
        QSignalSpy selected(navigator, &MediaNavigatorWidget::mediaSelected);
        pgr::test::runScript(navigator->page(), QStringLiteral("pick(window.replies[0].list[0].id)"));
        QTRY_COMPARE_WITH_TIMEOUT(selected.count(), 1, 20000);
        QVERIFY(selected.first().at(1).toString().startsWith(bookFile(QString())));
    }

    // The navigator's "nativeApp" stays with its page: a script that sends the top
    // frame to another site is refused, and nothing there reaches the navigator.
    void thePageStaysInItsFolder()
    {
        installBook(false);
        pgr::test::ForeignSite site;
        auto* navigator = new MediaNavigatorWidget(m_screen.get());
        QSignalSpy loaded(navigator, &QWebEngineView::loadFinished);
        navigator->setVolume(m_volume);
        // The load needs no visible window: setVolume() starts it, so the screen is not shown in
        // this test.
        QVERIFY(loaded.wait(20000));
        QVERIFY(site.isRefusedBy(navigator->page()));
    }

    // The navigator's page tries WebRTC (TURN and STUN servers on another process's
    // listeners, over TCP and UDP, a secret in the TURN user name): nothing arrives.
    void webRtcReachesNothing()
    {
        installBook(false);
        // Opened before the page is loaded, so that the listeners are there from its first script
        // on.
        const pgr::test::OtherListeners listeners;
        auto* navigator = new MediaNavigatorWidget(m_screen.get());
        QSignalSpy loaded(navigator, &QWebEngineView::loadFinished);
        navigator->setVolume(m_volume);
        QVERIFY(loaded.wait(20000));
        pgr::test::checkWebRtcReachesNothing(navigator->page(), listeners, QStringLiteral("pgr-turn-navigatore"));
    }

    // The bar builds the navigator on the first click, with the loading message
    // around its set-up, shows it beside itself as high as the screen, and hides it
    // on the next click or on the page's close request.
    void barOpensTheNavigator()
    {
        installBook(false);
        // Set by shownBar(); the check of the bar below also ensures that it is no longer null.
        QPushButton* button = nullptr;
        RightBarWidget* bar = shownBar(&button);
        QVERIFY(bar);
        QVERIFY(button->isVisible());
        QVERIFY(!bar->mediaNavigator());
        // The three signals are counted right after the click without waiting, so the bar has to
        // send them while it handles the click.
        QSignalSpy start(bar, &RightBarWidget::startMediaLoading);
        QSignalSpy stop(bar, &RightBarWidget::stopMediaLoading);
        QSignalSpy view(bar, &RightBarWidget::mediaNavigatorView);
        QTest::mouseClick(button, Qt::LeftButton);
        MediaNavigatorWidget* navigator = bar->mediaNavigator();
        QVERIFY(navigator);
        QCOMPARE(start.count(), 1);
        QCOMPARE(start.first().at(0).toString(), QStringLiteral("Attendere, caricamento Media..."));
        QCOMPARE(stop.count(), 1);
        QCOMPARE(view.count(), 1);
        QCOMPARE(view.first().at(0).toString(), m_volume.getIsbn());
        QVERIFY(navigator->isVisible());
        // The right edge of the navigator touches the bar's left edge at 950 and its top is level
        // with the bar's at 30. Its height is the screen's 700, not the bar's 670.
        QCOMPARE(navigator->geometry(), QRect(950 - navigator->width(), 30, navigator->width(), 700));
        QCOMPARE(navigator->mediaTable().size(), 3);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!navigator->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(navigator->isVisible());
        // Sends the signal the page's close request ends in, without running a script;
        // bridgeWithThePage() covers the way from the page to this signal.
        Q_EMIT navigator->close();
        QVERIFY(!navigator->isVisible());
        // Closing only hides the navigator. The bar keeps the same object, so the next click shows
        // it again without building another.
        QCOMPARE(bar->mediaNavigator(), navigator);
    }

    // Without its web app the navigator the bar opens shows the program's message in
    // its own width, and the bar still hides and shows it.
    void missingNavigatorPage()
    {
        installBook(false);
        // Removed after installBook(), which installs the page, and before the click that makes
        // the bar build the navigator and load it.
        QVERIFY(pgr::test::removeWebApp(QStringLiteral("media-navigator")));
        QPushButton* button = nullptr;
        RightBarWidget* bar = shownBar(&button);
        QVERIFY(bar);
        QTest::mouseClick(button, Qt::LeftButton);
        MediaNavigatorWidget* navigator = bar->mediaNavigator();
        QVERIFY(navigator && navigator->isVisible());
        QString message;
        // The assignment is part of the polled condition: each try reads the page again, and the
        // text that ends the wait stays in `message` for the check that follows.
        QTRY_VERIFY_WITH_TIMEOUT(!(message = pgr::test::missingWebappMessage(navigator->page())).isEmpty(), 20000);
        QVERIFY2(pgr::test::namesMissingWebapp(message, QStringLiteral("media-navigator/index.html")),
                 qPrintable(message));
        QVERIFY(pgr::test::missingWebappMessageFits(navigator->page()));
        QTest::qWait(300); // the picture only: the page's last frame reaches the view
        pgr::test::keepPicture(m_screen->grab().toImage(), QStringLiteral("media-navigator-missing"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!navigator->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(navigator->isVisible());
    }
};

int main(int argc, char** argv)
{
    // Set before the application and the widgets exist, so that whatever they format or read by
    // the default locale is Italian on any machine.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    QApplication app(argc, argv);
    TestMediaNavigator test;
    // The return value is the number of failed tests, so the process ends with 0 only when all
    // have passed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_medianavigator.moc"
