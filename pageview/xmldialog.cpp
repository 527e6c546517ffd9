/*
 * Builds a dialog around a read-only text box, filled by setText and read back by getText, both as
 * plain text.
 */
#include "pageview/xmldialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QTextEdit>
#include <QVBoxLayout>

XmlDialog::XmlDialog(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("XmlDialog"));
    resize(669, 666);
    setWindowTitle(QCoreApplication::translate("XmlDialog", "Dialog"));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    verticalLayout_2 = new QVBoxLayout(frame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    xmlEdit = new QTextEdit(frame);
    xmlEdit->setObjectName(QStringLiteral("xmlEdit"));
    // This stops only the user's typing: text can still be selected and copied, and setText still
    // works.
    xmlEdit->setReadOnly(true);
    verticalLayout_2->addWidget(xmlEdit);
    verticalLayout->addWidget(frame);
    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Close);
    verticalLayout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Close has the reject role, so clicking it arrives here. Rejecting only hides the dialog,
    // which can then be filled and shown again.
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void XmlDialog::setText(const QString& text)
{
    // Plain text: a configuration file comes from a download, and rich-text
    // detection would render (or fetch) what it names.
    xmlEdit->setPlainText(text);
}

// Returns the editor's own version of the text, which may differ from what was set: a "\r\n" line
// end comes back as "\n".
QString XmlDialog::getText() const
{
    return xmlEdit->toPlainText();
}
