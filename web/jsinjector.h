#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QWebEngineScript>

// The scripts the program adds to the pages of its local web apps, and the one way
// data of the program reaches a script: as JSON literals.
class JSInjector
{
public:
    // The web-channel client of the web-apps folder ("assets/js/qwebchannel.js")
    // followed by a bootstrap that stores the channel's object "pg" in the page's
    // global variable pg once the channel is up. Runs in the main world at document
    // creation, in the top frame only; add it to the page's scripts before it loads.
    static QWebEngineScript getWebChannel();

    // `value` written as a JavaScript literal: a string, number, boolean, null, or
    // an object or array of those. No text, whatever it holds, can end the literal or
    // add a statement: quotes, backslashes, line breaks and "</script>" are escaped.
    static QString literal(const QJsonValue& value);
    // "function(arg1,arg2,...)", each argument a literal.
    static QString call(const QString& function, const QJsonArray& arguments = {});
    // The SCORM state as the page gets it: the state's own value when the text is one
    // JSON value, else the text as a string.
    static QString stateLiteral(const QString& state);
};
