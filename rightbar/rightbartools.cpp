// The right bar's tool button, option buttons and clip counter, following the
// current tool of Globals.
#include "foundation/globals.h"
#include "rightbar/clipswidget.h"
#include "rightbar/optionswidget.h"
#include "rightbar/rightbarwidget.h"
#include "ui_rightbarwidget.h"

#include <QPushButton>
#include <QTimer>

namespace {
// showTool clears this style again when the same button has to show an option icon.
const QString kRightBarClipCounterStyle =
    QStringLiteral("margin: 17px 12px 17px 12px; width: 50px; height: 50px; border:none; "
                   "background-image:url(:/icons/Risorse.png); background-repeat: none; "
                   "background-position: center center; color: red ");
} // namespace

void RightBarWidget::hideOptionButtons()
{
    // optionButton counts from 1 and returns null outside 1 to 4, and the result is used
    // unchecked, so these bounds have to match its switch.
    for (int n = 1; n <= 4; ++n)
        optionButton(n)->hide();
}

void RightBarWidget::on_toolButton_clicked()
{
    // Only "select" leads to "hand"; every other current tool, "hand" included, leads back to
    // "select". The button's icon is not touched here: it follows from the change signal of
    // Globals, in on_currentToolChanged.
    const bool select = Globals::getInstance()->getCurrentTool().getName() == QLatin1String("select");
    Globals::getInstance()->setCurrentTool(select ? QStringLiteral("hand") : QStringLiteral("select"));
}

void RightBarWidget::on_currentToolChanged()
{
    const QString name = Globals::getInstance()->getCurrentTool().getName();
    closePopups();
    hideOptionButtons();
    // Read before the insert below, so the icon comes from the entry stored so far. A name without
    // an entry yields a default ToolConfig here.
    const pgr::ToolConfig stored = m_toolSettings.value(name);
    if (name == QLatin1String("hand"))
        m_ui->toolButton->setIcon(QIcon(QStringLiteral(":/icons/Drag_over.png")));
    else if (name == QLatin1String("select"))
        m_ui->toolButton->setIcon(QIcon(QStringLiteral(":/icons/Arrow_cursor_over.png")));
    else
        m_ui->toolButton->setIcon(stored.getIcon());
    m_ui->toolButton->show();
    // A tool of the book comes back with the options the current tool carries (a
    // tool picked from the palette brings the book's own again).
    if (m_toolSettings.contains(name)) {
        // A tool without an entry skips this block, so its option buttons stay hidden as
        // hideOptionButtons left them.
        m_toolSettings.insert(name, Globals::getInstance()->getCurrentTool());
        showTool(m_toolSettings.value(name));
    }
}

void RightBarWidget::showClipCounter(ClipsWidget* panel, const QString& kind)
{
    // The counter borrows the first option button, which on_toolconf1Button_clicked then treats as
    // the switch of the clips panel.
    QPushButton* button = m_ui->toolconf1Button;
    button->setIcon(QIcon());
    button->setStyleSheet(kRightBarClipCounterStyle);
    // refreshClips both refreshes the panel and returns the number to show, so three clips give
    // "3"; without a panel the button shows 0.
    button->setText(QString::number(panel ? panel->refreshClips(kind, QString()) : 0));
    button->show();
}

void RightBarWidget::showTool(pgr::ToolConfig tool)
{
    Q_EMIT updateView();
    // Kept for later clicks: button n stands for group n - 1 of this list, both in
    // toggleOptionPopup and in on_optionChanged.
    m_optionGroups = tool.getConfigGroups();
    const QString name = tool.getName();
    // The two clip tools use button 1 as a counter and return before the loop, so buttons 2 to 4
    // stay hidden even if the tool has groups.
    if (name == QLatin1String("clipping")) {
        showClipCounter(m_clipsPanel, name);
        return;
    }
    if (name == QLatin1String("mediaclipping")) {
        showClipCounter(m_mediaClipsPanel, name);
        return;
    }
    // A fifth and later group gets no button.
    for (int n = 1; n <= 4 && n <= m_optionGroups.size(); ++n) {
        QPushButton* button = optionButton(n);
        // Button 1 may still carry the number and the style sheet of the clip counter; both have
        // to go before it shows an option icon.
        button->setText(QString());
        button->setStyleSheet(QString());
        button->setIcon(tool.getSelectedConfigIcon(m_optionGroups.at(n - 1)));
        button->show();
    }
}

void RightBarWidget::toggleClipsPanel(ClipsWidget* panel, const QString& kind)
{
    Q_EMIT forceCloseCallout();
    // isHidden tells whether the panel itself was hidden, whatever the state of its parent, so
    // each call flips it. The refresh below runs on closing as well as on opening.
    panel->setVisible(panel->isHidden());
    panel->raise();
    panel->refreshClips(kind, QString());
    doPopupPositioning();
}

