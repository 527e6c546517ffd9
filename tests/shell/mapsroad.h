#pragma once

// Steps of the roads through the real program that reach the concept maps: the map
// editor's stand-in page (tests/data/webapps/maps) in the child's web apps, the
// chapters screen's maps list, "CREA MAPPA" and the maps page's editor.

#include "maps/mapappframe.h"
#include "maps/mapsstandalonewidget.h"
#include "maps/mapswebview.h"
#include "panels/chaptersviewqml.h"
#include "panels/leftbarwidget.h"
#include "panels/resourceviewqml.h"
#include "shell/mainwindow.h"
#include "tests/support/webpagecalls.h"
#include "tests/shell/readingroad.h"
#include "tests/support/qmlitems.h"
#include "tests/support/testsupport.h"
#include "userdata/map.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QStackedWidget>
#include <QTest>
#include <QWebEngineView>

namespace pgr::test {

// The map editor's stand-in page where the program of that working folder looks for it.
inline bool installMapEditorPage(const QString& workingDir)
{
    const QString apps = workingDir + QStringLiteral("/webapps/maps");
    return QDir().mkpath(apps) &&
           QFile::copy(dataPath(QStringLiteral("webapps/maps/index_o.html")), apps + QStringLiteral("/index_o.html"));
}

inline void clickQuickItem(QQuickWidget* view, QQuickItem* item)
{
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The maps page and lists of `window`.
class MapsOnScreen
{
public:
    explicit MapsOnScreen(MainWindow& window) : m_window(window) {}

    ChaptersViewQml* chapters() const { return qobject_cast<ChaptersViewQml*>(m_window.page(PageKind::Chapters)); }
    MapsStandaloneWidget* page() const { return qobject_cast<MapsStandaloneWidget*>(m_window.page(PageKind::Maps)); }
    bool pageOnShow() const { return page() && m_window.pageStack()->currentWidget() == page(); }

    // What a script gives back in the maps page's editor (nothing without the page).
    QVariant script(const QString& text) const
    {
        auto* web = page() ? page()->mapView()->webappView()->findChild<QWebEngineView*>() : nullptr;
        return web ? runScript(web->page(), text) : QVariant();
    }

    // The maps list of the chapters screen's left bar, opened by its button when it is
    // not open.
    QQuickWidget* list() const
    {
        LeftBarWidget* bar = chapters()->leftBar();
        ResourceViewQml* panel = bar->resourcesPanel();
        if (panel && panel->isVisible())
            return panel->view();
        auto* button = bar->findChild<QPushButton*>(QStringLiteral("mapsButton"));
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        panel = bar->resourcesPanel();
        return panel && panel->isVisible() ? panel->view() : nullptr;
    }

    // From the chapters screen, "CREA MAPPA" of the maps list: the maps page with a
    // new map of the book in its loaded editor. Answers the map's id.
    QString create(const QString& isbn) const
    {
        QString id;
        createInto(isbn, &id);
        return id;
    }

    // The maps page's close button, which stores the map; back on the chapters screen.
    void close(const QString& mapId) const
    {
        QTest::mouseClick(page()->findChild<QPushButton*>(QStringLiteral("destroyButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!pgr::Map().findByPgrId(mapId).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.pageStack()->currentWidget() == chapters(), 10000);
    }

    // From the chapters screen, the map's tile in the maps list: the maps page reads
    // the stored document into its editor.
    void pick(const QString& mapId) const
    {
        QQuickWidget* maps = list();
        QVERIFY(maps);
        const QString tile = QStringLiteral("userMap_") + mapId;
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(maps->rootObject(), tile)), 10000);
        QQuickItem* area = qmlItemNamed(qmlItemNamed(maps->rootObject(), tile), QStringLiteral("tileArea"));
        QVERIFY(area);
        clickQuickItem(maps, area);
        QTRY_VERIFY_WITH_TIMEOUT(pageOnShow(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(script(QStringLiteral("!!document.app && window.mapId")).toString(), mapId, 30000);
    }

private:
    void createInto(const QString& isbn, QString* id) const
    {
        QQuickWidget* maps = list();
        QVERIFY(maps);
        QTRY_VERIFY_WITH_TIMEOUT(roadItemShown(qmlItemNamed(maps->rootObject(), QStringLiteral("createMap"))), 10000);
        clickQuickItem(maps, qmlItemNamed(maps->rootObject(), QStringLiteral("createMap")));
        QTRY_VERIFY_WITH_TIMEOUT(pageOnShow(), 10000);
        // The editor's page has loaded (not the blank page before it) and shows a map.
        QTRY_VERIFY_WITH_TIMEOUT(script(QStringLiteral("!!document.app && !!window.map")).toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!page()->mapView()->getCurrentMapId().isEmpty(), 10000);
        *id = page()->mapView()->getCurrentMapId();
        QCOMPARE(script(QStringLiteral("window.mapId")).toString(), *id);
        QCOMPARE(page()->mapView()->getVolumeIsbn(), isbn);
    }

    MainWindow& m_window;
};

} // namespace pgr::test
