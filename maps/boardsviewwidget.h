#pragma once

#include "catalog/volume.h"
#include "content/pageinfo.h"
#include "contentwindows/boardviewinterface.h"

#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QFrame;
class QLineEdit;
class QPushButton;
class QSlider;
class WhiteBoardsView;

// The board window: a board drawing view above a bar with the PDF export, printing,
// zoom, paging and the buttons that add and remove pages. Shown as the centre of the
// boards page and, beside the book, in the content stack; both open the board of a
// unit's volume with openBlackboard(). Each opening builds a new drawing view.
//
// Printing and the PDF export (boardsviewprint.cpp) render the pages through a
// hidden copy of the window, 800 x 600 and without its bar, grabbing each page into
// "board_<n>.png" in the user's temporary folder.
class BoardsViewWidget : public BoardViewInterface
{
    Q_OBJECT

public:
    // The answers of whatToPrint().
    enum PrintChoice { PrintNothing = 0, PrintCurrentPage = 1, PrintWholeBoard = 2 };

    explicit BoardsViewWidget(QWidget* parent = nullptr);
    ~BoardsViewWidget() override;

    // Opens the board in a new drawing view and shows page 1. A volume that cannot be
    // found leaves the window as it was.
    void openBlackboard(const pgr::Unit& unit) override;
    // Page controls shown from two pages on, then placed.
    void setupControls();
    // Centres the page controls and the add button in the bar, never left of the left
    // frame's width.
    void adjustControls();
    void hideControls();
    void tearDown();
    // Stores what the board's layer holds of the user's work that its records do not:
    // what was typed into its open notes and text areas, strokes and shapes it could not
    // store before. False when some of it still cannot be stored (it stays on show);
    // with `tell` the user then learns why.
    bool storePendingWork(bool tell);
    void storeWithoutAsking() override;

    // Printing and PDF export.
    void setWidgetForPrint();
    QStringList getImagesForPdf(bool onlyCurrent);
    // Asks whether the whole board (2), only the page on show (1) or nothing (0) is wanted.
    static int whatToPrint(const QString& question);

    WhiteBoardsView* boardView() const;
    QWidget* bottomBar() const override;
    BoardsViewWidget* printCopy() const { return m_printCopy; }
    const pgr::Volume& volume() const { return m_volume; }

Q_SIGNALS:
    void openDocumentError(QString message);
    void openDocumentOk();
    void pageChanged(pgr::PageInfo page);
    void pagePairChanged(QPair<pgr::PageInfo, pgr::PageInfo> pair);

public Q_SLOTS:
    void refreshCurrentPage();
    // Everything drawn is stored when it is made: only the text typed into an open note
    // or text area is left to store.
    void saveContentAndCloseWidget() override;
    void saveContent() override;

private Q_SLOTS:
    void on_addPageButton_clicked();
    void on_removePageButton_clicked();
    void on_zoomMinusButton_clicked();
    void on_zoomPlusButton_clicked();
    void on_zoomSlider_valueChanged(int value);
    void on_prevPageButton_clicked();
    void on_pageLineEdit_returnPressed();
    void on_nextPageButton_clicked();
    void on_pageChanged(pgr::PageInfo page);
    void on_pagePairChanged(QPair<pgr::PageInfo, pgr::PageInfo> pair);
    void on_pdfButton_clicked();
    void on_printButton_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    void updateArrows();
    // After a page operation failed on a record deleted behind the window: the user is
    // told, and the board is built again from the records left.
    void rebuildAfterMissingRecord(int position);

    struct Form;
    std::unique_ptr<Form> m_form;
    QPointer<WhiteBoardsView> m_view;
    pgr::Volume m_volume;
    QPointer<BoardsViewWidget> m_printCopy;
};
