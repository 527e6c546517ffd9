// The bookshelf's subject menu: its rows from the books and their metadata, and
// the tick rules with the stored selection.

#include "account/apiv5manager.h"
#include "catalog/volume.h"
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "library/library.h"
#include "media/mediafilestorage.h"
#include "shell/topicsmenuwidget.h"
#include "tests/shell/shellfixture.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {

// Each test builds a fresh menu over one shelf that is filled once, and compares what the menu
// lists, stores and signals. The books go in as volumes, their subjects and levels follow in one
// metadata call, and the menu turns them into rows. A selection is written as "subject!level"
// pairs joined by "|", and the row for all subjects has an empty level, so its key is "Tutte le
// materie!". The stored selection outlives each menu, so a test that depends on it sets or deletes
// it before calling refresh().
struct Entry
{
    const char* isbn;
    // An empty subject or level is still sent in the metadata, unlike the case where the flag
    // below is false.
    const char* topic;
    const char* level;
    // When false, the book is saved but left out of the metadata call, as E1 is.
    bool metadata;
};

// Nine books give five distinct pairs. B1 and I1 share "Fisica!Medie", G1 has the same subject at
// another level, D1 lacks a level, H1 lacks a subject and E1 has no metadata.
const Entry topicsEntries[] = {
    {"A1", "matematica", "Medie", true},   {"B1", "Fisica", "Medie", true},    {"C1", "Fake Storia", "Medie", true},
    {"D1", "Arte", "", true},              {"E1", "Musica", "Medie", false},   {"F1", "Inglese", "Superiori", true},
    {"G1", "Fisica", "Superiori", true},   {"H1", "", "Superiori", true},      {"I1", "Fisica", "Medie", true},
};

QString stored()
{
    // The fallback tells a key that is absent from one that is stored as an empty string.
    return pgr::PgConfig::getInstance()->findOne(QStringLiteral("bookshelf_topics"), QStringLiteral("<none>"));
}

TopicListItem* row(TopicsMenuWdget& menu, const QString& subject, const QString& level)
{
    // Both parts must match, because "Fisica" has a row under each level. The result is null when
    // no row fits, so callers check it where the row may be missing.
    for (TopicListItem* item : menu.topicItems()) {
        if (item->data(0) == subject && item->data(1) == level)
            return item;
    }
    return nullptr;
}

} // namespace

class TestTopicsMenu : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;

