/*
 * Supplies empty default bodies for the usage-event interface, so an event that a derived listener
 * doesn't override is silently dropped. Calls arrive through virtual dispatch, and no state is
 * kept between them. A slot added to the class needs a body here too, or the program won't link.
 */
#include "events/ieventlistener.h"

namespace analytics {

// Runs only as part of building a derived listener, since the pure virtual destructor keeps this
// class abstract although its slots have bodies.
IEventListener::IEventListener(QObject* parent) : QObject(parent) {}

// Declared pure in the header, yet it needs this definition: every derived destructor ends by
// calling it.
IEventListener::~IEventListener() = default;

// Nothing is recorded here: the analytics listener overrides every slot.
void IEventListener::startApp() {}
void IEventListener::newInstall() {}
void IEventListener::stopApp() {}
// Both versions are plain strings, so the compiler can't catch a swap: the previous one comes
// first, the running one second.
void IEventListener::appUpdate(const QString&, const QString&) {}
// The origin's default value lives in the header and is chosen by the static type at the call, so
// an override doesn't inherit it when called through its own type.
void IEventListener::login(const QString&, const QString&) {}
void IEventListener::logout() {}
void IEventListener::eventsCleaned(int) {}
void IEventListener::eventsStartSend(int) {}
void IEventListener::cloudCreated(const QString&, const QString&) {}
void IEventListener::cloudDeleted(const QString&, const QString&) {}
void IEventListener::cloudUpdated(const QString&, const QString&) {}
void IEventListener::cloudDownloaded(const QString&, const QString&) {}
void IEventListener::cloudPutCrop(const QString&) {}
void IEventListener::ediClicked(QString, QString, QString, QString, QString, QVariantMap) {}
// The two overloads differ only in their number of strings: three arguments in all select this
// one, four the next. Taking the address of this slot for a connection therefore needs the
// overload spelled out.
void IEventListener::tocClicked(const QString&, const ChapterEventInfo&, const QString&) {}
void IEventListener::tocClicked(const QString&, const ChapterEventInfo&, const QString&, const QString&) {}
void IEventListener::favoriteEvent(const QString&, bool) {}
// The map's keys are not checked by the compiler, so sender and overriding listener must agree on
// them.
void IEventListener::videoPlay(QVariantMap) {}
void IEventListener::audioPlay(QVariantMap) {}
void IEventListener::glossaryPlay(const QString&, const QString&) {}
void IEventListener::printEvent(const QString&, const ChapterEventInfo&, const QString&, const QString&) {}
void IEventListener::bookShelfView(int, const QString&) {}
void IEventListener::chaptersView(const QString&) {}
void IEventListener::thumbnailsView(const QString&, const ChapterEventInfo&) {}
// A queued signal connection copies its arguments into the event, so the chapter and page types
// must stay copyable.
void IEventListener::pageView(const QString&, const ChapterEventInfo&, const pgr::PageInfo&) {}
void IEventListener::tocView(const QString&) {}
void IEventListener::ediView(QString, QString, QString) {}
void IEventListener::boardsView(QString, QString, QString) {}
void IEventListener::boardCreation(QString, QString) {}
void IEventListener::tocResourceView(const QString&, const ChapterEventInfo&, const QString&) {}
void IEventListener::mapView(const QString&, const ChapterEventInfo&, QString) {}
void IEventListener::mapCreation(const QString&, const ChapterEventInfo&, QString) {}
void IEventListener::calloutView(const QString&, const ChapterEventInfo&, const pgr::PageInfo&, QString) {}
void IEventListener::sheetView(const QString&, const ChapterEventInfo&, const pgr::PageInfo&, const QString&) {}
void IEventListener::PDFView(const QString&, const ChapterEventInfo&, const pgr::PageInfo&, QString) {}
void IEventListener::glossaryView(const QString&) {}
void IEventListener::mediaNavigatorView(const QString&) {}
void IEventListener::automaticIndexView(const QString&, const QString&) {}
void IEventListener::infoPopupView(const QString&, QString) {}
// Four strings in a row: book, unit title, chapter caption, resource name. A changed order would
// still compile.
void IEventListener::chapterPackageDownload(const QString&, const QString&, const QString&, const QString&) {}
void IEventListener::resourceDeleted(const QString&, const ChapterEventInfo&, const QString&) {}
void IEventListener::bookMarkEvent(const QString&, const ChapterEventInfo&, const QString&, const QString&, bool) {}
void IEventListener::bookmarkSelected(const QString&, const ChapterEventInfo&, const QString&, const QString&) {}
void IEventListener::searchPage(const QString&, const QString&) {}
void IEventListener::searchIsbn(const QString&) {}
void IEventListener::pinSelected(const QString&) {}
void IEventListener::pageLinkClicked(const QString&, const ChapterEventInfo&, const pgr::PageInfo&, const QString&, const QString&, const QString&, const QString&) {}
// The two trailing flags are dashed, then dashboard; swapped, they would compile and record the
// wrong fact.
void IEventListener::inkAnnotation(const QString&, const ChapterEventInfo&, const QString&, double, int, bool, bool) {}
// Opacity comes before rotation, and both convert implicitly, so exchanging them gives no compile
// error.
void IEventListener::shapeAnnotation(const QString&, const ChapterEventInfo&, const QString&, const QString&, double, float, bool) {}
void IEventListener::arrowAnnotation(const QString&, const ChapterEventInfo&, const QString&, double, const QString&, bool, bool) {}
void IEventListener::eraseAnnotations(const QString&, const ChapterEventInfo&, int) {}
void IEventListener::clipAnnotation(const QString&, const ChapterEventInfo&) {}
void IEventListener::imageAnnotation(const QString&, const ChapterEventInfo&, bool) {}
void IEventListener::mediaClipAnnotation(const QString&, const ChapterEventInfo&, const QString&) {}
void IEventListener::mediaAnnotation(const QString&, const ChapterEventInfo&, const QString&, bool) {}
// Page comes before page label, here and in the note and bookmark slots.
void IEventListener::textAreaAnnotation(const QString&, const ChapterEventInfo&, const QString&, const QString&, bool) {}
void IEventListener::noteAnnotation(const QString&, const ChapterEventInfo&, const QString&, const QString&, bool) {}
void IEventListener::linkAnnotation(const QString&, const ChapterEventInfo&, bool) {}

} // namespace analytics
