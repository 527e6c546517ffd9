#include "sheetitems/textanswer.h"

#include <QRegularExpression>

namespace pgr::textanswer {

QStringList alternatives(const QString& solution)
{
    return solution.trimmed().split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

bool matches(const QString& solution, const QString& answer, bool caseSensitive)
{
    static const QRegularExpression lineBreak(QStringLiteral("\n|\r\n|\r"));
    QString given = answer;
    given.remove(lineBreak);
    if (!caseSensitive)
        given = given.toLower();
    given = given.trimmed().simplified();
    bool matched = false;
    // Every alternative is tried: the last one counts as much as the first.
    for (QString expected : alternatives(solution)) {
        // In a solution "\n" stands for a line break, which the answer loses too.
        expected.remove(QStringLiteral("\\n"));
        if (!caseSensitive)
            expected = expected.toLower();
        if (expected.trimmed().simplified() == given)
            matched = true;
    }
    return matched;
}

QString correction(const SheetItem& item, const QString& answer)
{
    if (item.solution.isEmpty() || answer.trimmed().isEmpty())
        return {};
    const bool caseSensitive = item.properties.value(QStringLiteral("caseSensitive")).toBool();
    return matches(item.solution, answer, caseSensitive) ? QStringLiteral("OK") : QStringLiteral("KO");
}

QString styleSheet(const QString& flag, const QString& background)
{
    QString colour = QStringLiteral("black");
    if (flag == QLatin1String("S"))
        colour = QStringLiteral("blue");
    else if (flag == QLatin1String("OK"))
        colour = QStringLiteral("green");
    else if (flag == QLatin1String("KO"))
        colour = QStringLiteral("red");
    return QStringLiteral("border: 1px solid grey; background: %1; color: %2").arg(background, colour);
}

} // namespace pgr::textanswer
