#include "sheetitems/textanswer.h"

#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QWidget>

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

QColor ink(const QString& flag)
{
    if (flag == QLatin1String("S"))
        return QColor(0, 0, 255);
    if (flag == QLatin1String("OK"))
        return QColor(0, 128, 0);
    if (flag == QLatin1String("KO"))
        return QColor(255, 0, 0);
    return QColor(0, 0, 0);
}

void applyInk(QWidget& field, const QString& flag)
{
    const QColor text = ink(flag);
    const QColor ground(255, 255, 255);
    QPalette palette = field.palette();
    if (palette.resolveMask() != 0 && palette.color(QPalette::Text) == text && palette.color(QPalette::Base) == ground)
        return;
    // The ground's shades as the field's own frame and controls take them from it.
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, field.backgroundRole()})
        palette.setColor(role, ground);
    palette.setColor(QPalette::Light, ground.lighter(115));
    palette.setColor(QPalette::Midlight, ground.lighter(107));
    palette.setColor(QPalette::Dark, ground.darker(150));
    palette.setColor(QPalette::Shadow, ground.darker(300));
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, field.foregroundRole()})
        palette.setColor(role, text);
    field.setPalette(palette);
}

void drawBorder(QWidget& field, bool ground)
{
    QPainter painter(&field);
    if (ground)
        painter.fillRect(field.rect(), QColor(255, 255, 255));
    // Smoothed, as the field's edges fall between device pixels on a scaled screen.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(128, 128, 128));
    const qreal w = field.width();
    const qreal h = field.height();
    // Bottom, right, left, top: on a scaled page the corners are partly covered twice,
    // and the order decides their last shade.
    painter.drawRect(QRectF(0, h - 1, w, 1));
    painter.drawRect(QRectF(w - 1, 0, 1, h));
    painter.drawRect(QRectF(0, 0, 1, h));
    painter.drawRect(QRectF(0, 0, w, 1));
}

} // namespace pgr::textanswer
