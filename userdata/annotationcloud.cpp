// The annotation's entry in a cloud state, and the crops of the older cloud document.
#include "userdata/annotation.h"

#include "content/contentreference.h"
#include "foundation/dbconfig.h"
#include "foundation/safepath.h"
#include "guards/guardedtextdocument.h"
#include "userdata/annotationsbypgrid.h"
#include "userdata/intentresource.h"
#include "userdata/recordsql.h"
#include "userdata/userdatalog.h"

#include <QColor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace pgr {

namespace {

// A missing point reads as (0,0), so an annotation with too few points still yields a complete
// entry.
QPointF pointAt(const QList<QPointF>& points, int index)
{
    return points.value(index, QPointF());
}

QString number(double value)
{
    // Six significant digits, not six decimals: 1234.5678 becomes "1234.57", and 1234567 becomes
    // "1.23457e+06".
    return QString::number(value, 'g', 6);
}

// "x0,y0,x1,y1" of the first two points.
QString twoCorners(const QList<QPointF>& points)
{
    const QPointF a = pointAt(points, 0), b = pointAt(points, 1);
    return QStringList{number(a.x()), number(a.y()), number(b.x()), number(b.y())}.join(QLatin1Char(','));
}

// "x0,y0,w,h" of the first two points.
QString cornerAndSize(const QList<QPointF>& points)
{
    // The points (10,20) and (30,50) give "10,20,20,30". The size turns negative when the second
    // point lies left of or above the first.
    const QPointF a = pointAt(points, 0), b = pointAt(points, 1);
    return QStringList{number(a.x()), number(a.y()), number(b.x() - a.x()), number(b.y() - a.y())}.join(
        QLatin1Char(','));
}

// The comma-separated part `index` of `text` (empty when there are fewer parts).
QStringView textPart(QStringView text, int index)
{
    // Each round drops one leading part: for "a,b,c" and index 2 the text shrinks to "b,c" and
    // then to "c". The result is a view into the caller's text, which must outlive it.
    for (; index > 0; --index) {
        const qsizetype comma = text.indexOf(u',');
        if (comma < 0)
            return {};
        text = text.mid(comma + 1);
    }
    const qsizetype comma = text.indexOf(u',');
    return comma < 0 ? text : text.left(comma);
}

// The four numbers of a "frame" text; missing or unreadable numbers read as 0.
QList<double> frameNumbers(const QJsonValue& frame)
{
    // The text needs a name of its own here, because the parts read below are views into it. The
    // list ends up with four numbers whatever the input, so callers index 0 to 3 without a check.
    const QString text = records::jsonText(frame);
    QList<double> numbers;
    numbers.reserve(4);
    for (int i = 0; i < 4; ++i)
        numbers.append(records::textToFloat(textPart(text, i)));
    return numbers;
}

QString rgbText(const QString& hexColor)
{
    // The stored colour has no '#', so it is added for QColor: "ff6f20" gives "255,111,32". A text
    // that QColor cannot read gives "0,0,0".
    const QColor color(QLatin1Char('#') + hexColor);
    return QStringLiteral("%1,%2,%3").arg(color.red()).arg(color.green()).arg(color.blue());
}

// The first three parts of "R,G,B[,A]" as six lowercase hexadecimal digits.
QString hexFromComponents(const QString& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QString hex(6, QLatin1Char('0'));
    for (int i = 0; i < 3; ++i) {
        // An unreadable or missing part becomes 0, and the mask keeps the value within two digits,
        // so 256 wraps to 0. "255,111,32,0.5" gives "ff6f20": 111 splits into 6 and 15, hence
        // "6f".
        const int value = textPart(text, i).trimmed().toInt() & 0xff;
        hex[2 * i] = QLatin1Char(kHex[value >> 4]);
        hex[2 * i + 1] = QLatin1Char(kHex[value & 15]);
    }
    return hex;
}

bool isSymbol(const QString& type)
{
    // One test serves both directions, because a symbol keeps the same type name in the annotation
    // and in the cloud entry.
    return type.contains(QLatin1String("symbol"));
}

QString flagWord(bool value)
{
    // m_flag holds text, and toCloudQMap() compares it with exactly "true", so the spelling here
    // must stay the same.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An entry's values read as they always were, through QVariant's conversions:
// a number or a flag where a text is expected is its text, a text where a number
// or a flag is expected is read ("0.5", "true"). Values of the expected JSON
// type are taken directly.
bool jsonFlag(const QJsonValue& value)
{
    return value.isBool() ? value.toBool() : value.toVariant().toBool();
}

double jsonNumber(const QJsonValue& value)
{
    return value.isDouble() ? value.toDouble() : value.toVariant().toDouble();
}

QStringList jsonTexts(const QJsonValue& value)
{
    // A value that is not an array gives an empty array here; the loop is then skipped and the
    // last line lets QVariant convert the value, so a lone text becomes a list of one.
    const QJsonArray array = value.toArray();
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue& item : array) {
        // A single item that is not a text discards what was collected, and the whole array goes
        // through QVariant instead, which keeps the order and the conversions uniform.
        if (!item.isString())
            return value.toVariant().toStringList();
        texts.append(item.toString());
    }
    return value.isArray() ? texts : value.toVariant().toStringList();
}

} // namespace

