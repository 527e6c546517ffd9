/*
 * Shows an on-screen keyboard that types by posting key events to a widget that has lost the
 * focus. Layouts come from an XML file or, failing that, from a built-in one; each has three pages
 * of keys, and an entry's first character is the key's face, the others its alternatives. The
 * state is the layout index, the page and the caps flag: the control keys change these and call
 * populateKeyboard() to relabel the buttons. A key with alternatives opens a popup whose buttons
 * report to the same slot, which then posts the character.
 */
#include "shell/virtualkeyboard.h"

#include "shell/shelllog.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const char* const kCloseButtonStyle = "QPushButton\n{\n    border: none;\n    image: url(\":/icons/Close.png\");\n}\n"
                                      "QPushButton:hover\n{\n    border: none;\n    image: "
                                      "url(\":/icons/Close_over.png\");\n}";

QString& keyboardLayoutFile()
{
    static QString path = QStringLiteral(":/virtualkeyboard.xml");
    return path;
}

// The pointer turns null when the keyboard is deleted, for instance with its parent, so
// getInstance() then builds a new one instead of returning a dangling address.
QPointer<VirtualKeyboard>& keyboardInstance()
{
    static QPointer<VirtualKeyboard> keyboard;
    return keyboard;
}

const QString kSharpS = QStringLiteral("ß");

// Upper case for the letters page; "ß" would become "SS", two letters, so it stays.
QString upperLetter(const QString& letter)
{
    return letter == kSharpS ? letter : letter.toUpper();
}

QFrame* keyboardFrame(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    return frame;
}

} // namespace

// ---- The popup of alternative characters ----------------------------------------

AlternativeButtons::AlternativeButtons(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AlternativeButtons"));
    setWindowTitle(QStringLiteral("Form"));
    resize(848, 100);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* container = keyboardFrame(this, "buttonContentContainer");
    container->setFrameShape(QFrame::StyledPanel);
    container->setFrameShadow(QFrame::Plain);
    container->setLineWidth(0);
    container->setStyleSheet(QStringLiteral("background-color: #4e4e4e;"));
    outer->addWidget(container);
    auto* inner = new QVBoxLayout(container);
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    inner->setSpacing(0);
    inner->setContentsMargins(5, 5, 5, 5);

    m_titleFrame = keyboardFrame(container, "horizontalFrame");
    m_titleFrame->setFixedHeight(20);
    auto* titleRow = new QHBoxLayout(m_titleFrame);
    titleRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* close = new QPushButton(m_titleFrame);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(16, 16);
    close->setStyleSheet(QLatin1String(kCloseButtonStyle));
    titleRow->addWidget(close);
    inner->addWidget(m_titleFrame);

    QFrame* content = keyboardFrame(container, "buttonContent");
    content->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #dddddd; color: #333333; font-size: 14pt; }"));
    auto* row = new QHBoxLayout(content);
    row->setObjectName(QStringLiteral("frameButtons"));
    for (int i = 0; i < buttonCount; ++i) {
        auto* button = new QPushButton(content);
        button->setObjectName(i == 0 ? QStringLiteral("pushButton") : QStringLiteral("pushButton_%1").arg(i + 1));
        button->setMinimumSize(50, 50);
        row->addWidget(button);
        m_buttons.append(button);
    }
    inner->addWidget(content);

    connect(close, &QPushButton::clicked, this, &AlternativeButtons::on_closeButton_clicked);
    // The popup's buttons share the slot of the keys. They never get the alternativeChars
    // property, so that slot reads false for them and types their text instead of opening the
    // popup again. With another kind of parent they stay unconnected.
    if (auto* keyboard = qobject_cast<VirtualKeyboard*>(parent)) {
        for (QPushButton* button : std::as_const(m_buttons))
            connect(button, &QPushButton::clicked, keyboard, &VirtualKeyboard::on_keyButton_clicked);
    }
}

