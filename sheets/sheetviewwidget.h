#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "content/infopopup.h"
#include "content/pageinfo.h"
#include "contentwindows/sheetviewinterface.h"

#include <QCursor>
#include <QList>
#include <QMediaPlayer>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSlider;
class QTimer;
class QtiTextEdit;
class SheetView;
class XmlDialog;

// The widgets of the sheet window, built by setupUi(); children of the window.
struct Ui_SheetViewWidget
{
    QScrollArea* scrollArea_2 = nullptr; // the sheet area
    QWidget* scrollAreaWidgetContents_2 = nullptr;
    SheetView* sheetView = nullptr;
    QScrollArea* scrollArea = nullptr; // the QTI area
    QWidget* scrollAreaWidgetContents = nullptr;
    QFrame* qtiHeader = nullptr;
    SheetView* topSheetView = nullptr;
    QFrame* qtiContainer = nullptr;
    QFrame* frame_2 = nullptr;
    QLabel* qtiTitleLabel = nullptr;
    QtiTextEdit* qtiTextEdit = nullptr;
    SheetView* bottomSheetView = nullptr;
    QFrame* frame = nullptr; // the bottom bar
    QFrame* leftFrame = nullptr;
    QPushButton* pdfButton = nullptr;
    QPushButton* printButton = nullptr;
    QFrame* mediaPlayerFrame = nullptr;
    QPushButton* mediaPlayButton = nullptr;
    QPushButton* mediaPauseButton = nullptr;
    QSlider* timeTrack = nullptr;
    QFrame* timeFrame = nullptr;
    QLabel* currentTime = nullptr;
    QLabel* duration = nullptr;
    QPushButton* mediaStopButton = nullptr;
    QFrame* zoomFrame = nullptr;
    QPushButton* zoomMinusButton = nullptr;
    QSlider* zoomSlider = nullptr;
    QPushButton* zoomPlusButton = nullptr;
    QFrame* pagesFrame = nullptr;
    QPushButton* prevPageButton = nullptr;
    QLineEdit* pageLineEdit = nullptr;
    QPushButton* nextPageButton = nullptr;
    QPushButton* xmlButton = nullptr;
    QFrame* exercisesFrame = nullptr;
    QPushButton* correctButton = nullptr;
    QPushButton* resolveButton = nullptr;
    QPushButton* resetButton = nullptr;

    void setupUi(QWidget* window);
    void retranslateUi(QWidget* window);
};

// The content window in which the content stack shows an exercise sheet, a video laid
// out like a sheet, a QTI exercise with the sheets above and below its text, or the
// pages of an info popup of the volume. Its bottom bar exports and prints what it
// shows, zooms, pages through a list of contents and corrects, solves and resets.
// The requests of its views go on to the stack as its own signals.
class SheetViewWidget : public SheetViewInterface
{
    Q_OBJECT
public:
    explicit SheetViewWidget(QWidget* parent = nullptr);
    ~SheetViewWidget() override;

    // The main sheet view.
    SheetView* getSheetView() const { return ui.sheetView; }
    const Ui_SheetViewWidget& form() const { return ui; }
    QWidget* bottomBar() const override { return ui.frame; }
    QList<QPair<QString, QString>> getContents() const { return contents; }
    int getCurrentIndex() const { return currentIndex; }

    void openContent(const pgr::Unit& unit, const QPair<QString, QString>& content, QString path) override;
    void openContents(const pgr::Unit& unit, const QList<QPair<QString, QString>>& list) override;
    void openContents(const pgr::Unit& unit, const QList<QPair<QString, QString>>& list, int& start) override;
    void openInfopopup(pgr::Volume volume, InfoPopup popup, int page) override;
    bool opened() const override { return !contents.isEmpty(); }
    QString getSheetType() const override { return sheetType; }
    void setPageInfo(pgr::PageInfo page) override { pageInfo = page; }
    void handlePDFButton(bool hide) override;
    void on_currentPage_clicked() override;
    void updateBottomBar();