const QMap<QString, QString>& Annotation::cloudHiliterColors()
{
    // From the colour in an entry to the one stored for a hiliter. Keys must be six lowercase
    // digits without '#', the form hexFromComponents() produces, or the lookup misses. The map is
    // applied on reading; toCloudQMap() writes m_color as it stands.
    static const QMap<QString, QString> colors{
        {QStringLiteral("ff7d00"), QStringLiteral("ff6f20")}, {QStringLiteral("ff9500"), QStringLiteral("ff6f20")},
        {QStringLiteral("0000ff"), QStringLiteral("0096db")}, {QStringLiteral("3cccff"), QStringLiteral("0096db")},
        {QStringLiteral("00ff00"), QStringLiteral("33cc00")},
    };
    return colors;
}

const QMap<QString, QString>& Annotation::cloudColors()
{
    // The table for annotations other than hiliters. The blues differ: "3cccff" becomes "0000ff"
    // here but "0096db" for a hiliter, and "0000ff" has no entry here, so it stays.
    static const QMap<QString, QString> colors{
        {QStringLiteral("ff7d00"), QStringLiteral("ff6f20")},
        {QStringLiteral("ff9500"), QStringLiteral("ff6f20")},
        {QStringLiteral("3cccff"), QStringLiteral("0000ff")},
        {QStringLiteral("00ff00"), QStringLiteral("33cc00")},
    };
    return colors;
}

