/*
 * Builds a framed panel with a title row, a text above a picture, and a pager, and moves through a
 * fixed list of Italian texts. The constructor lays out the widgets, fills the list and shows the
 * first slide; the previous and next slots then work out an index and hand it to showSlide(). No
 * member holds the current slide: the number in the page field is that state, counted from 1,
 * while indexes count from 0. Closing hides the panel and schedules it and its parent for
 * deletion.
 */
#include "shell/tutorialform.h"

#include "shell/shelllog.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// arg() replaces each %1, so "left" gives Browse_left.png, Browse_left_over.png and
// Browse_left_inactive.png. The rule with both states keeps the inactive picture while the mouse
// is over a disabled button, where the plain hover rule matches too.
QString browseStyle(const QString& side)
{
    return QStringLiteral("QPushButton { border: none; background-image: url(\":/icons/Browse_%1.png\"); }\n"
                          "QPushButton:hover { background-image: url(\":/icons/Browse_%1_over.png\"); }\n"
                          "QPushButton:disabled { background-image: url(\":/icons/Browse_%1_inactive.png\"); }\n"
                          "QPushButton:disabled:hover { background-image: url(\":/icons/Browse_%1_inactive.png\"); }")
        .arg(side);
}

QFrame* tutorialFrame(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

QFont condensedBold(int pointSize)
{
    QFont font(QStringLiteral("IBM Plex Sans Condensed"));
    font.setPointSize(pointSize);
    font.setWeight(QFont::Bold);
    font.setItalic(false);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

} // namespace

TutorialForm::TutorialForm(QWidget* parent) : QWidget(parent)
{
    // The widgets must exist before showSlide() writes to them, and the texts before it checks its
    // index: with an empty list it would return without showing anything.
    buildForm();
    // One entry per slide, slideCount in all. showSlide() checks against the length of this list
    // but the next button against slideCount, so adding or removing a slide means changing both,
    // and providing a picture with the matching number.
    m_slides = {
        QStringLiteral("Usando le mappe facilitate, hai la possibilità di isolare parti di testo per vederlo meglio, e "
                       "puoi creare i nodi di una mappa in un colpo solo."),
        QStringLiteral("Seleziona la parte di testo che deve diventare una mappa e premi il pulsante «Invia a mappa»."),
        QStringLiteral("Tutto il testo che hai selezionato compare nella finestra delle mappe facilitate. Puoi "
                       "modificare il testo come vuoi."),
        QStringLiteral("Scegli le parti del testo che vuoi inserire nella mappa e per ciascuna premi «Crea nodo da "
                       "selezione» per creare un nodo."),
        QStringLiteral("Il testo di ogni nodo diventa verde. Quando hai finito puoi premere il pulsante «Invia nodi "
                       "alla mappa»."),
        QStringLiteral("Puoi inserire i contenuti che hai selezionato in una nuova mappa o aggiungere i nuovi nodi a "
                       "una mappa esistente."),
        QStringLiteral("Tutti i nodi compaiono nella mappa che hai scelto. Ora puoi personalizzare la tua mappa, "
                       "scegliendo i colori e la posizione dei nodi e dei collegamenti."),
    };
    showSlide(0);
}

void TutorialForm::buildForm()
{
    setObjectName(QStringLiteral("TutorialForm"));
    setWindowTitle(QStringLiteral("Form"));
    resize(545, 532);
    setStyleSheet(QStringLiteral("QWidget { border: none; background-color: rgb(255, 255, 255); }"));
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_2"));

    QFrame* frame = tutorialFrame(this, "frame");
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setContentsMargins(15, 15, 15, 15);

    QFrame* titleFrame = tutorialFrame(frame, "titleFrame");
    titleFrame->setMaximumHeight(40);
    auto* titleRow = new QHBoxLayout(titleFrame);
    titleRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    titleRow->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(QStringLiteral("Come usare le mappe facilitate"), titleFrame);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setStyleSheet(QStringLiteral("color: #4A4A4A;"));
    m_label->setFont(condensedBold(13));
    titleRow->addWidget(m_label);
    titleRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_closeButton = new QPushButton(titleFrame);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(14, 14);
    m_closeButton->setIconSize(QSize(14, 14));
    m_closeButton->setFlat(true);
    m_closeButton->setAutoDefault(false);
    m_closeButton->setDefault(false);
    m_closeButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; image: url(\":/icons/Close_small.png\"); }\n"
                       "QPushButton:hover { border: none; image: url(\":/icons/Close_small_over.png\"); }"));
    titleRow->addWidget(m_closeButton);
    column->addWidget(titleFrame);

    auto* slideFrame = new QFrame(frame);
    slideFrame->setObjectName(QStringLiteral("tutorialFrame"));
    auto* slideColumn = new QVBoxLayout(slideFrame);
    slideColumn->setObjectName(QStringLiteral("verticalLayout"));
    slideColumn->setContentsMargins(0, slideColumn->contentsMargins().top(), 0,
                                    slideColumn->contentsMargins().bottom());
    m_textEdit = new QTextEdit(slideFrame);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setReadOnly(true);
    m_textEdit->setContextMenuPolicy(Qt::NoContextMenu);
    m_textEdit->setAutoFillBackground(false);
    m_textEdit->setStyleSheet(QStringLiteral("color: #000000; background: transparent;"));
    m_textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    QFont text(QStringLiteral("IBM Plex Sans"));
    text.setPointSizeF(0.9 * 13);
    text.setItalic(false);
    m_textEdit->setFont(text);
    slideColumn->addWidget(m_textEdit);
    m_screenshot = new QPushButton(slideFrame);
    m_screenshot->setObjectName(QStringLiteral("screenshot"));
    // The 485 x 270 icon set in showSlide() plus the 3 pixel border on each side: 485 + 6 = 491
    // and 270 + 6 = 276. Change the three together.
    m_screenshot->setFixedSize(491, 276);
    m_screenshot->setFlat(true);
    m_screenshot->setStyleSheet(QStringLiteral("border: 3px solid #4a4a4a;"));
    slideColumn->addWidget(m_screenshot);
    column->addWidget(slideFrame, 0, Qt::AlignHCenter);

    QFrame* buttonFrame = tutorialFrame(frame, "buttonFrame");
    buttonFrame->setFixedHeight(40);
    auto* buttons = new QHBoxLayout(buttonFrame);
    buttons->setObjectName(QStringLiteral("hboxLayout"));
    buttons->setSpacing(0);
    // This spacer and the one after the next button share the spare width, which keeps the pager
    // centred.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto pageButton = [buttonFrame](const char* name, const QString& side) {
        auto* button = new QPushButton(buttonFrame);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(40, 30);
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setStyleSheet(browseStyle(side));
        return button;
    };
    m_prevPageButton = pageButton("prevPageButton", QStringLiteral("left"));
    buttons->addWidget(m_prevPageButton);
    m_pageLineEdit = new QLineEdit(buttonFrame);
    m_pageLineEdit->setObjectName(QStringLiteral("pageLineEdit"));
    // Paging reads the current slide back from this field, so the user must not be able to edit
    // it.
    m_pageLineEdit->setEnabled(false);
    m_pageLineEdit->setReadOnly(true);
    m_pageLineEdit->setFixedSize(79, 30);
    m_pageLineEdit->setContextMenuPolicy(Qt::NoContextMenu);
    m_pageLineEdit->setAlignment(Qt::AlignCenter);
    m_pageLineEdit->setStyleSheet(QStringLiteral("border: none; background-color: #F0F0F0; color: #4A4A4A;"));
    QFont number = condensedBold(14);
    number.setHintingPreference(QFont::PreferFullHinting);
    number.setKerning(true);
    number.setWordSpacing(5);
    m_pageLineEdit->setFont(number);
    buttons->addWidget(m_pageLineEdit);
    m_nextPageButton = pageButton("nextPageButton", QStringLiteral("right"));
    // A disabled button ignores its shortcut, so the keys do nothing on the last slide either.
    m_nextPageButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    buttons->addWidget(m_nextPageButton);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addWidget(buttonFrame);

    // The slot names follow the pattern of QMetaObject::connectSlotsByName(); calling that as well
    // would connect them twice, and one click would run its slot two times.
    connect(m_prevPageButton, &QPushButton::clicked, this, &TutorialForm::on_prevPageButton_clicked);
    connect(m_nextPageButton, &QPushButton::clicked, this, &TutorialForm::on_nextPageButton_clicked);
    connect(m_closeButton, &QPushButton::clicked, this, &TutorialForm::on_closeButton_clicked);
}

