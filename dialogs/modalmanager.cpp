/*
 * Lays a dimming frame over the parent's area and on it one panel, whose label, stop button and
 * bar each setup call rearranges. The download panel stays until its owner acts, its caption
 * rebuilt from a hidden label that keeps the name. The clip and annotation panels run a timed fade
 * that ends in finished(), while the map dialog takes the panel's place and reports through its
 * own signals. endOnInput() adds an application-wide event filter that can emit finished()
 * earlier.
 */
#include "dialogs/modalmanager.h"

#include "foundation/globals.h"
#include "foundation/uihelpers.h"
#include "dialogs/dialogslog.h"

#include <QApplication>
#include <QDebug>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

namespace {

// The download panel's bar is as wide as its caption when it reaches 100%.
constexpr int modalBarWidth = 390;

ModalManager::MapNodesDialogCreator& modalMapNodesDialogCreator()
{
    static ModalManager::MapNodesDialogCreator creator;
    return creator;
}

} // namespace

ModalManager::ModalManager(QWidget* parent) : QWidget(parent)
{
    // Built hidden even over a parent that is not on screen yet (a child shows
    // with its parent unless it was hidden explicitly).
    hide();
    // The size is taken once. This class does not watch the parent, so a later change reaches the
    // frame only when the overlay itself is resized.
    const QSize area = parent ? parent->size() : QSize();
    // A hidden widget gets its resize event only when it is shown, so resizeEvent() does not run
    // here, before m_frame and the other children exist.
    resize(area);

    m_frame = new QFrame(this);
    m_frame->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,153);"));
    m_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frame->setGeometry(0, 0, area.width(), area.height());

    m_panel = new QWidget(m_frame);
    m_panel->setStyleSheet(QStringLiteral("color: #959595; background-color: white;"));

    m_titleLabel = new QLabel(m_panel);
    QFont font(QStringLiteral("IBM Plex Sans Condensed"));
    font.setPointSize(14);
    font.setWeight(QFont::Bold);
    font.setItalic(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    m_titleLabel->setFont(font);
    m_titleLabel->setFrameShape(QFrame::NoFrame);
    m_titleLabel->setFrameShadow(QFrame::Plain);
    // Its captions name what comes down (a book's resource): words, never markup.
    m_titleLabel->setTextFormat(Qt::PlainText);

    m_stopButton = new QPushButton(m_panel);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setMaximumSize(30, 30);
    m_stopButton->setMouseTracking(true);
    m_stopButton->setStyleSheet(QStringLiteral("border-radius:12px;"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/Close_panel_over@2x.png"), QSize(), QIcon::Normal, QIcon::Off);
    m_stopButton->setIcon(icon);
    m_stopButton->setIconSize(QSize(40, 30));
    m_stopButton->setFlat(true);
    m_stopButton->setDefault(false);
    m_stopButton->setCursor(Qt::PointingHandCursor);
    placeStopButton();
    connect(m_stopButton, &QPushButton::clicked, this, &ModalManager::stopButton_clicked);
}

void ModalManager::setMapNodesDialogCreator(MapNodesDialogCreator creator)
{
    modalMapNodesDialogCreator() = std::move(creator);
}

// Call it after the label has its final size. For the download panel, 400 x 80 around a 390 x 76
// caption, an overlay of 1000 x 600 gives the position (305, 262).
void ModalManager::centerPanel()
{
    // Centred by the caption's size, which the panels below are built around.
    m_panel->move((width() - m_titleLabel->width()) / 2, (height() - m_titleLabel->height()) / 2);
}

// Keeps the button flush with the panel's right edge and leaves its y alone, so it must follow any
// change of the panel's width. A button 30 wide on the 400-pixel panel lands at x 370.
void ModalManager::placeStopButton()
{
    m_stopButton->move(m_panel->width() - m_stopButton->width(), m_stopButton->y());
}

// Has an effect only while the panel's size is free: once setupDownloadUI() has fixed it at 400 x
// 80, this resize is held to that size.
void ModalManager::fitPanelToLabel()
{
    m_panel->resize(m_titleLabel->size());
}

// Can run again on the same overlay: the hidden label and the bar are looked up by object name and
// made only once, while the name, the caption and the bar's width start afresh.
void ModalManager::setupDownloadUI(const QString& name)
{
    // downloadProgress() finds the caption by this name, which it does not have before this call.
    m_titleLabel->setObjectName(QStringLiteral("progressLabel"));
    m_panel->setFixedSize(400, 80);

    auto* hidden = m_panel->findChild<QLabel*>(QStringLiteral("hiddenLabel"));
    if (!hidden) {
        hidden = new QLabel(m_panel);
        hidden->setObjectName(QStringLiteral("hiddenLabel"));
        hidden->setTextFormat(Qt::PlainText);
        hidden->hide();
    }
    hidden->setText(name);

    QFont font = getPgrCondensedBoldFont(14);
    font.setPointSize(12);
    m_titleLabel->setFont(font);
    m_titleLabel->setFixedSize(390, 76);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setText(QStringLiteral("SCARICAMENTO ") + name.toUpper() + QStringLiteral(" IN CORSO"));

    auto* bar = m_panel->findChild<QFrame*>(QStringLiteral("progressbar"));
    if (!bar) {
        bar = new QFrame(m_panel);
        bar->setObjectName(QStringLiteral("progressbar"));
        bar->setStyleSheet(QStringLiteral("color: #ffffff; border: none;background-color: #2ECC71;"));
    }
    bar->setGeometry(5, 65, 0, 5);
    bar->setFixedWidth(0);

    centerPanel();
    placeStopButton();
    show();
    m_frame->show();
}

void ModalManager::downloadProgress(int percent)
{
    auto* label = findChild<QLabel*>(QStringLiteral("progressLabel"));
    auto* hidden = findChild<QLabel*>(QStringLiteral("hiddenLabel"));
    auto* bar = findChild<QFrame*>(QStringLiteral("progressbar"));
    // Progress that arrives before setupDownloadUI() finds none of these children and is dropped.
    if (!label || !hidden || !bar)
        return;
    // Multiplied before dividing, as percent / 100 in integers would be 0 below 100. 50 gives 195
    // pixels and 33 gives 128 (12870 / 100, rounded down). Nothing clamps the value, so the caller
    // must keep to the range.
    bar->setFixedWidth(percent * modalBarWidth / 100);
    label->setText(QStringLiteral("SCARICAMENTO ") + hidden->text().toUpper() + QStringLiteral(" IN CORSO ") +
                   QString::number(percent) + QStringLiteral("%"));
}

// Changes only the stored name; the visible caption takes it up at the next downloadProgress().
void ModalManager::setDownloadName(const QString& name)
{
    if (auto* hidden = findChild<QLabel*>(QStringLiteral("hiddenLabel")))
        hidden->setText(name);
}

void ModalManager::hideStopButton()
{
    m_stopButton->hide();
}

// Chains three steps through callbacks and returns at once. Call it once per overlay:
// setGraphicsEffect() deletes the effect already installed, and the lambdas of an earlier fade
// still point to it.
void ModalManager::fade(int fadeIn, int hold, int fadeOut)
{
    auto* effect = new QGraphicsOpacityEffect(m_frame);
    effect->setOpacity(0);
    // The effect applies to the frame with its children, so the panel fades together with the
    // dimming.
    m_frame->setGraphicsEffect(effect);
    m_frame->show();

    auto* in = new QPropertyAnimation(effect, "opacity", this);
    in->setDuration(fadeIn);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    in->setEasingCurve(QEasingCurve::InCubic);
    connect(in, &QPropertyAnimation::finished, this, [this, effect, hold, fadeOut] {
        // With `this` as context, the timer's callback is dropped if the overlay is deleted during
        // the hold.
        QTimer::singleShot(hold, this, [this, effect, fadeOut] {
            auto* out = new QPropertyAnimation(effect, "opacity", this);
            out->setDuration(fadeOut);
            out->setStartValue(1.0);
            out->setEndValue(0.0);
            out->setEasingCurve(QEasingCurve::OutCubic);
            connect(out, &QPropertyAnimation::finished, this, &ModalManager::finished);
            out->start(QAbstractAnimation::DeleteWhenStopped);
        });
    });
    in->start(QAbstractAnimation::DeleteWhenStopped);
}

void ModalManager::performClipAnimation()
{
    m_stopButton->hide();
    m_titleLabel->setFixedSize(290, 70);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setText(QStringLiteral("CATTURA EFFETTUATA"));
    fitPanelToLabel();
    centerPanel();
    show();
    fade(500, 1000, 500);
}

void ModalManager::endOnInput()
{
    if (m_endsOnInput)
        return;
    m_endsOnInput = true;
    // Clicks now pass the overlay by, so it cannot notice them itself; the filter on the
    // application object does.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    qApp->installEventFilter(this);
}

// Only watches: the base call returns false, so the press, key or wheel turn that ends the overlay
// still reaches the widget it was meant for.
bool ModalManager::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        if (m_endsOnInput) {
            // Once: the owner releases the overlay on finished().
            m_endsOnInput = false;
            qApp->removeEventFilter(this);
            Q_EMIT finished();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ModalManager::startAnnotatedAnimation(bool active)
{
    m_stopButton->hide();
    m_titleLabel->setFixedSize(290, 76);
    m_titleLabel->setAlignment(Qt::AlignRight | Qt::AlignHCenter | Qt::AlignVCenter);
    const bool hdpi = Globals::hdpiScreen();
    QString picture;
    if (active) {
        picture = hdpi ? QStringLiteral(":/icons/Annotations_toggle-active_plus_text@2x.png")
                       : QStringLiteral(":/icons/Annotations_toggle-active_plus_text.png");
    } else {
        picture = hdpi ? QStringLiteral(":/icons/Annotations_toggle_plus_text@2x.png")
                       : QStringLiteral(":/icons/Annotations_toggle_plus_text.png");
        // The switched-off picture gets a wider label, 315 instead of 290. This has to come before
        // fitPanelToLabel(), which copies the label's size to the panel.
        m_titleLabel->setFixedWidth(315);
    }
    m_titleLabel->setPixmap(QPixmap(picture));
    fitPanelToLabel();
    centerPanel();
    show();
    // 500 + 1500 + 1000 ms: finished() comes after about three seconds, unless input ends the
    // overlay first.
    fade(500, 1500, 1000);
}

void ModalManager::setupBesWidgetUI(const QString& text)
{
    // The panel gives way to the dialog, which is centred on the overlay itself; the dimmed frame
    // stays behind it.
    m_panel->hide();
    const MapNodesDialogCreator& creator = modalMapNodesDialogCreator();
    if (!creator) {
        qCWarning(lcDialogs) << "no text-to-map dialog available";
        // Queued, so that an owner connecting finished() after this call hears it.
        QTimer::singleShot(0, this, &ModalManager::finished);
        return;
    }
    // A repeated call replaces the earlier dialog. The QPointer turns null when a dialog is
    // deleted elsewhere, and deleting null does nothing.
    delete m_mapNodesDialog;
    m_mapNodesDialog = creator(this);
    m_mapNodesDialog->setText(text);
    connect(m_mapNodesDialog, &MapNodesDialog::addNodesRequest, this, [this](const QList<QString>& lines) {
        // The nodes go out first, because the owner may delete the overlay on finished().
        Q_EMIT createNodesRequested(lines);
        Q_EMIT finished();
    });
    connect(m_mapNodesDialog, &MapNodesDialog::closeBesWidget, this, &ModalManager::finished);
    m_mapNodesDialog->show();
    m_mapNodesDialog->move((width() - m_mapNodesDialog->width()) / 2, (height() - m_mapNodesDialog->height()) / 2);
    show();
}

void ModalManager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_frame->resize(event->size());
    centerPanel();
    placeStopButton();
    // Null unless a map dialog is open. It is centred by its own size, unlike the panel, which
    // goes by its label.
    if (m_mapNodesDialog)
        m_mapNodesDialog->move((width() - m_mapNodesDialog->width()) / 2, (height() - m_mapNodesDialog->height()) / 2);
}
