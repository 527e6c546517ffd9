#pragma once

#include "dialogs/ipagoraview.h"

#include <QString>

// The bookshelf as the main window sees it.
class BookshelfPage : public IPagoraView
{
    Q_OBJECT

public:
    using IPagoraView::IPagoraView;

    // Reloads the shelf after a library sync.
    virtual void doRefresh() = 0;
    // Empties the shelf (the user signed out).
    virtual void clearContent() = 0;
    // Takes over what changed in the books while the shelf was hidden.
    virtual void refreshChangedDataInModel() = 0;
    // The number of books shown and the tab they are shown under.
    virtual int bookCount() const = 0;
    virtual QString mainFilter() const = 0;

Q_SIGNALS:
    void lastPageRequested(int unitId, int page);
    void syncProgress(int done, int total);
    // Analytics facts.
    void bookshelfView(int books, QString filter);
    void pinSelected(QString isbn);
    void favoriteChanged(QString isbn, bool favorite);
    void searchFilterChanged(QString text);
};
