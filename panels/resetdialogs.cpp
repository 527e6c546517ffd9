/*
 * Builds two dialogs that ask for a typed phrase before data is destroyed, and tests whether a
 * user's folder may be deleted. Both dialogs compare the trimmed input with the same phrase and
 * stay open with a message when it differs. The sign-out dialog answers through one signal, with
 * the current user's home on a match and an empty path on cancel or close. The cloud dialog locks
 * its buttons, lets the session end the open windows, wipes through the cloud singleton and asks
 * for a refresh before it closes.
 */
#include "panels/resetdialogs.h"
#include "panels/panelslog.h"

#include "cloud/cloudsync.h"
#include "foundation/resourcemanager.h"
#include "foundation/sessionend.h"
#include "foundation/uihelpers.h"
#include "panels/overlayform.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace pgr::reset {

bool phraseMatches(const QString& typed)
{
    return typed.trimmed() == phrase;
}

bool isRemovableUserFolder(const QString& path, const QString& workingDir, const QString& openUserHome)
{
    // Empty arguments name no folder and are refused before the disk is looked at.
    if (path.isEmpty() || workingDir.isEmpty())
        return false;
    const QFileInfo folder(path);
    // The canonical form has links and dot segments resolved and is empty for a path that does not
    // exist, so a missing folder fails the check below.
    const QString canonical = folder.canonicalFilePath();
    const QString working = QFileInfo(workingDir).canonicalFilePath();
    // The link test looks at the path as given, because the canonical form has already followed
    // the link. Without it, a link in the working folder that points to a sibling folder would
    // pass the parent check as that sibling.
    if (canonical.isEmpty() || working.isEmpty() || !folder.isDir() || folder.isSymLink())
        return false;
    // Only a direct child passes. With the working folder /w, the path /w/u has the parent /w and
    // is accepted; /w/u/x has the parent /w/u and is refused, and so is /w itself, whose parent is
    // the root.
    if (QFileInfo(canonical).dir().canonicalPath() != working)
        return false;
    // An empty home leaves nothing to spare. A home that no longer exists has an empty canonical
    // path, which cannot equal the non-empty one here, so it blocks nothing either.
    return openUserHome.isEmpty() || canonical != QFileInfo(openUserHome).canonicalFilePath();
}

} // namespace pgr::reset

namespace {

// The typed field of both dialogs: no automatic capitals, no predictive text.
QLineEdit* phraseField(QWidget* parent, const QString& style)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("captchaEdit"));
    edit->setStyleSheet(style);
    // The comparison is case-sensitive, so an on-screen keyboard that raised the first letter or
    // completed a word would turn a correct entry into a mismatch.
    edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    edit->setEchoMode(QLineEdit::Normal);
    return edit;
}

