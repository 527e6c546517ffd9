/*
 * Turns the left bar's form into a bar that the page steers by a set of feature bits. The
 * constructor settles once which buttons are visible and forwards presses as the widget's own
 * signals; highlightButton can then be called any number of times to move the checked marks. Both
 * go through a table that pairs a button with its bit, so a new feature button needs an entry in
 * each of them, and a connection.
 */
#include "kitaboo/kitabooleftbarwidget.h"

#include "catalog/user.h"
#include "foundation/globals.h"
#include "kitaboo/kitaboolog.h"

#include "ui_leftbarwidget.h"

#include <QPushButton>

namespace {

// The local user record's name; "anonymous" when it cannot be read.
QString localUserName()
{
    // A failed lookup gives the same text the constructor compares against, so a missing user
    // record hides the report button instead of stopping the page.
    try {
        return pgr::User().findById(1).getUserName();
    } catch (...) {
        return QStringLiteral("anonymous");
    }
}

} // namespace

KitabooLeftBarWidget::KitabooLeftBarWidget(int features, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::LeftBarWidget>())
{
    // The button pointers of the form are set by setupUi; the tables and connections below would
    // read unset pointers before it.
    m_ui->setupUi(this);
    const std::pair<QPushButton*, int> shown[] = {
        {m_ui->homeButton, Home}, {m_ui->backButton, Back},
        {m_ui->tocButton, Toc},   {m_ui->blackboardButton, Blackboard},
        {m_ui->mapsButton, Maps}, {m_ui->syncButton, Sync},
    };
    // With features 5 (Home and Toc), 5 & 4 shows the contents button and 5 & 2 is 0, which hides
    // the back button.
    for (const auto& [button, bit] : shown)
        button->setVisible(features & bit);
    // Kept out of the table because its bit alone is not enough to show it.
    m_ui->flipbarButton->setVisible((features & Flipbar) && !Globals::dvdMode);
    m_ui->reportButton->setVisible(localUserName() != QLatin1String("anonymous"));

    // On press, not on release: the page answers before the mouse comes up.
    connect(m_ui->homeButton, &QPushButton::pressed, this, &KitabooLeftBarWidget::homeButtonClicked);
    connect(m_ui->backButton, &QPushButton::pressed, this, &KitabooLeftBarWidget::backButtonClicked);
    connect(m_ui->tocButton, &QPushButton::pressed, this, &KitabooLeftBarWidget::tocButtonClicked);
    connect(m_ui->blackboardButton, &QPushButton::pressed, this, &KitabooLeftBarWidget::blackboardButtonClicked);
    connect(m_ui->mapsButton, &QPushButton::pressed, this, &KitabooLeftBarWidget::mapsButtonClicked);
    connect(m_ui->syncButton, &QPushButton::pressed, this, &KitabooLeftBarWidget::syncButtonClicked);
    connect(m_ui->flipbarButton, &QPushButton::pressed, this, &KitabooLeftBarWidget::flipbarButtonClicked);
    connect(m_ui->reportButton, &QPushButton::pressed, this, &KitabooLeftBarWidget::reportButtonClicked);
    connect(m_ui->supportButton, &QPushButton::pressed, this, &KitabooLeftBarWidget::supportButtonClicked);
}

// Defined here, where the form class is complete: the unique_ptr cannot delete the type that the
// header only declares.
KitabooLeftBarWidget::~KitabooLeftBarWidget() = default;

void KitabooLeftBarWidget::highlightButton(KitabooLeftBarWidget::Features features)
{
    // The argument may hold several bits at once, such as 68 for Toc and Flipbar, which is no
    // named value of the enum.
    const int bits = int(features);
    qCDebug(lcKitaboo) << "HIGHLIGHTBUTTON: " << bits;
    qCDebug(lcKitaboo) << "TOC:" << (bits & Toc) << "MAPS:" << (bits & Maps) << "FLIPBAR:" << (bits & Flipbar);
    const std::pair<QPushButton*, int> checked[] = {
        {m_ui->homeButton, Home},       {m_ui->backButton, Back},
        {m_ui->tocButton, Toc},         {m_ui->blackboardButton, Blackboard},
        {m_ui->mapsButton, Maps},       {m_ui->syncButton, Sync},
        {m_ui->flipbarButton, Flipbar},
    };
    for (const auto& [button, bit] : checked)
        button->setChecked(bits & bit);
}
