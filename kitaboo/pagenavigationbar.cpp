/*
 * Builds the row of controls for paging, zoom, layout and history, and shows the state its owner
 * sets. Clicks are passed on without changing the page here; both zoom buttons only move the
 * slider, so each zoom change leaves by the slider's one connection. The bar watches neither the
 * history nor the page, so its owner has to call the update methods after a change.
 */
#include "kitaboo/pagenavigationbar.h"

#include "content/history.h"
#include "foundation/globals.h"
#include "library/book.h"
#include "library/library.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace {

const QString kEdiStyle = QStringLiteral(
    "QPushButton { width: 88px; height: 20px; font-family: Open Sans; font-weight: bold;color: white; border-style: "
    "solid; border-width: 1px; background-color: #0056C1;border-radius: 5px; padding: 5px; text-align: center; } "
    "QPushButton:hover:!pressed { background-color: #003476; }");
// Used both as icon size and as minimum button size.
constexpr QSize kButtonSize(40, 30);
// Below this width a page with teacher's-edition content beside it has no room for
// the zoom slider.
constexpr int kEdiSliderWidth = 1400;

// False without a library or an open book. The constructor asks just once, so a bar does not gain
// or lose its EDI button when the book changes.
bool currentBookHasEdi()
{
    const Book* book = Globals::library ? Globals::library->currentBook() : nullptr;
    return book && book->hasEdi();
}

} // namespace

PageNavigationBar::PageNavigationBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    // This stretch and the one at the end share the free width, which keeps the controls centred.
    layout->addStretch();

    if (currentBookHasEdi()) {
        ediResourceButton = new QPushButton(QStringLiteral("EDI"), this);
        ediResourceButton->setObjectName(QStringLiteral("ediResourceButton"));
        ediResourceButton->setMinimumSize(kButtonSize);
        ediResourceButton->setToolTip(QStringLiteral("Edizione Digitale per l'Insegnante"));
        ediResourceButton->setStyleSheet(kEdiStyle);
        ediResourceButton->setAutoFillBackground(true);
        connect(ediResourceButton, &QPushButton::clicked, this, &PageNavigationBar::ediResourceDownload);
        layout->addWidget(ediResourceButton);
    }

    historyBack = iconButton(QStringLiteral(":/icons/Browse_left.png"), QStringLiteral("historyBackButton"));
    historyBack->setHidden(pgr::History::getInstance().empty());
    connect(historyBack, &QPushButton::clicked, this, &PageNavigationBar::backLinkActionRequested);
    layout->addWidget(historyBack);

    QPushButton* zoomOut = iconButton(QStringLiteral(":/icons/Zoom_out.png"), QStringLiteral("zoomOutButton"));
    connect(zoomOut, &QPushButton::clicked, this, &PageNavigationBar::zoomOutPressed);
    layout->addWidget(zoomOut);

    slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("zoomSlider"));
    slider->setMinimumSize(70, 0);
    slider->setBaseSize(100, 5);
    slider->setRange(1, 9);
    slider->setSingleStep(1);
    // Larger than the whole range, so a page step goes straight to an end: from 4 it asks for 14
    // and stops at 9.
    slider->setPageStep(10);
    slider->setValue(1);
    slider->setSliderPosition(1);
    // The value changes while the handle is dragged, not only on release.
    slider->setTracking(true);
    // Connected after the start value is set, so building the bar sends no zoom change.
    connect(slider, &QSlider::valueChanged, this, &PageNavigationBar::zoomSliderValueChanged);
    layout->addWidget(slider);

    QPushButton* zoomIn = iconButton(QStringLiteral(":/icons/Zoom_in.png"), QStringLiteral("zoomInButton"));
    connect(zoomIn, &QPushButton::clicked, this, &PageNavigationBar::zoomInPressed);
    layout->addWidget(zoomIn);

    QPushButton* thumbs = iconButton(QStringLiteral(":/icons/thumbView@2x.png"), QStringLiteral("thumbsButton"));
    connect(thumbs, &QPushButton::clicked, this, &PageNavigationBar::thumbsViewRequested);
    layout->addWidget(thumbs);

    prevPage = iconButton(QStringLiteral(":/icons/Browse_left.png"), QStringLiteral("prevPageButton"));
    connect(prevPage, &QPushButton::clicked, this, &PageNavigationBar::prevPagePressed);
    layout->addWidget(prevPage);

    pageLabel = new QLineEdit(this);
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    pageLabel->setMinimumSize(85, 30);
    pageLabel->setMaximumSize(115, 30);
    pageLabel->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("IBM Plex Sans Condensed"), 12, QFont::Bold, false);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    font.setWordSpacing(5);
    pageLabel->setFont(font);
    // Fires on Return and when the field loses focus, not on each key. The text goes out as typed;
    // whether such a page exists is not checked here.
    connect(pageLabel, &QLineEdit::editingFinished, this, [this] { Q_EMIT labelChanged(pageLabel->text()); });
    layout->addWidget(pageLabel);

    nextPage = iconButton(QStringLiteral(":/icons/Browse_right.png"), QStringLiteral("nextPageButton"));
    connect(nextPage, &QPushButton::clicked, this, &PageNavigationBar::nextPagePressed);
    layout->addWidget(nextPage);

    singlePage = iconButton(QStringLiteral(":/icons/Single_page.png"), QStringLiteral("singlePageButton"));
    connect(singlePage, &QPushButton::clicked, this, &PageNavigationBar::singlePagePressed);
    layout->addWidget(singlePage);

    doublePage = iconButton(QStringLiteral(":/icons/Double_page.png"), QStringLiteral("doublePageButton"));
    // The bar starts in the state of a double page on show, the same as
    // hilightPageLayoutButtons(true).
    doublePage->setEnabled(false);
    connect(doublePage, &QPushButton::clicked, this, &PageNavigationBar::doublePagePressed);
    layout->addWidget(doublePage);

    annotatedVersion =
        iconButton(QStringLiteral(":/icons/Annotations_toggle-active@2x.png"), QStringLiteral("annotatedButton"));
    annotatedVersion->setCheckable(true);
    annotatedVersion->setChecked(true);
    // Stays hidden until setupAnnotatedButton() says that an annotated version is available.
    annotatedVersion->hide();
    annotatedVersion->setStyleSheet(QStringLiteral("border-style:flat;"));
    // `clicked` comes from the user alone, so setChecked() in setupAnnotatedButton() does not
    // trigger a request.
    connect(annotatedVersion, &QPushButton::clicked, this, &PageNavigationBar::annotatedVersionRequested);
    layout->addWidget(annotatedVersion);

    layout->addStretch();
}