QVariantMap Annotation::toCloudQMap() const
{
    // The map is filled in layers: id and local type first, then the fields of the type, then the
    // shared ones. A later insert replaces an earlier one, which is how the branches put the
    // cloud's type name over the local one. A type without a branch goes out under its own name
    // with the shared fields.
    QVariantMap m;
    const QString type = m_annotationType;
    m.insert(QStringLiteral("id"), m_pgrId);
    m.insert(QStringLiteral("annotation_type"), type);

    // Four local types share the cloud type "ink". What tells them apart again in fromCloudJson()
    // is the opacity, the number of points and the dashed flag, so an arrow without heads that has
    // two opaque points comes back as a line.
    if (type == QLatin1String("pen") || type == QLatin1String("hiliter") || type == QLatin1String("line") ||
        (type == QLatin1String("arrow") && m_lineType == QLatin1String("none"))) {
        m.insert(QStringLiteral("annotation_type"), QStringLiteral("ink"));
        QVariantList points;
        for (const QPointF& p : m_points)
            points.append(pointToString(p));
        m.insert(QStringLiteral("points"), points);
    } else if (type == QLatin1String("arrow")) {
        m.insert(QStringLiteral("annotation_type"), QStringLiteral("arrow"));
        m.insert(QStringLiteral("arrow_type"),
                 m_lineType == QLatin1String("both") ? QStringLiteral("twoway") : QStringLiteral("oneway"));
        // The direction is carried by the order of the points. For a "left" arrow point 0 is the
        // start; for other line types the two are swapped. fromCloudJson() stores a one-way arrow
        // as "left" with the start first, so the swap keeps the meaning while the stored order may
        // change.
        const bool left = m_lineType.contains(QLatin1String("left"));
        m.insert(QStringLiteral("from_point"), pointToString(pointAt(m_points, left ? 0 : 1)));
        m.insert(QStringLiteral("to_point"), pointToString(pointAt(m_points, left ? 1 : 0)));
    } else if (type == QLatin1String("box") || type == QLatin1String("circle")) {
        m.insert(QStringLiteral("annotation_type"), QStringLiteral("shape"));
        m.insert(QStringLiteral("shape_type"),
                 type == QLatin1String("box") ? QStringLiteral("rect") : QStringLiteral("oval"));
        m.insert(QStringLiteral("frame"), cornerAndSize(m_points));
        // Degrees to radians with 3.1415 as pi (3.1415 / 180), the inverse of the factor in
        // fromCloudJson(): 90 goes out as 1.57075 and comes back as 90. Change both together.
        m.insert(QStringLiteral("rotation"), m_angle * 0.01745277777777778);
        m.insert(QStringLiteral("line_color"), rgbText(m_lineColor) + QStringLiteral(",1"));
    } else if (type == QLatin1String("note")) {
        m.insert(QStringLiteral("annotation_type"), QStringLiteral("note"));
        m.insert(QStringLiteral("position"), pointToString(pointAt(m_points, 0)));
        m.insert(QStringLiteral("text"), m_text);
        m.insert(QStringLiteral("scaled"), false);
        m.insert(QStringLiteral("minimized"), m_flag == QLatin1String("true"));
    } else if (type == QLatin1String("textarea")) {
        m.insert(QStringLiteral("annotation_type"), QStringLiteral("text"));
        QString html = m_text;
        // The line breaks must go before the style expression runs: its dot does not match a line
        // break, so a style block over several lines would stay in "content".
        html.remove(QLatin1Char('\n'));
        m.insert(QStringLiteral("content_html4"), html);
        static const QRegularExpression style(QStringLiteral("(<style.*</style>)"));
        // "content" is the same text without its style block, and the copy is needed because
        // remove() changes the string it is called on. The match is greedy and runs from the first
        // opening tag to the last closing one. fromCloudJson() falls back to this field when
        // "content_html4" is absent.
        m.insert(QStringLiteral("content"), QString(html).remove(style));
        // Here the frame holds two corners, while shapes and images send a corner and a size. The
        // field has the same name in both cases, so each branch must agree with its counterpart in
        // fromCloudJson().
        m.insert(QStringLiteral("frame"), twoCorners(m_points));
        m.insert(QStringLiteral("minimized"), m_flag == QLatin1String("true"));
    } else if (type == QLatin1String("image")) {
        m.insert(QStringLiteral("frame"), cornerAndSize(m_points));
        m.insert(QStringLiteral("image_id"), m_text);
    } else if (type == QLatin1String("media")) {
        m.insert(QStringLiteral("frame"), twoCorners(m_points));
        m.insert(QStringLiteral("image_id"), m_text);
        qCDebug(lcUserdata) << "FRAME SAVED" << m.value(QStringLiteral("frame")).toString();
    } else if (type == QLatin1String("audio")) {
        // The cloud type does not separate sound from video. When a current state is read,
        // readMediaFromCloud() tells them apart by the ref of the clip the entry names.
        m.insert(QStringLiteral("annotation_type"), QStringLiteral("media"));
        m.insert(QStringLiteral("frame"), cornerAndSize(m_points));
        m.insert(QStringLiteral("image_id"), m_text);
    } else if (isSymbol(type)) {
        m.insert(QStringLiteral("s_id"), m_text);
        m.insert(QStringLiteral("shape_type"), m_link);
        m.insert(QStringLiteral("frame"), twoCorners(m_points));
        // Unlike for a shape, the angle of a symbol is sent without conversion, and it is read
        // back the same way.
        m.insert(QStringLiteral("rotation"), m_angle);
        // m_flag packs three switches as "height:medians:bisector", for example "true:false:true".
        // A missing part reads as false.
        const QStringList flags = m_flag.split(QLatin1Char(':'));
        m.insert(QStringLiteral("show_height"), flags.value(0) == QLatin1String("true"));
        m.insert(QStringLiteral("show_medians"), flags.value(1) == QLatin1String("true"));
        m.insert(QStringLiteral("show_bisector"), flags.value(2) == QLatin1String("true"));
        m.insert(QStringLiteral("line_color"), m_lineColor);
    }

    m.insert(QStringLiteral("ref"), m_ref);

    QString colorText;
    if (!isSymbol(type)) {
        // The width words become numbers: "no" is 0, "thick" is 6 and all else is 3.
        // fromCloudJson() turns them back into words for shapes.
        int width = 3;
        if (m_lineWidth == QLatin1String("no"))
            width = 0;
        else if (m_lineWidth == QLatin1String("thick"))
            width = 6;
        m.insert(QStringLiteral("line_width"), width);
        QString opacity;
        // m_fill is a percentage kept as text: "50" gives "0.5000". When it is empty the type
        // decides, and a hiliter must stay below 1, since that is how ink is recognised as a
        // hiliter on reading.
        if (!m_fill.isEmpty())
            opacity = QString::number(m_fill.toDouble() / 100.0, 'f', 4);
        else
            opacity = type == QLatin1String("hiliter") ? QStringLiteral("0.5") : QStringLiteral("1.0");
        colorText = rgbText(m_color) + QLatin1Char(',') + opacity;
    } else {
        // A symbol keeps its width and its fill as plain texts, without the conversions above, and
        // fromCloudJson() copies them back unchanged.
        m.insert(QStringLiteral("line_width"), m_lineWidth);
        colorText = m_fill;
    }

    if (type == QLatin1String("linker")) {
        m.insert(QStringLiteral("annotation_type"), QStringLiteral("link"));
        const QPointF first = pointAt(m_points, 0);
        m.insert(QStringLiteral("position"), number(first.x()) + QLatin1Char(',') + number(first.y()));
        const QString resolved = getLink();
        QString href = resolved;
        // For an existing file the prefix of the temporary folder is cut off, which leaves the
        // path below that folder.
        if (QFileInfo::exists(resolved))
            href.remove(records::userTmpPath() + QLatin1Char('/'));
        // Nothing of the user's folder goes to the server: a file elsewhere in it
        // is named from the folder, as a state's link is read back.
        const QString home = records::userHomePath();
        // The folder itself has no useful relative name, so the link is emptied. cleanPath() makes
        // the comparison hold with a trailing slash too. A file below it is shortened: with the
        // home "/data/u", "/data/u/docs/a.pdf" becomes "docs/a.pdf".
        if (!home.isEmpty() && QDir::cleanPath(href) == home)
            href.clear();
        else if (!home.isEmpty() && QDir::isAbsolutePath(href) && href.startsWith(home + QLatin1Char('/')))
            href = QDir(home).relativeFilePath(href);
        QVariantMap src;
        src.insert(QStringLiteral("href"), href);
        // An intent record under this annotation's id marks the link as a resource, a file that is
        // transferred apart from the state.
        const QList<IntentResource> intents = IntentResource().findById(m_pgrId);
        qCDebug(lcUserdata) << "OK_ANNOTATION_LINKER";
        qCDebug(lcUserdata) << "RES_" << intents.size();
        if (!intents.isEmpty()) {
            const QString fileName = QFileInfo(resolved).fileName();
            const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
            src.insert(QStringLiteral("resource"), true);
            src.insert(QStringLiteral("id"), m_pgrId);
            // Despite its name the field carries the file suffix: "plan.v2.pdf" gives "pdf", and a
            // name without a dot gives an empty text. readLinkFromCloud() appends it to the id to
            // rebuild the file name.
            src.insert(QStringLiteral("mime_type"), dot < 0 ? QString() : fileName.mid(dot + 1));
        } else {
            src.insert(QStringLiteral("resource"), false);
            src.insert(QStringLiteral("id"), QString());
            // The empty type makes readLinkFromCloud() go by "href" instead of building a file
            // name.
            src.insert(QStringLiteral("mime_type"), QString());
        }
        m.insert(QStringLiteral("src"), src);
    }

    // Inserted for every type, in one of two forms: "R,G,B,opacity" for ordinary annotations, the
    // raw m_fill for symbols.
    m.insert(QStringLiteral("color"), colorText);
    m.insert(QStringLiteral("dashed"), m_lineType.contains(QLatin1String("dashed")));
    m.insert(QStringLiteral("is_between_two_pages"), !m_overflowRef.isEmpty());
    return m;
}

