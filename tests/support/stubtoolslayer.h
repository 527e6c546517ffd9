#pragma once

// An annotation surface that does nothing: tests derive from it and give it only
// what they look at (the mapping between document and widget, the pan offset).
#include "docview/toolslayerinterface.h"

namespace pgr::test {

class StubToolsLayer : public ToolsLayerInterface
{
public:
    QPointF toolMapToScene(const QPoint& point) override { return point; }
    void setToolsDragMode(bool) override {}
    QPixmap grabRect(QRect) override { return {}; }
    QString chapterPgrId() override { return {}; }
    int getZoom() override { return 1; }
    QPointF Doc2Widget(QPointF point) override { return point; }
    QPointF Widget2Doc(QPointF point) override { return point; }
    QString getPageRef(QPointF) override { return {}; }
    QPair<QString, QPointF> getPageRefOff(QPointF) override { return {}; }
    QPoint getPanValue() override { return {}; }
    void addToolItem(QString, QGraphicsItem*) override {}
    void delToolItem(QGraphicsItem*) override {}
    QList<QGraphicsItem*> getItems() override { return {}; }
    void checkForDeletablesWidgets(QRect) override {}
    void startClipAnimation() override {}
    void showLinkerItem(QString) override {}
    void showNoteEditorWidget(QString) override {}
    void showToolEditorWidget(QString) override {}
    void showMediaCapture(QString, QPointF) override {}
    void showAudioCapture(QString) override {}
    void eraseAnnotations(QList<QVariant>, QString) override {}
    void annotationCreated(const pgr::Annotation&) override {}
};

} // namespace pgr::test
