// Data 1.0 to 1.1: the shapes of the old board files become annotations of their
// boards, and the boards get their backgrounds.
#include "userdata/migrations.h"

#include "foundation/resourcemanager.h"
#include "userdata/annotation.h"
#include "userdata/blackboard.h"
#include "userdata/userdatalog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace pgr {

namespace {

// Frames each board in the log. A board whose migration throws shows the first line but not the
// second.
const QString kAtLine = QString(51, QLatin1Char('@'));

QJsonObject readBoardFile(QFile& file)
{
    QByteArray bytes = file.readAll();
    // The text ends at the first NUL byte. Whatever follows would make the JSON parser reject the
    // whole document, and the result would be an empty object.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QJsonDocument::fromJson(bytes).object();
}

// Gives 3 as "3", but 3.5 as "0": a fraction is not rounded. A missing value, or a number stored
// as a string, also gives "0".
QString wholeNumber(const QJsonValue& value)
{
    const double number = value.toDouble(0);
    return QString::number(number == qint64(number) ? qint64(number) : 0);
}

// Only a JSON boolean counts; a missing value or the number 1 gives "false".
QString word(const QJsonValue& value)
{
    return value.toBool(false) ? QStringLiteral("true") : QStringLiteral("false");
}

// Fills `annotation` from one shape of a board file.
void fillFromShape(Annotation& annotation, const QJsonObject& shape, const Blackboard& board)
{
    annotation.setPgrId(shape.value(QStringLiteral("id")).toString());
    annotation.setVolumeIsbn(board.getVolumeIsbn());
    // The ref ties the shape to its board; migrateOldBoardFiles later finds the board's
    // annotations through it.
    annotation.setRef(board.getPgrId());
    annotation.setUnitPgrId(board.getPgrId());
    annotation.setText(shape.value(QStringLiteral("s_id")).toString());
    annotation.setLink(shape.value(QStringLiteral("shape_type")).toString());
    annotation.setAnnotationType(shape.value(QStringLiteral("annotation_type")).toString());
    // The frame "10,20,30,40" becomes the points (10, 20) and (30, 40). Missing or unreadable
    // parts count as 0, since value() returns an empty string beyond the end of the list.
    const QStringList frame = shape.value(QStringLiteral("frame")).toString().split(QLatin1Char(','));
    annotation.setPoints({QPointF(frame.value(0).toFloat(), frame.value(1).toFloat()),
                          QPointF(frame.value(2).toFloat(), frame.value(3).toFloat())});
    annotation.setAngle(shape.value(QStringLiteral("rotation")).toDouble(0));
    annotation.setLineWidth(wholeNumber(shape.value(QStringLiteral("lineWidth"))));
    annotation.setLineColor(wholeNumber(shape.value(QStringLiteral("lineColor"))));
    // Colour and opacity share one field: fillColor 255 with alpha 0.5 is stored as "255:0.5". The
    // flag below joins its three words the same way, in the order height, medians, bisector.
    annotation.setFill(wholeNumber(shape.value(QStringLiteral("fillColor"))) + QLatin1Char(':') +
                       QString::number(shape.value(QStringLiteral("alpha")).toDouble(0), 'g', 6));
    annotation.setFlag(word(shape.value(QStringLiteral("show_height"))) + QLatin1Char(':') +
                       word(shape.value(QStringLiteral("show_medians"))) + QLatin1Char(':') +
                       word(shape.value(QStringLiteral("show_bisector"))));
}

} // namespace

void migrateOldBoardFiles()
{
    const QDir boards = ResourceManager().getBoardsDir();
    qCDebug(lcUserdata) << "Math board exists ? " << boards.exists();
    const QStringList entries = boards.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (!boards.exists() || entries.isEmpty())
        return;
    qCDebug(lcUserdata) << "boards count" << entries.size();
    for (const QString& name : boards.entryList(QDir::Files, QDir::Unsorted)) {
        qCDebug(lcUserdata) << "JSON FILES" << name;
        QFile file(boards.absoluteFilePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        qCDebug(lcUserdata).noquote() << file.fileName() << "opened OK";
        const QJsonObject content = readBoardFile(file);
        // An exception ends only this board, and the next file follows. Annotations saved up to
        // then stay, while the board's new background is not stored, because its save comes last.
        try {
            qCDebug(lcUserdata).noquote() << kAtLine;
            Blackboard board = Blackboard().findByPgrId(content.value(QStringLiteral("id")).toString());
            board.setBackground(content.value(QStringLiteral("background")).toString());
            QSet<QString> listed;
            for (const QJsonValue& value : content.value(QStringLiteral("annotation")).toArray()) {
                const QJsonObject shape = value.toObject();
                qCDebug(lcUserdata) << shape;
                // An annotation that already has the shape's id is filled again instead of a
                // second one being created, so a repeated run updates the shapes.
                const QList<Annotation> found = Annotation().findByPgrId(shape.value(QStringLiteral("id")).toString());
                Annotation annotation = found.isEmpty() ? Annotation() : found.first();
                fillFromShape(annotation, shape, board);
                annotation.save();
                listed.insert(annotation.getPgrId());
            }
            // The file decides which symbols the board has. If it lists s1 and s2 and the board
            // also has a symbol s3, s3 is removed; a file without shapes removes them all.
            // Annotations of other types stay. This must follow the loop above, which completes
            // the set of listed ids.
            for (Annotation annotation : Annotation().findByRef(board.getPgrId())) {
                if (annotation.getAnnotationType().contains(QLatin1String("symbol")) &&
                    !listed.contains(annotation.getPgrId()))
                    annotation.remove();
            }
            board.save();
            qCDebug(lcUserdata).noquote() << kAtLine;
        } catch (...) {
            qCDebug(lcUserdata) << "Unable to migrate " << name;
        }
    }
}

} // namespace pgr
