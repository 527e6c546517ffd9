#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

class QLabel;
class QTimer;

// The orange bar over a document window of the content stack telling that
// annotations drawn on such a document are not kept. The stack keeps it hidden while
// a document window is the last content opened and shows it for a while when the
// user picks a drawing tool.
class SheetAlertWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SheetAlertWidget(QWidget* parent);
    ~SheetAlertWidget() override;

    // Hides the bar 10 000 ms from now (a running countdown starts again).
    void startTimerToClose();
    QLabel* label() const { return m_label; }

public Q_SLOTS:
    void on_closeButton_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QSize m_size;
    QPointer<QTimer> m_closeTimer;
};
