#pragma once

#include "catalog/volume.h"
#include "players/videopage.h"
#include "players/videoplayerwidget.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

class LeftBarWidget;
class QFrame;
class QPushButton;

// The full-window page of the main window's stack that plays one video resource
// of a unit: the left bar, a white top strip with a button that opens the video
// in the desktop's own player and a close button, and the web video player below.
// The main window builds a new page for every video and tears it down when the
// user leaves it; a hidden page drops its player.
class PGRVideoView : public VideoPage
{
    Q_OBJECT

public:
    explicit PGRVideoView(QWidget* parent = nullptr);
    ~PGRVideoView() override;

    LeftBarWidget* leftBar() const { return m_leftBar; }
    QPushButton* externalButton() const { return m_externalButton; }
    QPushButton* destroyButton() const { return m_destroyButton; }
    VideoPlayerWidget* player() const { return m_player; }
    const QVariantMap& resource() const { return resourceMap; }

public Q_SLOTS:
    // Opens the video `pgrid` of the unit `unitId`; `resource` describes it where the
    // user picked it (its page and chapter texts go into the play event). An empty
    // pgrid is the book's karaoke video, the spine's video without pgrid.
    void on_resourceSelected(int unitId, const QString& pgrid, QVariantMap resource) override;
    // Closes the left bar's panels.
    void on_resourceSelected(QString unused);
    void on_externalButton_clicked();
    // Keeps the copy of the video the desktop player opens.
    void setupExternalBrowsing(QUrl video);
    void on_blackboardButton_clicked();

private Q_SLOTS:
    void do_backAction();
    void on_player_playEvent(QVariantMap event);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildForm();
    void playFile(const QString& path, const QString& isbn);

    LeftBarWidget* m_leftBar = nullptr;
    QFrame* m_topFrame = nullptr;
    QPushButton* m_externalButton = nullptr;
    QPushButton* m_destroyButton = nullptr;
    QPointer<VideoPlayerWidget> m_player;
    pgr::Volume volume;
    QVariantMap resourceMap;
    // The video the desktop player's copy is made of.
    QUrl externalSource;
};
