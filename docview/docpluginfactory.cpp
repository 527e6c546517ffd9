/*
 * Maps type keys to maker functions in one static table, built on first use. A later maker for a
 * key replaces the earlier one, and keys match exactly, case included.
 */
#include "docview/docpluginfactory.h"

#include <QHash>

namespace {
QHash<QString, DOCPluginFactory::Maker>& docPluginMakers()
{
    static QHash<QString, DOCPluginFactory::Maker> makers;
    return makers;
}
} // namespace

void DOCPluginFactory::registerMaker(const QString& key, Maker maker)
{
    if (maker)
        docPluginMakers().insert(key, std::move(maker));
    else
        docPluginMakers().remove(key);
}

DOCPlugin* DOCPluginFactory::create(const QString& key, DOCView* view)
{
    const auto it = docPluginMakers().constFind(key);
    return it != docPluginMakers().cend() ? it.value()(view) : nullptr;
}
