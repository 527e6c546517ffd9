/*
 * Builds the form with which a user reports a problem, and holds its contents until the owner
 * collects them. The constructor first saves a picture of the parent widget, then lets setupUi
 * create the widgets, then connects the buttons and sets the fonts. The form sends nothing itself:
 * its buttons emit signals, and the owner reads the text, the screenshot path and the log choice
 * through the getters. The picture lasts as long as the form, so it must be used before the form
 * is destroyed.
 */
#include "analytics/errorreporting.h"

#include "analytics/analyticslog.h"
#include "foundation/model.h"
#include "foundation/resourcemanager.h"
#include "guards/guardedtextedit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Looks the text up under the context "ErrorReporting"; a text without a translation comes back as
// written.
QString tr(const char* text)
{
    return QCoreApplication::translate("ErrorReporting", text);
}

// A new QSizePolicy starts without the height-for-width flag, so the widget's own flag is carried
// over instead of being lost.
void setPolicy(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    QSizePolicy policy(horizontal, vertical);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

QCheckBox* reportCheckBox(QWidget* parent, const char* name, const char* text)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    // The right-to-left layout puts the box to the right of its text.
    box->setLayoutDirection(Qt::RightToLeft);
    // Qt's style sheets call the text colour "color".
    box->setStyleSheet(QStringLiteral("QCheckBox {\n    spacing: 10px;\n    color:#000000;\n}\n\n"
                                      "QCheckBox::indicator {\n    width: 20px;\n    height: 20px;\n}\n"));
    box->setText(tr(text));
    return box;
}

} // namespace

