// The catalogue of settings keys: each key spelled as stored databases hold it, and
// named in one place only, so that a reader cannot misspell the key a writer uses.

#include "foundation/settingskeys.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestSettingsKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keys_data();
    void keys();
    void shelfListKeys();

private:
    // Source file (relative to the project) -> its lines, for every .cpp and .h of the
    // program (the tests are left out: they spell stored rows on purpose).
    QMap<QString, QStringList> m_sources;
};

void TestSettingsKeys::initTestCase()
{
    const QDir root(pgr::test::dataPath(QStringLiteral("../..")));
    QVERIFY(root.exists(QStringLiteral("foundation/settingskeys.h")));
    QDirIterator it(root.absolutePath(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (relative.startsWith(QLatin1String("tests/")) || relative.startsWith(QLatin1String("build")) ||
            relative.startsWith(QLatin1Char('.')) || relative == QLatin1String("foundation/settingskeys.h"))
            continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        m_sources.insert(relative, QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')));
    }
    QVERIFY(m_sources.contains(QStringLiteral("foundation/pgconfig.cpp")));
}

void TestSettingsKeys::keys_data()
{
    using namespace pgr::keys;
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    // Files where the same word stands for something else than the setting.
    QTest::addColumn<QStringList>("otherMeaning");
    const auto row = [](const char* key, const char* stored, QStringList other = {}) {
        QTest::newRow(stored) << QString::fromLatin1(key) << QString::fromLatin1(stored) << other;
    };
    row(lastViewedVolume, "last_viewed_volume");
    row(lastViewedUnit, "last_viewed_unit");
    row(lastViewedPage, "last_viewed_page");
    row(lastViewedUnitFirstView, "last_viewed_unit_first_view");
    row(lastViewedPageFirstView, "last_viewed_page_first_view");
    row(bookshelfBooklist, "bookshelf_booklist");
    row(bookshelfBooklistFavorites, "bookshelf_booklist_favorites");
    row(bookshelfBooklistDownloaded, "bookshelf_booklist_downloaded");
    row(bookshelfMainFilter, "bookshelf_mainFilter");
    row(bookshelfTopics, "bookshelf_topics");
    row(bookshelfOrderedBy, "bookshelf_ordered_by");
    row(bookshelfNewest, "bookshelf_newest");
    row(bookshelfHiddenBooks, "bookshelf_hiddenBooks");
    row(publisherAccountIncorrect, "publisher_account_incorrect");
    row(bookshelfMessage, "bookshelf_message");
    row(bookshelfNotification, "bookshelf_notification");
    row(bookshelfNotificationTs, "bookshelf_notification_ts");
    row(bookshelfNotificationEts, "bookshelf_notification_ets");
    row(bookshelfVersionMessageTs, "bookshelf_v_message_ts");
    row(bookshelfVersionMessage, "bookshelf_version_message");
    row(bookshelfVersionNumber, "bookshelf_version_number");
    row(bookshelfNewInstall, "bookshelf_new_install");
    row(vorsadigitaleEnabled, "vorsadigitale_enabled");
    row(vorsadigitaleStartUrl, "vorsadigitale_startUrl");
    row(googleEnabled, "google_enabled");
    // The server's configuration reply names its flag alike.
    row(showEdiModal, "show_edi_modal", {QStringLiteral("account/apiconfig.cpp")});
    row(showAdoptionsModal, "show_adoptions_modal");
    row(consoleErrorMessageCritical, "console_error_message_critical");
    row(booksLastSync, "booksLastSync");
    // A problem report names the setting's value with the same word.
    row(pageCacheMaxSize, "page_cache_max_size", {QStringLiteral("analytics/reportmanager.cpp")});
    // The command line's option (and its value) is named alike.
    row(inspector, "inspector", {QStringLiteral("shell/startup.cpp"), QStringLiteral("shell/startupoptions.cpp")});
    row(userIsBes, "user_is_bes");
    // The export file's map carries the program's version under the same word.
    row(pagoraVersion, "pagoraVersion", {QStringLiteral("userdata/pgdreader.cpp"), QStringLiteral("userdata/pgdwriter.cpp")});
    row(browserAlert, "browser_alert");
    row(developerMode, "developer_mode");
    row(developerModeClickCoords, "developer_mode_click_coords");
    row(developerModeMd5Password, "developer_mode_md5_password");
    row(highLevelMigration, "highLevelMigration");
    row(highLevelMigration11, "highLevelMigration11");
    row(highLevelMigration12, "highLevelMigration12");
    row(highLevelMigration15, "highLevelMigration15");
    row(highLevelMigration16, "highLevelMigration16");
    row(highLevelMigration17, "highLevelMigration17");
    row(highLevelMigration41, "highLevelMigration41");
    row(highLevelMigration44, "highLevelMigration44");
    row(highLevelMigration46, "highLevelMigration46");
    row(highLevelMigration412, "highLevelMigration412");
    row(highLevelMigration413, "highLevelMigration413");
    row(highLevelMigration415, "highLevelMigration415");
}

void TestSettingsKeys::keys()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QStringList, otherMeaning);
    QCOMPARE(key, stored);
    // No other file spells the key: readers and writers use the constant.
    const QString quoted = QLatin1Char('"') + stored + QLatin1Char('"');
    QStringList spelled;
    for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it) {
        if (otherMeaning.contains(it.key()))
            continue;
        for (int i = 0; i < it.value().size(); ++i) {
            const QString line = it.value().at(i).trimmed();
            if (!line.startsWith(QLatin1String("//")) && line.contains(quoted))
                spelled << QStringLiteral("%1:%2").arg(it.key()).arg(i + 1);
        }
    }
    QVERIFY2(spelled.isEmpty(),
             qPrintable(quoted + QStringLiteral(" is spelled again (use pgr::keys of foundation/settingskeys.h) in ") +
                        spelled.join(QStringLiteral(", "))));
}

void TestSettingsKeys::shelfListKeys()
{
    QCOMPARE(pgr::keys::shelfListKey(QStringLiteral("all")), QStringLiteral("bookshelf_booklist"));
    QCOMPARE(pgr::keys::shelfListKey(QStringLiteral("favorites")), QStringLiteral("bookshelf_booklist_favorites"));
    QCOMPARE(pgr::keys::shelfListKey(QStringLiteral("adopted")), QStringLiteral("bookshelf_booklist_adopted"));
}

QTEST_GUILESS_MAIN(TestSettingsKeys)
#include "tst_settingskeys.moc"
