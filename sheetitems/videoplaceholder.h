#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A black panel with a placeholder picture standing for a video of a sheet where the
// sheet does not play videos itself. Letting go of the mouse on it opens the video's
// temporary ".mp4" copy with the desktop's application for it.
class VideoPlaceHolder : public QWidget
{
    Q_OBJECT
public:
    explicit VideoPlaceHolder(QString path, QWidget* parent = nullptr);

    QString videoPath() const { return path; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QString path;
};
