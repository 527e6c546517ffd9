#pragma once

#include <QLoggingCategory>
#include <QString>

namespace pgr {
// The log lines of the answer items of exercise sheets ("pgr.sheetitems").
Q_DECLARE_LOGGING_CATEGORY(lcSheetItems)

// Runs the work of a slot that the event loop may call (a key, a click): the answer
// store's "SheetAnswer not found: <pgrid>" is logged there instead of crossing it.
template <typename Work> void guardSlot(const QString& pgrid, Work&& work) noexcept
{
    try {
        work();
    } catch (const QString& error) {
        qCWarning(lcSheetItems).noquote() << "sheet item" << pgrid << "-" << error;
    }
}

} // namespace pgr
