/*
 * Shows the caller's options as radio buttons in a list and reports the checked one by a signal.
 * Row i of the list stands for m_options[i], so a click and a scripted answer both find their
 * option by row number. Each showing also offers the dialog to the DialogResponder, whose answer
 * works the same widgets.
 */
#include "dialogs/chooseoptiondialog.h"

#include "dialogs/dialogresponder.h"
#include "ui_chooseoptiondialog.h"

#include <QRadioButton>

ChooseOptionDialog::ChooseOptionDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ChooseOptionDialog>())
{
    // setupUi() connects the on_..._clicked() slots by object name, so a renamed slot still
    // compiles but is no longer called.
    ui->setupUi(this);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowStaysOnTopHint);
}

ChooseOptionDialog::~ChooseOptionDialog() = default;

void ChooseOptionDialog::setTitle(const QString& title)
{
    setWindowTitle(title);
}

void ChooseOptionDialog::setMessage(const QString& message)
{
    ui->message->setText(message);
}

void ChooseOptionDialog::setConfirmButtonText(const QString& text)
{
    ui->confirmButton->setText(text);
}

void ChooseOptionDialog::setOptions(const QList<DialogOption*>& options)
{
    // Rows of an earlier list would no longer match the kept pointers.
    ui->listContent->clear();
    m_options = options;
    for (int i = 0; i < m_options.size(); ++i) {
        auto* item = new QListWidgetItem();
        auto* radio = new QRadioButton(m_options.at(i)->label(), this);
        radio->setStyleSheet(QStringLiteral("color: black;"));
        radio->setChecked(i == 0);
        // The item has no text of its own, so the row takes its height from the radio button.
        item->setSizeHint(radio->sizeHint());
        ui->listContent->addItem(item);
        // The list takes ownership and moves the button into its viewport; sharing that parent
        // makes the buttons exclusive, so checking one unchecks the others.
        ui->listContent->setItemWidget(item, radio);
    }
}

int ChooseOptionDialog::checkedOption() const
{
    for (int row = 0; row < ui->listContent->count() && row < m_options.size(); ++row) {
        auto* radio = qobject_cast<QRadioButton*>(ui->listContent->itemWidget(ui->listContent->item(row)));
        if (radio && radio->isChecked())
            return row;
    }
    return -1;
}

void ChooseOptionDialog::on_confirmButton_clicked()
{
    // The radio buttons show the choice; the list's own selection follows the focus
    // and says nothing about it.
    const int row = checkedOption();
    // close() rejects the dialog even on confirm, so exec() can't tell the two buttons apart; only
    // the signal carries the choice. With no options the row is -1 and nothing is emitted.
    close();
    if (row >= 0)
        Q_EMIT dialogOptionSelected(m_options.at(row));
}

void ChooseOptionDialog::on_cancelButton_clicked()
{
    close();
}

void ChooseOptionDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    DialogRequest request = DialogRequest::of(this, QStringLiteral("ChooseOptionDialog"), ui->message->text());
    for (const DialogOption* option : std::as_const(m_options))
        request.options.append(option->label());
    DialogResponder::dialogShown(request, [this](const DialogAnswer& answer) {
        // The default option, -1, leaves the first row checked; with three rows, 3 is ignored too.
        if (answer.option < 0 || answer.option >= ui->listContent->count())
            return;
        if (auto* radio =
                qobject_cast<QRadioButton*>(ui->listContent->itemWidget(ui->listContent->item(answer.option))))
            radio->click();
    });
}
