// Storing maps: the document the editor sends, titles of template maps, documents that
// are no map, a folder that cannot be written, closing (template maps, new maps, the
// disc edition, an editor that never answers or whose page process ended), a save that
// keeps the map open, and the import of map archives.
#include "foundation/dbconfig.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/sessionend.h"
#include "legends/mapimporter.h"
#include "maps/mapstore.h"
#include "maps/mapswebview.h"
#include "maps/savefiledialog.h"
#include "tests/maps/mapfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedresponder.h"
#include "tests/support/testsupport.h"
#include "userdata/map.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using pgr::test::RecordingFrame;

namespace {

QJsonObject storedDocument(const QString& mapId)
{
    return QJsonDocument::fromJson(
               pgr::test::readBytes(pgr::ResourceManager().getMapsDir().filePath(mapId + QStringLiteral("/map.json"))))
        .object();
}

QString storedTitle(const QString& mapId)
{
    return storedDocument(mapId).value("mapProps").toObject().value("mapName").toString();
}

QString documentText(const QString& title)
{
    return QString::fromUtf8(pgr::test::mapDocument(title));
}

pgr::Map record(const QString& mapId)
{
    const QList<pgr::Map> records = pgr::Map().findByPgrId(mapId);
    return records.isEmpty() ? pgr::Map() : records.first();
}

bool storeRecord(const QString& mapId, const QString& title, const QString& templateName, const QString& marker)
{
    pgr::Map map;
    map.setPgrId(mapId);
    map.setTitle(title);
    map.setTemplateName(templateName);
    map.setSheetPgrId(marker);
    map.setVolumeIsbn(QStringLiteral("978"));
    return map.save();
}

} // namespace

class TestMapStorage : public QObject
{
    Q_OBJECT

    std::unique_ptr<pgr::test::TempUser> m_user;
    std::unique_ptr<MapsWebView> m_view;
    std::unique_ptr<pgr::test::CreationListener> m_listener;

