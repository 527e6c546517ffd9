#include "reader/documentsupport.h"

#include "account/apiv5manager.h"
#include "account/session.h"
#include "foundation/globals.h"
#include "pageview/besmapwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>

namespace pgr::reader {

void copyToClipboards(const QString& text)
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(text, QClipboard::Selection);
    clipboard->setText(text, QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::FindBuffer);
}

bool askMapNodes(QWidget* window, const QString& text, const std::function<void(QList<QString>)>& chosen)
{
    Session* session = Globals::apiManager ? Globals::apiManager->session() : nullptr;
    if (!session || !session->isUserBES())
        return false;
    auto* veil = new QFrame(window);
    // Qt 6 reads the alpha of a colour only in the rgba() form.
    veil->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,153);"));
    veil->setGeometry(window->rect());
    // Closing the dialog releases it together with the veil.
    auto* dialog = new besMapWidget(veil);
    dialog->setText(text);
    QObject::connect(dialog, &MapNodesDialog::addNodesRequest, window, [dialog, chosen](QList<QString> lines) {
        chosen(lines);
        dialog->close();
    });
    dialog->show();
    veil->show();
    veil->raise();
    return true;
}

} // namespace pgr::reader
