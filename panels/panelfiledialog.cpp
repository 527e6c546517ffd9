/*
 * Asks for a file path through a replaceable function: the stored std::function answers when one
 * is set, and an empty one leaves the question to pgr::askOpenPath.
 */
#include "panels/panelfiledialog.h"

#include "dialogs/savedialog.h"

namespace {
PanelFileDialog::Opener& panelFileOpener()
{
    static PanelFileDialog::Opener opener;
    return opener;
}
} // namespace

QString PanelFileDialog::openFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    if (panelFileOpener())
        return panelFileOpener()(parent, title, folder, filter);
    return pgr::askOpenPath(parent, title, folder, filter);
}

void PanelFileDialog::setOpener(Opener opener)
{
    panelFileOpener() = std::move(opener);
}
