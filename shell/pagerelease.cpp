#include "shell/pagerelease.h"

#include "dialogs/ipagoraview.h"
#include "shell/shelllog.h"

#include <QDebug>
#include <QTimer>
#include <QWidget>

PageRelease::PageRelease(QWidget* page, int minimumMs) : QObject(page), m_page(page)
{
    if (auto* view = qobject_cast<IPagoraView*>(page); view && view->closesWindowsFirst()) {
        m_tornDown = false;
        connect(view, &IPagoraView::tearDownFinished, this, &PageRelease::tornDown);
    }
    // A precise timer: a coarse one may fire a twentieth early, before the views' own
    // work of the minimum has ended.
    QTimer::singleShot(minimumMs, Qt::PreciseTimer, this, &PageRelease::timeUp);
}

void PageRelease::tornDown()
{
    m_tornDown = true;
    releaseWhenDone();
}

void PageRelease::timeUp()
{
    m_timeUp = true;
    if (!m_tornDown)
        qCDebug(lcShell) << "page" << m_page->objectName() << "kept until its windows have saved";
    releaseWhenDone();
}

void PageRelease::releaseWhenDone()
{
    if (m_tornDown && m_timeUp)
        m_page->deleteLater();
}