// Shows one button per character and hides the rest; characters beyond the number of buttons are
// dropped. The width follows the count: "eèé" gives 60 * 3 + 40 = 220, and the title row gets 210,
// which leaves room for the container's 5 pixel margins. Call it before positionedWidget(), which
// reads the new width.
void AlternativeButtons::populateButtons(const QString& characters)
{
    int shown = 0;
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton* button = m_buttons.at(i);
        if (i < characters.size()) {
            button->setText(characters.at(i));
            button->show();
            ++shown;
        } else {
            button->hide();
        }
    }
    setFixedWidth(60 * shown + 40);
    m_titleFrame->setFixedWidth(width() - 10);
}

// Centres the popup on x + w / 2, then pushes it back inside the keyboard. With a 220 wide popup,
// an 814 wide keyboard and w = 50, x = 400 gives 400 + 25 - 110 = 315; x = 20 would give -65 and
// becomes 0; x = 750 would put the right edge at 885, so the popup goes to 814 - 220 = 594. The
// left edge is tested first, so a popup overhanging both sides starts at 0.
void AlternativeButtons::positionedWidget(int x, int y, int w)
{
    const int popupWidth = width();
    const int keyboardWidth = parentWidget() ? parentWidget()->width() : popupWidth;
    const int left = x + w / 2 - popupWidth / 2;
    const int right = x + w / 2 + popupWidth / 2;
    int placed = left;
    if (left < 0)
        placed = 0;
    else if (right > keyboardWidth)
        placed = keyboardWidth - popupWidth;
    move(placed, y - 10);
}

void AlternativeButtons::on_closeButton_clicked()
{
    hide();
}

// ---- The keyboard ----------------------------------------------------------------

VirtualKeyboard::VirtualKeyboard(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    // The order matters: the buttons must exist before they get properties and labels, and the
    // layouts must be read before populateKeyboard() is given the current one.
    buildForm();
    setUIForButtonKeys();
    qCDebug(lcShell) << "open the virtual keyboard";
    getLayoutsFromConfig();
    populateKeyboard(getCurrentLayout(), m_page);

    // The keys of the first layout's letters page are the ones wired; the
    // keyboard has 26 buttons whatever the file says.
    const int wired = qMin(int(pageKeys(m_layouts.value(0), Letters).size()), int(m_keys.size()));
    for (int i = 0; i < wired; ++i) {
        QPushButton* button = m_keys.at(i);
        // The slot reads this number back to find the key's entry in the current page.
        button->setProperty("key", QString::number(i));
        connect(button, &QPushButton::clicked, this, &VirtualKeyboard::on_keyButton_clicked);
    }
    // The popup has a closeButton as well. findChild() gives the title bar's, which is nested less
    // deeply and belongs to the frame created first.
    connect(findChild<QPushButton*>(QStringLiteral("closeButton")), &QPushButton::clicked, this,
            &VirtualKeyboard::on_closeButton_clicked);
    connect(m_keyShift, &QPushButton::clicked, this, &VirtualKeyboard::on_keyShift_clicked);
    connect(m_keySwitch, &QPushButton::clicked, this, &VirtualKeyboard::on_keySwitch_clicked);
    connect(m_keyLanguage, &QPushButton::clicked, this, &VirtualKeyboard::on_keyLanguage_clicked);
    connect(m_keySpace, &QPushButton::clicked, this, &VirtualKeyboard::on_keySpace_clicked);
    connect(m_keyBackspace, &QPushButton::clicked, this, &VirtualKeyboard::on_keyBackspace_clicked);
    connect(m_keyEnter, &QPushButton::clicked, this, &VirtualKeyboard::on_keyEnter_clicked);
}

VirtualKeyboard::~VirtualKeyboard() = default;

// The parent counts only when this call creates the keyboard; an existing one keeps the parent it
// has.
VirtualKeyboard* VirtualKeyboard::getInstance(QWidget* parent)
{
    QPointer<VirtualKeyboard>& keyboard = keyboardInstance();
    if (!keyboard)
        keyboard = new VirtualKeyboard(parent);
    return keyboard;
}

