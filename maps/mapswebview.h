#pragma once

#include "contentwindows/mapviewinterface.h"
#include "library/chaptergroup.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class DragAndDropOverLay;
class MapAppFrame;
class QDataStream;
class QFrame;
class QPushButton;
class QSlider;
class QTimer;

namespace pgr {
class MapController;
}

// The concept-map window: the map editor web app ("maps/index_o.html" of the web-apps
// folder) above a bar of zoom, hand, node, export, PDF and print buttons. The window
// offers itself to the app as "nativeApp" and a MapController as "nativeModel"; it
// sends the app "document.app.<call>;" scripts and the app calls its public slots
// back. It stores the maps the app sends (map.json in the map's folder and the map
// record), prints them, writes them as PDF or ".sme" and turns dropped image clips
// into picture nodes. The content stack opens one for a map, the maps page holds one.
//
// A save or a close asked of the window waits for the editor's document; an editor
// that sends none within pgr::SessionEnd::answerWaitMs(), or whose page process ended,
// is settled: a save takes what was stored, a close asks the user (wait longer, or
// close without saving; for an editor that ended, keep the map as last stored, or
// close without saving), and the close answers as chosen.
class MapsWebView : public MapViewInterface
{
    Q_OBJECT

public:
    explicit MapsWebView(QWidget* parent = nullptr);
    ~MapsWebView() override;

    // Registers the window with the content stack and the archive import with the
    // program's map importer.
    static void install();

    QWidget* bottomBar() const override { return m_frame; }

    // Opens the map `mapId` (a new empty one when empty) once the app is ready.
    void openMap(const QString& mapId, const QString& volumeIsbn) override;
    Q_INVOKABLE QString getCurrentMapId() const { return currentMapId; }
    // Sends "closeMap()" and reloads the app for the next map.
    void closeMap();
    // Resets the window for the next map and reloads the app's page.
    void reload();
    // Asks the app for the map document and closes the map once it is stored.
    void closeAndSaveMap();
    // Whether closing must store the map on show. A new map (it has no record yet) that
    // its user has not changed since it opened holds nothing of theirs: it is not stored
    // (nor listed afterwards among the user's maps as an untitled one).
    bool hazMaptoSave() const;
    // Drops the record of the map on show when it is an untouched template map.
    void cleanTemplateMaps();
    // The picture of the map arrived: prints it or writes the PDF, after imagePurpose.
    void processMapImage(const QStringList& pictures);

    // Imports a ".sme" archive as a new stored map; its pgrid, or empty on failure.
    // A text placed in a single-quoted script string: backslashes, quotes and line
    // breaks escaped, so that it arrives in the app as one string.
    static QString scriptString(const QString& text);

    static QString importSME(const QString& path, const QString& volumeIsbn = QString(),
                             const QString& templateName = QString());

    // The bar's controls (for the maps page and tests).
    MapAppFrame* webappView() const { return m_webappView; }
    QSlider* zoomSlider() const { return m_zoomSlider; }
    QPushButton* button(const QString& objectName) const;
    QString zoomFactor() const { return zFactor; }
    QString purposeOfNextPicture() const { return imagePurpose; }

public Q_SLOTS:
    QString getVolumeIsbn() const { return volumeIsbn; }
    void openMap(QString mapId) { openMap(mapId, QString()); }
    void insertNode(const QString& text) override;
    // Asks the app for the map document ("sendMapProps()").
    void save();
    // Stores the map document `json` of the map `mapId`.
    void save(QString mapId, QString json);
    void on_jsSave();
    void setUpdateTime();
    void saveContentAndCloseWidget() override;
    // Asks the editor for the document and stores it; the window stays. Answered by one
    // contentSaveComplete() once stored, at once when there is nothing to store.
    void saveContent() override;
    // Asks an editor that answers for the document, which is stored when it comes
    // (whatever another window asks its user meanwhile); a close or a save asked before
    // it comes waits for that same document. Nothing for an editor that is loading or
    // ended, a map with nothing to store, or the disc edition (which stores by asking).
    void storeWithoutAsking() override;
    void on_exportButton_clicked();
    void on_startClipDrag() override;
    void on_stopClipDrag(QDataStream& stream);
    // The clip drag ended (dropped or not): the overlay goes.
    void endClipDrag();