// Takes over the close button and puts it at the right end of a row 30 pixels high. With a title,
// the label gets the spare width after a fixed space of 40 pixels; without one, a stretch pushes
// the button to the edge.
QFrame* titleBar(QWidget* parent, QPushButton* close, QLabel* title)
{
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setFixedHeight(30);
    auto* row = new QHBoxLayout(bar);
    row->setObjectName(QStringLiteral("titlebar"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    if (title) {
        row->addSpacerItem(new QSpacerItem(40, 30, QSizePolicy::Fixed, QSizePolicy::Fixed));
        row->addWidget(title, 1, Qt::AlignHCenter | Qt::AlignBottom);
    } else {
        row->addStretch(1);
    }
    close->setParent(bar);
    row->addWidget(close);
    return bar;
}

} // namespace

ResetUserDataWidget::ResetUserDataWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResetUserDataWidget"));
    resize(600, 520);
    QVBoxLayout* box = pgr::overlay::buildVeilBox(this, QSize(340, 290), true, 15);
    // The helper returns the layout of the white box; the widget that layout sits on is the parent
    // for the parts built below.
    QWidget* frame = box->parentWidget();

    m_closeButton = pgr::overlay::closeButton(frame);
    box->addWidget(titleBar(frame, m_closeButton, nullptr));

    auto* content = new QFrame(frame);
    content->setObjectName(QStringLiteral("verticalFrame1"));
    auto* column = new QVBoxLayout(content);
    column->setObjectName(QStringLiteral("verticalLayout_3"));
    column->setSpacing(10);
    box->addWidget(content);

    auto* label = new QLabel(content);
    label->setObjectName(QStringLiteral("label"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:#4a4a4a;\n"));
    // The phrase goes into rich text unescaped, so it has to stay free of angle brackets and
    // ampersands, or the user would read something other than what is compared.
    label->setText(QStringLiteral("<p align=\"center\">Per cancellare i contenuti, digita</p>"
                                  "<p align=\"center\"><span style=\"font-weight:600;\">%1</span></p>"
                                  "<p align=\"center\">nel campo di testo</p>")
                       .arg(pgr::reset::phrase));
    label->setFont(getPgrRegularFont(12));
    column->addWidget(label);

    auto* captcha = new QLabel(content);
    captcha->setObjectName(QStringLiteral("captcha_label"));
    captcha->setMinimumHeight(40);
    captcha->setAlignment(Qt::AlignCenter);
    captcha->setStyleSheet(QStringLiteral("border:0;\nbackground:#FFF;\ncolor:#000;"));
    // A hidden widget takes no room in the layout, so the field follows directly below the
    // instructions.
    captcha->hide();
    column->addWidget(captcha);

    m_captchaEdit = phraseField(content, QStringLiteral("border:0;\nbackground:#f2f2f2;\ncolor:#4a4a4a;"));
    m_captchaEdit->setMinimumSize(320, 50);
    m_captchaEdit->setFont(getPgrRegularFont(14));
    column->addWidget(m_captchaEdit);

    auto* buttons = new QFrame(content);
    buttons->setObjectName(QStringLiteral("horizontalFrame"));
    auto* row = new QHBoxLayout(buttons);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, 0, 0);
    m_cancelButton = pgr::overlay::colourButton(QStringLiteral("cancelButton"), QStringLiteral("ANNULLA"),
                                                QStringLiteral("#D0021B"), buttons);
    m_confirmButton = pgr::overlay::colourButton(QStringLiteral("confirmButton"), QStringLiteral("OK"),
                                                 QStringLiteral("#2ECC71"), buttons);
    for (QPushButton* button : {m_cancelButton, m_confirmButton}) {
        button->setMinimumSize(100, 50);
        button->setFont(getPgrCondensedBoldFont(14));
        row->addWidget(button);
    }
    column->addWidget(buttons);

    m_errorLabel = new QLabel(content);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setStyleSheet(QStringLiteral("color:#D0021B;"));
    m_errorLabel->setFont(getPgrCondensedBoldFont(14));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_errorLabel);

    // Tab leads from the field straight to the confirm button, although the cancel button was
    // created earlier and stands to its left.
    setTabOrder(m_captchaEdit, m_confirmButton);
    // These connections are what runs the slots. The slot names also fit the pattern of Qt's
    // connectSlotsByName(), so adding that call could answer one click twice.
    connect(m_confirmButton, &QPushButton::clicked, this, &ResetUserDataWidget::on_confirmButton_clicked);
    connect(m_captchaEdit, &QLineEdit::returnPressed, this, &ResetUserDataWidget::on_captchaEdit_returnPressed);
    connect(m_cancelButton, &QPushButton::clicked, this, &ResetUserDataWidget::on_cancelButton_clicked);
    connect(m_closeButton, &QPushButton::clicked, this, &ResetUserDataWidget::on_closeButton_clicked);
}

// The typed text is kept and gets the focus back, so the user can correct it. Nothing in this
// class clears the message on further typing.
void ResetUserDataWidget::showErrorLogout()
{
    m_errorLabel->setText(pgr::reset::mismatch);
    m_captchaEdit->setFocus();
}

