#pragma once

#include "docview/docplugin.h"

#include <QColor>

// Blank pages: a white 4:3 page on the background colour, for boards and for exercise
// sheets without a background document. Document coordinates are units of an
// 800 x 600 page.
class EmptyPlugin : public DOCPlugin
{
    Q_OBJECT
public:
    EmptyPlugin(DOCView* view, QObject* parent);

    QStringList getExtensions() const override { return {QStringLiteral("jpg")}; }
    QString getType() override { return QStringLiteral("empty"); }
    void setBackgroundColor(int r, int g, int b) override;
    DOCPagePresentationMode getPagePresentationMode() const override { return presentationMode; }
    void setPagePresentationMode(DOCPagePresentationMode mode) override { presentationMode = mode; }
    DOCPageViewMode getPageViewMode() const override { return viewMode; }
    void setPageViewMode(DOCPageViewMode mode) override { viewMode = mode; }
    // The path carries the page count as a decimal number.
    bool openDocument(const QString& path) override;
    void goToPage(int page, DOCPageViewHint hint) override;
    void refreshCurrentPage() override;
    int getCurrentPage() const override { return 1; }
    int getLastPage() const override { return lastPage; }
    int getPageCount() const override { return 1; }
    QSizeF getCurrentPageSize() const override { return QSizeF(800, 600); }
    QPointF Widget2Doc(QPointF point) const override;
    QPointF Doc2Widget(QPointF point) const override;
    void resizeEvent(QSize size) override;

private:
    // Widget pixels per page unit and the page's vertical offset, as the page on show was
    // laid out.
    double scale() const;
    double offset() const;
    // The view's zoomed size the page on show was laid out for; before the first layout,
    // the view's own.
    QSize laidOutSize() const;

    DOCPagePresentationMode presentationMode = DOCFacing;
    DOCPageViewMode viewMode = DOCFitPage;
    QColor pageColor = QColor(Qt::gray);
    int lastPage = 1;
    // Set at each layout: the coordinates of every annotation point and sheet item are
    // converted with it, and asking the view each time measures its scroll bars.
    QSize pageLaidOutFor;
};
