#pragma once

#include "shell/shelllog.h"

#include <QByteArray>
#include <QDebug>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

// The main window reaches the pages of later folders through their meta-objects:
// the page-builder table hands it plain widgets. These helpers call a page's slot
// or invokable by name and connect its signals by signature, logging what a page
// does not offer instead of failing.
namespace pgr::routing {

// Calls `method` of `page` at once; false (logged) when the page is null or has
// no such method with those arguments.
template <typename... Args>
bool callPage(QObject* page, const char* method, Args... args)
{
    if (!page)
        return false;
    const bool called = QMetaObject::invokeMethod(page, method, Qt::DirectConnection, args...);
    if (!called)
        qCWarning(lcShell) << "the page" << page->objectName() << "cannot" << method;
    return called;
}

// Connects `page`'s signal `signal` (a normalized signature) to `receiver`'s slot
// `slot`; false (logged at debug level) when either is missing.
bool connectPage(QObject* page, const char* signal, QObject* receiver, const char* slot);

// Connects every signal of `page` named `signalName` to the slot `slotName` of
// `listener` that takes the same arguments (an analytics fact); the listener's
// slots are reached queued when it lives on another thread.
void connectFact(QObject* page, const char* signalName, QObject* listener, const char* slotName);

} // namespace pgr::routing