void Annotation::fromCloudJson(const QJsonObject& entry, bool fromMigration)
{
    // Fills this object from one cloud entry and does not save it. Fields the entry's kind does
    // not touch keep their values, so start from a fresh annotation. An unknown kind still sets
    // id, ref and colour but leaves type and points alone. fromMigration marks an entry of an
    // older document, which changes how text, links and media are read.
    const QString kind = records::jsonText(entry.value(QStringLiteral("annotation_type")));
    qCDebug(lcUserdata) << "annotation_type" << kind;
    const QString colorText = records::jsonText(entry.value(QStringLiteral("color")));
    QString pageRef = records::jsonText(entry.value(QStringLiteral("ref")));
    // A ref with "type." in it is a content reference and is translated into a page reference
    // first. Symbols undo this below and take the ref as it was sent.
    if (pageRef.contains(QLatin1String("type.")))
        pageRef = ContentReference::getInstance().getPageReference(pageRef);
    // Set before the branches, because the link and media readers name m_pgrId in their warnings.
    setPgrId(records::jsonText(entry.value(QStringLiteral("id"))));

    auto frame = [&entry]() { return frameNumbers(entry.value(QStringLiteral("frame"))); };

    if (kind == QLatin1String("ink")) {
        // The opacity is the fourth part of the colour: "255,111,32,0.5" gives 0.5 and so a
        // hiliter, while an opacity of 1 gives a line or a pen.
        const double opacity = records::textToDouble(textPart(colorText, 3));
        const QStringList points = jsonTexts(entry.value(QStringLiteral("points")));
        if (opacity < 1) {
            m_annotationType = QStringLiteral("hiliter");
        } else {
            m_annotationType = points.size() == 2 ? QStringLiteral("line") : QStringLiteral("pen");
            // A dashed stroke becomes a pen even with two points, where an undashed one would be a
            // line.
            if (jsonFlag(entry.value(QStringLiteral("dashed")))) {
                m_annotationType = QStringLiteral("pen");
                const QString firstX = points.value(0).section(QLatin1Char(','), 0, 0);
                const QString lastX = points.isEmpty() ? QString() : points.last().section(QLatin1Char(','), 0, 0);
                m_lineType = firstX == lastX ? QStringLiteral("horizontal_dashed") : QStringLiteral("vertical_dashed");
            }
        }
        // The loop appends, so points left from before must go first.
        m_points.clear();
        for (const QString& p : points)
            m_points.append(stringToPoint(p));
    } else if (kind == QLatin1String("arrow")) {
        m_annotationType = QStringLiteral("arrow");
        // The entry gives the start first, which is the order toCloudQMap() expects of a "left"
        // arrow. A missing or unknown arrow type counts as one-way.
        m_lineType = records::jsonText(entry.value(QStringLiteral("arrow_type"))) == QLatin1String("twoway")
                         ? QStringLiteral("both")
                         : QStringLiteral("left");
        m_points = {stringToPoint(records::jsonText(entry.value(QStringLiteral("from_point")))),
                    stringToPoint(records::jsonText(entry.value(QStringLiteral("to_point"))))};
    } else if (kind == QLatin1String("shape")) {
        m_annotationType = records::jsonText(entry.value(QStringLiteral("shape_type"))) == QLatin1String("rect")
                               ? QStringLiteral("box")
                               : QStringLiteral("circle");
        const QList<double> f = frame();
        // The frame is a corner and a size, so the second point is the sum: "10,20,20,30" gives
        // (10,20) and (30,50).
        m_points = {QPointF(f[0], f[1]), QPointF(f[0] + f[2], f[1] + f[3])};
        const double rotation = jsonNumber(entry.value(QStringLiteral("rotation")));
        // A value within one full turn in radians is taken as radians: 1.57075 becomes 90. A value
        // outside that range is taken as degrees already and kept, so 90 stays 90.
        m_angle = (rotation > -6.2832 && rotation < 6.2832) ? rotation * 180.0 / 3.1415 : rotation;
        // Without a line colour the shape gets "ff00ff". The opacity part is ignored, as
        // hexFromComponents() reads three parts.
        m_lineColor = hexFromComponents(entry.contains(QStringLiteral("line_color"))
                                            ? records::jsonText(entry.value(QStringLiteral("line_color")))
                                            : QStringLiteral("255,0,255,1"));
    } else if (kind == QLatin1String("note")) {
        m_annotationType = QStringLiteral("note");
        // The entry carries one position, so the second point is a fixed (200,200).
        m_points = {stringToPoint(records::jsonText(entry.value(QStringLiteral("position")))), QPointF(200, 200)};
        m_text = records::jsonText(entry.value(QStringLiteral("text")));
        m_flag = flagWord(jsonFlag(entry.value(QStringLiteral("minimized"))));
    } else if (kind == QLatin1String("text")) {
        m_annotationType = QStringLiteral("textarea");
        // The form with its style block is preferred; "content" is the same text without it.
        QString html = entry.contains(QStringLiteral("content_html4"))
                           ? records::jsonText(entry.value(QStringLiteral("content_html4")))
                           : records::jsonText(entry.value(QStringLiteral("content")));
        if (fromMigration) {
            // Older documents carry HTML fragments; the editor's full document form
            // is what the text-area items expect. The fragment is only converted: its
            // document reads no file whatever the fragment names.
            GuardedTextDocument document;
            document.setHtml(html);
            html = document.toHtml();
        }
        m_text = html;
        const QList<double> f = frame();
        // The last two numbers are the second corner here, not a size, so nothing is added.
        m_points = {QPointF(f[0], f[1]), QPointF(f[2], f[3])};
        m_flag = flagWord(jsonFlag(entry.value(QStringLiteral("minimized"))));
    } else if (kind == QLatin1String("link")) {
        m_annotationType = QStringLiteral("linker");
        readLinkFromCloud(entry, fromMigration);
        m_points = {stringToPoint(records::jsonText(entry.value(QStringLiteral("position"))))};
    } else if (kind == QLatin1String("image")) {
        m_text = records::jsonText(entry.value(QStringLiteral("image_id")));
        const QList<double> f = frame();
        m_points = {QPointF(f[0], f[1]), QPointF(f[0] + f[2], f[1] + f[3])};
        m_annotationType = QStringLiteral("image");
    } else if (kind == QLatin1String("media")) {
        readMediaFromCloud(entry, fromMigration);
    } else if (isSymbol(kind)) {
        // Goes back to the ref as it was sent, dropping any page reference found above. setRef()
        // therefore has to wait until after the branches.
        pageRef = records::jsonText(entry.value(QStringLiteral("ref")));
        m_text = records::jsonText(entry.value(QStringLiteral("s_id")));
        setLink(records::jsonText(entry.value(QStringLiteral("shape_type"))));
        m_annotationType = kind;
        const QList<double> f = frame();
        m_points = {QPointF(f[0], f[1]), QPointF(f[2], f[3])};
        m_angle = jsonNumber(entry.value(QStringLiteral("rotation")));
        m_lineWidth = records::jsonText(entry.value(QStringLiteral("line_width")));
        m_lineColor = records::jsonText(entry.value(QStringLiteral("line_color")));
        m_fill = colorText;
        // The order must match the positions toCloudQMap() reads when it splits m_flag.
        m_flag = QStringList{flagWord(jsonFlag(entry.value(QStringLiteral("show_height")))),
                             flagWord(jsonFlag(entry.value(QStringLiteral("show_medians")))),
                             flagWord(jsonFlag(entry.value(QStringLiteral("show_bisector"))))}
                     .join(QLatin1Char(':'));
    }

    setRef(pageRef);

    if (isSymbol(kind)) {
        m_lineWidth = records::jsonText(entry.value(QStringLiteral("line_width")));
    } else if (kind == QLatin1String("shape")) {
        const QString width = records::jsonText(entry.value(QStringLiteral("line_width")));
        bool isNumber = false;
        // Numbers go back to words: 0 is "no", 6 is "thick", and any other number, such as 3, is
        // "thin". A text that is no number is taken as the word itself.
        const int value = width.toInt(&isNumber);
        if (isNumber)
            m_lineWidth = value == 0   ? QStringLiteral("no")
                          : value == 6 ? QStringLiteral("thick")
                                       : QStringLiteral("thin");
        else
            m_lineWidth = width;
    }

    // An entry without a colour leaves m_color and m_fill as they are.
    if (!colorText.isEmpty()) {
        if (!isSymbol(kind)) {
            QString color = hexFromComponents(colorText);
            // The test uses the local type, which the ink branch has set by now. "60,204,255,0.5"
            // gives "3cccff", stored as "0096db" for a hiliter; the same colour with opacity 1 is
            // a pen or a line and becomes "0000ff".
            if (m_annotationType == QLatin1String("hiliter") && cloudHiliterColors().contains(color))
                color = cloudHiliterColors().value(color);
            else if (cloudColors().contains(color))
                color = cloudColors().value(color);
            m_color = color;
            // Back to a percentage: an opacity of 0.5 is stored as "50", the form toCloudQMap()
            // divides by 100.
            m_fill = QString::number(records::textToDouble(textPart(colorText, 3)) * 100.0, 'g', 6);
        } else {
            m_fill = colorText;
        }
    }
}