void ResetUserDataWidget::on_confirmButton_clicked()
{
    qCDebug(lcPanels) << "confirmBtnClicked";
    // Blank input gives neither a message nor a signal, so a stray Enter does not sign the user
    // out.
    if (m_captchaEdit->text().trimmed().isEmpty())
        return;
    qCDebug(lcPanels) << "confirmBtnClickedOK";
    if (!pgr::reset::phraseMatches(m_captchaEdit->text())) {
        showErrorLogout();
        return;
    }
    // The home is asked for at the moment of the answer and not kept from construction. The dialog
    // does not hide itself here; that is left to the receiver of the signal.
    Q_EMIT opeationConfirmed(pgr::ResourceManager().getPagoraCurrentUserHome().absolutePath());
}

void ResetUserDataWidget::on_captchaEdit_returnPressed()
{
    on_confirmButton_clicked();
}

// Gives the same answer as the close button. The empty path still counts as an answer, so the
// receiver must not take it for an abort of the sign-out.
void ResetUserDataWidget::on_cancelButton_clicked()
{
    Q_EMIT opeationConfirmed(QString());
}

void ResetUserDataWidget::on_closeButton_clicked()
{
    Q_EMIT opeationConfirmed(QString());
}

// A spontaneous event comes from the window system; the other kind follows a hide() in the
// program, on this widget or on a parent. The deletion waits for the event loop, so that code
// still running in the dialog keeps a live object.
void ResetUserDataWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising the window hides the dialog too; it stays for the restore.
    if (!event->spontaneous())
        deleteLater();
}