private Q_SLOTS:
    void initTestCase()
    {
        // Held in a member so that the temporary user lasts for all the tests, not just for this
        // set-up.
        m_user = std::make_unique<pgr::test::TempUser>();
        pgr::test::setupShellGlobals();
        QVariantList metadata;
        for (const Entry& e : topicsEntries) {
            pgr::Volume volume;
            volume.setIsbn(QLatin1String(e.isbn));
            volume.setTitle(QLatin1String(e.isbn));
            volume.setIsHidden(false);
            QVERIFY(volume.save());
            if (e.metadata)
                metadata << QVariantMap{{QStringLiteral("isbn"), QLatin1String(e.isbn)},
                                        {QStringLiteral("topic"), QLatin1String(e.topic)},
                                        {QStringLiteral("level"), QLatin1String(e.level)}};
        }
        // Sent once after the loop, when every book it names has been saved.
        Globals::apiManager->parseMetadata({{QStringLiteral("books"), metadata}});
    }

    void init()
    {
        // The negative lookahead lets through only messages that begin with the named text, which
        // some Qt platform plugins print for top-level windows; any other warning fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support propagateSizeHints).*")));
    }

    void levels()
    {
        TopicsMenuWdget menu;
        // Called without refresh(), so this checks the pairs before any row is made. Code order
        // puts capitals before small letters, so "Fisica" comes before "matematica".
        const QList<QVariant> levels = menu.createLevels();
        QStringList pairs;
        for (const QVariant& entry : levels)
            pairs << entry.toMap().value("topic").toString() + '!' + entry.toMap().value("level").toString();
        // Levels, then subjects, in plain code order; pairs without subject or level
        // and books without metadata give nothing; each pair once.
        QCOMPARE(pairs, (QStringList{"Fake Storia!Medie", "Fisica!Medie", "matematica!Medie", "Fisica!Superiori",
                                     "Inglese!Superiori"}));
    }

    void rows()
    {
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("bookshelf_topics"), QString());
        TopicsMenuWdget menu;
        // The spy is in place before refresh(), because the signal that refresh() itself sends is
        // the one counted.
        QSignalSpy changed(&menu, &TopicsMenuWdget::topicsFilterChanged);
        menu.refresh();
        QCOMPARE(changed.count(), 1);
        QStringList texts;
        QStringList headers;
        // Subject rows and level headings share one list and are told apart by the type of their
        // widget. The five pairs lose "Fake Storia" and gain the row for all subjects, so five
        // texts are expected.
        for (int i = 0; i < menu.listWidget()->count(); ++i) {
            QWidget* widget = menu.listWidget()->itemWidget(menu.listWidget()->item(i));
            if (auto* item = qobject_cast<TopicListItem*>(widget))
                texts << item->checkBox()->text();
            else if (auto* label = qobject_cast<QLabel*>(widget))
                headers << label->text();
        }
        // "Fake" is never listed.
        QCOMPARE(texts, (QStringList{"Tutte le materie", "Fisica", "matematica", "Fisica", "Inglese"}));
        QCOMPARE(headers, (QStringList{"Medie", "Superiori"}));
        QCOMPARE(menu.topicItems().first()->data(0), QStringLiteral("Tutte le materie"));
        QCOMPARE(menu.topicItems().first()->data(1), QString());
        // An index with nothing behind it, such as 5, reads as an empty string.
        QCOMPARE(menu.topicItems().first()->data(5), QString());
    }

    void nothingStoredTicksAllSubjects()
    {
        QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
        // The record is deleted with SQL because storing an empty string, as rows() does, would
        // leave a record behind.
        QVERIFY(query.exec(QStringLiteral("DELETE FROM ZCONFIG WHERE ZKEY = 'bookshelf_topics'")));
        TopicsMenuWdget menu;
        menu.refresh();
        QCOMPARE(menu.selectedTopics(), QStringList{QStringLiteral("Tutte le materie!")});
        for (TopicListItem* item : menu.topicItems())
            QCOMPARE(item->isChecked(), item->data(0) == QLatin1String("Tutte le materie"));
    }

    void ticks_data()
    {
        // "start" is the selection stored before the menu loads, "subject" and "level" name the
        // row to click, and "after" is the whole selection expected in the same written form.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("emitted");
        QTest::newRow("a subject replaces all") << "Tutte le materie!" << "Fisica" << "Medie" << "Fisica!Medie" << 1;
        QTest::newRow("two subjects") << "Fisica!Medie" << "matematica" << "Medie" << "Fisica!Medie|matematica!Medie"
                                      << 1;
        QTest::newRow("all clears subjects") << "Fisica!Medie|Inglese!Superiori" << "Tutte le materie" << ""
                                             << "Tutte le materie!" << 1;
        // Unticking the only subject would leave nothing selected, so "Fisica!Superiori" turns
        // into "Tutte le materie!" and not into an empty string.
        QTest::newRow("last subject brings all back") << "Fisica!Superiori" << "Fisica" << "Superiori"
                                                      << "Tutte le materie!" << 1;
        QTest::newRow("one of two") << "Fisica!Medie|Inglese!Superiori" << "Fisica" << "Medie" << "Inglese!Superiori"
                                    << 1;
        // The click unticks the box for a moment; the menu has to tick it again, and it still
        // sends its signal.
        QTest::newRow("all stays all") << "Tutte le materie!" << "Tutte le materie" << "" << "Tutte le materie!" << 1;
        // A stored subject no longer on the shelf keeps filtering.
        QTest::newRow("gone subject stays") << "Storia!Medie" << "Fisica" << "Medie" << "Storia!Medie|Fisica!Medie"
                                            << 1;
    }
    void ticks()
    {
        QFETCH(QString, start);
        QFETCH(QString, subject);
        QFETCH(QString, level);
        QFETCH(QString, after);
        QFETCH(int, emitted);
        // Stored before the menu is refreshed, so that the menu starts from this selection.
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("bookshelf_topics"), start);
        TopicsMenuWdget menu;
        menu.resize(400, 300);
        menu.show();
        menu.refresh();
        // Created after refresh(), so that only the signal caused by the click is counted.
        QSignalSpy changed(&menu, &TopicsMenuWdget::topicsFilterChanged);
        TopicListItem* target = row(menu, subject, level);
        QVERIFY(target);
        menu.listWidget()->scrollToItem(menu.listWidget()->item(menu.topicItems().indexOf(target)));
        target->checkBox()->click();
        // The stored text, the menu's own list and the signal's argument must all agree after the
        // one click.
        QCOMPARE(stored(), after);
        QCOMPARE(menu.selectedTopics().join('|'), after);
        // This comes before last() is read, which needs at least one recorded signal; a count of
        // zero leaves the function here.
        QCOMPARE(changed.count(), emitted);
        QCOMPARE(changed.last().first().toStringList().join('|'), after);
        // The ticks must follow the selection in both directions. With "Storia!Medie|Fisica!Medie"
        // only the Fisica row is ticked, since Storia has no row.
        for (TopicListItem* item : menu.topicItems())
            QCOMPARE(item->isChecked(), menu.selectedTopics().contains(item->data(0) + '!' + item->data(1)));
    }

    void reset()
    {
        pgr::PgConfig::getInstance()->setConfig(QStringLiteral("bookshelf_topics"), QStringLiteral("Fisica!Medie"));
        TopicsMenuWdget menu;
        menu.refresh();
        // As in ticks(), the spy starts after refresh(), so the count of one belongs to
        // resetFilters() alone.
        QSignalSpy changed(&menu, &TopicsMenuWdget::topicsFilterChanged);
        menu.resetFilters();
        QCOMPARE(stored(), QStringLiteral("Tutte le materie!"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(menu.topicItems().first()->isChecked());
        QVERIFY(!row(menu, QStringLiteral("Fisica"), QStringLiteral("Medie"))->isChecked());
    }

    void metadataChangeRebuilds()
    {
        // Afterwards the book has no subject again, as the other tests expect.
        const auto restore = qScopeGuard([] {
            // The guard also runs when a check below returns early. An entry with only the ISBN
            // takes the subject and level away again.
            Globals::apiManager->parseMetadata(
                {{QStringLiteral("books"), QVariantList{QVariantMap{{QStringLiteral("isbn"), QStringLiteral("E1")}}}}});
        });
        // Declared after the guard and so destroyed before it runs; this menu does not see the
        // metadata being put back.
        TopicsMenuWdget menu;
        menu.refresh();
        const int rows = int(menu.topicItems().size());
        // No refresh() follows: the menu has to rebuild by itself, and before this call returns,
        // as the check below does not wait.
        Globals::apiManager->parseMetadata(
            {{QStringLiteral("books"),
              QVariantList{QVariantMap{{QStringLiteral("isbn"), QStringLiteral("E1")},
                                       {QStringLiteral("topic"), QStringLiteral("Musica")},
                                       {QStringLiteral("level"), QStringLiteral("Medie")}}}}});
        // "Medie" already has its heading and headings are not topic items, so the five rows
        // become six.
        QCOMPARE(menu.topicItems().size(), rows + 1);
        QVERIFY(row(menu, QStringLiteral("Musica"), QStringLiteral("Medie")));
    }
};

QTEST_MAIN(TestTopicsMenu)
#include "tst_topicsmenu.moc"
