/*
 * Keeps two process-wide stores, a map from item kind to builder and a single tick-box factory,
 * both empty until something is installed. Looking up a missing kind yields an empty function, and
 * creating a box without a factory yields null. Callers must test either result before using it.
 */
#include "sheets/sheetkinds.h"

#include <QMap>

namespace pgr {

namespace {

QMap<int, SheetItemKinds::Row>& rows()
{
    static QMap<int, SheetItemKinds::Row> table;
    return table;
}

SheetTickBox::Factory& tickBoxFactory()
{
    static SheetTickBox::Factory factory;
    return factory;
}

} // namespace

void SheetItemKinds::set(int kind, Row row)
{
    if (row)
        rows().insert(kind, std::move(row));
    else
        rows().remove(kind);
}

SheetItemKinds::Row SheetItemKinds::row(int kind)
{
    return rows().value(kind);
}

bool SheetItemKinds::has(int kind)
{
    return rows().contains(kind);
}

void SheetItemKinds::clear()
{
    // The factory and media rows go too.
    rows().clear();
    tickBoxFactory() = nullptr;
    SheetMediaKinds::clear();
}

void SheetTickBox::setFactory(Factory factory)
{
    tickBoxFactory() = std::move(factory);
}

bool SheetTickBox::hasFactory()
{
    return bool(tickBoxFactory());
}

SheetTickBox* SheetTickBox::create(const SheetItem& item, SheetConfig* config)
{
    return tickBoxFactory() ? tickBoxFactory()(item, config) : nullptr;
}

} // namespace pgr
