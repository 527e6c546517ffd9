#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

// The widget tree of the problem report form.
struct Ui_ErrorReporting
{
    QFrame* gridFrame = nullptr;
    QFrame* verticalFrame = nullptr;
    QFrame* titleBar = nullptr;
    QLabel* label = nullptr;
    QPushButton* closeButton = nullptr;
    QLabel* label_2 = nullptr;
    QTextEdit* messageText = nullptr;
    QFrame* screenView = nullptr;
    QCheckBox* screenShotCheck = nullptr;
    QCheckBox* debuglogCheck = nullptr;
    QPushButton* sendButton = nullptr;

    void setupUi(QWidget* form);
};

// The overlay in which the user describes a problem and chooses whether the
// screenshot of the window and the program's log go with it. It photographs its
// parent (the main window) when it is made, before it shows, and deletes that
// picture when it goes; its host sizes it over the whole window, sends what it
// collected and closes it.
class ErrorReporting : public QWidget
{
    Q_OBJECT

public:
    explicit ErrorReporting(QWidget* parent);
    ~ErrorReporting() override;

    QString text() const;
    bool hasToIncludeScreenshot() const;
    bool hasToIncludeDebuglog() const;
    // The screenshot's path when its box is ticked, else empty.
    QString getFile() const;
    // The screenshot taken at construction (whether or not it goes).
    QString screenshotPath() const { return m_screenshotPath; }
    Ui_ErrorReporting* form() const { return ui; }

Q_SIGNALS:
    void closeWindowRequested();
    void sendRequested();
    void formUncompleteError();

private Q_SLOTS:
    void on_closeButton_clicked();
    void on_sendButton_clicked();

private:
    Ui_ErrorReporting* ui = nullptr;
    QString m_screenshotPath;
};
