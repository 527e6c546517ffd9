#pragma once

// Stand-in pages of every kind and a stand-in floating audio player for the tests
// of the main window: each implements its kind's interface, so a stand-in that
// lacks a call or signal the main window uses does not compile. Every call the main
// window makes on them is handed to the recorder as one line ("<call> <arguments>").

#include "dialogs/floatingplayer.h"
#include "shell/pagebuilders.h"

#include <QPair>
#include <QString>
#include <QVariantMap>

#include <functional>

class Chapter;

namespace pgr::test {

// Receives the stand-ins' calls: the page (its object name names it) and the call.
using StandInRecorder = std::function<void(const QObject* page, const QString& call)>;

// What every stand-in page remembers of its calls.
struct StandInState
{
    virtual ~StandInState() = default;
    // The connections of one of the page's signals (SIGNAL(...)).
    virtual int receiversOf(const char* signal) const = 0;

    int volumeId = -1;
    int unitId = -1;
    // How the page answers closeWindows(): at once, that its windows have gone unless
    // it keeps one (keepsAWindow); not at all while windowsAnswerLater (the test
    // answers with windowsClosed()).
    bool keepsAWindow = false;
    bool windowsAnswerLater = false;
    int closeWindowsRequests = 0;
};

// The state of a stand-in page; null for another page.
StandInState* standInState(QObject* page);

// What openUnit answers (the unit's base is on disk).
bool& standInOpenUnitSucceeds();
// The page pair a stand-in Kitaboo page shows.
QPair<pgr::PageInfo, pgr::PageInfo>& standInShownPages();

void recordStandIn(const QObject* page, const QString& call);

// The part every stand-in shares: its name, the release calls and its deletion.
template <class Page> class StandIn : public Page, public StandInState
{
public:
    StandIn(const QString& name, QWidget* parent) : Page(parent) { this->setObjectName(name); }
    ~StandIn() override { recordStandIn(this, QStringLiteral("deleted")); }

    void tearDown() override { recordStandIn(this, QStringLiteral("tearDown")); }
    void cleanSearch() override { recordStandIn(this, QStringLiteral("cleanSearch")); }
    void reloadUserData() override { recordStandIn(this, QStringLiteral("reloadUserData")); }
    void closeWindows() override
    {
        ++this->closeWindowsRequests;
        if (!this->windowsAnswerLater)
            Q_EMIT this->windowsClosed(!this->keepsAWindow);
    }
    int receiversOf(const char* signal) const override { return this->receivers(signal); }
};

class StandInBookshelf : public StandIn<BookshelfPage>
{
    Q_OBJECT

public:
    using StandIn::StandIn;
    QVariantMap getViewInfo() override { return {}; }
    void doRefresh() override;
    void clearContent() override;
    void refreshChangedDataInModel() override {}
    int bookCount() const override { return 0; }
    QString mainFilter() const override { return {}; }
};

class StandInChapters : public StandIn<ChaptersPage>
{
    Q_OBJECT

public:
    using StandIn::StandIn;
    QVariantMap getViewInfo() override { return {}; }
    void showChapters(int volume) override;
    void setupBookFeatures(int volume) override;
    int getVolumeId() override { return volumeId; }
    void resetConnections() override {}
};

class StandInReading : public StandIn<ReadingPage>
{
    Q_OBJECT

public:
    using StandIn::StandIn;
    QVariantMap getViewInfo() override { return {}; }
    bool openUnit(int unit, int page) override;
    void on_pageView_openPageItemRequested(bool refreshing) override;
};

class StandInThumbnails : public StandIn<ThumbnailsPage>
{
    Q_OBJECT

public:
    using StandIn::StandIn;
    void showChapter(int unit) override;
    int getUnitId() const override { return unitId; }
};

class StandInMaps : public StandIn<MapsPage>
{
    Q_OBJECT

public:
    using StandIn::StandIn;
    QVariantMap getViewInfo() override { return {}; }
    void openVolumeMap(int volume, QString mapId) override;
    void openUnitMap(int unit, QString mapId) override;
    void openFlipbarMap(QString isbn, QString mapId, bool fromShelf) override;
    void contentSave() override;
};

class StandInContentStack : public StandIn<ContentStackPage>
{
    Q_OBJECT

public:
    using StandIn::StandIn;
    QVariantMap getViewInfo() override { return {}; }
    void setup(const pgr::Unit& unit) override;
    void openContent(const pgr::Unit& unit, pgr::PageInfo page, QVariantMap map) override;
    void hideRightBar() override;
    void stopDownload() override;
};

class StandInVideo : public StandIn<VideoPage>
{
    Q_OBJECT

public:
    using StandIn::StandIn;
    void on_resourceSelected(int unit, const QString& pgrid, QVariantMap map) override;
};

class StandInExtra : public StandIn<ExtraPage>
{
    Q_OBJECT

public:
    using StandIn::StandIn;
    void showExtraUnit(int unit) override;
    int getUnitId() const override { return unitId; }
};

class StandInBoards : public StandIn<BoardsPage>
{
    Q_OBJECT

public:
    using StandIn::StandIn;
    void openUnitBoard(int unit) override;
    void returnToBook() override;
};

class StandInKitaboo : public StandIn<KitabooPage>
{
    Q_OBJECT

public:
    using StandIn::StandIn;
    QVariantMap getViewInfo() override { return {}; }
    void setup(int unit, int page) override;
    void setMaxCachedPages(int pages) override;
    void pauseAllVideos() override;
    pgr::PagePair currentPagePair() const override { return standInShownPages(); }
    void openMap(QString path, QString side, Chapter* chapter, QVariantMap map, bool flag) override;
    void openMapAndAddNodes(QString mapId, QList<QString> nodes) override;
    void openTokenedHttpLinkDownload(QString asset, QString origin) override;
};

class StandInAudioPlayer : public FloatingPlayer
{
    Q_OBJECT

public:
    explicit StandInAudioPlayer(QWidget* parent);
    ~StandInAudioPlayer() override;

    void setup(const QString& path) override;
    QString getPgrId() const override { return m_path; }

private:
    QString m_path;
};

// Every builder of the page table: stand-ins named after their kind
// (PageBuilders::name()) that report to `recorder`.
void installStandInPages(StandInRecorder recorder);
// The floating player's builder: a stand-in that reports to the same recorder.
void installStandInAudioPlayer();

} // namespace pgr::test