// The constructor reads the file, so call this before the first getInstance().
void VirtualKeyboard::setLayoutFile(const QString& path)
{
    keyboardLayoutFile() = path;
}

void VirtualKeyboard::buildForm()
{
    setObjectName(QStringLiteral("VirtualKeyboard"));
    setWindowTitle(QStringLiteral("Keyboard"));
    setWindowModality(Qt::NonModal);
    resize(814, 330);
    setStyleSheet(QStringLiteral("QWidget { background-color: #424242; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    m_verticalFrame = keyboardFrame(this, "verticalFrame");
    m_verticalFrame->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #dddddd; color: #333333; font-size: 14pt; }\n"
                       "QPushButton[ctrlCommand=\"true\"] { background-color: #999999; color: #333333; }"));
    outer->addWidget(m_verticalFrame);
    auto* rows = new QVBoxLayout(m_verticalFrame);
    rows->setObjectName(QStringLiteral("verticalLayout_2"));
    rows->setSpacing(0);
    rows->setContentsMargins(10, 10, 10, 10);

    QFrame* titleBar = keyboardFrame(m_verticalFrame, "titleBar");
    titleBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    titleBar->setMinimumHeight(16);
    titleBar->setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; }"));
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setObjectName(QStringLiteral("horizontalLayout"));
    titleRow->setContentsMargins(1, 1, 1, 1);
    m_label = new QLabel(titleBar);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    titleRow->addWidget(m_label);
    titleRow->addItem(new QSpacerItem(40, 16, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* close = new QPushButton(titleBar);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(16, 16);
    close->setStyleSheet(QLatin1String(kCloseButtonStyle));
    titleRow->addWidget(close);
    rows->addWidget(titleBar);

    auto growing = [](QPushButton* button, int width) {
        button->setMinimumSize(width, 50);
        button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
        return button;
    };
    auto line = [&](const char* name, const char* layoutName) {
        QFrame* frame = keyboardFrame(m_verticalFrame, name);
        frame->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
        auto* layout = new QHBoxLayout(frame);
        layout->setObjectName(QLatin1String(layoutName));
        rows->addWidget(frame);
        return layout;
    };
    auto button = [&](QWidget* parent, const QString& name, int width) {
        auto* made = new QPushButton(parent);
        made->setObjectName(name);
        return growing(made, width);
    };
    // Appends the keys in rising order, so that keyN sits at index N of m_keys and shows entry N
    // of a page. Rows built in another order would break that match.
    auto keys = [&](QHBoxLayout* layout, int from, int to) {
        for (int i = from; i <= to; ++i) {
            QPushButton* key = button(layout->parentWidget(), QStringLiteral("key%1").arg(i), 50);
            layout->addWidget(key);
            m_keys.append(key);
        }
    };
    QHBoxLayout* line0 = line("line0", "horizontalLayout_8");
    keys(line0, 0, 9);
    QHBoxLayout* line1 = line("line1", "horizontalLayout_7");
    line1->setContentsMargins(25, line1->contentsMargins().top(), 25, line1->contentsMargins().bottom());
    keys(line1, 10, 18);
    QHBoxLayout* line2 = line("line2", "horizontalLayout_6");
    m_keyShift = button(line2->parentWidget(), QStringLiteral("keyShift"), 50);
    m_keyShift->setCheckable(true);
    line2->addWidget(m_keyShift);
    keys(line2, 19, 25);
    m_keyBackspace = button(line2->parentWidget(), QStringLiteral("keyBackspace"), 106);
    line2->addWidget(m_keyBackspace);
    QHBoxLayout* line3 = line("line3", "horizontalLayout_5");
    line3->setSpacing(6);
    m_keySwitch = button(line3->parentWidget(), QStringLiteral("keySwitch"), 50);
    m_keyLanguage = button(line3->parentWidget(), QStringLiteral("keyLanguage"), 50);
    m_keySpace = button(line3->parentWidget(), QStringLiteral("keySpace"), 330);
    m_keyEnter = button(line3->parentWidget(), QStringLiteral("keyEnter"), 106);
    for (QPushButton* key : {m_keySwitch, m_keyLanguage, m_keySpace, m_keyEnter})
        line3->addWidget(key);

    QFrame* grip = keyboardFrame(this, "horizontalFrame");
    grip->setMaximumHeight(12);
    auto* gripRow = new QHBoxLayout(grip);
    gripRow->setObjectName(QStringLiteral("horizontalLayout_10"));
    gripRow->setSpacing(0);
    gripRow->setContentsMargins(0, 0, 4, 0);
    gripRow->addItem(new QSpacerItem(40, 12, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* resizeGrip = new QLabel(grip);
    resizeGrip->setObjectName(QStringLiteral("resize"));
    resizeGrip->setFixedSize(12, 12);
    resizeGrip->setPixmap(QPixmap(QStringLiteral(":/icons/Resize_handle.png")));
    resizeGrip->setScaledContents(true);
    gripRow->addWidget(resizeGrip);
    outer->addWidget(grip);
}

void VirtualKeyboard::setUIForButtonKeys()
{
    // Set before the keyboard is first shown, because a style sheet does not look again at a
    // property changed after it was applied. The space bar is left out and keeps the colour of the
    // character keys.
    for (QPushButton* control : {m_keyEnter, m_keySwitch, m_keyBackspace, m_keyShift, m_keyLanguage})
        control->setProperty("ctrlCommand", true);
    m_popup = new AlternativeButtons(this);
    m_popup->hide();
}

// Each page is a string split at the spaces into 26 entries, in the order of key0 to key25. Entry
// 2 of the letters is "eèé", so key2 shows E and its popup offers E, È and É. pageKeys() finds a
// page by its place in the list, so letters, numbers and symbols must stay in that order.
VirtualKeyboard::Layout VirtualKeyboard::builtInLayout()
{
    Layout layout;
    layout.insert(QStringLiteral("language"), QStringLiteral("Italiano"));
    layout.insert(QStringLiteral("space"), QStringLiteral("SPAZIO"));
    layout.insert(QStringLiteral("enter"), QStringLiteral("INVIO"));
    const QString letters = QStringLiteral("q w eèé r t y uù iì oò p aà s d f g h j k l z x c v b n m");
    const QString numbers = QStringLiteral("1 2 3 4 5 6 7 8 9 0 - / ; ( ) & @ ² ³ : \" . , ? ! '");
    const QString symbols = QStringLiteral("[ ] { } # % ^ * + = _ | \\ < > & @ ² ³ : \" . , ? ! '");
    QVariantList pages;
    for (const QString& page : {letters, numbers, symbols})
        pages.append(page.split(QLatin1Char(' ')));
    layout.insert(QStringLiteral("keys"), pages);
    return layout;
}

// Fills m_layouts anew and leaves at least one entry in it. A file that cannot be opened and one
// without a layout element under virtualKeyboard both end with the built-in layout.
void VirtualKeyboard::getLayoutsFromConfig()
{
    m_layouts.clear();
    bool opened = !m_layoutDocument.isNull();
    if (!opened) {
        QFile file(keyboardLayoutFile());
        if (file.open(QIODevice::ReadOnly)) {
            opened = true;
            // A file that does not parse yields no layout, as below.
            m_layoutDocument.setContent(file.readAll());
        }
    }
    if (!opened) {
        qCWarning(lcShell) << "Can't open keyboard config file. Generating a default one.";
        m_layouts.append(builtInLayout());
        return;
    }
    const QDomElement root = m_layoutDocument.elementsByTagName(QStringLiteral("virtualKeyboard")).item(0).toElement();
    for (QDomElement element = root.firstChildElement(); !element.isNull(); element = element.nextSiblingElement()) {
        // Only layouts make layouts; anything else at that level is skipped.
        if (element.tagName() != QLatin1String("layout"))
            continue;
        Layout layout;
        layout.insert(QStringLiteral("language"), element.attribute(QStringLiteral("language")));
        QStringList pages[3];
        // split() keeps empty parts: two spaces in a row in the file make an empty entry, which is
        // a blank key, and move the following characters one key on. A page the file leaves out
        // stays empty.
        for (QDomElement item = element.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
            const QString name = item.tagName();
            if (name == QLatin1String("space") || name == QLatin1String("enter"))
                layout.insert(name, item.text());
            else if (name == QLatin1String("letters"))
                pages[Letters] = item.text().split(QLatin1Char(' '));
            else if (name == QLatin1String("numbers"))
                pages[Numbers] = item.text().split(QLatin1Char(' '));
            else if (name == QLatin1String("symbols"))
                pages[Symbols] = item.text().split(QLatin1Char(' '));
        }
        layout.insert(QStringLiteral("keys"), QVariantList{pages[Letters], pages[Numbers], pages[Symbols]});
        m_layouts.append(layout);
    }
    // The keyboard needs one layout at least: a file without any gets the built-in one.
    if (m_layouts.isEmpty()) {
        qCWarning(lcShell) << "the keyboard layout file" << keyboardLayoutFile()
                           << "has no layout: using the default one";
        m_layouts.append(builtInLayout());
    }
}

VirtualKeyboard::Layout VirtualKeyboard::getCurrentLayout() const
{
    return m_layouts.value(m_layoutIndex);
}

// A missing "keys" entry or a page outside the list yields an empty list, since value() returns a
// default; callers need only check the size.
QStringList VirtualKeyboard::pageKeys(const Layout& layout, int page) const
{
    return layout.value(QStringLiteral("keys")).toList().value(page).toStringList();
}

QPushButton* VirtualKeyboard::key(int index) const
{
    return m_keys.value(index);
}

QPushButton* VirtualKeyboard::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

// Relabels the whole keyboard for one page. setButtonCommand() goes by m_page and not by the
// argument, so a caller that changes page must set m_page first and pass the same value.
void VirtualKeyboard::populateKeyboard(Layout layout, int page)
{
    setButtonCommand();
    m_label->setText(layout.value(QStringLiteral("language")).toString());
    m_label->show();
    m_keyEnter->setText(layout.value(QStringLiteral("enter")).toString());
    m_keySpace->setText(layout.value(QStringLiteral("space")).toString());
    const QStringList keys = pageKeys(layout, page);
    if (keys.size() != m_keyCount)
        qCDebug(lcShell).noquote() << "!!!!! PAY ATTENTION!!!! CHARACTER SET " << page << "has " << keys.size()
                                   << " CHARACTERS!!! ";
    for (int i = 0; i < m_keyCount; ++i) {
        // A key without an entry gets an empty label and types nothing. The letters page shows
        // capitals even with caps off, and on_keyButton_clicked() turns them back to lower case.
        QString label = i < keys.size() ? keys.at(i).left(1) : QString();
        // A single & in a button's text marks a shortcut letter and is not drawn, so it is doubled
        // here and halved again before it is posted.
        label.replace(QLatin1String("&"), QLatin1String("&&"));
        if (page == Letters)
            label = upperLetter(label);
        QPushButton* button = m_verticalFrame->findChild<QPushButton*>(QStringLiteral("key%1").arg(i));
        if (!button)
            continue;
        button->setText(label);
        // Refreshed on each call, because it depends on the page: in the built-in layout key2 has
        // "eèé" among the letters but just "3" among the numbers.
        button->setProperty("alternativeChars", hasAlternativeButtons(layout, i, page));
    }
}

bool VirtualKeyboard::hasAlternativeButtons(Layout layout, int index, int page) const
{
    const QStringList keys = pageKeys(layout, page);
    return index >= 0 && index < keys.size() && keys.at(index).size() > 1;
}

// Off the letters page the texts name the page a key leads to, not the one shown: on the numbers
// page shift reads "#+=", on the symbols page "123". Both branches set text and icon of the shift
// key, since the previous page's would otherwise stay.
void VirtualKeyboard::setButtonCommand()
{
    if (m_page == Letters) {
        m_keyShift->setText(QString());
        m_keyShift->setIcon(
            QIcon(m_caps ? QStringLiteral(":/icons/Caps-Lock.png") : QStringLiteral(":/icons/Shift.png")));
        m_keyShift->setIconSize(m_smallIconSize);
        m_keySwitch->setText(QStringLiteral("123"));
    } else {
        m_keyShift->setText(m_page == Numbers ? QStringLiteral("#+=") : QStringLiteral("123"));
        m_keyShift->setIcon(QIcon());
        m_keyShift->setIconSize(QSize(0, 0));
        m_keySwitch->setText(QStringLiteral("ABC"));
    }
    m_keyBackspace->setIcon(QIcon(QStringLiteral(":/icons/Backspace.png")));
    m_keyBackspace->setIconSize(m_wideIconSize);
    m_keyLanguage->setIcon(QIcon(QStringLiteral(":/icons/Language.png")));
    m_keyLanguage->setIconSize(m_smallIconSize);
}

void VirtualKeyboard::positionKeyboard()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Centred on the parent's bottom edge: an 814 x 330 keyboard on a 1014 x 700 parent at (100,
    // 50) goes to (200, 420). The keyboard is a window, so move() takes screen coordinates.
    move(parent->x() + (parent->width() - width()) / 2, parent->y() + parent->height() - height());
}

void VirtualKeyboard::setupVirtualKeyboardFocus(QWidget* old, QWidget* now)
{
    Q_UNUSED(now);
    // When a click on a key takes the focus from a text field, the field arrives here as `old` and
    // becomes the target. Plain push buttons are passed over, so moving from key to key keeps the
    // field. The class name must match exactly: a subclass with its own Q_OBJECT counts as a
    // target.
    if (old && qstrcmp(old->metaObject()->className(), "QPushButton") != 0)
        m_target = old;
}

// Does nothing until a target is known. The events are queued and handled later in the order
// posted, and the queue owns them, so they must be made with new.
void VirtualKeyboard::postKey(int key, const QString& text, bool release, bool focusIn)
{
    QWidget* target = m_target;
    if (!target)
        return;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text, false, 1),
                                Qt::NormalEventPriority);
    if (release)
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text, false, 1),
                                    Qt::NormalEventPriority);
    // Only notifies the target; the application's focus widget stays the same.
    if (focusIn)
        QCoreApplication::postEvent(target, new QFocusEvent(QEvent::FocusIn, Qt::OtherFocusReason),
                                    Qt::NormalEventPriority);
}