    // The app's callbacks.
    void onjs_appLoaded();
    void onjs_mapLoaded();
    void onjs_getMapProps(QString json);
    void onjs_zoomChanged(QString zoom);
    void onjs_toJson(QString json);
    void onjs_getMapAsImage(QStringList data);
    void onjs_createVariant(QString variant);
    void onjs_updateVariant(QString variant, QString value);
    void onjs_deleteVariant(QString variant);

Q_SIGNALS:
    void appLoaded();
    void mapSaved();
    void mapExportedCorrectly();

protected:
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void on_zoomSlider_valueChanged(int value);
    void on_zoomPlusButton_clicked();
    void on_zoomMinusButton_clicked();
    void on_handButton_toggled(bool checked);
    void on_insertNodeButton_clicked();
    void on_pdfButton_clicked();
    void on_printButton_clicked();
    void onResizeDelayed();

private:
    void setupForm();
    void callJs(const QString& call);
    void sendNode(const QString& text);
    // Lets the editor's page reach the folder of the map on show, and no other.
    void showCurrentMapFolder();
    void stepZoom(int step);
    void writePdf(const QStringList& pictures);
    // Asks for a file and writes the map's ".sme" archive there; true when written.
    // The window may be gone when it returns (the file dialog waits for the user).
    bool exportArchive();
    void announceMapCreation();
    // A notice box without parent, with the program's icon.
    static void showNotice(const QString& operation, const QString& text);
    // The wait for the editor's document (mapswebviewstorage.cpp): a save or a close
    // waits for it.
    bool awaitingEditor() const { return closeAfterSave || m_savesAwaited > 0; }
    void awaitEditor();
    // The editor sent a document: the wait is over.
    void editorAnswered();
    // The saves that waited are answered with what is stored.
    void answerSaves();
    // Sends "sendMapProps()" for a close or a save, unless the store without asking has
    // sent one whose document has not come (nor been given up on): that one answers it.
    void askForDocument();
    // A map was opened in the editor (nothing of it changed yet), or the user changed it.
    void mapOpened();
    void changedByTheUser() { m_changedByTheUser = true; }
    void editorSilent();
    void onEditorEnded();
    // The close waits for an editor that does not answer (or ended): its user decides.
    void settleUnansweredClose();
    void closeWithoutStoring();
    // The editor's page loads again, with the map as last stored; the close is off.
    void keepAsStored();

    bool appLoading = true;
    bool mapLoading = true;
    QString pendingMapId;
    QStringList nodes2loaded;
    QString volumeIsbn;
    QString zFactor = QStringLiteral("30");
    bool layoutDone = false;
    bool announceCreation = false;
    QString currentMapId;
    QString imagePurpose = QStringLiteral("pdf");
    bool closeAfterSave = false;
    // The editor's answer to a save or a close: saveContent() requests waiting for the
    // document, the time limit, the editor's page process gone, the user being asked,
    // and the number of the wait (an answer that comes while the user is asked ends it).
    int m_savesAwaited = 0;
    QTimer* m_editorWait = nullptr;
    bool m_editorEnded = false;
    bool m_askingUser = false;
    // The store without asking sent "sendMapProps()", unanswered and not taken up by a
    // close or a save yet; the user changed the map since it opened.
    bool m_storeAsked = false;
    bool m_changedByTheUser = false;
    quint64 m_waitNumber = 0;
    pgr::MapController* m_controller = nullptr;
    QPointer<DragAndDropOverLay> m_overlay;

    MapAppFrame* m_webappView = nullptr;
    QFrame* m_frame = nullptr;
    QSlider* m_zoomSlider = nullptr;
    QPushButton* m_zoomMinusButton = nullptr;
    QPushButton* m_zoomPlusButton = nullptr;
    QPushButton* m_handButton = nullptr;
    QPushButton* m_insertNodeButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_pdfButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_fullscreenButton = nullptr;
};
