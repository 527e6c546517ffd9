#pragma once

#include "catalog/volume.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/chaptergroup.h"
#include "library/chaptersviewmodel.h"
#include "library/resource.h"
#include "panels/chapterspage.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class LeftBarWidget;
class QQuickWidget;
namespace pgr {
class Unit;
} // namespace pgr

// The chapters screen of one book: the left bar and the QML view
// ("qrc:/qml/chaptersview/chaptersView.qml") of the book's units in their groups.
// From here the user downloads the whole book, a unit or one of its resources,
// and opens a unit: the main window receives the choice through the signals.
// The view calls this screen's slots ("chaptersViewController"); the types of
// their arguments are complete here, as QML can only pass an object whose class
// it knows.
class ChaptersViewQml : public ChaptersPage
{
    Q_OBJECT

public:
    ChaptersViewQml(int volumeId, QWidget* parent = nullptr);
    ~ChaptersViewQml() override;

    // The volume's legends and automatic indexes, prepared when the book opens.
    Q_INVOKABLE void setupBookFeatures(int volumeId) override;
    // The page's description for a problem report.
    QVariantMap getViewInfo() override;
    // Keeps one {"unitIndex", "unitId"} pair per call, without duplicates.
    void insertUnitIdToIndexPair(int unitIndex, int unitId);
    QList<QVariant> unitIndexPairs() const { return m_unitIndexPairs; }
    // The offline message box.
    void showMessageError();

    LeftBarWidget* leftBar() const { return m_leftBar; }
    QQuickWidget* view() const { return m_view; }
    pgr::chaptersViewModel* model() const { return m_model; }

public Q_SLOTS:
    QVariantMap buildVolumeMap();
    int getVolumeId() override;
    void showChapters(int volumeId) override;
    void downloadUnitUpdates(int unitId);
    void openUnit(int unitId);
    void openUnit(int unitId, int page);
    void doAskDeleteData(int unitId, QString resourceName);
    void resetConnections() override;
    void downloadBookPages(Book* book);
    void downloadChapter(Chapter* chapter);
    // The update of a unit's archives (its update button).
    void downloadChapterUpdates(Chapter* chapter);
    void downloadResource(Resource* resource);

Q_SIGNALS:
    void thumbnailUpdated(int unitId, QString path, QDir folder, QList<QVariant> pages);
    void pageRequested(QString unitPgrid, int page);
    void unitNotFound(int unitId);
    void closeLeftBar();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private Q_SLOTS:
    void do_homeAction();
    void followRegeneratedBook();
    bool isUnitReady(int unitId);
    void on_blackboardButton_clicked();

private Q_SLOTS:
    // Unit maintenance (chaptersmaintenance.cpp): the questions of a deletion
    // and the removal itself.
    void do_confirmRemoveData(int unitId, QString resourceName);
    void doDeleteData(int unitId, QString resourceName);
    void removeUnitResource(int unitId, QString resourceName, bool removeUserData);

public:
    // A unit whose base counts as downloaded but whose document or files are
    // missing: the user may delete and download it again.
    void on_unitCorrupted(const pgr::Unit& unit);
    // Deletes the unit's cached page thumbnails.
    void removeUnitThumbnails(int unitId);

private:
    int m_volumeId = -1;
    pgr::Volume m_volume;
    LeftBarWidget* m_leftBar = nullptr;
    QQuickWidget* m_view = nullptr;
    QPointer<pgr::chaptersViewModel> m_model;
    // The book on show: the library makes its books anew after a sign-in's sync,
    // and the screen then shows the new object of the same volume.
    QPointer<Book> m_book;
    QList<QVariant> m_unitIndexPairs;
    QList<int> m_trackedUnits;
    QList<int> m_trackedResources;
};