void Annotation::readLinkFromCloud(const QJsonObject& entry, bool fromMigration)
{
    // A filled "mime_type" means a resource whose local file name is built from id and suffix;
    // otherwise "href" is the link. A refused link is emptied and a warning logged, but the caller
    // goes on, so the annotation keeps its other fields.
    const QJsonObject src = entry.value(QStringLiteral("src")).toObject();
    const QString mime = records::jsonText(src.value(QStringLiteral("mime_type")));
    const QString id = records::jsonText(src.value(QStringLiteral("id")));
    const QString href = records::jsonText(src.value(QStringLiteral("href")));
    if (!mime.isEmpty()) {
        // The id and the suffix name a file and a pending download: both must be
        // plain names, or the entry could point anywhere on the disk.
        if (!records::isSafeId(id) || !records::isSafeSuffix(mime)) {
            qCWarning(lcUserdata).noquote()
                << "link of annotation" << m_pgrId << "skipped: invalid resource id or type" << id << mime;
            internalSetLink(QString());
            return;
        }
        // An older document's files are looked for in the "clips" folder of the base directory,
        // those of a current state in the temporary folder, where they still have to be
        // downloaded.
        const QString folder =
            fromMigration ? DbConfig::getInstance()->getBaseDirectory().absolutePath() + QStringLiteral("/clips")
                          : records::userTmpPath();
        if (!fromMigration) {
            // Records the pending download under the resource's id. A migrated entry skips this.
            IntentResource intent;
            intent.setPgrid(id);
            intent.setType(QStringLiteral("resources"));
            intent.setIntentToDownload(true);
            intent.setMimeType(mime);
            intent.save();
        }
        // The id "abc" and the type "pdf" give a link to "abc.pdf" in the folder. Nothing here
        // checks that the file exists, as its download may be pending.
        setLink(QStringLiteral("file://") + folder + QLatin1Char('/') + id + QLatin1Char('.') + mime);
        return;
    }
    // Without a resource the link is a web address or a file inside the user's folder.
    const bool web = href.startsWith(QLatin1String("http://")) || href.startsWith(QLatin1String("https://"));
    if (!web && !href.isEmpty()) {
        const QString home = records::userHomePath();
        const QString path = href.startsWith(QLatin1String("file://")) ? QUrl(href).toLocalFile() : href;
        // safeChildPath() is given a path relative to the home folder, so an absolute one is
        // converted first; one outside the folder then starts with "..". A file URL without a
        // local path gives an empty path and is refused too.
        const QString relative = QDir::isAbsolutePath(path) ? QDir(home).relativeFilePath(path) : path;
        if (path.isEmpty() || safeChildPath(home, relative).isEmpty()) {
            qCWarning(lcUserdata).noquote()
                << "link of annotation" << m_pgrId << "skipped: it leaves the user folder:" << href;
            internalSetLink(QString());
            return;
        }
    }
    // The checks worked on a copy: the link is stored as it was received, relative or not. An
    // empty href gets here as well and leaves the annotation without a link.
    setLink(href);
}

