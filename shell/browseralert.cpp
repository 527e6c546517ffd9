/*
 * Builds a dimmed sheet with a white card on it, holding a close button, an explanation, a
 * screenshot, a link and a checkbox. Closing hides the sheet and then emits a signal, while the
 * checkbox writes its setting the moment it is toggled, so neither depends on the other. The
 * stored setting is not read here: the decision to show the notice is left to the code that
 * creates it.
 */
#include "shell/browseralert.h"

#include "foundation/pgconfig.h"
#include "foundation/settingskeys.h"
#include "foundation/uihelpers.h"
#include "shell/shelllog.h"
#include "shell/shellsettings.h"

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The parent owns the frame, but the caller still has to add it to a layout.
QFrame* alertFrame(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

} // namespace

BrowserAlert::BrowserAlert(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BrowserAlert"));
    setWindowTitle(QStringLiteral("Form"));
    // Only a starting size: nothing here follows the parent's, so the owner has to fit the notice
    // to the window, and again after a resize.
    resize(800, 600);
    // A child widget paints its style sheet's background only with this set.
    setAttribute(Qt::WA_StyledBackground, true);
    // Alpha 153 of 255 is 60 % black. The rule has no selector, so child widgets take it too
    // unless they set their own background, as the card does.
    setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,153)"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    // The dark backdrop reaches the window's edges.
    grid->setContentsMargins(0, 0, 0, 0);
    QFrame* frame = alertFrame(this, "frame");
    frame->setMinimumSize(340, 80);
    grid->addWidget(frame, 0, 0);
    auto* centre = new QGridLayout(frame);
    centre->setObjectName(QStringLiteral("gridLayout_2"));

    QFrame* card = alertFrame(frame, "verticalFrame");
    // With margins of 15 on both sides, 530 leaves 500 for the content, just enough for the
    // 496-wide screenshot.
    card->setFixedSize(530, 540);
    card->setStyleSheet(QStringLiteral("color: #959595; background-color: white;"));
    centre->addWidget(card, 0, 0, Qt::AlignCenter);
    auto* column = new QVBoxLayout(card);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(5);
    column->setContentsMargins(15, 15, 15, 15);

    QFrame* titlebar = alertFrame(card, "titlebar");
    titlebar->setMinimumHeight(30);
    titlebar->setMaximumHeight(30);
    auto* titleRow = new QHBoxLayout(titlebar);
    titleRow->setObjectName(QStringLiteral("horizontalLayout"));
    titleRow->setSpacing(0);
    titleRow->setContentsMargins(0, 0, 0, 0);
    // The expanding spacer takes the row's free width and pushes the close button to the right
    // edge.
    titleRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_closeButton = new QPushButton(titlebar);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFlat(true);
    m_closeButton->setMinimumSize(40, 30);
    m_closeButton->setIconSize(QSize(40, 30));
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton\n{\n    border: none;\n    image: "
                                                "url(\":/icons/Close_panel.png\");\n\tmargin: 0px 0px 0px 0px;\n}\n\n"
                                                "QPushButton:hover\n{\n    border: none;\n    image: "
                                                "url(\":/icons/Close_panel_over.png\");\n\tmargin: 0px 0px 0px "
                                                "0px;\n}"));
    titleRow->addWidget(m_closeButton);
    column->addWidget(titlebar);

    QFrame* body = alertFrame(card, "frame_2");
    body->setLineWidth(0);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setObjectName(QStringLiteral("verticalLayout"));
    bodyColumn->setSpacing(10);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    auto* label1 = new QLabel(body);
    label1->setObjectName(QStringLiteral("label1"));
    label1->setStyleSheet(QStringLiteral("color:#4a4a4a;\nmargin-bottom: 5px;"));
    label1->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);
    label1->setWordWrap(true);
    label1->setText(QStringLiteral(
        "<html><head/><body><p>Stai per aprire un contenuto HTML che, su alcuni computer, potrebbe non funzionare "
        "correttamente. Ma non temere!</p><p>Se hai problemi, puoi cliccare sul pulsante “Apri nel browser”  "
        "(guarda l’immagine): il contenuto si visualizzerà nel tuo browser predefinito.</p></body></html>"));
    label1->setFont(getPgrRegularFont(12));
    bodyColumn->addWidget(label1);
    auto* screenshot = new QPushButton(body);
    screenshot->setObjectName(QStringLiteral("screenshot"));
    screenshot->setFlat(true);
    screenshot->setFixedSize(496, 276);
    screenshot->setStyleSheet(QStringLiteral("border: 3px solid #4a4a4a;"));
    screenshot->setIcon(QIcon(QStringLiteral(":/tutorial/browser/browser.png")));
    // The picture gets what the 3-pixel border leaves: 496 - 2 * 3 = 490 and 276 - 2 * 3 = 270.
    // Change size, border and icon size together.
    screenshot->setIconSize(QSize(490, 270));
    bodyColumn->addWidget(screenshot, 0, Qt::AlignVCenter);
    bodyColumn->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* label2 = new QLabel(body);
    label2->setObjectName(QStringLiteral("label2"));
    label2->setMinimumHeight(30);
    label2->setStyleSheet(QStringLiteral("margin-top: 5px;\ncolor:#4a4a4a;"));
    label2->setWordWrap(true);
    label2->setMargin(0);
    label2->setIndent(0);
    label2->setOpenExternalLinks(true);
    // Adjacent literals are joined at compile time, so PGR_SITE_URL has to stay a string literal.
    const QString page = QStringLiteral(PGR_SITE_URL "/browser");
    // One arg() call fills both %1 marks, the link's target and its visible text.
    label2->setText(
        QStringLiteral("<html><head/><body><p>Per maggiori informazioni, consulta <a href=\"%1\"><span "
                       "style=\" text-decoration: underline; color:#0000ff;\">%1.</span></a></p></body></html>")
            .arg(page));
    label2->setFont(getPgrRegularFont(12));
    bodyColumn->addWidget(label2);
    QFrame* tickRow = alertFrame(body, "frame_3");
    auto* tickLayout = new QHBoxLayout(tickRow);
    tickLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    tickLayout->setContentsMargins(0, 0, 0, 0);
    m_showing = new QCheckBox(QStringLiteral("Non mostrare più"), tickRow);
    m_showing->setObjectName(QStringLiteral("showing"));
    m_showing->setFont(getPgrBoldFont(12));
    tickLayout->addWidget(m_showing);
    bodyColumn->addWidget(tickRow);
    column->addWidget(body, 0, Qt::AlignHCenter);

    // These slot names also match QMetaObject::connectSlotsByName(); calling that as well would
    // run each slot twice.
    connect(m_closeButton, &QPushButton::clicked, this, &BrowserAlert::on_closeButton_clicked);
    connect(m_showing, &QCheckBox::toggled, this, &BrowserAlert::on_showing_toggled);
}

void BrowserAlert::on_closeButton_clicked()
{
    qCDebug(lcShell) << "close button clicked";
    // Hidden, not deleted: the owner can show the same notice again, with the checkbox as it was
    // left.
    hide();
    // A directly connected receiver still runs inside the button's click, so it should remove the
    // notice with deleteLater(), not delete.
    Q_EMIT browerAlertClosed();
}

void BrowserAlert::on_showing_toggled(bool checked)
{
    qCDebug(lcShell) << "showing toogle";
    qCDebug(lcShell) << "set browser alert";
    // Inverted, because the box means "do not show again" and the setting means "show": ticking
    // stores 0, unticking stores 1 again.
    pgr::PgConfig::getInstance()->setConfig(QString::fromLatin1(pgr::keys::browserAlert), checked ? 0 : 1);
}
