#pragma once

#include "catalog/unit.h"
#include "content/pageinfo.h"
#include "library/pageviewgroupmodel.h"
#include "panels/thumbnailspage.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>

class Chapter;
class LeftBarWidget;
class PDFConv;
class QIODevice;
class QImage;
class QQuickWidget;

// Makes the thumbnail of one spread of a Kitaboo unit and reports its file. The
// Kitaboo pages bring the real one (setFactory); without it the spreads keep
// their placeholders.
class KitabooThumbConverter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // The keys "unitId", "pageNumber" and "pageinfo"; answers with converted()
    // (an empty path: no thumbnail).
    virtual void convert(QHash<QString, QVariant> request) = 0;

    using Factory = std::function<KitabooThumbConverter*(QObject* parent)>;
    static void setFactory(Factory factory);
    static KitabooThumbConverter* create(QObject* parent);

Q_SIGNALS:
    void converted(QString path);
};

namespace pgr::thumbs {
// The cached thumbnail of the spread at `position` of unit `unitId` in the
// user's temporary folder ("@2x" on a high-density screen).
QString filePath(int unitId, int position, bool highDensity);
// Deletes every cached thumbnail of the unit ("<id>_*" in the temporary folder);
// the number of files deleted.
int removeUnitThumbnails(int unitId);
// Writes an opaque picture as a PNG file (8-bit RGB, no alpha channel) to `device`:
// rows unfiltered and the fastest zlib level, which for these small pictures takes a
// third of the time of the usual writer and makes no larger files. False when the
// picture is empty or the device refuses a write.
bool writePng(const QImage& image, QIODevice* device);
} // namespace pgr::thumbs

// The page thumbnails screen of one unit: the left bar and a QML view
// ("qrc:/qml/thumbsView.qml") of the unit's two-page spreads in their groups. It
// renders the missing thumbnails of a PDF unit one spread at a time, caches them
// as PNG files in the user's temporary folder and reuses them on later visits.
// A click on a spread asks the main window for that page.
class ThumbnailsViewQml : public ThumbnailsPage
{
    Q_OBJECT

public:
    explicit ThumbnailsViewQml(QWidget* parent = nullptr);
    ~ThumbnailsViewQml() override;

    int getUnitId() const override { return m_unitId; }
    bool checkDocumentPlugin(int unitId);
    void generateKitabooThumbs(int unused = 0);
    void generateThumbnails(int unitId);

    LeftBarWidget* leftBar() const { return m_leftBar; }
    QQuickWidget* view() const { return m_view; }
    pgr::pageViewGroupModel* model() const { return m_model; }
    // The converter of the last generation over a PDF document (null before).
    PDFConv* converter() const;
    // Width of a spread's thumbnail on a normal screen.
    static constexpr int thumbWidth = 170;

public Q_SLOTS:
    void showChapter(int unitId) override;
    void showPage(int page);
    void generateThumb(int position);
    void generateThumbnails();

Q_SIGNALS:
    void unitNotFound(int unitId);
    // A spread asked of the renderer: its position, the source page and the
    // presentation mode.
    void thumbRenderRequested(int position, int page, int mode);
    // Another unit is shown in the kept view: it goes back to the first group.
    void unitChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // A thumbnail written by a writer thread.
    void customEvent(QEvent* event) override;

private Q_SLOTS:
    void on_homeButton_clicked();
    void on_backButton_clicked();
    void on_blackboardButton_clicked();
    void on_kitImageConverted(QString path);
    void on_converted(QString id, QImage image);
    void on_convertError(const QString& id, const QString& message);
    void onThumbnailReady(int pairId, QString path);
    void onThumbnailReadyWithError(int pairId, QString path, QString message);

private:
    bool highDensity() const;
    // The group a spread counts in: its first page's, or its second page's when
    // the first is a blank filler.
    static int groupOf(const QPair<pgr::PageInfo, pgr::PageInfo>& spread);
    // One spread done (made or failed): counts it and refreshes its group when
    // the group is complete.
    void spreadDone(int position);
    void stopGeneration();
    // Ends the generation once no render is awaited and every thumbnail is written.
    void stopWhenWritten();
    // Writes a rendered spread as a PNG file on a writer thread; thumbWritten() reports it.
    void writeThumb(int number, QImage image);
    void thumbWritten(quint64 generation, int number, const QString& path, bool written);
    // Asks for the first spread from `position` that is not cached, reporting the
    // cached ones on the way; its position, or -1 when none is left.
    int renderFrom(int position);
    // What a spread is rendered from: a source page, a presentation mode and the size.
    struct SpreadRender
    {
        int page = 0;
        int mode = 0;
        QSize size;
    };
    SpreadRender renderOf(int position);
    // The page a spread is rendered from and the presentation mode that shows that page on
    // its own side.
    static std::pair<int, int> pageAndMode(const QPair<pgr::PageInfo, pgr::PageInfo>& spread);
    // A spread's render size from the size of its page in points: two pages side by side,
    // a thumbnail's width (twice that on a high-density screen).
    static QSize spreadSize(const QSize& points, bool dense);

    LeftBarWidget* m_leftBar = nullptr;
    QQuickWidget* m_view = nullptr;
    QPointer<pgr::pageViewGroupModel> m_model;
    int m_unitId = -1;
    pgr::Unit m_unit;
    Chapter* m_chapter = nullptr;
    QList<QPair<pgr::PageInfo, pgr::PageInfo>> m_spreads;
    QList<QString> m_groupTitles;
    QMap<int, int> m_pending;
    int m_position = 0;
    // The last spread announced to the renderer.
    int m_announced = -1;
    QString m_source;
    QPointer<PDFConv> m_pdfConverter;
    QPointer<KitabooThumbConverter> m_kitabooConverter;
    bool m_pageRequested = false;
    bool m_generating = false;
    // The generation running (written files of an older one are not reported), whether a
    // render is awaited, and how many of its thumbnails are still being written.
    quint64 m_generation = 0;
    bool m_rendering = false;
    int m_writing = 0;
    // Encode and write the thumbnails while the next spread renders; several at a time,
    // as each waits for its file to reach the disk.
    QThreadPool m_writers;
    // A thumbnail was shown since the last refresh of every group.
    bool m_unrefreshed = false;
};
