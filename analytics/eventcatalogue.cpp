// The payload of every kind of event; the stub and the rules of acceptance are in
// eventlistener.cpp.
#include "analytics/eventlistener.h"

#include "analytics/guifacts.h"
#include "foundation/texthelpers.h"
#include "foundation/version.h"

#include <QColor>
#include <QGuiApplication>
#include <QJsonObject>
#include <QScreen>
#include <QSysInfo>
#include <QWindow>

namespace analytics {

namespace {

// The category names that the event methods pass to buildEventStub as its first argument. The
// event's own name is given at each call, so one category covers many events. These are ordinary
// namespace-scope objects, filled during static initialisation, so no event may be built from the
// constructor of another file's global.
const QString base = QStringLiteral("Base");
const QString analyticsCategory = QStringLiteral("Analytics");
const QString cloud = QStringLiteral("Cloud");
const QString navigation = QStringLiteral("Navigation");
const QString userInterface = QStringLiteral("UserInterface");
const QString resources = QStringLiteral("Resources");
const QString tools = QStringLiteral("Tools");

// "isbn", "unit", "chapter_title" and, when there is one (or `captionAlways`), "chapter_caption".
QJsonObject chapterBlock(const QString& isbn, const ChapterEventInfo& chapter, bool captionAlways = false)
{
    // Starting point of the payloads that concern a chapter. Callers add their own keys to the
    // returned object before it goes to buildEventStub.
    QJsonObject payload{{QStringLiteral("isbn"), isbn},
                        {QStringLiteral("unit"), chapter.getChapterPgrId()},
                        {QStringLiteral("chapter_title"), chapter.getChapterDisplayTitle()}};
    const QString caption = chapter.getChapterCaption();
    // An empty caption leaves the key out altogether instead of sending an empty string. With
    // `captionAlways` the key is there even when its value is empty; eraseAnnotations is the
    // caller that asks for this.
    if (captionAlways || !caption.isEmpty())
        payload.insert(QStringLiteral("chapter_caption"), caption);
    return payload;
}

// Changes the caller's object in place. Both arguments are strings and both stay strings in the
// JSON: a label of 12 is sent as "12", not as a number. Swapping the two would still compile, so
// keep the identifier first and the label second.
void insertPage(QJsonObject& payload, const QString& pgrid, const QString& label)
{
    payload.insert(QStringLiteral("page"), pgrid);
    payload.insert(QStringLiteral("page_number"), label);
}

// The page layouts, only in the page reader and off the dashboard.
void insertLayout(QJsonObject& payload, bool onDashboard)
{
    // Copied once, so the view type tested and the two layouts written come from the same reading.
    // They describe the interface at the moment of the event, not at the time the annotation's
    // other values were gathered.
    const GuiFacts facts = GuiFacts::current();
    // Both conditions must hold for the layouts to be written. With viewType 2 and onDashboard
    // true, or with any other viewType, the payload is left untouched and the two keys are absent,
    // not empty.
    if (facts.viewType != 2 || onDashboard)
        return;
    payload.insert(QStringLiteral("page_layout"), facts.pageLayout);
    payload.insert(QStringLiteral("page_view_layout"), facts.pageViewLayout);
}

// Translates a loose map from the media players into the event's keys, renaming as it goes:
// "chapter_pgrid" becomes "unit" and "chapter_displayTitle" becomes "chapter_title". Entries of
// the map that are not named here are dropped. All eight keys are written each time, so an empty
// caption stays in the payload, unlike in chapterBlock.
QJsonObject mediaKeys(const QVariantMap& map)
{
    // A key that the map does not hold yields an invalid QVariant, whose toString() is empty. An
    // incomplete map therefore gives empty strings and not an error. The lambda refers to `map`
    // and must not outlive this call.
    const auto text = [&map](const char* key) { return map.value(QLatin1String(key)).toString(); };
    QString title = text("title");
    // Keeps only what follows the last slash: "media/audio/track1.mp3" has it at index 11, so
    // mid(12) gives "track1.mp3". Without a slash lastIndexOf gives -1, mid(0) keeps the whole
    // title. A title that ends in a slash becomes empty.
    title = title.mid(title.lastIndexOf(QLatin1Char('/')) + 1);
    return QJsonObject{{QStringLiteral("isbn"), text("isbn")},
                       {QStringLiteral("pgrid"), text("pgrid")},
                       {QStringLiteral("unit"), text("chapter_pgrid")},
                       {QStringLiteral("chapter_title"), text("chapter_displayTitle")},
                       {QStringLiteral("chapter_caption"), text("chapter_caption")},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("page"), text("page")},
                       {QStringLiteral("page_number"), text("page_number")}};
}

// Favourites and bookmarks send their state as one of these words, while flags such as "dashed" go
// out as JSON booleans. Keep the two forms apart when adding an event.
QString onOff(bool status)
{
    return status ? QStringLiteral("on") : QStringLiteral("off");
}

// The primary screen's size, in device pixels when a window of the application is active.
QString screenResolution()
{
    // The cast gives null when there is no application object or when it is a plain
    // QCoreApplication without a GUI. Screens may be asked for only after that test, and a machine
    // without a screen ends in the same "0x0".
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QScreen* screen = app ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return QStringLiteral("0x0");
    // Qt gives the geometry in device-independent pixels, which is why a scale factor is applied
    // below.
    int width = screen->geometry().width();
    int height = screen->geometry().height();
    // The scale comes from the window that has the focus. For a 1440x900 screen and a ratio of 2
    // the result is "2880x1800"; with no focused window the same screen is reported as "1440x900".
    if (QWindow* window = QGuiApplication::focusWindow()) {
        const int ratio = int(window->devicePixelRatio());
        width *= ratio;
        height *= ratio;
    }
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

} // namespace

// Gives "red,green,blue,alpha", with the colours from 0 to 255 and the alpha as passed in:
// "ff8000" with 0.5 becomes "255,128,0,0.5". The hex text must come without its '#', which is
// added here. Text that QColor cannot read gives an invalid colour, whose parts are all 0. The
// function stands outside the unnamed namespace, so other files can link to it.
QString hextoRgb(const QString& hex, double alpha)
{
    const QColor color(QLatin1Char('#') + hex);
    // Format 'g' with six significant digits drops trailing zeros: an alpha of 1.0 is written "1"
    // and 0.25 stays "0.25". The text uses a point as decimal sign whatever the locale, so the
    // commas remain clear separators.
    return QStringLiteral("%1,%2,%3,%4")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(alpha, 'g', 6));
}