    // What export and printing ask of the user and of the system; the dialogs by
    // default, tests install their own.
    struct Seams
    {
        // The save dialog: caption, start folder, filter; empty when cancelled.
        std::function<QString(QWidget* parent, const QString& caption, const QString& start, const QString& filter)>
            saveFileName;
        // Whether the system lists a printer.
        std::function<bool()> hasPrinters;
        // A printer the user accepted in the print dialog, set up for the page; null
        // when it is invalid or the dialog was cancelled.
        std::function<std::unique_ptr<QPrinter>()> choosePrinter;
    };
    // Replaces the seams given (an empty member keeps the system's).
    static void setSeams(Seams seams);

public Q_SLOTS:
    void refreshCurrentPage();
    // While a word is dragged (its rectangle in the sheet's viewport): near the lower or
    // the upper edge of what shows, the sheet scrolls one step, and the word with the
    // pointer; held still there, it goes on scrolling a step at a time.
    void updateScrollArea(QRect dragged);
    void updateScrollArea(int y);
    // The answers of the open sheet are written before the window goes or stays.
    void saveContentAndCloseWidget() override;
    void saveContent() override;
    // The same store, told to nobody: before any window of the stack asks its user.
    void storeWithoutAsking() override;

private Q_SLOTS:
    void resizeQtiBlocks();
    QStringList getImagesForPdf();
    void on_pdfButton_clicked();
    void on_printButton_clicked();
    void on_xmlButton_clicked();
    void on_xmldialogdestroyed(int result);
    void on_zoomPlusButton_clicked();
    void on_zoomMinusButton_clicked();
    void on_zoomSlider_valueChanged(int value);
    void on_prevPageButton_clicked();
    void on_nextPageButton_clicked();
    void on_pageLineEdit_editingFinished();
    void on_mediaPlayButton_clicked();
    void on_mediaPauseButton_clicked();
    void on_mediaStopButton_clicked();
    void on_timeTrack_sliderPressed();
    void on_timeTrack_sliderReleased();
    void on_correctButton_clicked();
    void on_resolveButton_clicked();
    void on_resetButton_clicked();
    void on_qtiTextEdit_openDocumentError(QString text);
    void on_qtiTextEdit_resource404NotFound(QList<QString> names, pgr::Unit unit);
    void on_sheets_sheetNotFoundError(QString text);
    void on_sheets_openDocumentError(QString text);
    void on_sheets_openDocumentOk();
    void on_sheets_openSheetItemRequested(pgr::PageInfo page, QVariantMap map);
    void on_sheets_openSheetPageRequested(int index);
    void on_openPageItemRequested(pgr::PageInfo page, QVariantMap map);
    void on_sheets_pageChanged(pgr::PageInfo page);
    void on_sheets_pagePairChanged(QPair<pgr::PageInfo, pgr::PageInfo> pair);
    void on_sheets_openAudioRequested(QString audio, QString pgrid, QVariantMap map);
    void on_sheets_clipsUpdated();
    void on_sheets_performClipAnimation();
    void on_cursorChanged(QCursor cursor);
    void on_positionChanged(qint64 ms);
    void on_durationChanged(qint64 ms);
    void on_stateChanged(QMediaPlayer::PlaybackState state);
    // A step of the scroll while a dragged word is held in the edge band.
    void on_edgeScrollTimeout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void wireSheetView(SheetView* view, bool main);
    void openSheet(const pgr::Unit& opened, const QString& pgrid, const QString& assetAbsolutePath);
    void openVideo(const pgr::Unit& opened, const QString& pgrid);
    void openQti(const pgr::Unit& opened, const QString& pgrid);
    // Opens entry `index` of the list once the answers on show are stored.
    void openEntry(int index);
    // What openContent() and openInfopopup() show, once the answers on show are stored.
    void showContent(const pgr::Unit& opened, const QPair<QString, QString>& content, const QString& path);
    void showInfopopup(const pgr::Volume& popupVolume, const InfoPopup& popup, int page);
    void setUpZoom();
    void setUpPaging();
    void setUpQtiBottomBar();
    void showSheetArea();
    void showHideExercisesButtons(bool noCorrection, bool noSolution, bool noReset);
    void initXmlDialog();
    void fitToContents();
    // Stores the answers on show (a QTI exercise's marks owed too), and the text typed
    // into the sheets' open note and text-area editors. Every road from them (a close, another entry, another
    // content, a save while the window stays) passes here: false, and the user told,
    // when they could not be stored; the sheet then stays on show with them. The
    // window may be gone once it answers false.
    bool storeAnswersOrTell();
    // The store of storeAnswersOrTell(), without a word: true when all of it was stored.
    bool storeAnswers();
    // Says that the answers on show could not be stored and stay on show.
    void tellNotStored();
    static QString clockText(qint64 ms);
    // Scrolls the sheet a step for the dragged word's rectangle; the step taken.
    int scrollStepFor(QRect dragged);

    Ui_SheetViewWidget ui;
    pgr::Unit unit;
    pgr::PageInfo pageInfo;
    QString sheetType;
    QList<QPair<QString, QString>> contents;
    int currentIndex = -1;
    pgr::Volume volume;
    InfoPopup infoPopup;
    bool seeking = false;
    QPointer<XmlDialog> xmlDialog;
    // Runs while a dragged word stays in the band along the lower or upper edge.
    QTimer* edgeScroll = nullptr;
};
