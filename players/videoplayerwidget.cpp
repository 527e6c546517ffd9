#include "players/videoplayerwidget.h"

#include "foundation/globals.h"
#include "foundation/loadfailure.h"
#include "foundation/resourcemanager.h"
#include "media/mediafilestorage.h"
#include "media/medialog.h"
#include "web/jsinjector.h"
#include "web/webappload.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QResizeEvent>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// What the page reaches through the channel: the start of playback, nothing else
// of the widget.
class PlayerBridge : public QObject
{
    Q_OBJECT

public:
    explicit PlayerBridge(VideoPlayerWidget* player) : QObject(player), m_player(player) {}

public Q_SLOTS:
    void sendPlayEvent() { m_player->sendPlayEvent(); }

private:
    VideoPlayerWidget* m_player;
};

// The arguments of a script call as JSON string literals.
QString scriptArguments(const QStringList& texts)
{
    const QByteArray array = QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

VideoPlayerWidget::VideoPlayerWidget(QWidget* parent) : VideoPlayerInterface(parent)
{
    view = new QWebEngineView(this);
    view->page()->scripts().insert(JSInjector::getWebChannel());
    auto* channel = new QWebChannel(view->page());
    channel->registerObject(QStringLiteral("pg"), new PlayerBridge(this));
    view->page()->setWebChannel(channel);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    // The player page comes from the program's server: it runs scripts and keeps local
    // storage, and reads no local file and no remote address as local content.
    QWebEngineSettings* settings = view->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

VideoPlayerWidget::~VideoPlayerWidget()
{
    removeTemporaryFile();
    delete view;
}

void VideoPlayerWidget::setupAndLoadVideoView(const VideoMetadata& metadata)
{
    isbn = metadata.getIsbn();
    pgrid = metadata.getPgrid();
    page = metadata.getPage().value<pgr::PageInfo>();
    unit = metadata.getUnit();
    title = metadata.getVideoUrl().toLocalFile();
    videoPath = title;
    const QString subtitles = metadata.getSubtitlesPath();
    subtitlesPath =
        subtitles.endsWith(QLatin1String(".srt")) || subtitles.endsWith(QLatin1String(".vtt")) ? subtitles : QString();
    if (!metadata.playerOwnsFile())
        videoPath = pgr::media::temporaryCopy(videoPath, QStringLiteral(".mp4"));
    qCInfo(lcMedia) << "Setup videoPlayerWidget for " << pgrid;
    qCInfo(lcMedia) << "videoPath: " << videoPath;
    qCInfo(lcMedia) << "subtitlesPath: " << subtitlesPath;
    const QString entry = QStringLiteral("video-player/index.html");
    const QString playerPage = pgr::ResourceManager().getWebappsDir(entry).absolutePath();
    // The page reaches the player's own copy, the video's book (its subtitles) and the
    // web apps, through the program's server, and nothing else of the user's.
    pgr::webapps::confine(view->page(), bookFolder(isbn), {videoPath});
    // Without the player page the player shows the program's message in its place.
    if (pgr::webapps::load(view->page(), entry, Globals::resolveInternalUrl(playerPage)))
        connect(view, &QWebEngineView::loadFinished, this, &VideoPlayerWidget::callLoadVideo);
}

QString VideoPlayerWidget::bookFolder(const QString& isbn)
{
    if (isbn.isEmpty())
        return {};
    try {
        return pgr::ResourceManager().getBookFolderFromIsbn(isbn);
    } catch (const QString& error) {
        qCWarning(lcMedia) << "no folder for the video's book" << isbn << error;
        return {};
    }
}

void VideoPlayerWidget::callLoadVideo()
{
    // The program's page of a failed load has no player to ask.
    if (pgr::showsLoadFailure(view->page()))
        return;
    const QString video = pgr::webapps::servedAddress(videoPath);
    const QString subtitles = pgr::webapps::servedAddress(subtitlesPath);
    view->page()->runJavaScript(QStringLiteral("loadVideo(%1);").arg(scriptArguments({video, subtitles})));
}

void VideoPlayerWidget::pauseVideo()
{
    view->page()->runJavaScript(QStringLiteral("pauseVideo();"));
}

QString VideoPlayerWidget::getVideoName() const
{
    return videoPath.mid(videoPath.lastIndexOf(QLatin1Char('/')) + 1);
}

void VideoPlayerWidget::removeTemporaryFile()
{
    if (videoPath.isEmpty())
        return;
    qCInfo(lcMedia) << "Removing" << videoPath;
    QFile file(videoPath);
    if (file.exists() && !file.remove())
        qCWarning(lcMedia) << "Impossible to remove" << videoPath;
}

void VideoPlayerWidget::sendPlayEvent()
{
    Q_EMIT playTriggered();
    if (playEventSent)
        return;
    playEventSent = true;
    Q_EMIT playEvent({
        {QStringLiteral("isbn"), isbn},
        {QStringLiteral("pgrid"), pgrid},
        {QStringLiteral("page"), page.pgrId()},
        {QStringLiteral("page_number"), page.label()},
        {QStringLiteral("chapter_displayTitle"), unit.getDisplayTitle()},
        {QStringLiteral("chapter_caption"), unit.getCaption()},
        {QStringLiteral("chapter_pgrid"), unit.getPgrid()},
        {QStringLiteral("title"), title},
    });
}

void VideoPlayerWidget::resizeEvent(QResizeEvent* event)
{
    view->resize(event->size());
    VideoPlayerInterface::resizeEvent(event);
}

#include "videoplayerwidget.moc"