// Base and analytics.

void EventListener::startApp()
{
    // Kernel, processor architecture and system version in one string, for example "linux x86_64
    // 22.04". The three-argument arg() fills the places in a single pass, so a percent sign within
    // one of the values is not taken for a place.
    const QString os = QStringLiteral("%1 %2 %3")
                           .arg(QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture(), QSysInfo::productVersion());
    buildEventStub(base, QStringLiteral("StartApp"), {{QStringLiteral("os"), os}});
}

void EventListener::newInstall()
{
    // Describes the machine in separate keys, where startApp joins its system facts in one. The
    // readable name of the operating system goes under "model". The resolution depends on whether
    // a window has the focus at this moment, as screenResolution shows.
    buildEventStub(base, QStringLiteral("NewInstall"),
                   {{QStringLiteral("cpu"), QSysInfo::currentCpuArchitecture()},
                    {QStringLiteral("model"), QSysInfo::prettyProductName()},
                    {QStringLiteral("ram"), getTotalRam()},
                    {QStringLiteral("resolution"), screenResolution()}});
}

void EventListener::stopApp()
{
    // The running time is worked out when this method is called, in whatever unit now() counts, so
    // it belongs at the very end of a session. m_startTime must hold a reading of the same clock
    // by then.
    buildEventStub(base, QStringLiteral("StopApp"),
                   {{QStringLiteral("running_time"), now() - m_startTime}});
}

// The old version comes first. Both arguments are strings, so the compiler does not notice when
// they are swapped.
void EventListener::appUpdate(const QString& previousVersion, const QString& version)
{
    buildEventStub(base, QStringLiteral("Update"),
                   {{QStringLiteral("oldversion"), previousVersion}, {QStringLiteral("newversion"), version}});
}

