#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// The dialog that turns selected page text into concept-map nodes, as the modal
// overlay sees it. The dialog itself belongs to the page view, which is built after
// this library: its class derives from this one, emits these signals and installs
// how to build one with ModalManager::setMapNodesDialogCreator().
class MapNodesDialog : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Fills the dialog's text box.
    virtual void setText(QString text) = 0;

Q_SIGNALS:
    // The parts of the text to add, one node each.
    void addNodesRequest(QList<QString> lines);
    void closeBesWidget();
};