    RecordingFrame* frame() const { return RecordingFrame::last(); }
    // The window with the map `mapId` (a new one when empty) of the book "978" on show.
    void showMap(const QString& mapId)
    {
        m_view->openMap(mapId, QStringLiteral("978"));
        m_view->onjs_appLoaded();
        m_view->onjs_mapLoaded();
        frame()->calls.clear();
    }
    // A new map of the book "978" on show, which its user has changed (the editor reports
    // a variant): it holds the user's work.
    void showNewMapChanged()
    {
        showMap(QString());
        m_view->onjs_createVariant(QStringLiteral("v"));
        frame()->calls.clear();
    }
    QString importTemplate(const QString& title, const QString& templateName)
    {
        const QString archive = QDir(m_user->path()).filePath(title + QStringLiteral(".sme"));
        if (!pgr::test::makeMapArchive(archive, title))
            return {};
        return pgr::MapImporter::importMap(archive, QStringLiteral("978"), templateName);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        RecordingFrame::install();
        MapsWebView::install();
    }
    void cleanupTestCase()
    {
        MapAppFrame::setFactory({});
        MapViewInterface::setFactory({});
        pgr::MapImporter::install(nullptr);
    }
    void init()
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        m_listener = std::make_unique<pgr::test::CreationListener>();
        Globals::listener = m_listener.get();
        Globals::dvdMode = false;
        m_view = std::make_unique<MapsWebView>();
    }
    void cleanup()
    {
        pgr::SessionEnd::setAnswerWaitMs(0);
        m_view.reset();
        Globals::listener = nullptr;
        Globals::dvdMode = false;
        SaveFileDialog::setChooser({});
        m_listener.reset();
        m_user.reset();
    }

    // A new map's first store makes its record and writes its document.
    void firstStoreOfANewMap()
    {
        showMap(QString());
        const QString id = m_view->getCurrentMapId();
        m_view->onjs_toJson(documentText(QStringLiteral("Prima")));
        const pgr::Map map = record(id);
        QCOMPARE(map.getPgrId(), id);
        QCOMPARE(map.getRecStatus(), QStringLiteral("C"));
        QCOMPARE(map.getCreationTime(), map.getUpdateTime());
        QCOMPARE(map.getTitle(), QStringLiteral("Prima"));
        QCOMPARE(map.getVolumeIsbn(), QStringLiteral("978"));
        QCOMPARE(map.getSheetPgrId(), QString());
        const QJsonObject document = storedDocument(id);
        QCOMPARE(storedTitle(id), QStringLiteral("Prima"));
        QCOMPARE(document.value("mapProps").toObject().value("author").toString(), QStringLiteral("Anna"));
        QCOMPARE(document.value("nodes").toArray().size(), 1);
        QCOMPARE(m_view->property("contentMap").toMap().value("pgrid").toString(), id);
        // Stored again: the same record, saved again; duplicates of titles are allowed.
        QVERIFY(storeRecord(QStringLiteral("other"), QStringLiteral("Seconda"), QString(), QString()));
        m_view->onjs_toJson(documentText(QStringLiteral("Seconda")));
        QCOMPARE(pgr::Map().findByPgrId(id).size(), 1);
        QCOMPARE(record(id).getRecStatus(), QStringLiteral("U"));
        QCOMPARE(record(id).getTitle(), QStringLiteral("Seconda"));
    }

    // A template map changed and stored with its old title gets the next free number.
    void changedTemplateMapTitles_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("stored");
        QTest::newRow("unchanged title") << "T"
                                         << "T (2)";
        QTest::newRow("changed title, even if taken") << "T (1)"
                                                      << "T (1)";
    }
    void changedTemplateMapTitles()
    {
        QFETCH(QString, sent);
        QFETCH(QString, stored);
        QVERIFY(storeRecord(QStringLiteral("first"), QStringLiteral("T (1)"), QStringLiteral("tmpl"), QString()));
        const QString id = importTemplate(QStringLiteral("T"), QStringLiteral("tmpl"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(record(id).getSheetPgrId(), QStringLiteral("TEMPORARY"));
        QCOMPARE(record(id).getRecStatus(), QStringLiteral("C"));
        showMap(id);
        m_view->onjs_createVariant(QStringLiteral("v1"));
        QCOMPARE(frame()->calls, QStringList{"sendMapProps()"});
        // The change is saved at once: marked, and the row updated (the clock may not
        // have moved since the import, so its times tell nothing).
        QCOMPARE(record(id).getSheetPgrId(), QStringLiteral("SETTITLE"));
        QCOMPARE(record(id).getRecStatus(), QStringLiteral("U"));
        m_view->onjs_toJson(documentText(sent));
        QCOMPARE(record(id).getTitle(), stored);
        QCOMPARE(storedTitle(id), stored);
        QCOMPARE(record(id).getSheetPgrId(), QString());
        QCOMPARE(record(id).getVolumeIsbn(), QStringLiteral("978"));
    }

    // What is no map document changes neither the file nor the record.
    void documentsThatAreNoMap_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("not JSON") << "non è json";
        QTest::newRow("an array") << "[{\"mapProps\":{\"mapName\":\"X\"}}]";
        QTest::newRow("a text") << "\"Titolo\"";
        QTest::newRow("empty") << "";
    }
    void documentsThatAreNoMap()
    {
        QFETCH(QString, json);
        showMap(QString());
        const QString id = m_view->getCurrentMapId();
        m_view->onjs_toJson(documentText(QStringLiteral("Buona")));
        const QByteArray before = pgr::test::readBytes(pgr::ResourceManager().getMapsDir().filePath(id + "/map.json"));
        const QDateTime updated = record(id).getUpdateTime();
        m_view->onjs_toJson(json);
        QCOMPARE(pgr::test::readBytes(pgr::ResourceManager().getMapsDir().filePath(id + "/map.json")), before);
        QCOMPARE(record(id).getTitle(), QStringLiteral("Buona"));
        QCOMPARE(record(id).getUpdateTime(), updated);
    }

    // A map that cannot be stored on closing (its "map.json" cannot be written, or its
    // record cannot be saved): logged, the user is told, and the window keeps the map
    // open with the changes; once storing works again, the next close stores and closes.
    void closingAMapThatCannotBeStored_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("the document cannot be written") << QStringLiteral("document");
        QTest::newRow("the record cannot be saved") << QStringLiteral("record");
    }
    void closingAMapThatCannotBeStored()
    {
        QFETCH(QString, fault);
        showNewMapChanged();
        const QString id = m_view->getCurrentMapId();
        const QString document = pgr::ResourceManager().getMapsDir().filePath(id + QStringLiteral("/map.json"));
        QSqlQuery query(pgr::DbConfig::getInstance()->getDb());
        if (fault == QLatin1String("document"))
            QVERIFY(QDir().mkpath(document));
        else
            QVERIFY(query.exec(
                QStringLiteral("CREATE TRIGGER nomap BEFORE INSERT ON ZMAP BEGIN SELECT RAISE(ABORT, 'full'); END")));
        pgr::test::LogCapture log;
        pgr::test::ScriptedResponder answers;
        QSignalSpy saved(m_view.get(), &ContentWidget::contentSaved);
        QSignalSpy declined(m_view.get(), &ContentWidget::closeDeclined);
        QSignalSpy stored(m_view.get(), &MapsWebView::mapSaved);
        m_view->saveContentAndCloseWidget();
        m_view->onjs_toJson(documentText(QStringLiteral("Persa")));
        QVERIFY(log.contains(fault == QLatin1String("document") ? QStringLiteral("MAP_WRITE_FAILURE")
                                                                : QStringLiteral("map record not saved")));
        QVERIFY(pgr::Map().findByPgrId(id).isEmpty());
        QCOMPARE(answers.operations(), QStringList{QStringLiteral("mapNotSaved")});
        QCOMPARE(answers.boxes.first().text,
                 QStringLiteral("Non è stato possibile salvare la mappa. La mappa resta aperta con le tue modifiche: "
                                "puoi riprovare più tardi o esportarla."));
        QCOMPARE(answers.boxes.first().parent, m_view.get());
        QCOMPARE(saved.count(), 0);
        QCOMPARE(stored.count(), 0);
        // The window stays: the close that asked is told so.
        QCOMPARE(declined.count(), 1);
        QVERIFY(!frame()->calls.contains("closeMap()"));
        QCOMPARE(frame()->reloads, 0);
        QCOMPARE(m_view->getCurrentMapId(), id);
        QVERIFY(m_listener->creations.isEmpty());

        // Storing works again: the next close stores the map and closes it.
        if (fault == QLatin1String("document"))
            QVERIFY(QDir(document).removeRecursively());
        else
            QVERIFY(query.exec(QStringLiteral("DROP TRIGGER nomap")));
        m_view->saveContentAndCloseWidget();
        m_view->onjs_toJson(documentText(QStringLiteral("Ritrovata")));
        QCOMPARE(record(id).getTitle(), QStringLiteral("Ritrovata"));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(declined.count(), 1);
        QCOMPARE(frame()->calls.last(), QStringLiteral("closeMap()"));
        QCOMPARE(answers.boxes.size(), 1);
        // One creation reported, the stored one's: the failed close reported none.
        QTRY_COMPARE(m_listener->creations, QStringList{QStringLiteral("978 ") + id});
    }

    // A window that closed its map no longer answers for it: the content stack must not
    // find it under that map.
    void closedMapIsForgotten()
    {
        showNewMapChanged();
        const QString id = m_view->getCurrentMapId();
        m_view->setProperty("contentMap", QVariantMap{{QStringLiteral("pgrid"), id}});
        m_view->saveContentAndCloseWidget();
        m_view->onjs_toJson(documentText(QStringLiteral("Chiusa")));
        QCOMPARE(frame()->calls.last(), QStringLiteral("closeMap()"));
        QVERIFY(!m_view->property("contentMap").toMap().contains(QStringLiteral("pgrid")));
        // Closed without storing, the same.
        QVERIFY(storeRecord(QStringLiteral("other"), QStringLiteral("A"), QString(), QString()));
        showMap(QStringLiteral("other"));
        m_view->setProperty("contentMap", QVariantMap{{QStringLiteral("pgrid"), QStringLiteral("tmpl-key")}});
        m_view->closeMap();
        QVERIFY(!m_view->property("contentMap").toMap().contains(QStringLiteral("pgrid")));
    }

    // An imported template closed untouched: no store, no report, record gone, folder kept.
    void untouchedTemplateClosed()
    {
        const QString id = importTemplate(QStringLiteral("Acqua"), QStringLiteral("tmpl"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(record(id).getTitle(), QStringLiteral("Acqua"));
        showMap(id);
        QVERIFY(!m_view->hazMaptoSave());
        QSignalSpy saved(m_view.get(), &ContentWidget::contentSaved);
        m_view->saveContentAndCloseWidget();
        QCOMPARE(saved.count(), 1);
        QCOMPARE(frame()->calls, QStringList{"closeMap()"});
        QCOMPARE(frame()->reloads, 1);
        QVERIFY(pgr::Map().findByPgrId(id).isEmpty());
        QVERIFY(QFileInfo::exists(pgr::ResourceManager().getMapsDir().filePath(id + "/map.json")));
        QTest::qWait(20);
        QVERIFY(m_listener->creations.isEmpty());
    }

    // A new map closes once its document is stored, and its creation is reported once.
    void newMapClosed()
    {
        showNewMapChanged();
        const QString id = m_view->getCurrentMapId();
        QVERIFY(m_view->hazMaptoSave());
        QSignalSpy saved(m_view.get(), &ContentWidget::contentSaved);
        QSignalSpy stored(m_view.get(), &MapsWebView::mapSaved);
        m_view->saveContentAndCloseWidget();
        QCOMPARE(frame()->calls, QStringList{"sendMapProps()"});
        QCOMPARE(saved.count(), 0);
        m_view->onjs_toJson(documentText(QStringLiteral("Nuova")));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(stored.count(), 1);
        QCOMPARE(frame()->calls.last(), QStringLiteral("closeMap()"));
        QTRY_COMPARE(m_listener->creations, QStringList{QStringLiteral("978 ") + id});
        // The next close of the same window waits for its own answer and reports nothing new.
        showMap(id);
        m_view->saveContentAndCloseWidget();
        m_view->onjs_toJson(documentText(QStringLiteral("Nuova")));
        QCOMPARE(saved.count(), 2);
        QTest::qWait(20);
        QCOMPARE(m_listener->creations.size(), 1);
    }

    // A new map ("CREA MAPPA") its user never changed holds nothing of theirs: a close
    // stores nothing and leaves no record (no untitled map among the user's afterwards),
    // and the store without asking asks the editor for nothing. What the user does to it
    // (a variant, a node sent from a page, a clip dropped) makes it theirs.
    void aNewMapItsUserNeverChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("untouched") << QString();
        QTest::newRow("a variant") << QStringLiteral("variant");
        QTest::newRow("a node sent from a page") << QStringLiteral("node");
        QTest::newRow("a variant, then the map closed and another opened") << QStringLiteral("reopened");
    }
    void aNewMapItsUserNeverChanged()
    {
        QFETCH(QString, change);
        showMap(QString());
        if (change == QLatin1String("variant") || change == QLatin1String("reopened"))
            m_view->onjs_createVariant(QStringLiteral("v"));
        else if (change == QLatin1String("node"))
            m_view->insertNode(QStringLiteral("Fotosintesi"));
        if (change == QLatin1String("reopened")) {
            m_view->closeMap();
            showMap(QString());
        }
        frame()->calls.clear();
        const QString id = m_view->getCurrentMapId();
        const bool theUsers = change == QLatin1String("variant") || change == QLatin1String("node");
        QCOMPARE(m_view->hazMaptoSave(), theUsers);
        m_view->storeWithoutAsking();
        QCOMPARE(frame()->calls, theUsers ? QStringList{"sendMapProps()"} : QStringList());
        QSignalSpy saved(m_view.get(), &ContentWidget::contentSaved);
        m_view->saveContentAndCloseWidget();
        if (theUsers) {
            // The document the store asked for closes the map: the editor is not asked twice.
            QCOMPARE(frame()->calls, QStringList{"sendMapProps()"});
            QCOMPARE(saved.count(), 0);
            m_view->onjs_toJson(documentText(QStringLiteral("Mappa senza titolo")));
        }
        QCOMPARE(saved.count(), 1);
        QCOMPARE(frame()->calls.last(), QStringLiteral("closeMap()"));
        QCOMPARE(pgr::Map().findByPgrId(id).size(), theUsers ? 1 : 0);
    }

    // The store without asking: an editor that answers is asked once, and its document
    // is stored when it comes while the window stays; a later save asks again. An editor
    // whose page process ended, or one still loading, is asked nothing.
    void aStoreWithoutAsking()
    {
        showNewMapChanged();
        const QString id = m_view->getCurrentMapId();
        QSignalSpy complete(m_view.get(), &ContentWidget::contentSaveComplete);
        QSignalSpy saved(m_view.get(), &ContentWidget::contentSaved);
        m_view->storeWithoutAsking();
        m_view->storeWithoutAsking();
        QCOMPARE(frame()->calls, QStringList{"sendMapProps()"});
        m_view->onjs_toJson(documentText(QStringLiteral("Senza domande")));
        QCOMPARE(record(id).getTitle(), QStringLiteral("Senza domande"));
        QCOMPARE(complete.count(), 0);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(frame()->reloads, 0);
        m_view->saveContent();
        QCOMPARE(frame()->calls, (QStringList{"sendMapProps()", "sendMapProps()"}));
        m_view->onjs_toJson(documentText(QStringLiteral("Senza domande")));
        QCOMPARE(complete.count(), 1);
        frame()->calls.clear();
        Q_EMIT frame()->editorEnded();
        m_view->storeWithoutAsking();
        QVERIFY(frame()->calls.isEmpty());
        m_view->closeMap();
        frame()->calls.clear();
        m_view->storeWithoutAsking();
        QVERIFY(frame()->calls.isEmpty());
    }

    // A window whose app never became ready has no map open: it closes at once.
    void closingBeforeTheAppIsReady()
    {
        m_view->openMap(QStringLiteral("later"), QStringLiteral("978"));
        QSignalSpy saved(m_view.get(), &ContentWidget::contentSaved);
        m_view->saveContentAndCloseWidget();
        QCOMPARE(saved.count(), 1);
        QVERIFY(frame()->calls.isEmpty());
        // After a close the reloading app has nothing to store either.
        showMap(QString());
        m_view->closeMap();
        frame()->calls.clear();
        m_view->saveContentAndCloseWidget();
        QCOMPARE(saved.count(), 2);
        QVERIFY(frame()->calls.isEmpty());
    }

    void closingAnOrdinaryStoredMapStoresIt()
    {
        QVERIFY(storeRecord(QStringLiteral("plain"), QStringLiteral("P"), QString(), QString()));
        showMap(QStringLiteral("plain"));
        QVERIFY(m_view->hazMaptoSave());
        m_view->saveContentAndCloseWidget();
        QCOMPARE(frame()->calls, QStringList{"sendMapProps()"});
    }

    // A close whose editor sends no document: once the wait is over the user is asked.
    // "Attendi" asks the editor again and waits as long once more, Escape and Enter
    // wait as well; "Chiudi senza salvare" closes the map without storing it, and the
    // close has its answer. An editor that answers while the user is asked ends the
    // close (the late answer of the box changes nothing).
    void aCloseTheEditorNeverAnswers_data()
    {
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<bool>("editorAnswersAfter");
        QTest::addColumn<bool>("editorAnswersWhileAsked");
        const int wait = QMessageBox::Yes;
        const int close = QMessageBox::No;
        const int escape = QMessageBox::NoButton;
        QTest::newRow("closed without saving") << QList<int>{close} << false << false;
        QTest::newRow("waited, then the editor answers") << QList<int>{wait} << true << false;
        QTest::newRow("waited twice, then closed") << QList<int>{wait, wait, close} << false << false;
        QTest::newRow("Escape waits") << QList<int>{escape, close} << false << false;
        QTest::newRow("the editor answers while the user is asked") << QList<int>{close} << false << true;
    }
    void aCloseTheEditorNeverAnswers()
    {
        QFETCH(QList<int>, choices);
        QFETCH(bool, editorAnswersAfter);
        QFETCH(bool, editorAnswersWhileAsked);
        pgr::SessionEnd::setAnswerWaitMs(50);
        showNewMapChanged();
        const QString id = m_view->getCurrentMapId();
        pgr::test::ScriptedResponder answers;
        for (const int choice : std::as_const(choices))
            answers.answerNext(QMessageBox::StandardButton(choice));
        if (editorAnswersWhileAsked)
            answers.whileAsked = [this](const MessageBoxRequest&) {
                m_view->onjs_toJson(documentText(QStringLiteral("Arrivata")));
            };
        QSignalSpy saved(m_view.get(), &ContentWidget::contentSaved);
        QSignalSpy declined(m_view.get(), &ContentWidget::closeDeclined);
        m_view->saveContentAndCloseWidget();
        QCOMPARE(frame()->calls, QStringList{"sendMapProps()"});
        QVERIFY(answers.boxes.isEmpty());
        const int asked = int(choices.size());
        QTRY_COMPARE_WITH_TIMEOUT(answers.boxes.size(), asked, 5000);
        const MessageBoxRequest& box = answers.boxes.first();
        QCOMPARE(box.operation, QStringLiteral("mapNotAnswering"));
        QVERIFY2(box.text.startsWith(QStringLiteral("La mappa non risponde")), qPrintable(box.text));
        QCOMPARE(box.labels.value(QMessageBox::Yes), QStringLiteral("Attendi"));
        QCOMPARE(box.labels.value(QMessageBox::No), QStringLiteral("Chiudi senza salvare"));
        QCOMPARE(box.defaultButton, QMessageBox::Yes);
        QCOMPARE(box.escapeButton, QMessageBox::Yes);
        QCOMPARE(box.parent, m_view.get());
        if (editorAnswersAfter) {
            // Each wait asked the editor again.
            QTRY_COMPARE(frame()->calls.count("sendMapProps()"), 1 + int(choices.size()));
            m_view->onjs_toJson(documentText(QStringLiteral("Attesa")));
            QCOMPARE(saved.count(), 1);
            QCOMPARE(record(id).getTitle(), QStringLiteral("Attesa"));
        } else if (editorAnswersWhileAsked) {
            QCOMPARE(saved.count(), 1);
            QCOMPARE(record(id).getTitle(), QStringLiteral("Arrivata"));
            QCOMPARE(frame()->calls.count("closeMap()"), 1);
        } else {
            QTRY_COMPARE(saved.count(), 1);
            QVERIFY(pgr::Map().findByPgrId(id).isEmpty());
            QCOMPARE(frame()->calls.last(), QStringLiteral("closeMap()"));
            QCOMPARE(frame()->reloads, 1);
            QCOMPARE(frame()->calls.count("sendMapProps()"), int(choices.size()));
        }
        // Nothing more is asked, whatever comes later.
        QTest::qWait(150);
        QCOMPARE(answers.boxes.size(), asked);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(declined.count(), 0);
    }

    // A close whose editor's page process ended (before the close or while it waits):
    // the user is asked at once. "Chiudi senza salvare" closes the map; "Tieni aperta"
    // keeps it, the editor loading again with the map as last stored, and the close is
    // off. A user asked to wait who learns meanwhile that the editor ended is asked
    // again about that.
    void aCloseTheEditorEnded_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("storedBefore");
        QTest::newRow("ended before the close, closed") << "before" << false << false;
        QTest::newRow("ended before the close, kept as stored") << "before" << true << true;
        QTest::newRow("ended before the close, kept, never stored") << "before" << true << false;
        QTest::newRow("ended while the close waits, closed") << "waiting" << false << true;
        QTest::newRow("ended while the user is asked to wait, kept") << "asked" << true << true;
    }
    void aCloseTheEditorEnded()
    {
        QFETCH(QString, when);
        QFETCH(bool, keep);
        QFETCH(bool, storedBefore);
        pgr::SessionEnd::setAnswerWaitMs(when == QLatin1String("asked") ? 50 : 60000);
        showNewMapChanged();
        const QString id = m_view->getCurrentMapId();
        if (storedBefore)
            m_view->onjs_toJson(documentText(QStringLiteral("Salvata")));
        frame()->calls.clear();
        pgr::test::ScriptedResponder answers;
        if (when == QLatin1String("asked")) {
            answers.answerNext(QMessageBox::Yes);
            answers.whileAsked = [this](const MessageBoxRequest& box) {
                if (box.operation == QLatin1String("mapNotAnswering"))
                    Q_EMIT frame()->editorEnded();
            };
        }
        answers.answerNext(keep ? QMessageBox::Yes : QMessageBox::No);
        QSignalSpy saved(m_view.get(), &ContentWidget::contentSaved);
        QSignalSpy declined(m_view.get(), &ContentWidget::closeDeclined);
        if (when == QLatin1String("before"))
            Q_EMIT frame()->editorEnded();
        m_view->saveContentAndCloseWidget();
        if (when == QLatin1String("waiting"))
            Q_EMIT frame()->editorEnded();
        QTRY_COMPARE_WITH_TIMEOUT(saved.count() + declined.count(), 1, 5000);
        const QStringList expected = when == QLatin1String("asked") ? QStringList{"mapNotAnswering", "mapEditorEnded"}
                                                                    : QStringList{"mapEditorEnded"};
        QCOMPARE(answers.operations(), expected);
        const MessageBoxRequest& box = answers.boxes.last();
        QVERIFY2(box.text.contains(QStringLiteral("non è stato possibile salvarla")), qPrintable(box.text));
        QCOMPARE(box.labels.value(QMessageBox::Yes), QStringLiteral("Tieni aperta"));
        QCOMPARE(box.labels.value(QMessageBox::No), QStringLiteral("Chiudi senza salvare"));
        QCOMPARE(box.escapeButton, QMessageBox::Yes);
        QCOMPARE(saved.count(), keep ? 0 : 1);
        QCOMPARE(declined.count(), keep ? 1 : 0);
        QCOMPARE(frame()->reloads, 1);
        QCOMPARE(record(id).getTitle(), storedBefore ? QStringLiteral("Salvata") : QString());
        if (!keep) {
            QCOMPARE(frame()->calls.last(), QStringLiteral("closeMap()"));
            return;
        }
        // The editor loads again: the map as stored, or a new one when it never was.
        QVERIFY(!frame()->calls.contains("closeMap()"));
        frame()->calls.clear();
        m_view->onjs_appLoaded();
        if (storedBefore) {
            QCOMPARE(frame()->calls.value(1), QStringLiteral("loadImportedMap('%1')").arg(id));
            QCOMPARE(m_view->getCurrentMapId(), id);
        } else {
            QVERIFY(frame()->calls.value(1).startsWith(QStringLiteral("openEmptyMap(")));
        }
        // Alive again, it answers the next close as ever.
        m_view->onjs_mapLoaded();
        const QString shown = m_view->getCurrentMapId();
        m_view->saveContentAndCloseWidget();
        m_view->onjs_toJson(documentText(QStringLiteral("Di nuovo")));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(record(shown).getTitle(), QStringLiteral("Di nuovo"));
    }

    // A save that keeps the map open (an export, a cloud save): the editor's document
    // is stored, and the map stays; one answer per request. An editor that sends
    // nothing lets the save take what was stored at the time limit, without a box; one
    // that ended, or has nothing to store yet, answers at once.
    void aSaveKeepsTheMapOpen()
    {
        pgr::SessionEnd::setAnswerWaitMs(50);
        QSignalSpy complete(m_view.get(), &ContentWidget::contentSaveComplete);
        // Before the app is ready.
        m_view->saveContent();
        QCOMPARE(complete.count(), 1);
        showNewMapChanged();
        const QString id = m_view->getCurrentMapId();
        m_view->saveContent();
        m_view->saveContent();
        QCOMPARE(frame()->calls, (QStringList{"sendMapProps()", "sendMapProps()"}));
        QCOMPARE(complete.count(), 1);
        m_view->onjs_toJson(documentText(QStringLiteral("Esportata")));
        QCOMPARE(complete.count(), 3);
        QCOMPARE(record(id).getTitle(), QStringLiteral("Esportata"));
        QVERIFY(!frame()->calls.contains("closeMap()"));
        QCOMPARE(frame()->reloads, 0);

        pgr::test::ScriptedResponder answers;
        m_view->saveContent();
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 4, 5000);
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(record(id).getTitle(), QStringLiteral("Esportata"));

        Q_EMIT frame()->editorEnded();
        frame()->calls.clear();
        m_view->saveContent();
        QCOMPARE(complete.count(), 5);
        QVERIFY(frame()->calls.isEmpty());
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(frame()->reloads, 0);
    }

    // The disc edition asks: No closes without storing; Yes exports, and a cancelled
    // file dialog or a failed export leaves the window open and says that the close is
    // off; a later export by hand reports nothing to a close.
    void discEditionClose()
    {
        Globals::dvdMode = true;
        QVERIFY(storeRecord(QStringLiteral("disc"), QStringLiteral("D"), QString(), QString()));
        showMap(QStringLiteral("disc"));
        pgr::test::ScriptedResponder answers;
        QSignalSpy saved(m_view.get(), &ContentWidget::contentSaved);
        QSignalSpy declined(m_view.get(), &ContentWidget::closeDeclined);
        int dialogs = 0;
        QString target;
        SaveFileDialog::setChooser([&](QWidget*, const QString&, const QString&, const QString&) {
            ++dialogs;
            return target;
        });
        answers.answerNext(QMessageBox::Yes);
        m_view->saveContentAndCloseWidget();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().text,
                 QStringLiteral(
                     "Vuoi salvare la mappa con nome? Attenzione, se non salvi tutte le modifiche andranno perse."));
        QCOMPARE(answers.boxes.first().labels.value(QMessageBox::Yes), QStringLiteral("Si"));
        QCOMPARE(answers.boxes.first().defaultButton, QMessageBox::No);
        QCOMPARE(dialogs, 1);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(declined.count(), 1);
        QVERIFY(!frame()->calls.contains("closeMap()"));

        // Yes, and the archive cannot be written: the window stays as well.
        target = QDir(m_user->path()).filePath(QStringLiteral("nessuna/cartella/mappa.sme"));
        answers.answerNext(QMessageBox::Yes);
        m_view->saveContentAndCloseWidget();
        QCOMPARE(answers.boxes.last().text, QStringLiteral("Errore nell'esportazione della mappa."));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(declined.count(), 2);

        // The document in the map's folder, then an export by hand: the map is
        // exported, and no close hears of it.
        m_view->onjs_toJson(documentText(QStringLiteral("Disco")));
        QSignalSpy exported(m_view.get(), &MapsWebView::mapExportedCorrectly);
        target = QDir(m_user->path()).filePath(QStringLiteral("mappa.sme"));
        m_view->on_exportButton_clicked();
        QCOMPARE(exported.count(), 1);
        QVERIFY(QFileInfo::exists(target));
        QCOMPARE(saved.count(), 0);

        // Yes with an export that works: the window has saved.
        QVERIFY(QFile::remove(target));
        answers.answerNext(QMessageBox::Yes);
        m_view->saveContentAndCloseWidget();
        QCOMPARE(exported.count(), 2);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(declined.count(), 2);

        answers.answerNext(QMessageBox::No);
        frame()->calls.clear();
        m_view->saveContentAndCloseWidget();
        QCOMPARE(saved.count(), 2);
        QCOMPARE(frame()->calls, QStringList{"closeMap()"});
        // A document stored in the disc edition writes the file, not the record.
        showMap(QStringLiteral("disc"));
        m_view->onjs_toJson(documentText(QStringLiteral("Disco")));
        QCOMPARE(storedTitle(QStringLiteral("disc")), QStringLiteral("Disco"));
        QCOMPARE(record(QStringLiteral("disc")).getTitle(), QStringLiteral("D"));
    }

    // Imports: the document's title, "Mappa Senza Nome" without one, nothing from a
    // zip that is no map.
    void imports()
    {
        const QString untitled = importTemplate(QString(), QString());
        QVERIFY(!untitled.isEmpty());
        QCOMPARE(record(untitled).getTitle(), QStringLiteral("Mappa Senza Nome"));
        QCOMPARE(record(untitled).getSheetPgrId(), QString());
        QCOMPARE(record(untitled).getTemplateName(), QString());

        const QString notAMap = QDir(m_user->path()).filePath(QStringLiteral("x.sme"));
        {
            QuaZip zip(notAMap);
            QVERIFY(zip.open(QuaZip::mdCreate));
            QuaZipFile file(&zip);
            QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("leggimi.txt"))));
            file.write("ciao");
            file.close();
            zip.close();
        }
        const int before = pgr::Map().findAll().size();
        pgr::test::LogCapture log;
        QCOMPARE(pgr::MapImporter::importMap(notAMap, QStringLiteral("978"), QStringLiteral("tmpl")), QString());
        QVERIFY(log.contains(QStringLiteral("can't open map")));
        QCOMPARE(pgr::Map().findAll().size(), before);
    }
};

QTEST_MAIN(TestMapStorage)
#include "tst_mapstorage.moc"