// Neither argument is used, and neither reaches the payload. The sole fact sent is the login's
// origin, read from GuiFacts, which must therefore already hold it when this is called.
void EventListener::login(const QString&, const QString&)
{
    buildEventStub(base, QStringLiteral("Login"), {{QStringLiteral("login_type"), GuiFacts::current().loginOrigin}});
}

// The empty braces make an empty payload: the event's name is all that this method contributes.
void EventListener::logout()
{
    buildEventStub(base, QStringLiteral("Logout"), {});
}

// This and eventsStartSend report on the event queue itself, hence their separate category. The
// counts go out as JSON numbers, not as text.
void EventListener::eventsCleaned(int cleaned)
{
    buildEventStub(analyticsCategory, QStringLiteral("EventsCleaned"), {{QStringLiteral("cleaned"), cleaned}});
}

void EventListener::eventsStartSend(int size)
{
    buildEventStub(analyticsCategory, QStringLiteral("EventsStartSend"), {{QStringLiteral("size"), size}});
}

// Cloud.

void EventListener::cloudCreated(const QString& title, const QString& pgrid)
{
    // The four events that follow a cloud item's life, from creation to download, send the same
    // two keys and differ in name alone. Note that the `pgrid` argument travels as "state_id".
    buildEventStub(cloud, QStringLiteral("CloudCreated"),
                   {{QStringLiteral("title"), title}, {QStringLiteral("state_id"), pgrid}});
}

void EventListener::cloudDeleted(const QString& title, const QString& pgrid)
{
    buildEventStub(cloud, QStringLiteral("CloudDeleted"),
                   {{QStringLiteral("title"), title}, {QStringLiteral("state_id"), pgrid}});
}

void EventListener::cloudUpdated(const QString& title, const QString& pgrid)
{
    buildEventStub(cloud, QStringLiteral("CloudUpdated"),
                   {{QStringLiteral("title"), title}, {QStringLiteral("state_id"), pgrid}});
}

void EventListener::cloudDownloaded(const QString& title, const QString& pgrid)
{
    buildEventStub(cloud, QStringLiteral("CloudDownloaded"),
                   {{QStringLiteral("title"), title}, {QStringLiteral("state_id"), pgrid}});
}

// Sent just as it is given, path included if there is one: nothing is cut off here as mediaKeys
// does with a title.
void EventListener::cloudPutCrop(const QString& cropFile)
{
    buildEventStub(cloud, QStringLiteral("CloudPutCrop"), {{QStringLiteral("cropFile"), cropFile}});
}

// Navigation.

void EventListener::ediClicked(QString isbn, QString chapterUuid, QString chapterTitle, QString type, QString label,
                               QVariantMap extra)
{
    // The chapter arrives as plain strings and not as a ChapterEventInfo, so chapterBlock is not
    // used and the event carries no caption. The `label` argument is sent under "name".
    QJsonObject payload{{QStringLiteral("isbn"), isbn},
                        {QStringLiteral("unit"), chapterUuid},
                        {QStringLiteral("chapter_title"), chapterTitle},
                        {QStringLiteral("type"), type},
                        {QStringLiteral("name"), label}};
    // Out of `extra` just these two entries are taken, and each only when it has text; anything
    // else the caller puts in the map is ignored. A further optional entry has to be added to this
    // list to be sent.
    for (const QString& key : {QStringLiteral("link"), QStringLiteral("extension")}) {
        const QString value = extra.value(key).toString();
        if (!value.isEmpty())
            payload.insert(key, value);
    }
    buildEventStub(navigation, QStringLiteral("EdiClicked"), payload);
}

// Both overloads send the event "TocClicked", and the number of arguments picks between them. This
// one adds "type"; the other adds "pgrid" and "resource". A reader of the events can tell them
// apart only by the keys present.
void EventListener::tocClicked(const QString& isbn, const ChapterEventInfo& unit, const QString& what)
{
    QJsonObject payload = chapterBlock(isbn, unit);
    payload.insert(QStringLiteral("type"), what);
    buildEventStub(navigation, QStringLiteral("TocClicked"), payload);
}

