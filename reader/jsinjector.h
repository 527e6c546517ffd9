#pragma once

#include <QWebEngineScript>

// The scripts the program adds to the pages of its local web apps.
class JSInjector
{
public:
    // Loads the web-channel client and stores the channel's object "pg" in the
    // page's global variable pg; add it to the page's scripts before the page loads.
    static QWebEngineScript getWebChannel();
};
