// The table of contents of a book: the content entries and the resource entries
// built from the description reader's TOC map, following their units' chapters.
#include "content/xmlparserinterface.h"
#include "library/book.h"
#include "library/chapter.h"
#include "library/tocentry.h"

#include <QDebug>

namespace {
// Keeps `entry` in step with the chapter's readiness (and, for unit entries,
// its download) for as long as the entry exists.
void follow(TocEntry* entry, Chapter* chapter, bool withBusy)
{
    // A unit without a chapter in the book leaves the entry with the ready and busy values it was
    // created with.
    if (!chapter)
        return;
    entry->setReady(chapter->ready());
    // `entry` is the context object, so Qt drops the connection when either the chapter or the
    // entry is destroyed; without it the lambda could run on an entry that a TOC reload has
    // already deleted.
    QObject::connect(chapter, &Chapter::readyChanged, entry, [entry, chapter] { entry->setReady(chapter->ready()); });
    if (withBusy) {
        entry->setBusy(chapter->downloading());
        QObject::connect(chapter, &Chapter::downloadingChanged, entry,
                         [entry, chapter] { entry->setBusy(chapter->downloading()); });
    }
}

// Adds one header entry below `parent` for each map in `levels`, then recurses into the list
// stored under the key `deeper`. Headers carry the pgrid of their unit and follow its chapter for
// readiness only. An absent key reads as an empty list, which ends that branch.
void addHeaders(TocEntry* parent, const QVariantList& levels, const char* deeper, const QString& unitPgrid,
                Chapter* chapter, QObject* owner)
{
    for (const QVariant& level : levels) {
        const QVariantMap map = level.toMap();
        TocEntry* header = TocEntry::createFromHeader(
            unitPgrid, map.value(QStringLiteral("title")).toString(), map.value(QStringLiteral("pageLabel")).toString(),
            map.value(QStringLiteral("listIndex")).toString(), map.value(QStringLiteral("page")).toString(), owner);
        follow(header, chapter, false);
        parent->addChild(header);
        if (deeper) {
            // A unit passes its h1 list with "h2"; that level recurses with "h3", and the h3 level
            // gets null and stops, so there are at most three header levels.
            const char* next = qstrcmp(deeper, "h2") == 0 ? "h3" : nullptr;
            addHeaders(header, map.value(QLatin1String(deeper)).toList(), next, unitPgrid, chapter, owner);
        }
    }
}
} // namespace

// The early returns leave `m_tocRead`, both lists and the version untouched, so a getter that
// found the flag unset tries again at its next call.
void Book::reloadToc()
{
    if (!((!m_volume.getIsInvalid() || readOnly()) && m_volume.getHasTOC()))
        return;
    XmlParserInterface* reader = parser();
    if (!reader)
        return;
    const QMap<QString, QVariant> toc = reader->parseToc();
    // Read once per volume reload, even when it reads back empty: the getters are
    // bound by views, and a new parse (with its poster downloads and change signals)
    // at every read would loop. A table whose file arrives later is read again when
    // the library reloads the book.
    m_tocRead = true;
    reloadPosters();
    // This emits its signal before the resource list is rebuilt: a slot that reads
    // `tocResourceEntries` at that moment still gets the former list, and the second signal tells
    // it to read again.
    reloadContentToc(toc);
    reloadResourceToc(toc);
}

void Book::reloadContentToc(QMap<QString, QVariant> toc)
{
    // Views may hold these pointers until they handle `tocEntriesChanged`, so deletion waits for
    // the event loop.
    for (TocEntry* e : std::as_const(m_tocEntries))
        e->deleteLater();
    m_tocEntries.clear();
    QMap<QString, QString> sections;
    for (const QVariant& s : toc.value(QStringLiteral("sections")).toList()) {
        const QVariantMap map = s.toMap();
        sections.insert(map.value(QStringLiteral("sectionId")).toString(),
                        map.value(QStringLiteral("sectionTitle")).toString());
    }
    for (const QVariant& u : toc.value(QStringLiteral("units")).toList()) {
        const QVariantMap unit = u.toMap();
        const QString pgrid = unit.value(QStringLiteral("pgrid")).toString();
        const QString title = unit.value(QStringLiteral("title")).toString();
        const QString sectionId = unit.value(QStringLiteral("sectionId")).toString();
        Chapter* chapter = this->chapter(pgrid);
        // `take` removes the section, so its title stands only before the first unit that names
        // it. Units of sections A, A, B give: section A, unit, separator, unit, separator, section
        // B, unit, separator.
        if (sections.contains(sectionId)) {
            m_tocEntries.append(TocEntry::createFromSection(pgrid, sections.take(sectionId), this));
        }
        TocEntry* entry = TocEntry::createFromUnit(m_isbn, pgrid, title, this);
        follow(entry, chapter, true);
        addHeaders(entry, unit.value(QStringLiteral("h1")).toList(), "h2", pgrid, chapter, this);
        m_tocEntries.append(entry);
        m_tocEntries.append(TocEntry::createFromSeparator(this));
    }
    m_tocVersion = toc.contains(QStringLiteral("spineversion")) ? toc.value(QStringLiteral("spineversion")).toDouble()
                                                                 : 1.0;
    Q_EMIT tocEntriesChanged();
}

