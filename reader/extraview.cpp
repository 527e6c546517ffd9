/*
 * Shows an application or explorer unit as a local web page beside a left bar. showExtraUnit
 * stores the unit's id, sets what the page may reach and starts the load; control comes back in
 * onPageLoaded once the browser reports the page ready. That slot looks the unit up again from the
 * stored id, gives its volume to the left bar and calls the page's own script functions to build
 * the unit. The bar's buttons are passed on as signals that carry the volume's id, so they depend
 * on the volume stored by onPageLoaded.
 */
#include "reader/extraview.h"

#include "catalog/unit.h"
#include "content/unitconfig.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "panels/leftbarwidget.h"
#include "reader/readerlog.h"
#include "reader/webenginewidget.h"
#include "web/jsinjector.h"
#include "web/serverreach.h"
#include "web/webappload.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>

namespace {

QString extraFile(const QString& name)
{
    return pgr::ResourceManager().getWebappsDir(QStringLiteral("extra")).absoluteFilePath(name);
}

} // namespace

ExtraView::ExtraView(QWidget* parent) : ExtraPage(parent)
{
    setObjectName(QStringLiteral("ExtraView"));
    resize(800, 540);
    setMinimumWidth(50);
    setWindowTitle(QStringLiteral("Form"));
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_leftBar = new LeftBarWidget(this);
    m_leftBar->setObjectName(QStringLiteral("leftBar"));
    m_leftBar->setMinimumWidth(50);
    m_leftBar->setSizePolicy(m_leftBar->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_layout->addWidget(m_leftBar);
    m_layout->addWidget(m_frame);
    // The left bar's own handlers of these buttons run too.
    if (auto* boards = m_leftBar->findChild<QAbstractButton*>(QStringLiteral("blackboardButton")))
        connect(boards, &QAbstractButton::clicked, this, &ExtraView::on_blackboardButton_clicked);
    if (auto* maps = m_leftBar->findChild<QAbstractButton*>(QStringLiteral("mapsButton")))
        connect(maps, &QAbstractButton::clicked, this, &ExtraView::on_mapsButton_clicked);
    connect(m_leftBar, &LeftBarWidget::homeActionRequested, this, &ExtraView::do_homeAction);
    connect(m_leftBar, &LeftBarWidget::backActionRequested, this, &ExtraView::do_backAction);
    // The view is a child of the frame but in no layout, so its geometry is set by hand, here and
    // in resizeEvent. The first size comes from the parent, as this widget has not been laid out
    // yet: a parent 1000 wide and a bar 100 wide give 900, and qMax stops a narrow parent from
    // giving a negative width.
    m_webView = new WebEngineWidget(m_frame, false);
    m_webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const QWidget* sized = parent ? parent : this;
    m_webView->setGeometry(0, 0, qMax(0, sized->width() - m_leftBar->width()), sized->height());
    connect(m_webView, &WebEngineWidget::webPageReady, this, &ExtraView::onPageLoaded);
    m_leftBar->move(0, 0);
    m_webView->show();
}

ExtraView::~ExtraView() = default;

void ExtraView::showExtraUnit(int unitId)
{
    // Stored before the load starts, because onPageLoaded has no argument and finds its unit
    // through this id.
    m_unitId = unitId;
    // The web app and the unit's pages reach the unit's book and the web apps alone.
    QString folder;
    try {
        folder = pgr::Unit().findById(unitId).getConfigAbsolutePath().absolutePath();
    } catch (const QString& error) {
        qCDebug(lcReader) << "the extra unit is not there:" << unitId << error;
    }
    // The reach is set before the load, so that it already holds for the page's first requests.
    // When the lookup above threw, the folder is empty and the load still goes ahead.
    pgr::web::reachServer(m_webView->viewer()->page(), pgr::web::bookReach(folder));
    // Without the web app of extra units the view shows the program's message in its
    // place; the left bar still works.
    pgr::webapps::load(m_webView->viewer()->page(), QStringLiteral("extra/index.html"),
                       Globals::resolveInternalUrl(extraFile(QStringLiteral("index.html"))));
}

void ExtraView::onPageLoaded()
{
    qCDebug(lcReader) << "onPageLoaded()";
    try {
        const pgr::Unit unit = pgr::Unit().findById(m_unitId);
        m_volume = pgr::Volume().findById(unit.getVolumeId());
        // The bar gets its volume before the test for a missing web app, so its buttons have a
        // book to name even when the page shows the message instead.
        m_leftBar->setVolume(m_volume);
        if (!pgr::webapps::missingEntry(m_webView->viewer()->page()).isEmpty())
            return;
        pgr::UnitConfig config(unit);
        if (config.isApplication()) {
            // The path goes to the page ahead of doCreatePage, which builds the application from
            // files under it. A unit that is neither application nor explorer gets no script at
            // all.
            onjs_setPathToLoad();
            const QString player =
                Globals::resolveInternalUrl(extraFile(QStringLiteral("PageApplication.swf"))).toString();
            m_webView->runJs(JSInjector::call(QStringLiteral("doCreatePage"),
                                              {QStringLiteral("true"), player, QStringLiteral("1")}));
        } else if (config.isExplorer()) {
            m_webView->runJs(JSInjector::call(QStringLiteral("doCreatePage"), {QStringLiteral("false"), QString()}));
        }
    } catch (const QString& error) {
        qCDebug(lcReader) << "the extra unit is not there:" << m_unitId << error;
    } catch (const std::exception& error) {
        qCDebug(lcReader) << "the extra unit could not be read:" << m_unitId << error.what();
    }
}

void ExtraView::onjs_setPathToLoad()
{
    qCDebug(lcReader) << "onjs_setPathToLoad();";
    try {
        const pgr::Unit unit = pgr::Unit().findById(m_unitId);
        const QString folder = unit.getConfigAbsolutePath().absolutePath();
        // The slash closes the folder's address, so that the page can append a file name to it
        // directly.
        const QString unitPath = Globals::resolveInternalUrl(folder).toString() + QLatin1Char('/');
        qCDebug(lcReader) << "unitPath" << folder;
        m_webView->runJs(JSInjector::call(QStringLiteral("setAppPath"), {unitPath}));
    } catch (const QString& error) {
        qCDebug(lcReader) << "the extra unit is not there:" << m_unitId << error;
    }
}

void ExtraView::onjs_clicked()
{
    m_leftBar->closeAll();
}

void ExtraView::on_blackboardButton_clicked()
{
    qCInfo(lcReader) << "blackboardSelected -> " << m_volume.getId();
    // Until onPageLoaded has found the unit's volume, this is the id of a default-constructed one.
    Q_EMIT blackboardSelected(m_volume.getId());
}

void ExtraView::do_homeAction()
{
    Q_EMIT bookshelfRequested();
}

void ExtraView::do_backAction()
{
    Q_EMIT bookSelected(m_volume.getId());
}

void ExtraView::on_mapsButton_clicked()
{
    Q_EMIT mapRequested();
}

void ExtraView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_webView->setFixedSize(event->size());
}