void EventListener::tocClicked(const QString& isbn, const ChapterEventInfo& unit, const QString& pgrid,
                               const QString& resource)
{
    QJsonObject payload = chapterBlock(isbn, unit);
    // These keys stand in place of the "type" of the shorter overload, which this one does not
    // send.
    payload.insert(QStringLiteral("pgrid"), pgrid);
    payload.insert(QStringLiteral("resource"), resource);
    buildEventStub(navigation, QStringLiteral("TocClicked"), payload);
}

// Concerns a whole book, so there is no chapter in the payload. `status` is the state to report,
// sent as "on" or "off".
void EventListener::favoriteEvent(const QString& isbn, bool status)
{
    buildEventStub(navigation, QStringLiteral("FavoriteEvent"),
                   {{QStringLiteral("isbn"), isbn}, {QStringLiteral("status"), onOff(status)}});
}

// Despite the argument's name, the map is not sent as it stands: mediaKeys selects and renames its
// entries. Audio and video go the same way and differ in the event's name.
void EventListener::videoPlay(QVariantMap payload)
{
    buildEventStub(navigation, QStringLiteral("VideoPlay"), mediaKeys(payload));
}

void EventListener::audioPlay(QVariantMap facts)
{
    buildEventStub(navigation, QStringLiteral("AudioPlay"), mediaKeys(facts));
}

// The event's name differs from the method's, so search for "GlossaryTextToSpeech" when following
// it in the collected data.
void EventListener::glossaryPlay(const QString& isbn, const QString& title)
{
    buildEventStub(navigation, QStringLiteral("GlossaryTextToSpeech"),
                   {{QStringLiteral("isbn"), isbn}, {QStringLiteral("title"), title}});
}

// `type` and `pgrid` are neighbouring strings that are written unchecked, so their order at the
// call decides what is reported.
void EventListener::printEvent(const QString& isbn, const ChapterEventInfo& chapter, const QString& type,
                               const QString& pgrid)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    payload.insert(QStringLiteral("type"), type);
    payload.insert(QStringLiteral("pgrid"), pgrid);
    buildEventStub(navigation, QStringLiteral("PrintEvent"), payload);
}

// User interface.

void EventListener::bookShelfView(int books, const QString& tab)
{
    // The tab's name is first passed through getBookshelfFilter, so the value sent is that
    // function's result and not necessarily the name the caller gave.
    buildEventStub(userInterface, QStringLiteral("BookshelfView"),
                   {{QStringLiteral("books"), books}, {QStringLiteral("tab"), getBookshelfFilter(tab)}});
}

void EventListener::chaptersView(const QString& isbn)
{
    buildEventStub(userInterface, QStringLiteral("ChaptersView"), {{QStringLiteral("isbn"), isbn}});
}

// Carries the chapter and no page keys, which sets it apart from pageView.
void EventListener::thumbnailsView(const QString& isbn, const ChapterEventInfo& unit)
{
    buildEventStub(userInterface, QStringLiteral("ThumbnailsView"), chapterBlock(isbn, unit));
}

// Takes the identifier and the label from the same PageInfo, so the two cannot disagree. The
// bookmark and note events get them as separate strings instead and rely on the caller for this.
void EventListener::pageView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    insertPage(payload, page.pgrId(), page.label());
    buildEventStub(userInterface, QStringLiteral("PageView"), payload);
}

void EventListener::tocView(const QString& isbn)
{
    buildEventStub(userInterface, QStringLiteral("TocView"), {{QStringLiteral("isbn"), isbn}});
}

// Built from three loose strings, like ediClicked, so it has no "chapter_caption" either.
void EventListener::ediView(QString isbn, QString unitPgrid, QString unitTitle)
{
    buildEventStub(userInterface, QStringLiteral("EdiView"),
                   {{QStringLiteral("isbn"), isbn},
                    {QStringLiteral("unit"), unitPgrid},
                    {QStringLiteral("chapter_title"), unitTitle}});
}

// The event is named "BoardView", in the singular, unlike the method. Its keys "boardpgrid" and
// "boardtype" are written without an underscore, and boardCreation shares the first of them.
void EventListener::boardsView(QString isbn, QString boardPgrid, QString boardType)
{
    buildEventStub(userInterface, QStringLiteral("BoardView"),
                   {{QStringLiteral("isbn"), isbn},
                    {QStringLiteral("boardpgrid"), boardPgrid},
                    {QStringLiteral("boardtype"), boardType}});
}

