#pragma once

#include "shell/bookshelfpage.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>

class BookDownloader;
class BookListModel;
class BookshelfLeftBar;
class QQuickWidget;
class TopicsMenuWdget;
namespace pgr {
class Volume;
}

// The full-window page of the user's books: the left bar at its left and the QML
// view "qrc:/qml/bookshelf/bookshelf.qml" filling the rest. It owns the shelf's
// list model, a book downloader and the subject menu, and turns what the view asks
// for into work of the library, the synchroniser, the downloader and the message
// boxes. The view reaches it as "bookShelfcontroller".
//
// The book actions (a click on a card, its last-page marker, its bin) are in
// bookshelfactions.cpp.
class QmlBookshelf : public BookshelfPage
{
    Q_OBJECT
    Q_PROPERTY(int messageHeigth READ messageHeigth NOTIFY textHeightChanged)
    // The host of the publisher's account portal, named by the adopted tab's text.
    Q_PROPERTY(QString portalHost READ portalHost CONSTANT)
    // Where the left bar's sign-in reminder lies over the view, in the view's
    // coordinates (empty while it does not show): the header keeps clear of it.
    Q_PROPERTY(QRect reminderRect READ reminderRect NOTIFY reminderRectChanged)

public:
    explicit QmlBookshelf(QWidget* parent = nullptr);
    ~QmlBookshelf() override;

    QVariantMap getViewInfo() override;

    int messageHeigth() const { return m_messageHeigth; }
    QString portalHost() const;
    QRect reminderRect() const { return m_reminderRect; }
    BookListModel* getModel() const { return m_model; }
    int bookCount() const override;
    QString mainFilter() const override;
    void setModel(BookListModel* model);
    QQuickWidget* view() const { return m_view; }
    TopicsMenuWdget* topicsMenu() const { return m_topicsMenu; }
    BookshelfLeftBar* leftBar() const { return m_leftBar; }
    BookDownloader* downloader() const { return m_downloader; }
    bool bookActionPending() const { return m_bookActionPending; }

    // Downloads the book through `downloader`, the page's own by default.
    void downloadBook(const pgr::Volume& volume, BookDownloader* downloader = nullptr);
    void bookFormatChange(QString isbn);
    void gotoLastVisitedPage(QString lastViewedPage, QString isbn);

    // The name of an order code ("Titolo (A-Z)" ... "Novità"); empty for others.
    static QString orderName(int code);

    // The addresses handed to the system: http, https and mailto only.
    static bool isOpenableLink(const QUrl& url);

public Q_SLOTS:
    void init();
    void doRefresh() override;
    void clearContent() override;
    void refreshChangedDataInModel() override;
    void showAdoptionsWarning();
    void on_startSearch();
    void on_endSearch();

    // Called by the view.
    void bookClicked(QString isbn);
    void resetBook(QString isbn);
    void onLastPageVisitedClicked(QString lastViewedPage, QString isbn);
    void on_mainFilterChanged();
    void on_topicsMenuButtonClicked(int x, int y);
    void on_topicsMenuButtonClicked();
    void resetSubjectFilters();
    void notifyTextChanged(int height);
    void openLink(QString link);
    void openMyoProfileExternallyAsLoggedUser();
    Q_INVOKABLE void refreshSync();

    void on_volumeSyncFinished(int volumeId);
    void on_volumeSyncFinishedWithErrors(int volumeId, QList<QString> errors, QString readerMessage);

Q_SIGNALS:
    void volumeUpdated(QString isbn);
    void textHeightChanged();
    void reminderRectChanged();
    // The view has rendered its first frame (logged once as an info line).
    void firstFrameRendered();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page's book downloader with its signals (bookshelfactions.cpp).
    void setupDownloader();
    // A book downloader of the page, its ends reported as the page's own one's.
    BookDownloader* newDownloader();
    void onSessionChanged();
    void updateReminderRect();
    // Asks whether to update a book whose format changed and, on yes, updates it
    // (offline: the network message). False when the user said no.
    bool askBookFormatChange(const QString& isbn);
    // The library sync a format change started has ended: on success the books
    // whose format changed are downloaded again, each once; on failure nothing is.
    void formatChangeSyncEnded(bool synced);
    // Asks the signed-in address of the portal's schools page; `done` gets it.
    void requestSchoolsProfileLink(std::function<void(QString)> done);
    void showAdoptionsDialog(const QString& address);

    BookshelfLeftBar* m_leftBar = nullptr;
    QQuickWidget* m_view = nullptr;
    BookListModel* m_model = nullptr;
    BookDownloader* m_downloader = nullptr;
    TopicsMenuWdget* m_topicsMenu = nullptr;
    QPointer<QWidget> m_reminder;
    // The books whose format change waits for the end of a library sync, and the
    // watch of that end (its completion, or a failure of the book list or the
    // metadata).
    QStringList m_formatChanges;
    std::array<QMetaObject::Connection, 3> m_formatChangeWatch;
    QRect m_reminderRect;
    int m_messageHeigth = 0;
    bool m_bookActionPending = false;
    bool m_profileLinkPending = false;
    bool m_firstFrame = false;
};
