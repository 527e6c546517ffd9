/*
 * Builds the passages panel from the group elements of the LegendController and turns presses on
 * its rows into signals. The constructor makes the fixed frame with header, search field and tool
 * box; create() fills the box with one page per group and can be repeated for another volume. Each
 * row carries its target and section as dynamic properties, which the search and the click handler
 * read back, so no separate table links rows to entries. Opening pages, showing legends and
 * closing the panel are left to whoever receives the signals.
 */
#include "legends/legendindexmenu.h"

#include "legends/legendslog.h"
#include "catalog/unit.h"
#include "content/contentreference.h"
#include "content/volumeparser.h"
#include "foundation/uihelpers.h"
#include "legends/legendbuttonitem.h"
#include "legends/legendcontroller.h"
#include "legends/legendindex.h"
#include "legends/legendindexopener.h"
#include "userdata/legend.h"

#include <QDomElement>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBox>
#include <QVBoxLayout>

// Two nested columns make up the panel: the outer one holds the header and verticalFrame, the
// inner one a rule, the search row, a second rule and the tool box. The widgets belong to the
// panel through their parents; this object only keeps pointers to them.
void Ui_LegendIndexMenu::setupUi(QWidget* panel)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("LegendIndexMenu"));
    panel->resize(460, 657);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    panel->setAutoFillBackground(false);
    panel->setStyleSheet(QStringLiteral("background-color: #585757;"));
    panel->setWindowTitle(QStringLiteral("Form"));

    verticalLayout_2 = new QVBoxLayout(panel);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    horizontalFrame = new QFrame(panel);
    horizontalFrame->setObjectName(QStringLiteral("horizontalFrame"));
    horizontalFrame->setMinimumHeight(58);
    horizontalFrame->setStyleSheet(QStringLiteral("background-color:#585757;"));
    topLayout = new QHBoxLayout(horizontalFrame);
    topLayout->setObjectName(QStringLiteral("topLayout"));
    topLayout->setSpacing(0);
    topLayout->setContentsMargins(10, 10, 0, 0);
    panelTitle = new QLabel(horizontalFrame);
    panelTitle->setObjectName(QStringLiteral("panelTitle"));
    panelTitle->setText(QStringLiteral("Indice dei brani"));
    panelTitle->setStyleSheet(QStringLiteral("color:#FFFFFF;"));
    topLayout->addWidget(panelTitle);
    closeButton = new QPushButton(horizontalFrame);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    closeButton->setMinimumSize(40, 30);
    closeButton->setIcon(QIcon(QStringLiteral(":/icons/Close_panel.png")));
    closeButton->setIconSize(QSize(40, 30));
    closeButton->setFlat(true);
    topLayout->addWidget(closeButton);
    verticalLayout_2->addWidget(horizontalFrame);

    verticalFrame = new QFrame(panel);
    verticalFrame->setObjectName(QStringLiteral("verticalFrame"));
    verticalFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalFrame->setStyleSheet(QStringLiteral("border:none;"));
    verticalLayout = new QVBoxLayout(verticalFrame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(0, 10, 0, 0);

    horizontalFrame1 = new QFrame(verticalFrame);
    horizontalFrame1->setObjectName(QStringLiteral("horizontalFrame1"));
    horizontalFrame1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    horizontalFrame1->setMinimumHeight(2);
    linelabel = new QHBoxLayout(horizontalFrame1);
    linelabel->setObjectName(QStringLiteral("linelabel"));
    linelabel->setSpacing(0);
    linelabel->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(horizontalFrame1);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setStyleSheet(QStringLiteral("background-color:#797878;margin-left:10px;margin-right:10px;"));
    linelabel->addWidget(widget);
    verticalLayout->addWidget(horizontalFrame1);

    horizontalFrame2 = new QFrame(verticalFrame);
    horizontalFrame2->setObjectName(QStringLiteral("horizontalFrame2"));
    horizontalLayout_2 = new QHBoxLayout(horizontalFrame2);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(10, 20, 10, 10);
    searchLabel = new QLineEdit(horizontalFrame2);
    searchLabel->setObjectName(QStringLiteral("searchLabel"));
    searchLabel->setPlaceholderText(QStringLiteral("Cerca fra i brani"));
    searchLabel->setStyleSheet(
        QStringLiteral("background-color: #797878; color:#FFF;padding: 0 10px; height:40px;"));
    horizontalLayout_2->addWidget(searchLabel);
    searchButton = new QPushButton(horizontalFrame2);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setMinimumSize(80, 40);
    searchButton->setStyleSheet(QStringLiteral("background-color:#000;color:#FFF;"));
    searchButton->setIcon(QIcon(QStringLiteral(":/images/cerca.png")));
    searchButton->setIconSize(QSize(80, 40));
    searchButton->setFlat(true);
    horizontalLayout_2->addWidget(searchButton);
    verticalLayout->addWidget(horizontalFrame2);

    frame = new QFrame(verticalFrame);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    frame->setMinimumHeight(2);
    frame->setStyleSheet(QStringLiteral("background-color:#797878;margin-left:10px;margin-right:10px;"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    verticalLayout->addWidget(frame);

    toolBox = new QToolBox(verticalFrame);
    toolBox->setObjectName(QStringLiteral("toolBox"));
    toolBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    toolBox->setFrameShape(QFrame::WinPanel);
    toolBox->setFrameShadow(QFrame::Raised);
    toolBox->setStyleSheet(QStringLiteral(
        "QToolBox::tab:QToolButton { border: 1px solid transparent; border-top-left-radius: 0px; "
        "border-top-right-radius: 0px; background: #f5a623; margin-left: 5px; margin-right: 5px; height: 30px; "
        "padding-top: 2px; font-size: 20px; color: #FFFFFF; }"));
    // A placeholder page, made without a parent because addItem() hands it to the tool box. The
    // constructor of the panel removes it again.
    toolBoxPage1 = new QWidget();
    toolBoxPage1->setObjectName(QStringLiteral("toolBoxPage1"));
    toolBoxPage1->setGeometry(0, 0, 460, 450);
    toolBox->addItem(toolBoxPage1, QString());
    verticalLayout->addWidget(toolBox);
    verticalLayout_2->addWidget(verticalFrame);
}

LegendIndexMenu::LegendIndexMenu(QWidget* parent) : QWidget(parent), ui(new Ui_LegendIndexMenu)
{
    ui->setupUi(this);
    // setupUi() must come first, since the connections need its widgets. It does not connect slots
    // by name, so these calls are what make the on_..._clicked methods run; connecting by name as
    // well could run them twice for one click.
    connect(ui->closeButton, &QPushButton::clicked, this, &LegendIndexMenu::on_closeButton_clicked);
    connect(ui->searchButton, &QPushButton::clicked, this, &LegendIndexMenu::on_searchButton_clicked);
    connect(ui->searchLabel, &QLineEdit::textChanged, this, &LegendIndexMenu::filterItems);
    // removeItem() takes the page out of the box without deleting it, hence the separate delete.
    // Deleting at once is fine here, as no event of that page can be in progress.
    ui->toolBox->removeItem(0);
    delete ui->toolBoxPage1;
    ui->toolBoxPage1 = nullptr;
    hide();
}

LegendIndexMenu::~LegendIndexMenu()
{
    // Frees just the set of pointers; the widgets are children of the panel and go with it.
    delete ui;
}

namespace {

// The properties that tie a button to its entry.
void legendMenuTieToEntry(LegendButtonItem* button, const LegendIndex* entry, int section)
{
    // For an entry with "3,12", onClick() later splits this text to find the page. The id is kept
    // as text as well, and its readers convert it with toInt().
    button->setProperty("openpage", entry->getPageRef());
    button->setProperty("unit", entry->getUnitRef());
    button->setProperty("legendId", entry->getId());
    button->setProperty("groupLinkId", section);
}

} // namespace

// Needs LegendController::create() to have run for the volume: groups, captions and entries come
// from the store, and a later run of it would drop the legend buttons registered below. Each group
// becomes a page; a "title" child becomes a heading, and another child becomes an entry row
// followed by its legend row. Without groups the tool box stays empty.
void LegendIndexMenu::create()
{
    // The list holds plain pointers into the old pages, so it is emptied before those pages are
    // queued for deletion; a search afterwards must not touch their rows.
    buttonList.clear();
    // A rebuild (every unit opened sets the volume again) replaces the earlier pages.
    // They go later: the rebuild may come from a press on one of their own buttons (an
    // entry that opens another unit), still being handled.
    while (ui->toolBox->count() > 0) {
        // Index 0 is right on every pass, because removing a page moves the next one to the front.
        QWidget* page = ui->toolBox->widget(0);
        ui->toolBox->removeItem(0);
        // The page lives on until control returns to the event loop, so it is hidden now to keep
        // it from showing beside the new ones.
        page->hide();
        page->deleteLater();
    }

    ui->panelTitle->setFont(getPgrBoldFont(24));
    ui->searchButton->setCursor(Qt::PointingHandCursor);
    ui->toolBox->setUpdatesEnabled(true);
    ui->toolBox->setFrameStyle(QFrame::Box | QFrame::Plain);
    ui->toolBox->setFont(getPgrBoldFont(24));
    ui->searchLabel->setFont(getPgrRegularFont(15));

    LegendController& store = LegendController::getInstance();
    const QMap<QString, QVariant> texts = store.getMetaInfo();
    // Both counters run on through all groups instead of restarting. Ids therefore follow the
    // legend links over the whole volume, which relies on the store listing its links in the order
    // of these children, titles left out.
    int section = 0;
    int entryCounter = 0;
    bool entryMade = false;
    const QList<QDomElement> groups = store.getGroupsData();
    for (const QDomElement& group : groups) {
        auto* box = new QGroupBox();
        box->setFont(getPgrBoldFont(19));
        auto* layout = new QVBoxLayout(box);
        layout->setAlignment(Qt::AlignTop);
        qCDebug(lcLegends) << group.attribute(QStringLiteral("title"));

        for (QDomElement child = group.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            qCDebug(lcLegends) << "   " + child.text();
            if (child.tagName() == QLatin1String("title")) {
                // The first title keeps section 0 because no entry exists yet. For title A, two
                // entries, title B and one entry, A and its entries get 0, B and its entry get 1.
                // The flag is never reset, so once an entry exists each further title starts a new
                // section, also in the next group, and the search can tell them apart.
                if (entryMade)
                    ++section;
                // Made without a parent; adding it to the layout of the box gives it one. Its
                // click is not connected, so a heading does not react to a press.
                auto* title = new LegendButtonItem();
                title->setTextItem(child.text().toUpper());
                title->setStyleSheet(QStringLiteral("color: #f5a623;margin-top:3px"));
                title->setFontItem(getPgrCondensedBoldFont(15));
                title->hideIcon();
                title->setProperty("groupLinkId", section);
                buttonList.append(title);
                layout->addWidget(title);
                title->show();
                continue;
            }

            // Every entry takes the next id, known to the store or not: an entry whose
            // unit is missing must not shift the ids of the ones after it.
            const int id = entryCounter++;
            // Null for a link the store dropped. If id 1 was dropped, the second entry still gets
            // its row, and the third still finds id 2.
            const LegendIndex* entry = store.getLegendIndex(id);
            auto* button = new LegendButtonItem();
            button->setStyleSheet(QStringLiteral("background-color: #585757; color:#FFFFFF;"));
            button->setFontItem(getPgrCondensedBoldFont(14));
            button->setCursor(Qt::PointingHandCursor);
            // Known to the store or not, the entry belongs to its section: a search
            // shows or hides it with the others.
            button->setProperty("groupLinkId", section);
            // Only an entry in the store has a unit and page to open, so a row without one is left
            // unconnected and a press on it does nothing.
            if (entry) {
                legendMenuTieToEntry(button, entry, section);
                connect(button, &LegendButtonItem::clicked, this, &LegendIndexMenu::onClick);
            }
            button->setTextItem(child.text());
            buttonList.append(button);
            layout->addWidget(button);

            auto* legend = new LegendButtonItem();
            legend->setFontItem(getPgrCondensedBoldFont(14));
            legend->setCursor(Qt::PointingHandCursor);
            LegendButtonItem* spacer = nullptr;
            if (entry) {
                legend->setStyleSheet(LegendController::legendButtonStyle(!pgr::Legend().hasColor(entry->getId()),
                                                                          LegendController::ButtonLook::Built));
                connect(legend, &LegendButtonItem::clicked, this, &LegendIndexMenu::onClick);
                // The same caption serves each legend row; if the volume's texts lack it, the
                // value is an empty string.
                const QString caption = texts.value(QStringLiteral("legendLink")).toString();
                qCDebug(lcLegends) << "Legend__________" << caption;
                legend->setTextItem(caption);
                legendMenuTieToEntry(legend, entry, section);
                // The entry row carries the same id, so this flag is what tells the two apart,
                // both in onClick() and when the store restyles.
                legend->setProperty("legend", true);
                // From here on the store can change the look of this row when the user's text
                // changes. It keeps a guarded pointer, so the row need not be taken off the list
                // when its page is deleted.
                store.addLegendButtonItem(legend);

                // The gap is a row of its own with the section of its entry, so a search hides and
                // shows it with the rest. Having no text, it cannot match a search by itself.
                spacer = new LegendButtonItem();
                legendMenuTieToEntry(spacer, entry, section);
                spacer->setProperty("spacer", QStringLiteral("spacer"));
                spacer->setStyleSheet(QStringLiteral("background-color: #585757; color:#4a4a4a"));
                spacer->setFixedHeight(15);
                spacer->hideIcon();
            } else {
                // Without an entry the row gets no caption, click or place in the store. The
                // bottom margin provides the gap, as no spacer is made, and the section number
                // keeps the row with its neighbours in a search.
                legend->setStyleSheet(QStringLiteral("background-color: #585757; color:#FFFFFF;margin-bottom:10px"));
                legend->setProperty("groupLinkId", section);
            }
            buttonList.append(legend);
            layout->addWidget(legend);
            if (spacer) {
                buttonList.append(spacer);
                layout->addWidget(spacer);
            }
            entryMade = true;
            button->show();
        }
        // An index of -1 is out of range, which makes the tool box append the page, so the pages
        // keep the order of the groups. The box also takes ownership of the page.
        ui->toolBox->insertItem(-1, box, QIcon(), group.attribute(QStringLiteral("title")));
    }
    // Each page scrolls up and down only, with a bar in the panel's colours.
    const QList<QScrollArea*> areas = ui->toolBox->findChildren<QScrollArea*>();
    // The tool box wraps each inserted page in a scroll area of its own, so the areas can be
    // reached only after the pages are in.
    for (QScrollArea* area : areas) {
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFrameShape(QFrame::NoFrame);
        area->verticalScrollBar()->setStyleSheet(QStringLiteral(
            "QScrollBar:vertical { background: #585757; width: 8px; margin: 0; }"
            "QScrollBar::handle:vertical { background: #797878; min-height: 20px; border-radius: 4px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    }
}

// Shows rows but hides none, so filterItems() has to hide the list first.
void LegendIndexMenu::setButtonVisibleList(int section)
{
    for (LegendButtonItem* button : std::as_const(buttonList)) {
        if (button->property("groupLinkId").toInt() == section)
            button->show();
    }
}

// Works in two passes: the first hides the rows and notes the section of each one containing the
// text, ignoring case; the second shows those sections whole. If section 0 holds "MARE" and "Onda"
// and section 1 holds "VENTO", typing "on" matches "Onda", so both rows of section 0 return and
// section 1 stays hidden. A matching title likewise brings back its entries.
void LegendIndexMenu::filterItems(QString text)
{
    qCDebug(lcLegends) << text << text.size();
    QList<int> sections;
    for (LegendButtonItem* button : std::as_const(buttonList)) {
        // Clearing the field shows every row again; no section is noted, so the second pass has
        // nothing to do.
        if (text.isEmpty()) {
            button->show();
            continue;
        }
        button->hide();
        if (button->textItem().toLower().contains(text.toLower())) {
            const int section = button->property("groupLinkId").toInt();
            // Several matches in one section count once, so its rows are not shown repeatedly.
            if (!sections.contains(section))
                sections.append(section);
        }
    }
    for (int section : std::as_const(sections))
        setButtonVisibleList(section);
    // Hiding and showing rows changes the height the pages need, so the box is resized and its
    // parent layout told to ask again.
    ui->toolBox->adjustSize();
    ui->toolBox->updateGeometry();
}

void LegendIndexMenu::on_searchButton_clicked()
{
    qCDebug(lcLegends) << "on_searchButton_clicked()";
    // Typing already filters at each change; the button applies the same filter again to the
    // present text.
    filterItems(ui->searchLabel->text());
}

void LegendIndexMenu::on_closeButton_clicked()
{
    // The panel does not hide itself here; the receiver of the signal decides what closing means.
    Q_EMIT doclose();
}

void LegendIndexMenu::onClick(QPoint position)
{
    // The pressed row is known only through sender(), which is null when this is called directly
    // and not by a signal. Properties belong to QObject, so no cast to the button type is needed.
    QObject* button = sender();
    if (!button)
        return;
    if (button->property("spacer").toString() == QLatin1String("spacer")) {
        qCDebug(lcLegends) << "IS SPACER - RETURN";
        return;
    }
    const QStringList pageRef = button->property("openpage").toString().split(QLatin1Char(','));
    if (pageRef.size() < 2) {
        // The store accepts a reference without a page; there is nowhere to go.
        qCWarning(lcLegends) << "legend entry" << button->property("legendId").toString() << "names no page:"
                   << button->property("openpage").toString();
        return;
    }
    // The reference counts pages from 0, while the pages on show and the page request count from
    // 1: "3,12" leads to page 13.
    const int page = pageRef.at(1).trimmed().toInt() + 1;
    const QString unitRef = button->property("unit").toString();
    qCDebug(lcLegends) << "UnitString" << unitRef;

    const QString isbn = pgr::ContentReference::getInstance().getSelectedBook();
    pgr::Unit unit;
    // The lookup reports failure by throwing a QString. Only that type is caught; another
    // exception would leave this method.
    try {
        unit = pgr::Unit().findByPgrIdAndVolumeISBN(unitRef, isbn);
    } catch (const QString&) {
        // The second source is the volume description, asked with the reference read as a number;
        // a reference that is not a number becomes 0.
        unit = pgr::VolumeParser(isbn).getUnit(unitRef.toInt());
    }
    qCDebug(lcLegends) << "Unit Name" << unit.getName();
    const int unitId = unit.getId();

    const int legendId = button->property("legendId").toInt();
    const bool isLegend = button->property("legend").toBool();
    qCDebug(lcLegends) << "isLegend" << (isLegend ? "true" : "false");
    qCDebug(lcLegends) << "hasLegendToShow" << "false";
    // A legend row whose page is already on show, left or right, opens the legend at the press
    // position and leaves the panel open. With pages 12 and 13 on show, a legend on page 13 takes
    // this way, while one on page 14 goes on to the page request below, as the entry rows do.
    if (isLegend) {
        const QPair<int, int> pages = LegendIndexOpener::getInstance().getPage();
        qCDebug(lcLegends) << "Pages" << pages.first << page;
        qCDebug(lcLegends) << "PagesRight" << pages.second << page;
        if (pages.first == page || pages.second == page) {
            Q_EMIT showLegend(legendId, position);
            return;
        }
    }
    qCDebug(lcLegends) << "unit" << unitId << page;
    // The request goes out before the close, so with direct connections its receiver runs first.
    // That receiver may rebuild the panel and queue the pressed button for deletion, which is why
    // the values sent were copied from its properties beforehand. The legend id goes along so that
    // the receiver knows which entry was pressed.
    Q_EMIT openPageRequested(unitId, page, legendId, false);
    Q_EMIT doclose();
}