void EventListener::boardCreation(QString isbn, QString boardPgrid)
{
    buildEventStub(userInterface, QStringLiteral("BoardCreation"),
                   {{QStringLiteral("isbn"), isbn}, {QStringLiteral("boardpgrid"), boardPgrid}});
}

// Sends the kind of resource under "type", while tocClicked with four arguments and
// resourceDeleted use "resource" for theirs.
void EventListener::tocResourceView(const QString& isbn, const ChapterEventInfo& unit, const QString& resourceType)
{
    QJsonObject payload = chapterBlock(isbn, unit);
    payload.insert(QStringLiteral("type"), resourceType);
    buildEventStub(userInterface, QStringLiteral("TocResourceView"), payload);
}

// mapView and mapCreation build the same payload, so a key added to one probably belongs in the
// other too if both are to stay comparable.
void EventListener::mapView(const QString& isbn, const ChapterEventInfo& chapter, QString map)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    payload.insert(QStringLiteral("map"), map);
    buildEventStub(userInterface, QStringLiteral("MapView"), payload);
}

void EventListener::mapCreation(const QString& isbn, const ChapterEventInfo& chapter, QString map)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    payload.insert(QStringLiteral("map"), map);
    buildEventStub(userInterface, QStringLiteral("MapCreation"), payload);
}

// Chapter, page and link, the same keys that PDFView sends. sheetView has the same shape but names
// its last value "sheet".
void EventListener::calloutView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                                QString link)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    insertPage(payload, page.pgrId(), page.label());
    payload.insert(QStringLiteral("link"), link);
    buildEventStub(userInterface, QStringLiteral("CalloutView"), payload);
}

void EventListener::sheetView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                              const QString& sheet)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    insertPage(payload, page.pgrId(), page.label());
    payload.insert(QStringLiteral("sheet"), sheet);
    buildEventStub(userInterface, QStringLiteral("SheetView"), payload);
}

// The link is written as it comes, even when empty; ediClicked, by contrast, leaves an empty link
// out.
void EventListener::PDFView(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                            QString link)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    insertPage(payload, page.pgrId(), page.label());
    payload.insert(QStringLiteral("link"), link);
    buildEventStub(userInterface, QStringLiteral("PDFView"), payload);
}

// From here to automaticIndexView the events name the book and no chapter, as the views concern
// the book as a whole.
void EventListener::glossaryView(const QString& isbn)
{
    buildEventStub(userInterface, QStringLiteral("GlossaryView"), {{QStringLiteral("isbn"), isbn}});
}

void EventListener::mediaNavigatorView(const QString& isbn)
{
    buildEventStub(userInterface, QStringLiteral("MediaNavigatorView"), {{QStringLiteral("isbn"), isbn}});
}

void EventListener::automaticIndexView(const QString& isbn, const QString& name)
{
    buildEventStub(userInterface, QStringLiteral("AutomaticIndexView"),
                   {{QStringLiteral("isbn"), isbn}, {QStringLiteral("name"), name}});
}

void EventListener::infoPopupView(const QString& isbn, QString popup)
{
    buildEventStub(userInterface, QStringLiteral("InfoPopupView"),
                   {{QStringLiteral("isbn"), isbn}, {QStringLiteral("popup"), popup}});
}

// Resources.

void EventListener::chapterPackageDownload(const QString& isbn, const QString& unitTitle,
                                           const QString& chapterCaption, const QString& resourceName)
{
    // A copy, because the argument is const. Every occurrence of "documents" in the name is
    // replaced, with case respected: "documents" is reported as "other", while "video" passes
    // unchanged.
    QString type = resourceName;
    type.replace(QStringLiteral("documents"), QStringLiteral("other"));
    // simplified() trims the title and folds each run of white space, line breaks included, into
    // one space: "  Unit 1\n  Intro " becomes "Unit 1 Intro". No ChapterEventInfo is at hand, so
    // there is no "unit" key, and the caption is sent even when empty.
    buildEventStub(resources, QStringLiteral("ChapterPackageDownloaded"),
                   {{QStringLiteral("isbn"), isbn},
                    {QStringLiteral("chapter_title"), unitTitle.simplified()},
                    {QStringLiteral("chapter_caption"), chapterCaption},
                    {QStringLiteral("resourceType"), type}});
}

