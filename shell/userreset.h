#pragma once

#include <QSplashScreen>
#include <QString>

// The splash of the user reset at start-up; a click does not close it.
class pgrSplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    explicit pgrSplashScreen(const QPixmap& pixmap = QPixmap(), Qt::WindowFlags flags = {});

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Start-up with --reset-user: shows the splash while it deletes the shared files
// of the working folder and the user's folder; a failure to delete the folder is
// reported in a message box and start-up goes on. Runs before the log handler is
// installed and before any database is opened.
void showSplashAndResetApp(QString user);
