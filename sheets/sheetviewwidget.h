#pragma once

#include "catalog/unit.h"
#include "reader/sheetviewinterface.h"

#include <QList>
#include <QPair>
#include <QString>

class SheetView;

// The content window of exercise sheets in the content stack: one sheet view over the
// whole window. It opens "sheet" contents (of a list, the first) and relays what the
// view reports; the other kinds of content (videos, QTI exercises, info popups) are
// not available yet and tell the user so.
class SheetViewWidget : public SheetViewInterface
{
    Q_OBJECT
public:
    explicit SheetViewWidget(QWidget* parent = nullptr);
    ~SheetViewWidget() override;

    SheetView* getSheetView() const { return view; }

    void openContent(const pgr::Unit& unit, const QPair<QString, QString>& content, QString path) override;
    void openContents(const pgr::Unit& unit, const QList<QPair<QString, QString>>& contents) override;
    void openContents(const pgr::Unit& unit, const QList<QPair<QString, QString>>& contents, int& index) override;
    void openInfopopup(pgr::Volume volume, InfoPopup popup, int page) override;
    bool opened() const override { return !contentList.isEmpty(); }
    QString getSheetType() const override { return sheetType; }
    void setPageInfo(pgr::PageInfo page) override { pageInfo = page; }
    void handlePDFButton(bool hide) override;
    void on_currentPage_clicked() override;

public Q_SLOTS:
    // The answers of the open sheet are written before the window goes or stays.
    void saveContentAndCloseWidget() override;
    void saveContent() override;

private:
    void notAvailable(const QString& type);
    void saveAnswers();

    SheetView* view = nullptr;
    pgr::Unit unit;
    QList<QPair<QString, QString>> contentList;
    QString sheetType;
    pgr::PageInfo pageInfo;
};