// An index outside the list changes nothing. Otherwise one number serves both the page field and
// the picture: index 2 writes "3" and loads :/tutorial/bes/3.png.
void TutorialForm::showSlide(int index)
{
    if (index < 0 || index >= m_slides.size())
        return;
    const QString number = QString::number(index + 1);
    m_textEdit->setPlainText(m_slides.at(index));
    m_pageLineEdit->setText(number);
    m_screenshot->setIcon(QIcon(QStringLiteral(":/tutorial/bes/") + number + QStringLiteral(".png")));
    m_screenshot->setIconSize(QSize(485, 270));
    // Index 0 disables previous, and index 6 disables next because 6 + 1 is not below 7.
    m_prevPageButton->setEnabled(index > 0);
    m_nextPageButton->setEnabled(index + 1 < slideCount);
    adjustSize();
}

void TutorialForm::on_prevPageButton_clicked()
{
    // The field holds index + 1, so the slide before is its number minus 2: "3" stands for index 2
    // and gives 1. On the first slide "1" gives -1 and nothing happens.
    const int index = m_pageLineEdit->text().toInt() - 2;
    if (index < 0)
        return;
    qCDebug(lcShell) << "clicked prev: go to slide " << index;
    showSlide(index);
}

void TutorialForm::on_nextPageButton_clicked()
{
    // The number counted from 1 is already the index of the following slide: "3" stands for index
    // 2 and gives 3. On the last slide "7" reaches slideCount and the slot returns.
    const int index = m_pageLineEdit->text().toInt();
    if (index >= slideCount)
        return;
    qCDebug(lcShell) << "clicked next: go to slide " << index;
    showSlide(index);
}

void TutorialForm::on_closeButton_clicked()
{
    qCDebug(lcShell) << "CLICKED";
    // Deletion waits for the event loop, so hiding takes the panel away at once.
    hide();
    deleteLater();
    if (QWidget* overlay = parentWidget())
        overlay->deleteLater();
    // The panel still exists here, since deleteLater() has only scheduled its end; receivers
    // should not keep a pointer to it.
    Q_EMIT closeTutorial();
}

void TutorialForm::centerOnModal()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // A child's position counts from the parent's top left corner: a 545 x 532 panel in a 1000 x
    // 800 parent goes to (227, 134), as integer division drops the half.
    move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
}

void TutorialForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centred on each show, so a parent resized while the panel was hidden is taken into account.
    centerOnModal();
}
