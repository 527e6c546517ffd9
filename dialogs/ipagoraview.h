#pragma once

#include "dialogs/pagorapage.h"

#include <QVariantMap>

// The base of the main window's pages that can describe themselves for a problem
// report: getViewInfo() gives "name", "platform_specific_name" (the class name) and
// "payload" (the page's facts). Pages of earlier folders derive from it, so it lives
// in this small target, beside the page base it extends.
class IPagoraView : public PagoraPage
{
    Q_OBJECT

public:
    explicit IPagoraView(QWidget* parent = nullptr);

    // Pure, yet defined: an empty map.
    virtual QVariantMap getViewInfo() = 0;
    // True for a page whose tearDown() closes content windows that may answer late: it
    // emits tearDownFinished() once every window has saved and gone, and the main
    // window deletes it only then.
    virtual bool closesWindowsFirst() const { return false; }

Q_SIGNALS:
    void tearDownFinished();
};
