/*
 * Lets the user name a new cloud state, asks pgr::CloudSync to create it and shows how the upload
 * goes. The constructor builds the form and ties the user's actions and the service's signals to
 * the slots; on_createButton_clicked starts a creation, and progress, end, cancel and error come
 * back as signals. m_pendingStatePgrId is set only while a creation is under way, and it decides
 * whether on_closeButton_clicked deletes the state. The close button, the timer and a cancelled
 * sync all end in that slot, which runs its body once.
 */
#include "panels/newstatewidget.h"
#include "panels/panelslog.h"

#include "cloud/cloudsync.h"
#include "foundation/uihelpers.h"
#include "panels/overlayform.h"

#include <QApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QRegularExpression>
#include <QVBoxLayout>

NewStateWidget::NewStateWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NewStateWidget"));
    resize(800, 600);
    // The box's 340 x 295 less a margin of 15 on each side leaves 310 x 265 for the title bar, 30
    // high, and the content frame below it. The layout's parentWidget() is the white box, which
    // becomes the parent of both.
    QVBoxLayout* box = pgr::overlay::buildVeilBox(this, QSize(340, 295), false, 15);
    QWidget* frame = box->parentWidget();

    auto* bar = new QFrame(frame);
    bar->setObjectName(QStringLiteral("titlebar_2"));
    bar->setFixedHeight(30);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setObjectName(QStringLiteral("titlebar"));
    barRow->setSpacing(0);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->addStretch(1);
    m_closeButton = pgr::overlay::closeButton(bar);
    barRow->addWidget(m_closeButton);
    box->addWidget(bar);

    auto* content = new QFrame(frame);
    content->setObjectName(QStringLiteral("verticalFrame1"));
    auto* column = new QVBoxLayout(content);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(8);
    column->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content);

    auto* title = new QLabel(QStringLiteral("Crea un nuovo stato"), content);
    title->setObjectName(QStringLiteral("stateLabel"));
    title->setFixedHeight(40);
    title->setFont(getPgrBoldFont(16));
    column->addWidget(title);

    auto* nameLabel = new QLabel(QStringLiteral("NOME DELLO STATO"), content);
    nameLabel->setObjectName(QStringLiteral("stateNameLabel"));
    nameLabel->setMinimumSize(100, 30);
    nameLabel->setMaximumHeight(30);
    nameLabel->setStyleSheet(QStringLiteral("color:#4a4a4a;\n"));
    nameLabel->setFont(getPgrCondensedBoldFont(14));
    column->addWidget(nameLabel);

    m_nameEdit = new QLineEdit(content);
    m_nameEdit->setObjectName(QStringLiteral("stateNameEdit"));
    m_nameEdit->setFixedHeight(40);
    m_nameEdit->setStyleSheet(QStringLiteral("border:0;\nbackground:#f2f2f2;\ncolor:#4a4a4a;"));
    m_nameEdit->setFont(getPgrRegularFont(14));
    column->addWidget(m_nameEdit);

    m_progress = new QLabel(content);
    m_progress->setObjectName(QStringLiteral("uploadProgress"));
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setFont(getPgrRegularFont(14));
    m_progress->setText(QStringLiteral("Caricamento stato: "));
    m_progress->hide();
    column->addWidget(m_progress);

    auto* buttons = new QFrame(content);
    buttons->setObjectName(QStringLiteral("horizontalFrame"));
    auto* row = new QHBoxLayout(buttons);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_errorLabel = new QLabel(buttons);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_errorLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #D0021B;\n"));
    row->addWidget(m_errorLabel, 1);
    m_createButton = pgr::overlay::colourButton(QStringLiteral("createButton"), QStringLiteral("CREA"),
                                                QStringLiteral("#2ECC71"), buttons);
    m_createButton->setFixedSize(80, 40);
    m_createButton->setFlat(true);
    m_createButton->setDefault(true);
    m_createButton->setFont(getPgrCondensedBoldFont(14));
    row->addWidget(m_createButton, 0, Qt::AlignRight);
    column->addWidget(buttons);

    setTabOrder(m_nameEdit, m_createButton);
    m_nameEdit->setFocus();

    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(closeDelay);
    connect(m_closeTimer, &QTimer::timeout, this, &NewStateWidget::on_closeButton_clicked);

    // The slots are connected by hand although their names fit Qt's automatic scheme; calling
    // QMetaObject::connectSlotsByName on this widget as well would connect them again and run them
    // twice per click.
    connect(m_createButton, &QPushButton::clicked, this, &NewStateWidget::on_createButton_clicked);
    // This widget is not a QDialog, where a default button answers Enter, so Enter in the name
    // field reaches the creation through this connection.
    connect(m_nameEdit, &QLineEdit::returnPressed, this, &NewStateWidget::on_stateNameEdit_returnPressed);
    connect(m_closeButton, &QPushButton::clicked, this, &NewStateWidget::on_closeButton_clicked);

    pgr::CloudSync* cloud = pgr::CloudSync::getInstance();
    connect(cloud, &pgr::CloudSync::cloudSyncProgress, this, &NewStateWidget::on_startUploadProgress);
    connect(cloud, &pgr::CloudSync::uploadProgressInfo, this, &NewStateWidget::on_uploadResources);
    connect(cloud, qOverload<>(&pgr::CloudSync::syncFinished), this, &NewStateWidget::on_syncFinished);
    connect(cloud, &pgr::CloudSync::syncCancelled, this, &NewStateWidget::on_closeButton_clicked);
    connect(cloud, &pgr::CloudSync::syncError, this, &NewStateWidget::on_syncErrorReceived);
}

