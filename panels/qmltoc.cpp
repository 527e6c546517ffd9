/*
 * Shows the table of contents of one volume in a QML view held by a single shared panel. setVolume
 * only records the volume; each showEvent looks its book up, hands the view its context
 * properties, loads the source afresh and emits tocShown. The QML calls back through the
 * "controller" property, which is this object.
 */
#include "panels/qmltoc.h"

#include "foundation/globals.h"
#include "guards/guardedtextdocument.h"
#include "guards/qmlguard.h"
#include "library/book.h"
#include "library/library.h"
#include "library/tocentry.h"
#include "library/tocrowmodel.h"
#include "panels/panelslog.h"
#include "panels/qmlviewcheck.h"
#include "panels/sidepanels.h"

#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QVBoxLayout>

// The QPointer turns null when the panel is destroyed, for example with its parent, and the next
// call builds another. While a panel exists, the parent argument has no effect.
QmlToc* QmlToc::getInstance(QWidget* parent)
{
    static QPointer<QmlToc> panel;
    if (!panel)
        panel = new QmlToc(parent);
    return panel;
}

QmlToc::QmlToc(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("QmlToc"));
    resize(400, 300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWindowTitle(QStringLiteral("Form"));

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = pgr::makeGuardedQuickWidget(this);
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_view->setClearColor(QColor(0x58, 0x57, 0x57));
    layout->addWidget(m_view);
}

QmlToc::~QmlToc()
{
    closeOverlay();
    // Deleted here rather than by ~QWidget, which runs after this class's members are gone: the
    // QML holds this object as its controller and must go first.
    delete m_view;
    m_view = nullptr;
}

Book* QmlToc::panelBook() const
{
    return Globals::library ? Globals::library->getBook(m_volume.getId()) : nullptr;
}

// A volume without a table of contents leaves the previous one in place. A new volume reaches the
// view at the next showEvent.
void QmlToc::setVolume(const pgr::Volume& volume)
{
    if (!volume.getHasTOC())
        return;
    // Record ids start at 1 in every user's database: after a change of user the
    // same id names another user's book, which only its ISBN tells apart.
    if (volume.getId() == m_volume.getId() && volume.getIsbn() == m_volume.getIsbn())
        return;
    m_volume = volume;
}

void QmlToc::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Book* book = panelBook();
    const double spineVersion = book ? book->tocVersion() : 1.0;

    static const bool registered = [] {
        qmlRegisterType<TocEntry>("Orvessa", 1, 0, "TocEntry");
        qmlRegisterType<TocRowModel>("Orvessa", 1, 0, "TocRowModel");
        return true;
    }();
    Q_UNUSED(registered);

    // The properties are set before the source is loaded, so the QML finds them while it is being
    // built.
    QQmlContext* context = m_view->rootContext();
    context->setContextProperty(QStringLiteral("Book"), book);
    context->setContextProperty(QStringLiteral("PAGORA_FORMAT"), QStringLiteral("pagora"));
    context->setContextProperty(QStringLiteral("controller"), this);
    // Cut to a whole number: a ratio of 1.5 reaches the view as 1.
    context->setContextProperty(QStringLiteral("pixelratio"), int(devicePixelRatioF()));
    context->setContextProperty(QStringLiteral("spineVersion"), spineVersion);
    // The book's titles go through it: their markup shows, what it names is not read.
    if (!context->contextProperty(QStringLiteral("TextGuard")).isValid())
        context->setContextProperty(QStringLiteral("TextGuard"), new pgr::QmlTextGuard(m_view));

    // A new source builds the whole tree again: fresh entries, the contents tab.
    pgr::panels::useCompiledQml();
    m_view->setSource(QUrl());
    m_view->setSource(QUrl(QStringLiteral("qrc:/qml/toc/TocView.qml")));
    pgr::panels::reportQmlErrors(m_view);

    Q_EMIT tocShown(m_volume.getIsbn());
}

void QmlToc::closePanel()
{
    qCDebug(lcPanels) << "cloooosee";
    SidePanels::of(this)->closeToc();
}
