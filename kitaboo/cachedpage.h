#pragma once

#include "content/pageinfo.h"
#include "library/library.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QSizeF>
#include <QString>
#include <QWebChannel>

#include <functional>

class QGraphicsProxyWidget;
class QWebEnginePage;
class QWebEngineView;

using KitabooPagePair = QPair<pgr::PageInfo, pgr::PageInfo>;

// One cached page or spread of the Kitaboo page, as a value the annotation layer
// and the library keep copies of.
struct CachedPageInfo
{
    // A single page: the page and an empty page; a spread: its left and right pages,
    // either of which may be empty.
    KitabooPagePair pages;
    // The file of the single page or of the spread's left page; empty for an empty page.
    QString leftPagePath;
    // The file of the spread's right page; empty for a single page or an empty page.
    QString rightPagePath;
    // From the page file's viewport declaration; (-1, -1) until known.
    QSizeF pageSize{-1, -1};
    PageViewLayout viewLayout = FitPage;
    PageModeLayout modeLayout = SinglePage;

    // The page the reader's position records: the first page, or the second when the
    // first is empty.
    pgr::PageInfo shownPage() const { return pages.first.isEmpty() ? pages.second : pages.first; }
};
Q_DECLARE_METATYPE(CachedPageInfo)

// The pure rules of the cache: keys, page files, the page app's script calls and the
// page size read from a page file.
namespace kitaboopages {

using CacheKey = QPair<QString, PageModeLayout>;

// "12": the source page number; -1 for an empty page.
QString pageHash(const pgr::PageInfo& page);
// "12-13", "-1-1" for a spread of an empty left page and page 1.
QString pairHash(const KitabooPagePair& pair);
CacheKey pageKey(const pgr::PageInfo& page);
CacheKey pairKey(const KitabooPagePair& pair);
// "<folder>/page0007.xhtml": the source page number with at least 4 digits.
QString pageFile(const QString& folder, const pgr::PageInfo& page);
// The script that hands the page app its page files: loadWebPage for a single page,
// loadWebPages for a spread. `urlOf` turns a page file into the URL the page app loads.
// Every argument is written as a JSON string literal.
QString loadScript(const CachedPageInfo& info, const std::function<QString(const QString&)>& urlOf);
// The width and height of the first "viewport" meta element of an XHTML file, the
// first comma-separated part being the width and the second the height whatever
// their keys; (-1, -1) when the file cannot be read or declares no such size.
QSizeF readPageSize(const QString& path);
// The width and height of a viewport "content"; (-1, -1) without two positive numbers.
QSizeF parseViewport(const QString& content);
// The size of an entry's web view in a viewport: a spread is one web view showing
// both pages; a page whose size is unknown takes the ratio 1 (0.5 for a spread).
QSize fitSize(QSizeF pageSize, PageModeLayout mode, PageViewLayout fit, QSize viewport, float zoom);

} // namespace kitaboopages

// One page or spread kept ready: a web view that loaded the page app and showed the
// page files in it, and the proxy item that stands for it in the scene while it is
// the page on show. Its channel offers the page app the screen's bridge.
class CachedPage : public QObject
{
    Q_OBJECT

public:
    explicit CachedPage(QObject* parent = nullptr);
    ~CachedPage() override;

    // Builds the web view (JavaScript and local storage only), its proxy and its page.
    void setupUI();

    CachedPageInfo info;
    QGraphicsProxyWidget* proxy = nullptr;
    QWebEngineView* webView = nullptr;
    QWebEnginePage* webPage = nullptr;
    QWebChannel channel;
    QDateTime timestamp;
};