// Widgets and layouts get a parent as they are made or added, so Qt owns them and this class keeps
// plain pointers that it must not delete.
void Ui_ErrorReporting::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("ErrorReporting"));
    form->resize(600, 520);
    // With the Ignored vertical policy the form's size hint does not count and it takes whatever
    // height is available.
    setPolicy(form, QSizePolicy::Expanding, QSizePolicy::Ignored);
    // An alpha of 153 out of 255 is 60 percent black. A style without a selector also applies to
    // the child widgets, so the panel below has to set its own background to be white.
    form->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,153)"));
    form->setWindowTitle(tr("Form"));

    auto* gridLayout_2 = new QGridLayout(form);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    gridFrame = new QFrame(form);
    gridFrame->setObjectName(QStringLiteral("gridFrame"));
    setPolicy(gridFrame, QSizePolicy::Expanding, QSizePolicy::Expanding);
    gridLayout_2->addWidget(gridFrame, 0, 0);

    auto* gridLayout = new QGridLayout(gridFrame);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // Only the left and top margins are fixed at 12; the other two stay as the current style gives
    // them.
    const QMargins margins = gridLayout->contentsMargins();
    gridLayout->setContentsMargins(12, 12, margins.right(), margins.bottom());
    verticalFrame = new QFrame(gridFrame);
    verticalFrame->setObjectName(QStringLiteral("verticalFrame"));
    setPolicy(verticalFrame, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalFrame->setMinimumSize(550, 400);
    verticalFrame->setMaximumSize(500, 400);
    verticalFrame->setStyleSheet(QStringLiteral("color: #959595; background-color: white;"));
    gridLayout->addWidget(verticalFrame, 0, 0);

    auto* verticalLayout = new QVBoxLayout(verticalFrame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(12, 12, 12, 12);

    titleBar = new QFrame(verticalFrame);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    setPolicy(titleBar, QSizePolicy::Expanding, QSizePolicy::Fixed);
    titleBar->setMinimumSize(310, 50);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setObjectName(QStringLiteral("TitleBar"));
    titleRow->setContentsMargins(12, 12, 12, 12);
    label = new QLabel(titleBar);
    label->setObjectName(QStringLiteral("label"));
    QFont titleFont = label->font();
    titleFont.setPointSize(20);
    titleFont.setWeight(QFont::Bold);
    titleFont.setStrikeOut(false);
    label->setFont(titleFont);
    label->setStyleSheet(QStringLiteral("color:black;"));
    label->setText(tr("SEGNALA UN PROBLEMA"));
    titleRow->addWidget(label);
    titleRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    closeButton = new QPushButton(titleBar);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    setPolicy(closeButton, QSizePolicy::Fixed, QSizePolicy::Fixed);
    closeButton->setMinimumSize(40, 30);
    closeButton->setIconSize(QSize(40, 30));
    closeButton->setFlat(true);
    // The picture is drawn by the style sheet and not set as an icon, so hovering swaps it without
    // any code.
    closeButton->setStyleSheet(
        QStringLiteral("QPushButton{border:none; margin:0px; image: url(:/icons/Close_panel.png);}"
                       "QPushButton:hover{border:none; margin:0px; "
                       "image: url(:/icons/Close_panel_over.png);}"));
    titleRow->addWidget(closeButton);
    verticalLayout->addWidget(titleBar);

    auto* verticalLayout_5 = new QVBoxLayout();
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout->addLayout(verticalLayout_5);

    label_2 = new QLabel(verticalFrame);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setStyleSheet(QStringLiteral("padding-left: 10px;"));
    label_2->setWordWrap(true);
    label_2->setText(tr("<html><head/><body><p>Che cosa succede? Scrivilo qui sotto.<br/>Includi anche lo screenshot: "
                        "acquisiremo l\u2019immagine della pagina e per noi sarà più facile risolvere il "
                        "problema.</p></body></html>"));
    verticalLayout->addWidget(label_2);

    auto* verticalFrame_1 = new QFrame(verticalFrame);
    verticalFrame_1->setObjectName(QStringLiteral("verticalFrame_1"));
    auto* verticalLayout_2 = new QVBoxLayout(verticalFrame_1);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    // The message is sent as plain text: what is pasted or dropped loses its formatting.
    messageText = new pgr::GuardedTextEdit(verticalFrame_1);
    messageText->setAcceptRichText(false);
    messageText->setObjectName(QStringLiteral("messageText"));
    setPolicy(messageText, QSizePolicy::Expanding, QSizePolicy::Fixed);
    messageText->setMinimumSize(0, 100);
    messageText->setStyleSheet(QStringLiteral("border:0;\nbackground:#f2f2f2;\ncolor:#4a4a4a;"));
    verticalLayout_2->addWidget(messageText);

    auto* horizontalFrame = new QFrame(verticalFrame_1);
    horizontalFrame->setObjectName(QStringLiteral("horizontalFrame"));
    auto* horizontalLayout = new QHBoxLayout(horizontalFrame);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    screenView = new QFrame(horizontalFrame);
    screenView->setObjectName(QStringLiteral("screenView"));
    // The frame takes no input, and the constructor of ErrorReporting hides it after the set-up.
    screenView->setEnabled(false);
    setPolicy(screenView, QSizePolicy::Fixed, QSizePolicy::Preferred);
    screenView->setMinimumSize(140, 100);
    screenView->setFrameShape(QFrame::StyledPanel);
    screenView->setFrameShadow(QFrame::Raised);
    horizontalLayout->addWidget(screenView);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* verticalLayout_4 = new QVBoxLayout();
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    // Both boxes start unticked, so neither the screenshot nor the log is asked for unless the
    // user chooses it.
    screenShotCheck = reportCheckBox(horizontalFrame, "screenShotCheck", "Includi Screenshot");
    debuglogCheck = reportCheckBox(horizontalFrame, "debuglogCheck", "Includi i log di sistema");
    verticalLayout_4->addWidget(screenShotCheck);
    verticalLayout_4->addWidget(debuglogCheck);
    horizontalLayout_2->addLayout(verticalLayout_4);
    horizontalLayout->addLayout(horizontalLayout_2);
    sendButton = new QPushButton(horizontalFrame);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setMinimumSize(100, 50);
    QFont sendFont = sendButton->font();
    sendFont.setWeight(QFont::Bold);
    sendButton->setFont(sendFont);
    sendButton->setCursor(Qt::PointingHandCursor);
    sendButton->setFlat(true);
    // The grey rule applies while the button is disabled, the state in which on_sendButton_clicked
    // leaves it once a sending has been requested.
    sendButton->setStyleSheet(QStringLiteral("QPushButton{\n\tcolor: #ffffff;\n   border: none;\n  background-color: "
                                             "#2ECC71;\n}\n\nQPushButton:disabled{\n\tcolor: #ffffff;\n   border: "
                                             "none;\n  background-color: #d7d7d7\n}"));
    sendButton->setText(tr("INVIA"));
    horizontalLayout->addWidget(sendButton);
    verticalLayout_2->addWidget(horizontalFrame);
    verticalLayout->addWidget(verticalFrame_1);
}

ErrorReporting::ErrorReporting(QWidget* parent) : QWidget(parent), ui(new Ui_ErrorReporting)
{
    // The page the user was looking at: the form is not on screen yet.
    if (parent) {
        // Taken now and not when the box is ticked, because by then the form would be in the
        // picture. It is therefore made whether or not it is wanted, and getFile decides if its
        // path is handed out.
        const QPixmap picture = parent->grab(QRect(QPoint(0, 0), parent->size()));
        // A new id in the name keeps several forms from overwriting each other's picture.
        m_screenshotPath = pgr::ResourceManager().getTmpDir().absoluteFilePath(
            QStringLiteral("ErrorReportingScreenshot_") + pgr::Model::newPgrId() + QStringLiteral(".jpg"));
        if (!picture.save(m_screenshotPath, "JPG"))
            qCInfo(pgr::lcAnalytics) << "problem report: the screenshot was not saved" << m_screenshotPath;
    }
    // The dimming is the form's style sheet as its frame, which covers the whole form,
    // draws it: the form does not draw it as well, which would darken the window twice
    // over and hide the pages under it.
    ui->setupUi(this);
    ui->screenView->hide();
    // setupUi does not call connectSlotsByName, so in spite of the slots' names these are the only
    // connections; adding that call would run each slot twice for one click.
    connect(ui->closeButton, &QPushButton::clicked, this, &ErrorReporting::on_closeButton_clicked);
    connect(ui->sendButton, &QPushButton::clicked, this, &ErrorReporting::on_sendButton_clicked);

    // These fonts replace what setupUi left, so they must be set after it; the style sheet of the
    // title sets only its colour and leaves the font alone.
    QFont titleFont(QStringLiteral("IBM Plex Sans"), 20, QFont::Bold);
    titleFont.setStyle(QFont::StyleNormal);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    ui->label->setFont(titleFont);
    QFont textFont(QStringLiteral("IBM Plex Sans"), 11);
    textFont.setStyle(QFont::StyleNormal);
    textFont.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    ui->label_2->setFont(textFont);
    ui->messageText->setFont(textFont);
}

ErrorReporting::~ErrorReporting()
{
    // The path is empty when the form was made without a parent, and then there is no file to
    // remove.
    if (!m_screenshotPath.isEmpty())
        QFile::remove(m_screenshotPath);
    // Frees only the holder of the pointers; the widgets are children of the form and go with
    // QWidget's destructor.
    delete ui;
}

QString ErrorReporting::text() const
{
    return ui->messageText->toPlainText();
}

bool ErrorReporting::hasToIncludeScreenshot() const
{
    return ui->screenShotCheck->isChecked();
}

bool ErrorReporting::hasToIncludeDebuglog() const
{
    return ui->debuglogCheck->isChecked();
}

QString ErrorReporting::getFile() const
{
    // An empty result means no picture: either the box is not ticked or the form had no parent to
    // photograph.
    return hasToIncludeScreenshot() ? m_screenshotPath : QString();
}

void ErrorReporting::on_closeButton_clicked()
{
    // The form stays as it is; hiding or deleting it is left to the receiver of the signal.
    Q_EMIT closeWindowRequested();
}

void ErrorReporting::on_sendButton_clicked()
{
    // Spaces and line breaks count as a description.
    if (text().isEmpty()) {
        // Leaves with the button still enabled, so the user can write something and try again.
        Q_EMIT formUncompleteError();
        return;
    }
    // Disabled before the signal, so that a second click cannot repeat the request; nothing in
    // this class enables it again.
    ui->sendButton->setEnabled(false);
    Q_EMIT sendRequested();
}
