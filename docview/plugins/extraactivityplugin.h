#pragma once

#include "docview/docplugin.h"

#include <QPointer>
#include <QTimer>
#include <QWebEngineView>

// Shows the extra activities of an exercise sheet: the local web app
// "extra-activity/index2.html" builds the activity page from the unit's folder, the
// sheet's description ("sheet.xml" in the user's temporary folder) and the player
// file of the web-apps folder. The opened document, the sheet's background, is read
// only as an SWF header for the page size. One page; page changes do nothing.
class ExtraActivityPlugin : public DOCPlugin
{
    Q_OBJECT
public:
    ExtraActivityPlugin(DOCView* view, QObject* parent);
    ~ExtraActivityPlugin() override;

    void setupUnitPath(QString folder) override;
    QStringList getExtensions() const override { return {QStringLiteral("swf")}; }
    void setBackgroundColor(int r, int g, int b) override;
    DOCPagePresentationMode getPagePresentationMode() const override { return presentationMode; }
    void setPagePresentationMode(DOCPagePresentationMode mode) override { presentationMode = mode; }
    DOCPageViewMode getPageViewMode() const override { return viewMode; }
    void setPageViewMode(DOCPageViewMode mode) override { viewMode = mode; }
    bool openDocument(const QString& path) override;
    void goToPage(int, DOCPageViewHint) override {}
    void refreshCurrentPage() override;
    int getCurrentPage() const override { return 1; }
    int getLastPage() const override { return 1; }
    int getPageCount() const override { return 1; }
    QSizeF getCurrentPageSize() const override { return QSizeF(int(pageWidth), int(pageHeight)); }
    QPointF Widget2Doc(QPointF point) const override;
    QPointF Doc2Widget(QPointF point) const override;
    void resizeEvent(QSize size) override;

    // Asks the web app to build the activity page.
    void loadExtraPage();
    // The local server's address of "sheet.xml" in the user's temporary folder.
    QString getSheetConfig() const;
    QWebEngineView* webView() const { return web; }

public Q_SLOTS:
    void updateView();

private Q_SLOTS:
    void pageLoaded(bool ok);

private:
    QPointer<QWebEngineView> web;
    bool loaded = false;
    // The web app is not installed: the view shows the program's message instead.
    bool appMissing = false;
    QString documentPath;
    QString unitAddress;
    double pageWidth = 0;
    double pageHeight = 0;
    DOCPagePresentationMode presentationMode = DOCFacing;
    DOCPageViewMode viewMode = DOCFitPage;
    QList<int> background;
    QTimer repaintTimer;
};
