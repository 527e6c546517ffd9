#pragma once

#include <QFrame>

// The base of every content window of the content stack (documents, web pages,
// videos, sheets, maps, boards, indexes ...). It carries the two requests of the
// save-before-close protocol:
//
// - saveContentAndCloseWidget(): the window is about to go; it saves what the user
//   did and answers with exactly one contentSaved(), at once or later (a map may
//   first ask the user), or with one closeDeclined() when it stays: the user chose
//   to keep it open, or what it holds could not be saved;
// - saveContent(): the window stays; it saves and answers with exactly one
//   contentSaveComplete().
//
// The stack counts on one answer per request. A subclass overrides the slots and
// emits the base's signals: it must not declare signals of the same names, which
// would hide the ones the stack listens to.
//
// The window also keeps the content map that opened it in its dynamic property
// "contentMap" (as a rule a QVariantMap with "type" and "pgrid"), which the stack's
// already-open lookup reads. Windows never delete themselves: the stack releases them.
//
// A small target of its own, linking Qt Widgets only, so that the windows of every
// folder can derive from it.
class ContentWidget : public QFrame
{
    Q_OBJECT

public:
    explicit ContentWidget(QWidget* parent = nullptr);
    ~ContentWidget() override;

    // The bar along the window's bottom (zoom, paging, the window's tools), where it has
    // one: the side panels of a page that shows the window stop above it.
    virtual QWidget* bottomBar() const { return nullptr; }

    // Stores at once what the window holds that it can store without asking or telling
    // anyone (a sheet's answers, the text of its editors), or asks for what comes on its
    // own time without a question (a map's document from an editor that answers). The
    // stack asks it of every window before it asks any to close, so that one window's
    // question never stands before another's store. Answers nothing; the base holds
    // nothing to store.
    virtual void storeWithoutAsking() {}

Q_SIGNALS:
    // The window has saved and may be removed.
    void contentSaved();
    // The window stays, as it is: the close that asked is off.
    void closeDeclined();
    // The window has saved and stays.
    void contentSaveComplete();

public Q_SLOTS:
    // Saves and answers contentSaved(); the base has nothing to save and answers at once.
    virtual void saveContentAndCloseWidget();
    // Saves and answers contentSaveComplete(); the base answers at once.
    virtual void saveContent();
};
