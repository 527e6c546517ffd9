#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QSlider;

// The bar under a Kitaboo page: teacher's edition, back along followed links, zoom,
// thumbnails, previous and next page, the page field, single or double page and the
// annotated version. It keeps no book state: each press becomes a signal for the
// page, which pushes labels, arrow states, layout and split mode back through the
// operations below.
class PageNavigationBar : public QWidget
{
    Q_OBJECT

public:
    // The library's current book must be set: its teacher's edition decides the
    // first button.
    explicit PageNavigationBar(QWidget* parent = nullptr);

    void zoomInPressed();
    void zoomOutPressed();
    void updateHistoryStatus();
    void updatePageLabel(QString label);
    void updatePageLabel(QString left, QString right);
    // `doublePage`: the spread is on show, so the double-page button is the one disabled.
    void hilightPageLayoutButtons(bool doublePage);
    void setNextPageEnabled(bool enabled);
    void setPrevPageEnabled(bool enabled);
    void setupAnnotatedIcon(bool active);
    void setupAnnotatedButton(bool available, bool checked);
    void setSplitMode(bool split);
    void showZoomSliderForEdiContent(int width);

    bool splitMode() const { return split; }
    QLineEdit* pageField() const { return pageLabel; }
    QPushButton* ediButton() const { return ediResourceButton; }
    QPushButton* nextPageButton() const { return nextPage; }
    QPushButton* prevPageButton() const { return prevPage; }
    QPushButton* singlePageButton() const { return singlePage; }
    QPushButton* doublePageButton() const { return doublePage; }
    QPushButton* annotatedButton() const { return annotatedVersion; }
    QPushButton* historyBackButton() const { return historyBack; }
    QSlider* zoomSlider() const { return slider; }

Q_SIGNALS:
    void nextPagePressed();
    void prevPagePressed();
    void singlePagePressed();
    void doublePagePressed();
    void labelChanged(QString label);
    void zoomSliderValueChanged(int value);
    void annotatedVersionRequested();
    void thumbsViewRequested();
    void backLinkActionRequested();
    void ediResourceDownload();

private:
    QPushButton* iconButton(const QString& icon, const QString& name);
    void showLabel(const QString& text);

    QLineEdit* pageLabel = nullptr;
    QPushButton* ediResourceButton = nullptr;
    QPushButton* nextPage = nullptr;
    QPushButton* prevPage = nullptr;
    QPushButton* singlePage = nullptr;
    QPushButton* doublePage = nullptr;
    QPushButton* annotatedVersion = nullptr;
    QPushButton* historyBack = nullptr;
    QSlider* slider = nullptr;
    bool split = false;
    // Teacher's-edition content on show; nothing sets it yet, so the slider stays.
    bool ediContent = false;
};