ResetCloudWidget::ResetCloudWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResetCloudWidget"));
    resize(800, 600);
    QVBoxLayout* box = pgr::overlay::buildVeilBox(this, QSize(430, 390), false, 15);
    QWidget* frame = box->parentWidget();
    box->addSpacing(10);

    // Made without a parent: adding it to the row in titleBar() makes the bar its parent and
    // owner.
    auto* title = new QLabel(QStringLiteral("ATTENZIONE"));
    title->setObjectName(QStringLiteral("label"));
    title->setFont(getPgrCondensedBoldFont(14));
    m_closeButton = pgr::overlay::closeButton(frame);
    QFrame* bar = titleBar(frame, m_closeButton, title);
    bar->setObjectName(QStringLiteral("titlebar_2"));
    box->addWidget(bar);

    auto* content = new QFrame(frame);
    content->setObjectName(QStringLiteral("verticalFrame_2"));
    auto* column = new QVBoxLayout(content);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setContentsMargins(0, 0, 10, 0);
    column->setSpacing(10);
    column->addSpacing(20);
    box->addWidget(content);

    auto* text = new QLabel(content);
    text->setObjectName(QStringLiteral("label_2"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setText(QStringLiteral(
                      "<div style=\"color:#2e3436;\">"
                      "<p align=\"center\">Stai per <span style=\"font-weight:700;\">cancellare tutti i tuoi "
                      "contenuti</span>.<br/>Verranno rimossi tutti gli appunti, le mappe, <br/>le lavagne, i "
                      "segnalibri e i preferiti.</p>"
                      "<p align=\"center\">Per procedere, digita</p>"
                      "<p align=\"center\"><span style=\"font-weight:600;\">%1</span></p>"
                      "<p align=\"center\">nel campo di testo</p></div>")
                      .arg(pgr::reset::phrase));
    column->addWidget(text);

    m_captchaEdit = phraseField(
        content, QStringLiteral("border:0;\nbackground:#f2f2f2;\ncolor:#4a4a4a;\nfont-size: 13pt ;\npadding-left: 8px;"));
    m_captchaEdit->setFixedHeight(40);
    m_captchaEdit->setFont(getPgrRegularFont(14));
    column->addWidget(m_captchaEdit);

    auto* buttons = new QFrame(content);
    buttons->setObjectName(QStringLiteral("horizontalFrame"));
    auto* row = new QHBoxLayout(buttons);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_errorLabel = new QLabel(buttons);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #D0021B;"));
    m_errorLabel->setFont(getPgrBoldFont(14));
    row->addWidget(m_errorLabel, 1);
    m_resetButton = pgr::overlay::colourButton(QStringLiteral("resetButton"), QStringLiteral("RESET"),
                                               QStringLiteral("#D0021B"), buttons);
    m_resetButton->setFixedSize(80, 40);
    m_resetButton->setFlat(true);
    // Enter in the text field needs the returnPressed connection below, as a default button
    // answers for other fields only inside a QDialog.
    m_resetButton->setDefault(true);
    m_resetButton->setFont(getPgrCondensedBoldFont(14));
    row->addWidget(m_resetButton, 0, Qt::AlignRight | Qt::AlignTop);
    column->addWidget(buttons);

    setTabOrder(m_captchaEdit, m_resetButton);
    connect(m_resetButton, &QPushButton::clicked, this, &ResetCloudWidget::on_resetButton_clicked);
    connect(m_captchaEdit, &QLineEdit::returnPressed, this, &ResetCloudWidget::on_captchaEdit_returnPressed);
    connect(m_closeButton, &QPushButton::clicked, this, &ResetCloudWidget::on_closeButton_clicked);
}

// Locks the dialog for the length of an attempt. Each way back to an open dialog has to unlock it
// again: the mismatch, the session end that was refused and the wipe that failed.
void ResetCloudWidget::setButtonsEnabled(bool enabled)
{
    m_resetButton->setEnabled(enabled);
    m_closeButton->setEnabled(enabled);
}

void ResetCloudWidget::on_resetButton_clicked()
{
    // Clears the message of an earlier attempt, which would otherwise stand beside a phrase that
    // is now correct.
    m_errorLabel->clear();
    setButtonsEnabled(false);
    const QString typed = m_captchaEdit->text().trimmed();
    // Override cursors stack, so each path must restore exactly once: the mismatch branch before
    // its message, the other before the windows are asked to close.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qCInfo(lcPanels) << "User asked to reset cloud.";
    if (!pgr::reset::phraseMatches(typed)) {
        qCInfo(lcPanels) << "User entered the wrong captcha for cloud reset: retry.";
        QApplication::restoreOverrideCursor();
        m_errorLabel->setText(pgr::reset::mismatch);
        m_captchaEdit->setFocus();
        setButtonsEnabled(true);
        return;
    }
    qCInfo(lcPanels) << "Asking user to confirm cloud reset.";
    QApplication::restoreOverrideCursor();
    // The open windows save and close first: a sheet on show would write its answers
    // back by their ids once the records are gone. One that stays open (it says why)
    // keeps the data as they are.
    const QPointer<ResetCloudWidget> self(this);
    // The first callback wipes, the second gives the buttons back. Both go through the QPointer
    // because the dialog may be destroyed before they run; in that case neither does anything and
    // the data stay.
    pgr::SessionEnd::run(
        QStringLiteral("data wipe"),
        [self] {
            if (self)
                self->wipeAll();
        },
        [self] {
            if (self)
                self->setButtonsEnabled(true);
        });
}

void ResetCloudWidget::wipeAll()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool wiped = pgr::CloudSync::getInstance()->resetAllCloudObject();
    QApplication::restoreOverrideCursor();
    if (!wiped) {
        // Nothing was deleted: the user sees why and may try again or close.
        qCWarning(lcPanels) << "cloud reset failed: the dialog stays open";
        m_errorLabel->setText(failureText);
        setButtonsEnabled(true);
        return;
    }
    // The refresh goes out before the closing signal, so directly connected receivers have
    // reloaded their data by the time they hear that the dialog is closed.
    Q_EMIT refreshAfterCloudOperation();
    on_closeButton_clicked();
}

void ResetCloudWidget::on_captchaEdit_returnPressed()
{
    on_resetButton_clicked();
}

// Ends the dialog both for a user who gives up and after a successful wipe, so resetCloudClosed()
// does not tell whether anything was deleted; only refreshAfterCloudOperation() does. Hiding does
// not delete this dialog, unlike the sign-out one, so its parent or a receiver has to.
void ResetCloudWidget::on_closeButton_clicked()
{
    qCInfo(lcPanels) << "Close the cloud reset confirmation window.";
    hide();
    Q_EMIT resetCloudClosed();
}
