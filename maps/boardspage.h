#pragma once

#include "dialogs/pagorapage.h"

#include <QString>

// The boards page as the main window sees it.
class BoardsPage : public PagoraPage
{
    Q_OBJECT

public:
    using PagoraPage::PagoraPage;

    virtual void openUnitBoard(int unitId) = 0;
    // The back action returns to the book rather than to the unit.
    virtual void returnToBook() = 0;

Q_SIGNALS:
    void performClipAnimation();
    // Analytics fact.
    void boardsShown(QString isbn, QString pagePgrid, QString boardType);
};
