#include "shell/pagerelease.h"

#include "shell/shelllog.h"

#include <QDebug>
#include <QMetaMethod>
#include <QTimer>
#include <QWidget>

PageRelease::PageRelease(QWidget* page, int minimumMs) : QObject(page), m_page(page)
{
    const QMetaObject* meta = page->metaObject();
    const int signal = meta->indexOfSignal("tearDownFinished()");
    if (signal >= 0) {
        // The page's own signal, reached by its name: the pages of later folders
        // share no base that declares it.
        m_tornDown = false;
        connect(page, meta->method(signal), this, metaObject()->method(metaObject()->indexOfSlot("tornDown()")));
    }
    QTimer::singleShot(minimumMs, this, &PageRelease::timeUp);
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