void VirtualKeyboard::on_keyButton_clicked()
{
    auto* sender = qobject_cast<QPushButton*>(QObject::sender());
    if (!sender)
        return;
    const bool alternatives = sender->property("alternativeChars").toBool();
    qCDebug(lcShell) << alternatives;
    if (alternatives) {
        qCDebug(lcShell) << "hasAlternativeChars " << sender->property("key").toString();
        // Looks the whole entry up again, because the button's label holds just its first
        // character.
        QString characters = pageKeys(getCurrentLayout(), m_page).value(sender->property("key").toInt());
        if (m_page == Letters) {
            // Raised one by one through upperLetter(), which leaves "ß" alone; upper-casing the
            // whole string would turn it into "SS" and add a button.
            QString upper;
            for (const QChar c : std::as_const(characters))
                upper += upperLetter(QString(c));
            characters = upper;
        }
        m_popup->populateButtons(characters);
        QWidget* row = sender->parentWidget();
        m_popup->positionedWidget(sender->x(), row ? row->y() : 0, sender->width());
        m_popup->show();
        m_popup->raise();
        return;
    }
    // Reached by plain keys and by the popup's buttons, so picking an alternative also closes the
    // popup.
    m_popup->hide();
    QString text = sender->text();
    // The letters page shows capitals, so they are lowered unless caps is on: È picked from the
    // popup is posted as è, or as È with caps.
    if (!(m_caps && m_page == Letters))
        text = text.toLower();
    text.replace(QLatin1String("&&"), QLatin1String("&"));
    // The characters go out under the code Qt::Key_A; the character itself is in the event's text,
    // which is what the receiver has to read.
    if (!text.isEmpty())
        postKey(Qt::Key_A, text, true, true);
}