// Gathers the `resourceSection` maps and then one map per unit into `work`, all read by the same
// keys (`pgrid`, `title`, `items`), so that a single loop can build the entries in that order.
void Book::reloadResourceToc(QMap<QString, QVariant> toc)
{
    for (TocEntry* e : std::as_const(m_tocResourceEntries))
        e->deleteLater();
    m_tocResourceEntries.clear();
    QVariantList work = toc.value(QStringLiteral("resourceSection")).toList();
    for (const QVariant& u : toc.value(QStringLiteral("units")).toList()) {
        const QVariantMap unit = u.toMap();
        QVariantList items;
        for (const QVariant& index : unit.value(QStringLiteral("resourceIndexes")).toList()) {
            const QVariantMap map = index.toMap();
            const QVariantList resourceItems = map.value(QStringLiteral("resourceItems")).toList();
            // The first resource item alone decides the type; an index without items gets an empty
            // one.
            items.append(QVariantMap{
                {QStringLiteral("title"), map.value(QStringLiteral("resourceName")).toString()},
                {QStringLiteral("type"),
                 resourceItems.isEmpty() ? QString() : resourceItems.first().toMap().value(QStringLiteral("type")).toString()}});
        }
        work.append(QVariantMap{{QStringLiteral("pgrid"), unit.value(QStringLiteral("pgrid"))},
                                {QStringLiteral("title"), unit.value(QStringLiteral("title"))},
                                {QStringLiteral("items"), items}});
    }
    for (const QVariant& w : std::as_const(work)) {
        const QVariantMap map = w.toMap();
        const QString pgrid = map.value(QStringLiteral("pgrid")).toString();
        Chapter* chapter = this->chapter(pgrid);
        TocEntry* entry = TocEntry::createFromUnit(m_isbn, pgrid, map.value(QStringLiteral("title")).toString(), this);
        follow(entry, chapter, true);
        for (const QVariant& i : map.value(QStringLiteral("items")).toList()) {
            const QVariantMap item = i.toMap();
            const QString type = item.value(QStringLiteral("type")).toString();
            TocEntry* resource = TocEntry::createFromResource(item.value(QStringLiteral("pgrid")).toString(), pgrid,
                                                              item.value(QStringLiteral("title")).toString(), type,
                                                              type, this);
            // `follow` has already set the entry from the chapter, so the resource starts with the
            // same readiness; the connection below keeps it current.
            resource->setReady(entry->ready());
            if (chapter) {
                connect(chapter, &Chapter::readyChanged, resource,
                        [resource, chapter] { resource->setReady(chapter->ready()); });
            }
            entry->addResource(resource);
        }
        // A unit without resources is dropped along with its separator. Deleting the entry also
        // ends the connections `follow` made for it.
        if (entry->resourceEntries().isEmpty()) {
            entry->deleteLater();
            continue;
        }
        m_tocResourceEntries.append(entry);
        m_tocResourceEntries.append(TocEntry::createFromSeparator(this));
    }
    Q_EMIT tocResourceEntriesChanged();
}

QList<QObject*> Book::tocEntries()
{
    // Read once per volume reload: a book whose lists stay empty is not parsed
    // again at every read.
    if (!m_tocRead)
        reloadToc();
    return QList<QObject*>(m_tocEntries.cbegin(), m_tocEntries.cend());
}

// Shares `m_tocRead` with the other getters, so whichever is called first fills both lists and the
// version.
QList<QObject*> Book::tocResourceEntries()
{
    if (!m_tocRead)
        reloadToc();
    return QList<QObject*>(m_tocResourceEntries.cbegin(), m_tocResourceEntries.cend());
}

double Book::tocVersion()
{
    if (!m_tocRead)
        reloadToc();
    return m_tocVersion;
}
