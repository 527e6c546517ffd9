/*
 * Puts the generated sample books where a test needs them, either as bare files or as a book
 * already in the catalogue. The two place functions copy a book folder under "Local" and answer
 * its path without storing any record. installSampleBook() parses volume.xml, copies the files
 * below the database's base directory, then saves the Volume before it adds the units, glossary
 * and tools that belong to it. Its helpers read the same parsed XML tree, and a false from any of
 * them ends the installation.
 */
#include "tests/support/samplebookinstall.h"

#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "catalog/volumeresource.h"
#include "foundation/dbconfig.h"
#include "foundation/filehelpers.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>

namespace pgr::test {

namespace {

QDomElement sampleFirst(const QDomElement& parent, const QString& tag)
{
    // Searches the whole subtree, not just the direct children, and takes the first match in
    // document order. With no match item(0) is a null node, so the answer is a null element and
    // sampleText() gives an empty string.
    return parent.elementsByTagName(tag).item(0).toElement();
}

QString sampleText(const QDomElement& parent, const QString& tag)
{
    return sampleFirst(parent, tag).text();
}

QDomElement sampleVolumeRoot()
{
    QFile file(SampleBookFacts::source() + QStringLiteral("/volume.xml"));
    QDomDocument doc;
    // setContent() runs only once the file is open. Either failure answers a null element, which
    // installSampleBook() tests before it copies or stores anything.
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) {
        qWarning() << "the sample book's volume.xml cannot be read in" << SampleBookFacts::source();
        return QDomElement();
    }
    return doc.documentElement();
}

// The unit and its archives, as the volume sync records a unit element.
bool registerSampleUnit(Volume& volume, const QDomElement& element)
{
    Unit unit;
    const QString pgrid = element.attribute(QStringLiteral("pgrid"));
    const QString href = element.attribute(QStringLiteral("href"));
    unit.setPgrid(pgrid);
    // completeBaseName() drops the folder and the last suffix: "x/u01.zip" gives "u01".
    unit.setName(QFileInfo(href).completeBaseName());
    unit.setDirName(pgrid);
    unit.setTitle(sampleText(element, QStringLiteral("unittitle")));
    unit.setDisplayTitle(sampleText(element, QStringLiteral("displaytitle")));
    unit.setThumbnailUrl(sampleText(element, QStringLiteral("thumb")));
    unit.setArchiveFileName(href);
    // A missing or non-numeric "unitorder" becomes 0, toInt()'s answer when it cannot convert.
    unit.setUnitOrder(sampleText(element, QStringLiteral("unitorder")).toInt());
    // The unit goes in before its resources, which refer to it through unit.getId().
    if (!volume.addUnit(unit))
        return false;
    // Filled in step with `resources`: each turn of the loop appends one entry or leaves the
    // function, so made.at(i) is the record of resources.item(i).
    QList<UnitResource> made;
    const QDomNodeList resources = element.elementsByTagName(QStringLiteral("resource"));
    for (int i = 0; i < resources.size(); ++i) {
        const QDomElement r = resources.item(i).toElement();
        UnitResource resource;
        resource.setVolumeIsbn(volume.getIsbn());
        resource.setUnitId(unit.getId());
        resource.setName(r.attribute(QStringLiteral("type")));
        resource.setTitle(r.text());
        resource.setArchiveFileName(pgrid + QLatin1Char('/') + r.attribute(QStringLiteral("href")));
        resource.setReady(true);
        resource.setEnabled(true);
        if (!resource.save())
            return false;
        made.append(resource);
    }
    // Linked in a second pass, once all the resources are saved, so an element may name a parent
    // that comes after it. The attribute is compared as a whole with the type: dependencies="base"
    // makes the resource a child of the one whose type is "base".
    for (int i = 0; i < resources.size(); ++i) {
        const QString parent = resources.item(i).toElement().attribute(QStringLiteral("dependencies"));
        for (UnitResource& p : made) {
            if (!parent.isEmpty() && p.getName() == parent && !p.addChild(made.at(i)))
                return false;
        }
    }
    return true;
}

// The tool rows of the "toolslist" menu with the colours of "toolSettings".
bool registerSampleTools(Volume& volume, const QDomElement& root)
{
    const QDomElement settings = root.firstChildElement(QStringLiteral("settings"));
    const QDomElement toolSettings = settings.firstChildElement(QStringLiteral("toolSettings"));
    const QDomNodeList menus = settings.elementsByTagName(QStringLiteral("menu"));
    for (int m = 0; m < menus.size(); ++m) {
        const QDomElement menu = menus.item(m).toElement();
        if (menu.attribute(QStringLiteral("id")).toLower() != QLatin1String("toolslist"))
            continue;
        const QDomNodeList tools = menu.elementsByTagName(QStringLiteral("tool"));
        for (int t = 0; t < tools.size(); ++t) {
            const QString name = tools.item(t).toElement().text().trimmed().toLower();
            // The lower-case tool name is also the element name looked up under "toolSettings",
            // and XML names are case-sensitive. A tool without such an element is still
            // registered, with an empty colour list.
            const QDomElement colors = sampleFirst(toolSettings.firstChildElement(name), QStringLiteral("colors"));
            QList<QString> list;
            // Spaces are removed before the split: "#FF0000, #0000FF" becomes "#ff0000" and
            // "#0000ff".
            if (!colors.isNull())
                list = colors.text().toLower().remove(QLatin1Char(' ')).split(QLatin1Char(','));
            if (!volume.addToolConfig(name, list))
                return false;
        }
    }
    return true;
}

} // namespace

