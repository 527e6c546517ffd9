// The teacher's edition index in the content stack: one index window per stack, its
// requests relayed as the stack's own.

#include "content/xmlparserinterface.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/library.h"
#include "reader/contentstack.h"
#include "reader/edi.h"
#include "reader/readerlog.h"
#include "ui_contentstack.h"

#include <QDebug>
#include <QStackedWidget>

// Opens an index window on the content stack and brings an open one back to the front. The table
// of contents comes as XML from the parser of the unit's chapter; the window loads it and is then
// pushed. The two methods meet in the window's contentMap property, which opening stores and the
// lookup reads. Opening creates a window on each call, so a caller that wants just one runs the
// lookup first.
void ContentStack::openEdiWebApp(QVariantMap contentMap)
{
    doRemoveUselessSheet();
    auto* window = new Edi(this);
    QString toc;
    QString bookToc;
    // Library, chapter, book and parser may each be null; both strings then stay empty and the
    // window is still loaded with them.
    Chapter* chapter = Globals::library ? Globals::library->findChapter(m_unit) : nullptr;
    if (XmlParserInterface* parser = chapter && chapter->book() ? chapter->book()->parser() : nullptr) {
        toc = parser->getTocXmlAsString();
        bookToc = parser->getBookTocXmlAsString();
    } else {
        qCWarning(lcReader) << "the teacher's edition has no table of contents for unit" << m_unit.getId();
    }
    window->setupAndLoadView(m_unit, toc, bookToc);
    window->setProperty("contentMap", contentMap);
    pushWindow(window);
    connect(window, &Edi::openEdiAudioRequested, this, &ContentStack::openEdiAudioRequested);
    connect(window, &Edi::openEdiVideoRequested, this, &ContentStack::openEdiVideoRequested);
    connect(window, &Edi::openEdiYoutubeVideoRequested, this, &ContentStack::openEdiYoutubeVideoRequested);
    connect(window, &Edi::openEdiMapRequested, this, &ContentStack::openEdiMapRequested);
    connect(window, &Edi::openEdiDocumentsRequested, this, &ContentStack::openEdiDocumentsRequested);
    connect(window, &Edi::openEdiImageRequested, this, &ContentStack::openEdiImageRequested);
    connect(window, &Edi::openEdiHtmlWrapRequested, this, &ContentStack::openEdiHtmlWrapRequested);
    connect(window, &Edi::openEdiExternalDocumentRequested, this, &ContentStack::openEdiExternalDocumentRequested);
    connect(window, &Edi::openWebLinkRequested, this, &ContentStack::openEdiWebLinks);
    Q_EMIT requestExpandSplit();
    Q_EMIT contentLoaded();
}

// True means an index window is in the stack and now current, even if it was so already; false
// means the stack holds none.
bool ContentStack::checkAlreadyOpenedEDI()
{
    QStackedWidget* stack = ui->stackedWidget;
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* window = stack->widget(i);
        const QVariant contentMap = window->property("contentMap");
        // A window that never got a contentMap yields an invalid QVariant and is passed over.
        if (!contentMap.isValid() ||
            contentMap.toMap().value(QStringLiteral("type")).toString() != QLatin1String("EDI"))
            continue;
        if (stack->currentWidget() != window) {
            stack->setCurrentWidget(window);
            updateLeftTopBar(true);
        }
        return true;
    }
    return false;
}
