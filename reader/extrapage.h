#pragma once

#include "dialogs/pagorapage.h"

// The page of application and explorer units as the main window sees it.
class ExtraPage : public PagoraPage
{
    Q_OBJECT

public:
    using PagoraPage::PagoraPage;

    virtual void showExtraUnit(int unitId) = 0;
    virtual int getUnitId() const = 0;
};
