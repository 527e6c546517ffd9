#pragma once

#include "catalog/volume.h"
#include "reader/extrapage.h"

#include <QString>
#include <QWidget>

class LeftBarWidget;
class QFrame;
class QHBoxLayout;
class QResizeEvent;
class WebEngineWidget;

// The full-window page of units that are not read page by page (applications and
// explorers): the local web app "extra" in the in-app browser beside a left bar. Once
// the web app has loaded it is told which kind of unit to build and where the unit's
// files are.
class ExtraView : public ExtraPage
{
    Q_OBJECT

public:
    explicit ExtraView(QWidget* parent = nullptr);
    ~ExtraView() override;

    int getUnitId() const override { return m_unitId; }
    WebEngineWidget* webView() const { return m_webView; }
    LeftBarWidget* leftBar() const { return m_leftBar; }
    const pgr::Volume& volume() const { return m_volume; }

Q_SIGNALS:
    // Declared for the main window's routing tables; never emitted.
    void chapterSelected(QString id, QString filePath);
    void chapterSelected(QString id, int page);
    void applicationSelected(QString id);
    void mapRequested();

public Q_SLOTS:
    void showExtraUnit(int unitId) override;
    void onPageLoaded();
    void onjs_setPathToLoad();
    void onjs_clicked();
    void on_blackboardButton_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void do_homeAction();
    void do_backAction();
    void on_mapsButton_clicked();

private:
    int m_unitId = -1;
    QHBoxLayout* m_layout = nullptr;
    LeftBarWidget* m_leftBar = nullptr;
    QFrame* m_frame = nullptr;
    WebEngineWidget* m_webView = nullptr;
    pgr::Volume m_volume;
};
