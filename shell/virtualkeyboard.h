#pragma once

#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSize>
#include <QVariant>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

// The strip of alternative characters (accented letters) that a key with more
// than one character offers above itself; a plain child of the keyboard, whose
// key handler its buttons reach.
class AlternativeButtons : public QWidget
{
    Q_OBJECT

public:
    static constexpr int buttonCount = 13;

    explicit AlternativeButtons(QWidget* parent);

    // One button per character, the others hidden; the strip's width follows.
    void populateButtons(const QString& characters);
    // Places the strip over a key at (x, y) of width `w`, in the keyboard's
    // coordinates, kept inside the keyboard's width.
    void positionedWidget(int x, int y, int w);
    QList<QPushButton*> buttons() const { return m_buttons; }

public Q_SLOTS:
    void on_closeButton_clicked();

private:
    QList<QPushButton*> m_buttons;
    QFrame* m_titleFrame = nullptr;
};

// The on-screen keyboard: a frameless window above the main window that types, by
// posting key events, into the widget that held the focus before a key was
// clicked. Its layouts (one per language, three pages of 26 keys each) come from
// ":/virtualkeyboard.xml", or from a built-in Italian layout when that file is
// missing. Moved by dragging its surface, resized by dragging its bottom right
// corner, hidden by its close button.
class VirtualKeyboard : public QWidget
{
    Q_OBJECT

public:
    using Layout = QMap<QString, QVariant>;
    enum Page { Letters = 0, Numbers = 1, Symbols = 2 };

    explicit VirtualKeyboard(QWidget* parent);
    ~VirtualKeyboard() override;

    // The process-wide keyboard, made with `parent` on first use (and again when
    // it went away).
    static VirtualKeyboard* getInstance(QWidget* parent);
    // The file the layouts are read from; tests point it elsewhere.
    static void setLayoutFile(const QString& path);

    void getLayoutsFromConfig();
    Layout getCurrentLayout() const;
    void populateKeyboard(Layout layout, int page);
    bool hasAlternativeButtons(Layout layout, int index, int page) const;
    void setButtonCommand();
    void positionKeyboard();

    // For the tests and the main window.
    const QList<Layout>& layouts() const { return m_layouts; }
    int page() const { return m_page; }
    int layoutIndex() const { return m_layoutIndex; }
    bool caps() const { return m_caps; }
    QWidget* target() const { return m_target; }
    AlternativeButtons* popup() const { return m_popup; }
    QPushButton* key(int index) const;
    QPushButton* button(const QString& objectName) const;
    QLabel* titleLabel() const { return m_label; }

public Q_SLOTS:
    void setupVirtualKeyboardFocus(QWidget* old, QWidget* now);
    void on_closeButton_clicked();
    void on_keyShift_clicked();
    void on_keySwitch_clicked();
    void on_keyLanguage_clicked();
    void on_keySpace_clicked();
    void on_keyBackspace_clicked();
    void on_keyEnter_clicked();
    void on_keyButton_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum DragMode { NoDrag = 0, Moving = 1, Resizing = 2 };

    void buildForm();
    void setUIForButtonKeys();
    static Layout builtInLayout();
    QStringList pageKeys(const Layout& layout, int page) const;
    // Posts a key press (and its release when `release`) with `text` to the target.
    void postKey(int key, const QString& text, bool release, bool focusIn);

    int m_keyCount = 26;
    QSize m_smallIconSize{50, 50};
    QSize m_wideIconSize{100, 50};
    int m_dragMode = NoDrag;
    int m_pressX = 0;
    int m_pressY = 0;
    QList<Layout> m_layouts;
    int m_page = Letters;
    int m_layoutIndex = 0;
    bool m_caps = false;
    // A widget that may go while the keyboard lives: once it is deleted the keys
    // reach nothing.
    QPointer<QWidget> m_target;
    AlternativeButtons* m_popup = nullptr;
    QDomDocument m_layoutDocument;

    QFrame* m_verticalFrame = nullptr;
    QLabel* m_label = nullptr;
    QList<QPushButton*> m_keys;
    QPushButton* m_keyShift = nullptr;
    QPushButton* m_keySwitch = nullptr;
    QPushButton* m_keyLanguage = nullptr;
    QPushButton* m_keySpace = nullptr;
    QPushButton* m_keyBackspace = nullptr;
    QPushButton* m_keyEnter = nullptr;
};
