// The current annotation tool of Globals. It is a catalogue value, so its members
// live here, beside pgr::ToolConfig, rather than in the foundation library.
#include "catalog/toolconfig.h"
#include "foundation/globals.h"

namespace {
pgr::ToolConfig freshTool(const QString& name)
{
    pgr::ToolConfig tool;
    tool.setName(name);
    return tool;
}
} // namespace

pgr::ToolConfig Globals::getCurrentTool() const
{
    if (!m_currentTool.isValid())
        return freshTool(QStringLiteral("select"));
    return m_currentTool.value<pgr::ToolConfig>();
}

void Globals::setCurrentTool(pgr::ToolConfig tool)
{
    m_currentTool = QVariant::fromValue(tool);
    Q_EMIT currentToolChanged();
}

void Globals::setCurrentTool(QString name)
{
    setCurrentTool(freshTool(name));
}

void Globals::refreshTool()
{
    Q_EMIT currentToolChanged();
}