// The resource's name goes out unchanged: the replacement of "documents" made for downloads is not
// applied here.
void EventListener::resourceDeleted(const QString& isbn, const ChapterEventInfo& unit, const QString& resourceName)
{
    QJsonObject payload = chapterBlock(isbn, unit);
    payload.insert(QStringLiteral("resource"), resourceName);
    buildEventStub(resources, QStringLiteral("ResourceDeleted"), payload);
}

// Bookmarks, searches and links.

void EventListener::bookMarkEvent(const QString& isbn, const ChapterEventInfo& chapter, const QString& page,
                                  const QString& pageLabel, bool status)
{
    // One event serves both setting and removing a bookmark, and "status" tells which. The page
    // comes as two separate strings, so the caller must pass the identifier and label of the same
    // page.
    QJsonObject payload = chapterBlock(isbn, chapter);
    insertPage(payload, page, pageLabel);
    payload.insert(QStringLiteral("status"), onOff(status));
    buildEventStub(navigation, QStringLiteral("BookmarkEvent"), payload);
}

// Choosing an existing bookmark. It has the keys of bookMarkEvent except "status", since the
// bookmark itself does not change.
void EventListener::bookmarkSelected(const QString& isbn, const ChapterEventInfo& chapter, const QString& pagePgrid,
                                     const QString& pageLabel)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    insertPage(payload, pagePgrid, pageLabel);
    buildEventStub(navigation, QStringLiteral("BookmarkSelected"), payload);
}

// The text searched for is sent in full, exactly as the caller gives it, next to the book it was
// searched in.
void EventListener::searchPage(const QString& isbn, const QString& text)
{
    buildEventStub(navigation, QStringLiteral("SearchPage"),
                   {{QStringLiteral("isbn"), isbn}, {QStringLiteral("search"), text}});
}

// The string goes under "search" and not under "isbn", so it is not mistaken for the book an event
// is about.
void EventListener::searchIsbn(const QString& search)
{
    buildEventStub(navigation, QStringLiteral("SearchIsbn"), {{QStringLiteral("search"), search}});
}

void EventListener::pinSelected(const QString& isbn)
{
    buildEventStub(navigation, QStringLiteral("PinSelected"), {{QStringLiteral("isbn"), isbn}});
}

// The event is named "LinkClicked". Its last two keys are in camel case, unlike "chapter_title"
// and "page_number", and all four link and book values are written even when empty.
void EventListener::pageLinkClicked(const QString& isbn, const ChapterEventInfo& chapter, const pgr::PageInfo& page,
                                    const QString& link, const QString& type, const QString& bookFormat,
                                    const QString& bookVersion)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    insertPage(payload, page.pgrId(), page.label());
    payload.insert(QStringLiteral("link"), link);
    payload.insert(QStringLiteral("type"), type);
    payload.insert(QStringLiteral("bookFormat"), bookFormat);
    payload.insert(QStringLiteral("bookVersion"), bookVersion);
    buildEventStub(navigation, QStringLiteral("LinkClicked"), payload);
}

// Annotation tools.

void EventListener::inkAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& color,
                                  double opacity, int lineWidth, bool dashed, bool onDashboard)
{
    // The opacity has no key of its own: it is the fourth number inside "color". A line width goes
    // as a number and `dashed` as a boolean. insertLayout may add nothing, so readers of the event
    // cannot count on the layout keys.
    QJsonObject payload = chapterBlock(isbn, chapter);
    payload.insert(QStringLiteral("color"), hextoRgb(color, opacity));
    payload.insert(QStringLiteral("line_width"), lineWidth);
    payload.insert(QStringLiteral("dashed"), dashed);
    insertLayout(payload, onDashboard);
    buildEventStub(tools, QStringLiteral("InkAnnotation"), payload);
}