// Covers a dialog destroyed without a close, for example along with its parent; the wait cursor
// belongs to the whole application and would outlive it.
NewStateWidget::~NewStateWidget()
{
    restoreCursor();
}

// QApplication keeps override cursors on a stack, so a set needs exactly one restore. m_cursorSet
// lets this dialog push at most one and pop only its own, however often the two methods are
// called.
void NewStateWidget::setWaitCursor()
{
    if (m_cursorSet)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorSet = true;
}

void NewStateWidget::restoreCursor()
{
    if (!m_cursorSet)
        return;
    QApplication::restoreOverrideCursor();
    m_cursorSet = false;
}

void NewStateWidget::on_createButton_clicked()
{
    // A name of blanks trims to empty and is ignored without a message; "  Estate " is sent as
    // "Estate".
    const QString name = m_nameEdit->text().trimmed();
    if (name.isEmpty() || m_closed)
        return;
    setWaitCursor();
    setUIEnabled(false);
    // The id is stored before newState() runs, so an answer given during the call can already
    // clear it. Stored afterwards, it would stay set after an immediate error, and closing would
    // ask for a deletion.
    m_pendingStatePgrId = pgr::CloudSync::getInstance()->getNewStatePgrId();
    pgr::CloudSync::getInstance()->newState(name, m_pendingStatePgrId);
}

void NewStateWidget::on_stateNameEdit_returnPressed()
{
    on_createButton_clicked();
}

void NewStateWidget::on_closeButton_clicked()
{
    if (m_closed)
        return;
    // Set first, so that a second click, or a syncCancelled sent while deleteState() runs, returns
    // at the check above.
    m_closed = true;
    qCInfo(lcPanels) << "User Closed New State Window.";
    m_closeTimer->stop();
    // An id still present means the creation has neither finished nor failed. It is emptied before
    // the service is called, so the deletion is asked for once.
    if (!m_pendingStatePgrId.isEmpty()) {
        qCInfo(lcPanels) << "deleting the state";
        const QString pgrid = std::exchange(m_pendingStatePgrId, QString());
        pgr::CloudSync::getInstance()->deleteState(pgrid);
    }
    restoreCursor();
    // A closed dialog follows the service no more; the next request builds a new one.
    disconnect(pgr::CloudSync::getInstance(), nullptr, this, nullptr);
    hide();
    Q_EMIT newStateClosed();
    // The slot can run inside the close button's own clicked signal; deleteLater() waits for the
    // event loop, whereas a direct delete would destroy the sender in mid-signal.
    deleteLater();
}

void NewStateWidget::setUIEnabled(bool enabled)
{
    m_createButton->setEnabled(enabled);
    // Cleared in both directions: a new attempt drops the old error, and a caller with an error to
    // show must set it after this call.
    m_errorLabel->clear();
    if (enabled) {
        m_progress->clear();
        m_progress->hide();
    } else {
        m_progress->show();
    }
}

void NewStateWidget::on_startUploadProgress()
{
    on_updateUploadProgress(QStringLiteral("Caricamento stato: 0/1"));
}

void NewStateWidget::on_uploadResources(int done, int total)
{
    on_updateUploadProgress(QStringLiteral("Caricamento risorse: %1/%2").arg(done).arg(total));
}

void NewStateWidget::on_updateUploadProgress(QString text)
{
    m_progress->setText(text);
}

void NewStateWidget::on_syncFinished()
{
    qCInfo(lcPanels) << "finito upload nuovo stato";
    m_closeTimer->start();
    // With the id gone, the close that the timer brings leaves the finished state alone. The wait
    // cursor is left for that close to restore.
    m_pendingStatePgrId.clear();
}

namespace {

// What the user reads of a failed creation: what happened, and that nothing changed
// (the service's reason is a word for the log: "http error 500", "network error").
QString creationFailure(const QString& reason)
{
    static const QRegularExpression http(QStringLiteral("^http error (\\d+)$"));
    const QRegularExpressionMatch status = http.match(reason);
    QString what;
    // "http error 500" gives "(500)". "http error 0" matches the pattern too, but a status of 0 is
    // no server answer, so it falls to the next branch, with "network error".
    if (status.hasMatch() && status.captured(1) != QLatin1String("0"))
        what = QStringLiteral("il server ha risposto con un errore (%1)").arg(status.captured(1));
    else if (reason.startsWith(QLatin1String("http error")) || reason == QLatin1String("network error"))
        what = QStringLiteral("il server non ha risposto");
    else if (reason == QLatin1String("another cloud operation is in progress"))
        what = QStringLiteral("è già in corso un'altra operazione sul cloud");
    else
        what = QStringLiteral("non è stato possibile salvarlo");
    return QStringLiteral("Lo stato non è stato creato: %1. Gli altri stati e i tuoi dati non sono cambiati.")
        .arg(what);
}

} // namespace

void NewStateWidget::on_syncErrorReceived(QString message)
{
    // The user reads the error: a close the end already started is called off.
    m_closeTimer->stop();
    restoreCursor();
    setUIEnabled(true);
    m_errorLabel->setText(creationFailure(message));
    // After a failure, closing has nothing to delete, and another press of the button asks for a
    // fresh id.
    m_pendingStatePgrId.clear();
}