// The bar owns the button as its parent, but the caller still has to add it to the layout. `name`
// becomes the object name by which the button can be found.
QPushButton* PageNavigationBar::iconButton(const QString& icon, const QString& name)
{
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    button->setFlat(true);
    button->setIcon(QIcon(icon));
    button->setIconSize(kButtonSize);
    button->setMinimumSize(kButtonSize);
    return button;
}

// Goes through the slider, so its valueChanged reports the step. At 9 the slider clamps the value
// and nothing is sent.
void PageNavigationBar::zoomInPressed()
{
    slider->setValue(slider->value() + 1);
}

// The same downwards: at 1 the value stays and no zoom change goes out.
void PageNavigationBar::zoomOutPressed()
{
    slider->setValue(slider->value() - 1);
}

// Has to be called after the history changes; the constructor reads it only once.
void PageNavigationBar::updateHistoryStatus()
{
    historyBack->setHidden(pgr::History::getInstance().empty());
}

void PageNavigationBar::updatePageLabel(QString label)
{
    showLabel(QStringLiteral("%1").arg(label));
}

void PageNavigationBar::updatePageLabel(QString left, QString right)
{
    // Both labels are put in by one call, so a "%2" inside the left label is not taken for a
    // placeholder. "12" and "13" give "12 - 13".
    showLabel(QStringLiteral("%1 - %2").arg(left, right));
}

// setText() does not raise editingFinished, so a label set here is not sent back through
// labelChanged.
void PageNavigationBar::showLabel(const QString& text)
{
    // An unchanged label leaves what the user is typing, and the cursor, alone.
    if (pageLabel->text() != text)
        pageLabel->setText(text);
}

// The button of the layout on show is the disabled one; the enabled one is the layout the user can
// switch to.
void PageNavigationBar::hilightPageLayoutButtons(bool doublePageShown)
{
    singlePage->setEnabled(doublePageShown);
    doublePage->setEnabled(!doublePageShown);
}

// The button has a picture of its own for the disabled state, so icon and enabled state must be
// set together.
void PageNavigationBar::setNextPageEnabled(bool enabled)
{
    nextPage->setEnabled(enabled);
    nextPage->setIcon(QIcon(enabled ? QStringLiteral(":/icons/Browse_right.png")
                                    : QStringLiteral(":/icons/Browse_right_inactive.png")));
}

void PageNavigationBar::setPrevPageEnabled(bool enabled)
{
    prevPage->setEnabled(enabled);
    prevPage->setIcon(QIcon(enabled ? QStringLiteral(":/icons/Browse_left.png")
                                    : QStringLiteral(":/icons/Browse_left_inactive.png")));
}

// Changes the picture only; the checked state is left as it is.
void PageNavigationBar::setupAnnotatedIcon(bool active)
{
    annotatedVersion->setIcon(QIcon(active ? QStringLiteral(":/icons/Annotations_toggle-active@2x.png")
                                           : QStringLiteral(":/icons/Annotations_toggle@2x.png")));
}

void PageNavigationBar::setupAnnotatedButton(bool available, bool checked)
{
    annotatedVersion->setVisible(available);
    annotatedVersion->setChecked(checked);
    // Read back after setChecked(), so the picture always matches the button's state.
    setupAnnotatedIcon(annotatedVersion->isChecked());
}

// Does not touch the zoom slider: `split` takes effect on it at the next
// showZoomSliderForEdiContent().
void PageNavigationBar::setSplitMode(bool on)
{
    split = on;
    singlePage->setHidden(on);
    doublePage->setHidden(on);
}

void PageNavigationBar::showZoomSliderForEdiContent(int width)
{
    // All three conditions are needed to hide the slider: in split mode with EDI content a width
    // of 1399 hides it and 1400 shows it. Each call decides afresh, so a wider bar gets the slider
    // back.
    slider->setHidden(split && ediContent && width < kEdiSliderWidth);
}
