/*
 * Walks a received state document through a tree of small check functions and returns the path and
 * reason of the first mismatch, or an empty text. Leaf checks test the JSON type of one value; the
 * list and object checks wrap other checks and put their own index or key in front of a fault that
 * comes back, so a path grows from the inside out. stateDocumentFault chooses between two such
 * trees, each built at its first use and kept. Keys that a tree does not name are not looked at,
 * so unknown data passes.
 */
#include "cloud/statecheck.h"

#include <QJsonArray>
#include <QList>
#include <QPair>

#include <functional>

namespace pgr::cloud {

namespace {

// What is wrong with a value, as a path below it and a reason (": not a list",
// ".units[2].book: not a text"); empty when nothing is.
using Check = std::function<QString(const QJsonValue&)>;

// QJsonObject::value() gives an undefined value for a missing key, so a missing key and an
// explicit null are treated alike.
bool absent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

// Takes the QJsonValue test as a member function pointer. The reason is kept as a bare pointer, so
// it must outlive the check, as a string literal does.
Check kind(bool (QJsonValue::*is)() const, const char* reason)
{
    return [is, reason](const QJsonValue& value) {
        return absent(value) || (value.*is)() ? QString() : QStringLiteral(": ") + QLatin1String(reason);
    };
}

// A text the load reads with QJsonValue::toString().
const Check text = kind(&QJsonValue::isString, "not a text");
// A number the load reads with QJsonValue::toInt().
const Check number = kind(&QJsonValue::isDouble, "not a number");

// A value the load reads as text through a variant or records::jsonText(): a text,
// a number or a flag.
QString scalar(const QJsonValue& value)
{
    // Missing and null values pass as well, being neither a list nor an object.
    return value.isArray() || value.isObject() ? QStringLiteral(": not a text") : QString();
}

// Stops at the first faulty element. For "units" holding {} and {"book": 5}, text gives ": not a
// text", the record makes it ".book: not a text", this makes it "[1].book: not a text", and the
// object around it puts ".units" in front.
Check listOf(Check each)
{
    return [each](const QJsonValue& value) {
        if (absent(value))
            return QString();
        if (!value.isArray())
            return QStringLiteral(": not a list");
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            // A null element is left to the element's check: listOf(text) accepts it,
            // listOf(record(...)) refuses it.
            const QString fault = each(list.at(i));
            if (!fault.isEmpty())
                return QStringLiteral("[%1]").arg(i) + fault;
        }
        return QString();
    };
}

Check objectWith(const QList<QPair<QString, Check>>& keys)
{
    // The keys are captured by copy, because callers pass a temporary list that is gone before the
    // check runs.
    return [keys](const QJsonValue& value) {
        if (absent(value))
            return QString();
        if (!value.isObject())
            return QStringLiteral(": not an object");
        const QJsonObject object = value.toObject();
        // Keys are tried in the order of the list, not of the document, so with several faults the
        // one listed first is reported. A missing key reaches its check as an undefined value.
        for (const auto& [key, check] : keys) {
            const QString fault = check(object.value(key));
            if (!fault.isEmpty())
                return QLatin1Char('.') + key + fault;
        }
        return QString();
    };
}

// An element of a list of records: an object (null is no record at all).
Check record(const QList<QPair<QString, Check>>& keys)
{
    // objectWith() alone would let null through, so the object test comes first here. With no
    // keys, as in record({}), any object passes.
    const Check object = objectWith(keys);
    return [object](const QJsonValue& value) {
        return value.isObject() ? object(value) : QStringLiteral(": not an object");
    };
}

// Passes when one of the two passes. When both fail, only the reason of the second is reported: an
// "exercise_items" list holding a number fails as a list with "[0]: not an object", then as a
// scalar, and the log reads ": not a text".
Check either(Check first, Check second)
{
    return [first, second](const QJsonValue& value) {
        const QString fault = first(value);
        return fault.isEmpty() ? fault : second(value);
    };
}

// The current layout: the "save" object as the load reads it.
const Check& currentLayout()
{
    // A local static is built by the first call and only once, even with several threads. The
    // inner shapes come first because each is copied into the shape that contains it.
    static const Check check = [] {
        const Check sheetEntry =
            record({{QStringLiteral("sheet_id"), scalar},
                    {QStringLiteral("status"), scalar},
                    {QStringLiteral("exercises"),
                     listOf(record({{QStringLiteral("exercise_id"), scalar},
                                    {QStringLiteral("exercise_type"), scalar},
                                    // The items, or a SCORM activity's data as one text.
                                    {QStringLiteral("exercise_items"), either(listOf(record({})), scalar)}}))}});
        const Check unit =
            record({{QStringLiteral("pgrid"), text},
                    {QStringLiteral("book"), text},
                    {QStringLiteral("bookmarks"), listOf(text)},
                    {QStringLiteral("annotations"),
                     listOf(record({{QStringLiteral("id"), scalar}, {QStringLiteral("annotation_type"), scalar}}))},
                    {QStringLiteral("toggles"),
                     listOf(record({{QStringLiteral("toggle_id"), scalar}, {QStringLiteral("state"), scalar}}))},
                    {QStringLiteral("exercises_state"), listOf(sheetEntry)}});
        const Check book =
            record({{QStringLiteral("legends"), listOf(record({{QStringLiteral("pgrid"), text},
                                                               {QStringLiteral("text"), text},
                                                               {QStringLiteral("color"), text},
                                                               {QStringLiteral("isbn"), text},
                                                               {QStringLiteral("id"), text}}))},
                    {QStringLiteral("dashboards"), listOf(record({{QStringLiteral("id"), text},
                                                                  {QStringLiteral("background"), text},
                                                                  {QStringLiteral("bookref"), text}}))}});
        // "meta" is an objectWith(), not a record(), so a crop without it passes, while a "meta"
        // given as a text or a list is refused.
        const Check crop = record({{QStringLiteral("id"), text},
                                   {QStringLiteral("ref"), text},
                                   {QStringLiteral("mime_type"), text},
                                   {QStringLiteral("meta"), objectWith({{QStringLiteral("file"), text},
                                                                        {QStringLiteral("title"), text},
                                                                        {QStringLiteral("width"), number},
                                                                        {QStringLiteral("height"), number}})}});
        const Check node = record(
            {{QStringLiteral("id"), text}, {QStringLiteral("image"), objectWith({{QStringLiteral("name"), text}})}});
        // "content" and "mapProps" may be missing too, but an entry inside "nodes" has to be an
        // object.
        const Check map =
            record({{QStringLiteral("id"), text},
                    {QStringLiteral("ref"), text},
                    {QStringLiteral("isbn"), text},
                    {QStringLiteral("content"),
                     objectWith({{QStringLiteral("mapProps"), objectWith({{QStringLiteral("mapName"), text}})},
                                 {QStringLiteral("nodes"), listOf(node)}})}});
        // Any of the five lists may be missing; a "save" object with only unknown keys passes as
        // well.
        return objectWith({{QStringLiteral("books"), listOf(book)},
                           {QStringLiteral("crops"), listOf(crop)},
                           {QStringLiteral("units"), listOf(unit)},
                           {QStringLiteral("maps"), listOf(map)},
                           {QStringLiteral("favourites_books"), listOf(text)}});
    }();
    return check;
}

// Used both to recognise the older layout and to build its checks, so a name added here takes
// effect in both.
const QStringList kOlderArrays{QStringLiteral("_annotations"), QStringLiteral("_bookmarks"),
                               QStringLiteral("_dashboards"), QStringLiteral("_crops"), QStringLiteral("_exercises")};

// The older layout: the top-level object with its "_" arrays.
const Check& olderLayout()
{
    static const Check check = [] {
        const Check metadata = objectWith({{QStringLiteral("id"), scalar},
                                           {QStringLiteral("ref"), scalar},
                                           {QStringLiteral("sheet_id"), scalar},
                                           {QStringLiteral("unit_id"), scalar},
                                           {QStringLiteral("meta"), objectWith({})}});
        // One shape serves all five arrays. It joins the keys of the different kinds of entry,
        // which works because a key that an entry lacks is accepted.
        const Check entry = record({{QStringLiteral("status"), text},
                                    {QStringLiteral("annotation_type"), text},
                                    {QStringLiteral("unit_id"), text},
                                    {QStringLiteral("isbn"), text},
                                    {QStringLiteral("metadata"), metadata}});
        QList<QPair<QString, Check>> arrays;
        for (const QString& name : kOlderArrays)
            arrays.append({name, listOf(entry)});
        return objectWith(arrays);
    }();
    return check;
}

} // namespace

QString stateDocumentFault(const QJsonObject& root)
{
    // A missing, null or empty "save" goes on to the older layout; a "save" that is a list, even
    // an empty one, is refused at once.
    const QJsonValue save = root.value(QStringLiteral("save"));
    if (!absent(save) && !save.isObject())
        return QStringLiteral("save: not an object");
    // A non-empty "save" settles the layout: older arrays standing beside it are not checked.
    if (!save.toObject().isEmpty()) {
        const QString fault = currentLayout()(save);
        return fault.isEmpty() ? fault : QStringLiteral("save") + fault;
    }
    bool older = false;
    // The key being there is enough: {"_crops": []} is accepted as an older state without data,
    // while {} is refused.
    for (const QString& name : kOlderArrays)
        older = older || root.contains(name);
    if (!older)
        return QStringLiteral("no data of either layout");
    const QString fault = olderLayout()(root);
    // The root is an object, so a fault starts with the dot of its key, which is cut off:
    // "._crops[0].status: not a text" becomes "_crops[0].status: not a text".
    return fault.isEmpty() ? fault : fault.mid(1);
}

} // namespace pgr::cloud