void VirtualKeyboard::on_closeButton_clicked()
{
    qCDebug(lcShell) << "CLICKED closeButton";
    m_popup->hide();
    hide();
}

// On the letters page it toggles caps, which typing a letter does not turn off. On the other pages
// it swaps numbers and symbols, clears caps, and undoes the check mark that the click has just put
// on the button.
void VirtualKeyboard::on_keyShift_clicked()
{
    if (m_page == Letters) {
        m_caps = !m_caps;
    } else {
        m_caps = false;
        m_keyShift->setChecked(false);
        m_page = m_page == Numbers ? Symbols : Numbers;
    }
    populateKeyboard(getCurrentLayout(), m_page);
}

void VirtualKeyboard::on_keySwitch_clicked()
{
    m_keyShift->setChecked(false);
    // Numbers and symbols both lead back to letters, and letters lead to numbers, so the symbols
    // are reached only through shift.
    m_page = m_page == Letters ? Numbers : Letters;
    populateKeyboard(getCurrentLayout(), m_page);
}

void VirtualKeyboard::on_keyLanguage_clicked()
{
    // Goes round the layouts: with two of them 0, 1, 0. qMax() keeps the divisor above zero for an
    // empty list.
    m_layoutIndex = (m_layoutIndex + 1) % qMax(1, int(m_layouts.size()));
    populateKeyboard(getCurrentLayout(), m_page);
}

