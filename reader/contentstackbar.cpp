// The content stack's bar of buttons: back and forward, the clips buttons and the
// open-externally button with what it offers for the window on show.

#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "web/contentsafety.h"
#include "reader/contentstack.h"
#include "reader/readerlog.h"
#include "ui_contentstack.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QStackedWidget>

// Files the offer under the window current at the moment of the call, so call it once that window
// is on show. With an empty stack there is no window: the button is drawn but nothing is
// remembered.
void ContentStack::setupExternalBrowsing(const QUrl& url, const QString& type)
{
    recordExternalOffer(ui->stackedWidget->currentWidget(), url, type);
}

// Keeps the offer by window and redraws the button only when that window is current. An offer for
// a window still outside the stack waits in the map until updateLeftTopBar() draws it through
// handleExternalButton().
void ContentStack::recordExternalOffer(QWidget* window, const QUrl& url, const QString& type)
{
    // The offer belongs to its window, wherever the window later stands in the
    // history (windows come and go before it).
    if (window) {
        m_externalBrowsing.insert(window, {{QStringLiteral("url"), url.toString()}, {QStringLiteral("type"), type}});
        // The map's keys are bare pointers, so an entry must go with its window, or a later window
        // at the same address would inherit the offer. The unique connection keeps repeated offers
        // from adding further calls.
        connect(window, &QObject::destroyed, this, &ContentStack::dropExternalOffer, Qt::UniqueConnection);
    }
    qCDebug(lcReader) << m_externalBrowsing.size() << "setupExternalBrowsing()" << url << type;
    if (!window || window == ui->stackedWidget->currentWidget())
        renderExternalBrowsing(url, type);
}

void ContentStack::dropExternalOffer(QObject* window)
{
    // When destroyed() arrives the widget part of the object is already gone, so the pointer
    // serves as a key and is not used otherwise.
    m_externalBrowsing.remove(window);
}

// Besides the button's look this sets its "open" and "autologging" properties, which are all that
// on_openExternalButton_clicked() goes by.
void ContentStack::renderExternalBrowsing(const QUrl& url, const QString& type)
{
    qCDebug(lcReader) << "renderExternalBrowsing" << url;
    QPushButton* button = ui->openExternalButton;
    // Cleared on each pass, because only the browser branch sets it again and the value of an
    // earlier offer would otherwise stay on the button.
    button->setProperty("autologging", false);
    if (url.isEmpty() || type == QLatin1String("MapsWebView")) {
        button->hide();
        button->setProperty("open", QString());
        return;
    }
    if (type == QLatin1String("browser") || type == QLatin1String("autologging") ||
        type == QLatin1String("external_documents")) {
        button->setMinimumSize(158, 30);
        button->setIcon(QIcon(QStringLiteral(":/icons/open-browser.png")));
        button->setIconSize(QSize(158, 30));
        // Only an address of the publisher is exchanged for a signed-in one: the
        // exchange would hand the user's session to any other host.
        button->setProperty("autologging", pgr::reader::mayCarrySignIn(url));
        button->setProperty("open", url);
    } else if (type == QLatin1String("external")) {
        button->setMinimumSize(139, 30);
        button->setIcon(QIcon(QStringLiteral(":/icons/open-reader.png")));
        button->setIconSize(QSize(139, 30));
        button->setProperty("open", url);
    } else {
        // A video: the system's player gets a copy in the user's temporary folder.
        const QDir folder = pgr::ResourceManager().getTmpDir();
        folder.mkpath(QStringLiteral("."));
        const QString copy = folder.filePath(QStringLiteral("video-pagora.mp4"));
        // QFile::copy() does not overwrite, so the copy left by an earlier video has to go first;
        // if it cannot be removed, the copy below fails and the button is hidden.
        QFile::remove(copy);
        if (!QFile::copy(url.path(), copy)) {
            qCWarning(lcReader) << "Cannot copy the video for the system's player:" << url.path() << "to" << copy;
            button->hide();
            button->setProperty("open", QString());
            return;
        }
        button->setMinimumSize(198, 30);
        button->setIcon(QIcon(QStringLiteral(":/icons/open-player.png")));
        button->setIconSize(QSize(198, 30));
        button->setProperty("open", QUrl::fromLocalFile(copy));
    }
    button->show();
}

void ContentStack::handleExternalButton()
{
    // A window without an offer yields an empty map, hence an empty address, which makes
    // renderExternalBrowsing() hide the button.
    const QVariantMap entry = m_externalBrowsing.value(ui->stackedWidget->currentWidget());
    qCDebug(lcReader) << "handleExternalButton" << entry;
    qCDebug(lcReader) << "type " << entry.value(QStringLiteral("type"));
    renderExternalBrowsing(QUrl(entry.value(QStringLiteral("url")).toString()),
                           entry.value(QStringLiteral("type")).toString());
}

void ContentStack::updateLeftTopBar(bool flag)
{
    QStackedWidget* stack = ui->stackedWidget;
    qCDebug(lcReader) << "updateLeftTopBar:" << stack->count() << stack->currentIndex() << flag;
    // With three windows and index 1 both buttons work, with index 2 only the backward one. An
    // empty stack has count 0 and index -1, so both are disabled.
    const bool any = stack->count() > 0;
    const bool back = any && stack->currentIndex() > 0;
    const bool forward = any && stack->currentIndex() < stack->count() - 1;
    ui->backwardButton->setEnabled(back);
    ui->backwardButton->setIcon(
        QIcon(back ? QStringLiteral(":/icons/Browse_left.png") : QStringLiteral(":/icons/Browse_left_inactive.png")));
    ui->forwardButton->setEnabled(forward);
    ui->forwardButton->setIcon(QIcon(forward ? QStringLiteral(":/icons/Browse_right.png")
                                             : QStringLiteral(":/icons/Browse_right_inactive.png")));
    if (flag) {
        setClipsAndMediaClipsButtonsVisibility();
    } else {
        ui->clipsButton->hide();
        ui->mediaclipsButton->hide();
    }
    // openContent() hides the external button at its start; this call brings it back if the window
    // now current has an offer.
    handleExternalButton();
}

void ContentStack::on_openExternalButton_clicked()
{
    QPushButton* button = ui->openExternalButton;
    const QString target = button->property("open").toString();
    if (button->property("autologging").toBool()) {
        getAutologgingLinkTokenAndOpen(target, true, QStringLiteral("autologging"), false);
        return;
    }
    const bool present = QFileInfo::exists(target);
    qCInfo(lcReader) << "OPEN EXTERNAL BROWSING:" << target << (present ? "true" : "false")
                     << QUrl::fromLocalFile(target);
    // A web address is not an existing path, so it goes to the system as an address; text that
    // names a file is first tried as a local file.
    if (!present) {
        pgr::reader::openWithSystem(QUrl(target, QUrl::TolerantMode));
        return;
    }
    if (!pgr::reader::openWithSystem(QUrl::fromLocalFile(target)))
        pgr::reader::openWithSystem(QUrl(target));
}
