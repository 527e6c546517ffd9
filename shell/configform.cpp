/*
 * Builds a small settings form and fills it from the global API manager, if there is one. Only the
 * offline box has an effect: each change goes straight to the shared network manager, without
 * waiting for the save button. That button merely emits a signal, so the form's owner has to take
 * the form off the screen.
 */
#include "shell/configform.h"

#include "account/apiv5manager.h"
#include "foundation/globals.h"
#include "foundation/namsingleton.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ConfigForm::ConfigForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(QStringLiteral("Form"));
    resize(408, 254);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QWidget\n{\nbackground-color:white;\n}"));
    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    column->addWidget(frame);
    auto* form = new QFormLayout(frame);
    form->setObjectName(QStringLiteral("formLayout"));
    // The frame owns each label; the form layout only places it.
    auto label = [frame](const char* name, const QString& text) {
        auto* made = new QLabel(text, frame);
        made->setObjectName(QLatin1String(name));
        return made;
    };
    m_serverLineEdit = new QLineEdit(frame);
    m_serverLineEdit->setObjectName(QStringLiteral("serverLineEdit"));
    form->setWidget(0, QFormLayout::LabelRole, label("label", QStringLiteral("Server Url")));
    form->setWidget(0, QFormLayout::FieldRole, m_serverLineEdit);
    m_novactorModeCheckBox = new QCheckBox(frame);
    m_novactorModeCheckBox->setObjectName(QStringLiteral("novactorModeCheckBox"));
    // Rows 1 and 2 are not used; QFormLayout adds the empty rows needed to reach row 3.
    form->setWidget(3, QFormLayout::LabelRole, label("label_2", QStringLiteral("Modalità redazione")));
    form->setWidget(3, QFormLayout::FieldRole, m_novactorModeCheckBox);
    m_offlineCheckBox = new QCheckBox(frame);
    m_offlineCheckBox->setObjectName(QStringLiteral("offlineCheckBox"));
    form->setWidget(4, QFormLayout::LabelRole, label("label_3", QStringLiteral("Modalità Offline")));
    form->setWidget(4, QFormLayout::FieldRole, m_offlineCheckBox);
    m_saveButton = new QPushButton(QStringLiteral("Salva"), frame);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    form->setWidget(5, QFormLayout::LabelRole, m_saveButton);

    connect(m_saveButton, &QPushButton::clicked, this, &ConfigForm::on_saveButton_clicked);
    connect(m_offlineCheckBox, &QCheckBox::toggled, this, &ConfigForm::on_offlineCheckBox_toggled);

    // Filled after the connections: a client that is offline ticks the box, and
    // the tick itself puts the shared network manager offline.
    if (ApiV5Manager* api = Globals::apiManager) {
        // Without a manager the address stays empty and the offline box unticked.
        m_serverLineEdit->setText(api->serverURL().toString());
        // The box starts unticked, so setChecked(true) is a real change and emits toggled(). For
        // an online client the box is left alone and setOfflineMode(false) is not called.
        if (!api->online())
            m_offlineCheckBox->setChecked(true);
    }
}

void ConfigForm::on_saveButton_clicked()
{
    Q_EMIT configClosed();
}

void ConfigForm::on_offlineCheckBox_toggled(bool checked)
{
    // Also reached from the constructor through setChecked(). Nothing here takes the mode back
    // when the form goes away.
    pgr::NAMSingleton::getInstance()->setOfflineMode(checked);
}
