#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The dialog in which the user names a new cloud state and watches it go up: a
// veil over the main window with a white box. It asks the cloud-states service
// for the state, follows its progress, and closes itself 2000 ms after the end;
// closed before the end, it asks the service to delete the state.
class NewStateWidget : public QWidget
{
    Q_OBJECT

public:
    explicit NewStateWidget(QWidget* parent = nullptr);
    ~NewStateWidget() override;

    QLineEdit* stateNameEdit() const { return m_nameEdit; }
    QPushButton* createButton() const { return m_createButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* uploadProgress() const { return m_progress; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QString pendingStatePgrId() const { return m_pendingStatePgrId; }
    // Delay of the close after the service's end.
    static constexpr int closeDelay = 2000;

public Q_SLOTS:
    void on_startUploadProgress();
    void on_uploadResources(int done, int total);
    void on_updateUploadProgress(QString text);
    void on_syncFinished();
    void on_syncErrorReceived(QString message);

Q_SIGNALS:
    void newStateClosed();

private Q_SLOTS:
    void on_createButton_clicked();
    void on_stateNameEdit_returnPressed();
    void on_closeButton_clicked();
    void setUIEnabled(bool enabled);

private:
    void setWaitCursor();
    void restoreCursor();

    QLineEdit* m_nameEdit = nullptr;
    QPushButton* m_createButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_errorLabel = nullptr;
    QTimer* m_closeTimer = nullptr;
    QString m_pendingStatePgrId;
    // The override cursor this dialog set and has not restored yet.
    bool m_cursorSet = false;
    bool m_closed = false;
};