void Annotation::readMediaFromCloud(const QJsonObject& entry, bool fromMigration)
{
    const QString imageId = records::jsonText(entry.value(QStringLiteral("image_id")));
    const QList<double> f = frameNumbers(entry.value(QStringLiteral("frame")));
    // The frame is read as two corners, in both the migrated and the current case.
    m_points = {QPointF(f[0], f[1]), QPointF(f[2], f[3])};
    if (fromMigration) {
        m_text = imageId;
        const QString clipping =
            records::jsonText(entry.value(QStringLiteral("meta")).toObject().value(QStringLiteral("clippingType")));
        // An older entry tells its own kind; anything but this exact text, a missing one included,
        // counts as "media".
        m_annotationType =
            clipping == QLatin1String("mediaClipping.type.audio") ? QStringLiteral("audio") : QStringLiteral("media");
        return;
    }
    // The clip must have been stored before the media annotations that name it, or this finds
    // nothing and the entry keeps its bare values. While a bulk write runs, the answer comes from
    // the open scope and not from the table.
    const Annotation clip = AnnotationsByPgrId::first(imageId);
    if (clip.getId() == -1) {
        // The clip has not come down (yet): keep the entry's own values.
        qCWarning(lcUserdata).noquote() << "media annotation" << m_pgrId << "names no clip" << imageId;
        m_annotationType = QStringLiteral("media");
        m_text = imageId;
        return;
    }
    qCDebug(lcUserdata) << "FOUND CROP" << clip.toString();
    // The ref of a media clip holds "audio" or "video", as fromLegacy() sets it, and not a page.
    m_annotationType = clip.getRef() == QLatin1String("audio") ? QStringLiteral("audio") : QStringLiteral("media");
    m_text = clip.getPgrId();
    setLink(clip.getLink());
    m_fill = clip.getFill();
    m_volumeIsbn = clip.getIsbn();
    // Taken after setLink(), so m_flag gets the link as getLink() returns it for this annotation.
    m_flag = getLink();
}

