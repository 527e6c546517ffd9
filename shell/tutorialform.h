#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// The seven slides that explain the facilitated maps, paged with previous and next
// buttons ("Ctrl+S" pages on too) inside the dimming overlay that is its parent;
// closing deletes the panel together with that overlay.
class TutorialForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int slideCount = 7;

    explicit TutorialForm(QWidget* parent);

    // Shows the slide at `index`, counted from 0.
    void showSlide(int index);
    // Centres the panel on its parent.
    void centerOnModal();

    QTextEdit* textEdit() const { return m_textEdit; }
    QLineEdit* pageLineEdit() const { return m_pageLineEdit; }
    QPushButton* prevPageButton() const { return m_prevPageButton; }
    QPushButton* nextPageButton() const { return m_nextPageButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QPushButton* screenshot() const { return m_screenshot; }
    const QStringList& slides() const { return m_slides; }

Q_SIGNALS:
    void closeTutorial();

public Q_SLOTS:
    void on_prevPageButton_clicked();
    void on_nextPageButton_clicked();
    void on_closeButton_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();

    QStringList m_slides;
    QLabel* m_label = nullptr;
    QTextEdit* m_textEdit = nullptr;
    QPushButton* m_screenshot = nullptr;
    QPushButton* m_prevPageButton = nullptr;
    QLineEdit* m_pageLineEdit = nullptr;
    QPushButton* m_nextPageButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};