void EventListener::shapeAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& shapeType,
                                    const QString& color, double opacity, float rotation, bool onDashboard)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    payload.insert(QStringLiteral("color"), hextoRgb(color, opacity));
    payload.insert(QStringLiteral("shape_type"), shapeType);
    // JSON numbers are doubles, so the float is widened. A rotation of 22.5 stays exact, while 0.1
    // shows its float rounding, about 0.100000001.
    payload.insert(QStringLiteral("rotation"), double(rotation));
    insertLayout(payload, onDashboard);
    buildEventStub(tools, QStringLiteral("ShapeAnnotation"), payload);
}

void EventListener::arrowAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& color,
                                    double opacity, const QString& arrowType, bool dashed, bool onDashboard)
{
    // Shares "color" and "dashed" with the ink event, but reports the arrow's type and no line
    // width.
    QJsonObject payload = chapterBlock(isbn, chapter);
    payload.insert(QStringLiteral("color"), hextoRgb(color, opacity));
    payload.insert(QStringLiteral("arrow_type"), arrowType);
    payload.insert(QStringLiteral("dashed"), dashed);
    insertLayout(payload, onDashboard);
    buildEventStub(tools, QStringLiteral("ArrowAnnotation"), payload);
}

void EventListener::eraseAnnotations(const QString& isbn, const ChapterEventInfo& chapter, int count)
{
    // One event covers a whole erasing action, with the number of annotations under "count". The
    // third argument keeps the caption key in place even for a chapter without a caption.
    QJsonObject payload = chapterBlock(isbn, chapter, true);
    payload.insert(QStringLiteral("count"), count);
    buildEventStub(tools, QStringLiteral("Eraser"), payload);
}

void EventListener::clipAnnotation(const QString& isbn, const ChapterEventInfo& chapter)
{
    // There is no dashboard flag here, so the layout is not reported for clips; the same holds for
    // mediaClipAnnotation.
    buildEventStub(tools, QStringLiteral("ClipAnnotation"), chapterBlock(isbn, chapter));
}

void EventListener::imageAnnotation(const QString& isbn, const ChapterEventInfo& chapter, bool onDashboard)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    insertLayout(payload, onDashboard);
    buildEventStub(tools, QStringLiteral("ImageAnnotation"), payload);
}

void EventListener::mediaClipAnnotation(const QString& isbn, const ChapterEventInfo& chapter,
                                        const QString& mediaType)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    payload.insert(QStringLiteral("media_type"), mediaType);
    buildEventStub(tools, QStringLiteral("MediaClipAnnotation"), payload);
}

void EventListener::mediaAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& mediaType,
                                    bool onDashboard)
{
    // Differs from mediaClipAnnotation in its name and in the layout keys it may carry;
    // "media_type" is common to both.
    QJsonObject payload = chapterBlock(isbn, chapter);
    payload.insert(QStringLiteral("media_type"), mediaType);
    insertLayout(payload, onDashboard);
    buildEventStub(tools, QStringLiteral("MediaAnnotation"), payload);
}

void EventListener::textAreaAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& page,
                                       const QString& pageLabel, bool onDashboard)
{
    // Text areas and notes have the same payload: chapter, page and, in the page reader, the
    // layouts. The page keys are written on the dashboard too, since insertPage has no such
    // condition.
    QJsonObject payload = chapterBlock(isbn, chapter);
    insertPage(payload, page, pageLabel);
    insertLayout(payload, onDashboard);
    buildEventStub(tools, QStringLiteral("TextAreaAnnotation"), payload);
}

void EventListener::noteAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& page,
                                   const QString& pageLabel, bool onDashboard)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    insertPage(payload, page, pageLabel);
    insertLayout(payload, onDashboard);
    buildEventStub(tools, QStringLiteral("NoteAnnotation"), payload);
}

// Reports that a link was made and in which chapter; the link's target is not an argument and so
// is not sent.
void EventListener::linkAnnotation(const QString& isbn, const ChapterEventInfo& chapter, bool onDashboard)
{
    QJsonObject payload = chapterBlock(isbn, chapter);
    insertLayout(payload, onDashboard);
    buildEventStub(tools, QStringLiteral("LinkAnnotation"), payload);
}

} // namespace analytics