void VirtualKeyboard::on_keySpace_clicked()
{
    postKey(Qt::Key_Space, QStringLiteral(" "), true, false);
}

void VirtualKeyboard::on_keyBackspace_clicked()
{
    // Carries no text, as the key code alone says what to do; only the press is posted.
    postKey(Qt::Key_Backspace, QString(), false, false);
}

void VirtualKeyboard::on_keyEnter_clicked()
{
    postKey(Qt::Key_Enter, QString(), false, false);
}

void VirtualKeyboard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on each show, so a keyboard dragged elsewhere and closed opens at the parent's bottom
    // edge again.
    positionKeyboard();
}

void VirtualKeyboard::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    m_pressX = at.x();
    m_pressY = at.y();
    // Distance from the bottom right corner, both directions added up below. On an 814 x 330
    // keyboard the corner is (813, 329): a press at (803, 320) gives 10 + 9 = 19 and resizes, one
    // at (800, 315) gives 13 + 14 = 27 and moves.
    const int dx = at.x() - (width() - 1);
    const int dy = at.y() - (height() - 1);
    if (qAbs(dx) + qAbs(dy) < 24) {
        m_dragMode = Resizing;
        setCursor(Qt::SizeFDiagCursor);
    } else {
        m_dragMode = Moving;
        setCursor(Qt::ClosedHandCursor);
    }
}

void VirtualKeyboard::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_dragMode == Moving) {
        // (0, 0) is what mouseReleaseEvent() stores, so it counts as no press and does not drag.
        if (m_pressX == 0 && m_pressY == 0)
            return;
        // The press point is left as it was, because the window follows the mouse and keeps the
        // same spot under it.
        move(mapToParent(at) - QPoint(m_pressX, m_pressY));
    } else if (m_dragMode == Resizing) {
        // Here the window's origin stays put, so each step adds just the distance since the last
        // one, and the press point has to follow. Going from (810, 325) to (820, 330) adds 10 and
        // 5.
        resize(width() + at.x() - m_pressX, height() + at.y() - m_pressY);
        // Its place was worked out from the key positions before the resize.
        m_popup->hide();
        m_pressX = at.x();
        m_pressY = at.y();
    }
}

void VirtualKeyboard::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    m_dragMode = NoDrag;
    m_pressX = 0;
    m_pressY = 0;
    setCursor(Qt::ArrowCursor);
}
