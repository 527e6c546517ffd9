/*
 * Asks the user to describe a crash and passes the answer on through confirmReport. The
 * constructor builds the form with the e-mail part hidden, and showEMailEdit reveals it. When the
 * dialog is shown it also announces itself to DialogResponder, whose answer can fill in the texts.
 * On "Si" the form locks its buttons, thanks the user and emits the texts, and only afterwards
 * does the dialog close.
 */
#include "analytics/errorformdialog.h"

#include "dialogs/dialogresponder.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

ErrorFormDialog::ErrorFormDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ErrorFormDialog"));
    resize(675, 270);
    setWindowTitle(QStringLiteral("Errore"));

    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto* headingRow = new QHBoxLayout();
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setText(QStringLiteral("%1 %2:").arg(QStringLiteral("Aiutaci a migliorare"), QStringLiteral("PagoraX")));
    headingRow->addWidget(m_label);
    headingRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addLayout(headingRow, 0, 0);

    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_description->setTabStopDistance(80);
    m_description->setPlaceholderText(QStringLiteral("Inserisci una descrizione dell'errore e clicca sul pulsante Sì "
                                                     "per inviarci la segnalazione."));
    grid->addWidget(m_description, 1, 0);

    m_emailFrame = new QFrame(this);
    m_emailFrame->setObjectName(QStringLiteral("emailFrame"));
    m_emailFrame->setLineWidth(1);
    auto* emailColumn = new QVBoxLayout(m_emailFrame);
    emailColumn->setSpacing(0);
    auto* notice = new QLabel(m_emailFrame);
    notice->setObjectName(QStringLiteral("label_3"));
    notice->setWordWrap(true);
    notice->setText(QStringLiteral("Questa segnalazione apparirebbe anonima; scrivici il tuo indirizzo e-mail per "
                                   "consentirci di analizzarla meglio e di contattarti se necessario. Grazie!"));
    emailColumn->addWidget(notice);
    m_emailEdit = new QLineEdit(m_emailFrame);
    m_emailEdit->setObjectName(QStringLiteral("emailEdit"));
    m_emailEdit->setPlaceholderText(QStringLiteral("e-mail"));
    emailColumn->addWidget(m_emailEdit);
    grid->addWidget(m_emailFrame, 2, 0);
    // Hidden by default, as the address is wanted only from an anonymous user; Report reveals the
    // frame in that case.
    m_emailFrame->hide();

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("result"));
    grid->addWidget(m_result, 3, 0);

    m_buttonBox = new QDialogButtonBox(this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setOrientation(Qt::Horizontal);
    m_buttonBox->setStandardButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
    m_buttonBox->button(QDialogButtonBox::Yes)->setText(QStringLiteral("Si"));
    grid->addWidget(m_buttonBox, 4, 0);

    // The button box emits clicked before accepted, so the dialog is still open, with its thanks
    // on view, while the receiver of confirmReport works.
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &ErrorFormDialog::on_buttonBox_clicked);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    setModal(true);
    // A title and the system menu only: the question cannot be closed unanswered
    // from the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
}

QString ErrorFormDialog::heading() const
{
    return m_label->text();
}

void ErrorFormDialog::showEMailEdit()
{
    m_emailFrame->show();
}

void ErrorFormDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    DialogRequest request = DialogRequest::of(this, QStringLiteral("ErrorFormDialog"), heading());
    // Labels are passed without the mnemonic mark: "&No" is offered as "No".
    for (QAbstractButton* button : m_buttonBox->buttons())
        request.options << QString(button->text()).remove(QLatin1Char('&'));
    // The answer's texts go by position: the first is the description, the second the e-mail
    // address. Missing ones leave their field unchanged.
    DialogResponder::dialogShown(request, [this](const DialogAnswer& answer) {
        if (!answer.texts.isEmpty())
            m_description->setPlainText(answer.texts.at(0));
        // isVisibleTo asks whether the frame would show along with the dialog, so the test does
        // not depend on the dialog itself being on screen already.
        if (answer.texts.size() > 1 && m_emailFrame->isVisibleTo(this))
            m_emailEdit->setText(answer.texts.at(1));
    });
}

void ErrorFormDialog::on_buttonBox_clicked(QAbstractButton* button)
{
    // "No" needs nothing here: the rejected signal closes the dialog.
    if (m_buttonBox->standardButton(button) != QDialogButtonBox::Yes)
        return;
    // Locked before the signal goes out, since Report runs an event loop inside it and a second
    // click could otherwise start another sending.
    m_buttonBox->setEnabled(false);
    m_result->setText(QStringLiteral("Sto inviando la tua segnalazione. Grazie per il tuo prezioso aiuto."));
    Q_EMIT confirmReport(m_description->toPlainText(), m_emailEdit->text());
}