void Annotation::fromLegacy(QMap<QString, QVariant>& metadata)
{
    // The id must be set first, because the clip's file further down is named after m_pgrId. The
    // older "ref" goes to m_fill, leaving m_ref free for the media kind.
    setPgrId(metadata.value(QStringLiteral("id")).toString());
    m_fill = metadata.value(QStringLiteral("ref")).toString();
    const QString mime = metadata.value(QStringLiteral("mime_type")).toString();
    // Without a type the crop keeps its id and fill, and its annotation type is not touched.
    if (mime.isEmpty())
        return;
    // The part before the slash decides: "video/mp4" gives "video".
    const QString kind = mime.section(QLatin1Char('/'), 0, 0);
    if (kind == QLatin1String("image")) {
        m_annotationType = QStringLiteral("clipping");
        return;
    }
    if (kind != QLatin1String("video") && kind != QLatin1String("audio")) {
        m_annotationType = QStringLiteral("CROP UNDEFINED from LEGACY");
        return;
    }
    m_annotationType = QStringLiteral("mediaclipping");
    // readMediaFromCloud() looks at this value to tell audio from video.
    m_ref = kind;
    const QVariantMap meta = metadata.value(QStringLiteral("meta")).toMap();
    // The file was on the computer that saved the state: here it comes down into the
    // temporary folder under the clip's id, as a current state's media clips do.
    const QString file =
        records::placedClipFile(records::userTmpPath(), m_pgrId, meta.value(QStringLiteral("file")).toString());
    setLink(file);
    m_flag = file;
    m_text = meta.value(QStringLiteral("title")).toString();
}

} // namespace pgr
