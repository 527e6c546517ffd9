/*
 * Shows a text and a picture with an optional check box, and reports itself to DialogResponder
 * whenever it is shown. Set the message and picture before showing it, since showEvent() copies
 * their current values into the request.
 */
#include "dialogs/textandpicturedialog.h"

#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/uihelpers.h"
#include "dialogs/dialogresponder.h"
#include "ui_textandpicturedialog.h"

#include <QPixmap>

TextAndPictureDialog::TextAndPictureDialog(QWidget* parent, const QString& type, bool showCheckBox)
    : QDialog(parent), ui(std::make_unique<Ui::TextAndPictureDialog>()), m_type(type)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->checkBox->setVisible(showCheckBox);
}

TextAndPictureDialog::~TextAndPictureDialog() = default;

void TextAndPictureDialog::setTitle(const QString& title)
{
    setWindowTitle(title);
}

void TextAndPictureDialog::setMessage(const QString& message)
{
    ui->message->setFont(getPgrRegularFont(12));
    ui->message->setText(message);
}

void TextAndPictureDialog::setPicture(const QString& path)
{
    m_picture = path;
    ui->image->setPixmap(QPixmap(path));
}

void TextAndPictureDialog::on_exitButton_clicked()
{
    // The choice is stored only for the type "adopted" and only with the box ticked; an unticked
    // box writes nothing.
    if (m_type == QLatin1String("adopted") && ui->checkBox->isChecked())
        pgr::PgConfig::getInstance()->setConfig(QString::fromLatin1(pgr::keys::showAdoptionsModal),
                                                QStringLiteral("USER_DONT_SHOW"));
    close();
}

void TextAndPictureDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    DialogRequest request = DialogRequest::of(this, QStringLiteral("TextAndPictureDialog"), ui->message->text());
    request.type = m_type;
    // isHidden() tells the box's own setting, whether or not the dialog is on screen.
    request.checkBoxShown = !ui->checkBox->isHidden();
    request.picture = m_picture;
    DialogResponder::dialogShown(request, [this](const DialogAnswer& answer) {
        // click() toggles, so a box already ticked is left alone; an answer without a tick never
        // clears it.
        if (answer.tick && !ui->checkBox->isHidden() && !ui->checkBox->isChecked())
            ui->checkBox->click();
    });
}
