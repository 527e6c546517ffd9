#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QPushButton;
class Ui_ClipsWidget;

// The user's clips of one kind ("clipping": image clips, "mediaclipping": media
// clips) as thumbnails: those of one book, with a folder button that switches to
// the other books that have clips of the kind. A press on a thumbnail drags the clip
// (see clipdragdata.h); its delete button deletes the clip after a question.
//
// The right bar builds the vertical form; the content stack, the boards and the maps
// screens build the horizontal form.
class ClipsWidget : public QWidget
{
    Q_OBJECT

public:
    ClipsWidget(bool vertical, QWidget* parent, QString type);
    ~ClipsWidget() override;

    int count() const { return m_shownClips + m_otherBookClips; }
    QString clipType() const { return m_type; }
    // Repaints the list and puts the close button back at the top right.
    void adjustWidget();

    // The book listed and the two views (for the screens and the tests).
    QString isbn() const { return m_isbn; }
    bool showingClips() const { return m_showingClips; }
    bool isVertical() const { return m_vertical; }
    QBoxLayout* clipsLayout() const { return m_clipsLayout; }
    QPushButton* folderButton() const;
    QPushButton* closeButton() const { return m_closeButton; }

public Q_SLOTS:
    // Lists the clips of `isbn` (the reader's selected book when empty) of kind
    // `type` (the panel's kind when empty); returns the number of clips counted.
    int refreshClips(QString type = QString(), QString isbn = QString());
    void refreshClipsCallBack();
    void onClipMousePressed(QPoint point);

public:
    // The folder button: toggles between the clips and the other books.
    void on_showOtherBooks();
    // A thumbnail deleted its clip: forget its book if need be, list again 50 ms later.
    void on_clipDeleted(QString pgrid);

Q_SIGNALS:
    void clipDeleted(QString pgrid);
    void startClipDrag();
    void stopClipDrag();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void configureWidget();
    void emptyClipsLayout();

    std::unique_ptr<Ui_ClipsWidget> m_ui;
    QBoxLayout* m_clipsLayout = nullptr;
    QPushButton* m_closeButton = nullptr;
    QString m_type;
    QString m_isbn;
    int m_shownClips = 0;
    int m_otherBookClips = 0;
    bool m_showingClips = true;
    bool m_vertical = true;
};
