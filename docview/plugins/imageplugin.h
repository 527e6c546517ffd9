#pragma once

#include "docview/docplugin.h"

#include <QColor>
#include <QImage>

#include <memory>

// Shows one picture file as a one-page document, scaled to the view's zoomed width.
// Document coordinates are the picture's pixels.
class ImagePlugin : public DOCPlugin
{
    Q_OBJECT
public:
    ImagePlugin(DOCView* view, QObject* parent);

    QStringList getExtensions() const override { return {QStringLiteral("jpg"), QStringLiteral("png")}; }
    QString getType() override { return QStringLiteral("jpeg"); }
    void setBackgroundColor(int r, int g, int b) override;
    DOCPagePresentationMode getPagePresentationMode() const override { return presentationMode; }
    void setPagePresentationMode(DOCPagePresentationMode mode) override { presentationMode = mode; }
    DOCPageViewMode getPageViewMode() const override { return viewMode; }
    void setPageViewMode(DOCPageViewMode mode) override { viewMode = mode; }
    bool openDocument(const QString& path) override;
    void goToPage(int page, DOCPageViewHint hint) override;
    void refreshCurrentPage() override;
    int getCurrentPage() const override { return 1; }
    int getLastPage() const override { return 1; }
    int getPageCount() const override { return 1; }
    QSizeF getCurrentPageSize() const override;
    QPointF Widget2Doc(QPointF point) const override;
    QPointF Doc2Widget(QPointF point) const override;
    void resizeEvent(QSize size) override;
    void setExplorableSmallSize(const QSize& size) override { explorableSmallSize = size; }

private:
    // Widget pixels per image pixel, as the page on show was laid out (before the first
    // layout, for the view's own size).
    double factor() const;

    std::unique_ptr<QImage> image;
    DOCPagePresentationMode presentationMode = DOCFacing;
    DOCPageViewMode viewMode = DOCFitPage;
    QColor background;
    QSize explorableSmallSize{-1, -1};
    // The zoomed width the page on show was laid out for, -1 before the first layout:
    // every annotation point and sheet item is converted with it, and asking the view
    // each time measures its scroll bars.
    int laidOutWidth = -1;
};