QStringList SampleBookFacts::units()
{
    // Written out here rather than read from volume.xml, so ids and order must change together
    // with the generated book.
    return {QStringLiteral("6f1c2a4e-0b7d-4c1e-9a51-3d2f8e7b1a01"),
            QStringLiteral("6f1c2a4e-0b7d-4c1e-9a51-3d2f8e7b1a02"),
            QStringLiteral("6f1c2a4e-0b7d-4c1e-9a51-3d2f8e7b1a03")};
}

QString SampleBookFacts::source()
{
    // The macro must expand to a string literal, since QStringLiteral accepts nothing else.
    return QStringLiteral(PGR_SAMPLE_BOOK_DIR);
}

QString KitabooSampleFacts::source()
{
    return QStringLiteral(PGR_KITABOO_SAMPLE_BOOK_DIR);
}

QString placeKitabooSampleInLocal(const QString& workingDir)
{
    const QString target = QDir(workingDir).absoluteFilePath(QStringLiteral("Local/") + KitabooSampleFacts::isbn());
    // Looks for a file of the book first, so a missing sample fails before any folder is made.
    // mkpath() gets only the parent: for a working directory "/tmp/x" it makes "/tmp/x/Local", and
    // the book folder itself is left to copyRecursively().
    if (!QFile::exists(KitabooSampleFacts::source() + QStringLiteral("/OPS/content.opf")) ||
        !QDir().mkpath(QFileInfo(target).absolutePath()) ||
        !copyRecursively(KitabooSampleFacts::source(), target, true)) {
        qWarning() << "cannot place the Kitaboo sample book in" << target;
        return QString();
    }
    return target;
}

QString placeSampleBookInLocal(const QString& workingDir)
{
    const QString target = QDir(workingDir).absoluteFilePath(QStringLiteral("Local/") + SampleBookFacts::isbn());
    if (!QFile::exists(SampleBookFacts::source() + QStringLiteral("/volume.xml")) ||
        !QDir().mkpath(QFileInfo(target).absolutePath()) || !copyRecursively(SampleBookFacts::source(), target, true)) {
        qWarning() << "cannot place the sample book in" << target;
        return QString();
    }
    return target;
}

bool installSampleBook(Volume* out)
{
    const QDomElement root = sampleVolumeRoot();
    if (root.isNull())
        return false;
    const QString folder = DbConfig::getInstance()->getBaseDirectory().absoluteFilePath(SampleBookFacts::isbn());
    if (!QDir().mkpath(folder) || !copyRecursively(SampleBookFacts::source(), folder, true)) {
        qWarning() << "cannot copy the sample book to" << folder;
        return false;
    }
    const QDomElement settings = root.firstChildElement(QStringLiteral("settings"));
    Volume volume;
    volume.setIsbn(SampleBookFacts::isbn());
    volume.setBook(QStringLiteral("local"));
    volume.setBookFormat(QStringLiteral("pagora"));
    volume.setVersion(root.attribute(QStringLiteral("version")));
    volume.setTitle(sampleText(settings, QStringLiteral("volumetitle")));
    volume.setAuthor(sampleText(settings, QStringLiteral("author")));
    volume.setCoverUrl(sampleText(settings, QStringLiteral("coverO")));
    volume.setIsHidden(false);
    volume.setIsInvalid(false);
    // Saved before anything is added, because the steps below take the ISBN and the id from this
    // record.
    if (!volume.save())
        return false;
    const QDomNodeList units = sampleFirst(root, QStringLiteral("units")).elementsByTagName(QStringLiteral("unit"));
    for (int i = 0; i < units.size(); ++i) {
        if (!registerSampleUnit(volume, units.item(i).toElement()))
            return false;
    }
    const QDomNodeList dictionaries = root.elementsByTagName(QStringLiteral("hasDictionary"));
    for (int i = 0; i < dictionaries.size(); ++i) {
        const QDomElement d = dictionaries.item(i).toElement();
        if (!volume.addVolumeResource(QStringLiteral("glossary"), d.attribute(QStringLiteral("id")),
                                      d.attribute(QStringLiteral("name")),
                                      sampleFirst(d, QStringLiteral("dictionary")).attribute(QStringLiteral("src"))))
            return false;
        // The glossary is unpacked already: it needs no download.
        for (VolumeResource glossary : VolumeResource().findByVolumeIdTypeName(
                 volume.getId(), QStringLiteral("glossary"), d.attribute(QStringLiteral("id")))) {
            // The row just added is looked up again by volume, type and name, and changed through
            // a copy, so the ready flag reaches the database only with save().
            glossary.setReady(true);
            if (!glossary.save())
                return false;
        }
    }
    if (!registerSampleTools(volume, root))
        return false;
    // Written only after every step has succeeded; on failure the caller's volume keeps its
    // earlier value.
    if (out)
        *out = volume;
    return true;
}

} // namespace pgr::test
