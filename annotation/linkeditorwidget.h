#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the target of a link: a button that picks a file, or a web address typed
// on a line with an OK button. A pointer triangle at the top or the bottom points at
// the link's icon. It keeps the chosen link and whether it is a file, and announces
// closeCurrentEditorItem() once the user chose; the link tool of its own link (the one
// whose pgrid it was opened for, whatever tool is current by then) takes the link.
class LinkEditorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LinkEditorWidget(const QString& pgrid, QWidget* parent = nullptr);

    // The pgrid of the link the panel was opened for.
    QString pgrid() const { return id; }
    bool isFile() const { return fileMark; }
    void hideTopTriangle();
    void hideBottomTriangle();
    // Moves the pointer triangles across so that they point at `x` (the panel's own
    // coordinates) as nearly as the panel's width allows: the panel may stand aside of
    // its usual place over the icon to keep inside the page.
    void pointAt(int x);
    QPoint origin() const { return originPoint; }
    void setOrigin(QPoint origin) { originPoint = origin; }

    QLineEdit* urlEdit() const { return address; }
    QPushButton* fileButton() const { return picker; }
    QPushButton* saveButton() const { return ok; }
    QLabel* bottomTriangle() const { return triangleDown; }
    QLabel* topTriangle() const { return triangleUp; }

Q_SIGNALS:
    void closeCurrentEditorItem();

public Q_SLOTS:
    QString getLink() const { return link; }
    void setLink(const QString& value) { link = value; }
    void on_fileButton_clicked();
    void on_saveButton_clicked();

private:
    QString id;
    QString link;
    bool fileMark = false;
    QPoint originPoint;
    QPushButton* picker = nullptr;
    QLineEdit* address = nullptr;
    QPushButton* ok = nullptr;
    QLabel* triangleDown = nullptr;
    QLabel* triangleUp = nullptr;
};
