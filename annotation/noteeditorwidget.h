#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

class QFrame;
class QPushButton;
class QTextEdit;

// The sticky note over the page: a yellow square with a close button, a delete button
// and a plain-text area. It knows only its annotation's pgrid and reports every change
// with noteWidgetUpdated(pgrid); the layer reads text, state, place and size back.
// Dragging its bar moves it; the pointer leaving it after a change reports too.
class NoteEditorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit NoteEditorWidget(const QString& pgrid, QWidget* parent = nullptr);

    QString pgrid() const { return id; }
    QSize getSize() const { return size(); }
    // Where the layer placed the note on the unscrolled page.
    QPoint origin() const { return originPoint; }
    void setOrigin(QPoint origin) { originPoint = origin; }
    // Set by the layer while the page pans: a release then does not report.
    void setPanning(bool panning) { panningMark = panning; }
    bool isPanning() const { return panningMark; }
    // One step of a pan: the note stands at its origin minus the pan.
    void mousemove(const QPoint& pan);
    // The release of a pan as the layer hands it on.
    void deliverRelease(QMouseEvent* event) { mouseReleaseEvent(event); }

    QTextEdit* textEdit() const { return edit; }
    QPushButton* closeButton() const { return closer; }
    QPushButton* destroyButton() const { return destroyer; }
    QFrame* bar() const { return topBar; }

Q_SIGNALS:
    void closeCurrentEditorItem();
    void deleteCurrentEditorItem(QString pgrid);
    void noteWidgetUpdated(QString pgrid);

public Q_SLOTS:
    QString getText() const;
    QString getStatus() const { return status; }
    void setText(const QString& text);
    void on_closeButton_clicked();
    void on_destroyButton_clicked();
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString id;
    QFrame* topBar = nullptr;
    QPushButton* closer = nullptr;
    QPushButton* destroyer = nullptr;
    QTextEdit* edit = nullptr;
    QPoint grabPoint;
    QString status = QStringLiteral("false");
    bool panningMark = false;
    QPoint originPoint;
    QPoint snapshotPosition;
    QSize snapshotSize{-1, -1};
    QString snapshotText;
};