void RightBarWidget::toggleOptionPopup(int n)
{
    // A reference to the slot in the array, so the assignments below change the member itself. n
    // must be 1 to 4.
    QPointer<OptionsWidget>& popup = m_optionPopups[n - 1];
    if (popup) {
        popup->hide();
        popup->deleteLater();
        // Cleared at once, because deleteLater frees the strip only from the event loop and a
        // click before that must find the slot empty.
        popup.clear();
        return;
    }
    if (!parentWidget())
        return;
    // Has to come before the new strip is stored, since closing the popups also releases the
    // strips in the slots.
    closePopups();
    auto* strip = new OptionsWidget(parentWidget());
    popup = strip;
    connect(strip, &OptionsWidget::optionChanged, this, &RightBarWidget::on_optionChanged);
    const QString name = Globals::getInstance()->getCurrentTool().getName();
    // Both lookups tolerate a miss: an unknown tool gives a default ToolConfig, and a button
    // beyond the last group gives an empty group name.
    strip->setToolConfig(m_toolSettings.value(name), m_optionGroups.value(n - 1));
    doPopupPositioning();
    strip->show();
}

void RightBarWidget::on_toolconf1Button_clicked()
{
    // A clips panel is toggled only if the tool matches and its panel exists; every other case
    // goes to the first option strip.
    const QString name = Globals::getInstance()->getCurrentTool().getName();
    if (name == QLatin1String("clipping") && m_clipsPanel)
        toggleClipsPanel(m_clipsPanel, name);
    else if (name == QLatin1String("mediaclipping") && m_mediaClipsPanel)
        toggleClipsPanel(m_mediaClipsPanel, name);
    else
        toggleOptionPopup(1);
}

void RightBarWidget::on_toolconf2Button_clicked()
{
    toggleOptionPopup(2);
}

void RightBarWidget::on_toolconf3Button_clicked()
{
    toggleOptionPopup(3);
}

void RightBarWidget::on_toolconf4Button_clicked()
{
    toggleOptionPopup(4);
}

void RightBarWidget::on_optionChanged(QString group, int index)
{
    closePopups();
    const QString name = Globals::getInstance()->getCurrentTool().getName();
    // The entry is made by hand because operator[] would insert one without a name.
    if (!m_toolSettings.contains(name)) {
        pgr::ToolConfig empty;
        empty.setName(name);
        m_toolSettings.insert(name, empty);
    }
    // A reference into the map, so the choice is remembered for this tool until setVolume clears
    // the settings.
    pgr::ToolConfig& tool = m_toolSettings[name];
    tool.selectConfigItem(group, index);
    const QIcon icon = tool.getSelectedConfigIcon(group);
    for (int n = 1; n <= 4 && n <= m_optionGroups.size(); ++n) {
        if (m_optionGroups.at(n - 1) == group)
            optionButton(n)->setIcon(icon);
    }
    // Globals gets a copy, because the change signal leads to on_currentToolChanged, which writes
    // to the very map entry that the reference points to.
    Globals::getInstance()->setCurrentTool(pgr::ToolConfig(tool));
}

void RightBarWidget::on_clipsUpdated()
{
    scheduleCounterUpdate();
}

void RightBarWidget::on_clipDeleted(QString pgrid)
{
    Q_EMIT clipDeleted(pgrid);
    scheduleCounterUpdate();
}

// One timer per report, never merged: two reports refresh the counter twice.
void RightBarWidget::scheduleCounterUpdate()
{
    // The bar is the parent, so a timer still pending when the bar is destroyed goes with it and
    // cannot fire into a dead object.
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("clipCounterTimer"));
    timer->setSingleShot(true);
    timer->setInterval(220);
    connect(timer, &QTimer::timeout, this, &RightBarWidget::updateCounter);
    // Connected after updateCounter and therefore called after it; each timer removes itself once
    // it has done its work.
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start();
}

void RightBarWidget::updateCounter()
{
    // The tool is read when the timer fires, not when it was started. If the user has moved to a
    // tool without clips in the meantime, nothing is written and no number lands on an option
    // button.
    const QString name = Globals::getInstance()->getCurrentTool().getName();
    if (name == QLatin1String("clipping") && m_clipsPanel)
        m_ui->toolconf1Button->setText(QString::number(m_clipsPanel->refreshClips(name, QString())));
    else if (name == QLatin1String("mediaclipping") && m_mediaClipsPanel)
        m_ui->toolconf1Button->setText(QString::number(m_mediaClipsPanel->refreshClips(name, QString())));
}
