#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTextCharFormat>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;
namespace pgr {
class GuardedTextDocument;
}

// The editor of a text area: a dark panel with bold, italic, larger, smaller and
// colour buttons, a close button, a white rich-text area and a resize grip. It knows
// only its annotation's pgrid and reports every change with widgetUpdated(pgrid); the
// layer reads the HTML, state, place and size back. The panel moves by its bars and
// resizes from its bottom-right corner; with the eraser current a press deletes it.
class TextEditorWidget : public QWidget
{
    Q_OBJECT
public:
    enum DragMode { NoDrag = 0, Resizing = 1, Moving = 2 };

    explicit TextEditorWidget(const QString& pgrid, QWidget* parent = nullptr);

    QString pgrid() const { return id; }
    QPoint origin() const { return originPoint; }
    void setOrigin(QPoint origin) { originPoint = origin; }
    // Set by the layer for a pan: the release that ends it reports only a change.
    void setSkipUnchanged(bool skip) { skipUnchanged = skip; }
    bool skipsUnchanged() const { return skipUnchanged; }
    // One step of a pan: the panel stands at its origin minus the pan.
    void mousemove(const QPoint& pan);
    void deliverRelease(QMouseEvent* event) { mouseReleaseEvent(event); }
    int dragMode() const { return drag; }

    QTextEdit* textEdit() const { return edit; }
    QPushButton* button(const QString& objectName) const;
    QFrame* topBar() const { return bar; }

Q_SIGNALS:
    void closeCurrentEditorItem();
    void widgetUpdated(QString pgrid);
    void deleteTextEditor(QString pgrid);

public Q_SLOTS:
    QString getText() const;
    QString getStatus() const { return status; }
    QSize getSize() const { return size(); }
    void setText(const QString& html);
    void on_closeButton_clicked();
    void on_boldButton_clicked();
    void on_italicButton_clicked();
    void on_incFontButton_clicked();
    void on_decFontButton_clicked();
    void on_colorButton_clicked();
    void on_textEdit_currentCharFormatChanged(const QTextCharFormat& format);
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    // Applies `format` to the selection, or to what is typed next.
    void mergeFormat(const QTextCharFormat& format);
    bool eraserIsCurrent() const;

    QString id;
    QFrame* bar = nullptr;
    QPushButton* boldButton = nullptr;
    QPushButton* italicButton = nullptr;
    QPushButton* incFontButton = nullptr;
    QPushButton* decFontButton = nullptr;
    QPushButton* colorButton = nullptr;
    QPushButton* closeButton = nullptr;
    QTextEdit* edit = nullptr;
    pgr::GuardedTextDocument* document = nullptr;
    QLabel* grip = nullptr;
    int drag = NoDrag;
    QPoint lastPoint;
    QColor textColour = Qt::black;
    QString status = QStringLiteral("false");
    QPoint originPoint;
    bool skipUnchanged = false;
    QString snapshotText;
    QSize snapshotSize{-1, -1};
    QPoint snapshotPosition;
};
