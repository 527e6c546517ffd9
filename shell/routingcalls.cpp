/*
 * Joins signals to slots at run time through the objects' meta-objects: signatures are looked up
 * as text and the resulting QMetaMethod pair goes to QObject::connect, so neither class need be
 * known here.
 */
#include "shell/routingcalls.h"

#include "shell/shelllog.h"

namespace pgr::routing {

namespace {
QMetaMethod routingCallsMethod(const QObject* object, const char* signature)
{
    const QMetaObject* meta = object->metaObject();
    // The lookup compares exact text, so "f(const QString &)" must first be normalized to
    // "f(QString)".
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
    return index < 0 ? QMetaMethod() : meta->method(index);
}
} // namespace

bool connectPage(QObject* page, const char* signal, QObject* receiver, const char* slot)
{
    if (!page || !receiver)
        return false;
    const QMetaMethod from = routingCallsMethod(page, signal);
    const QMetaMethod to = routingCallsMethod(receiver, slot);
    // An invalid QMetaMethod reports the type Method, so the first test rejects both a missing
    // signal and a name that is no signal.
    if (from.methodType() != QMetaMethod::Signal || !to.isValid()) {
        qCDebug(lcShell) << page->objectName() << signal << "->" << slot << ": not available yet";
        return false;
    }
    return bool(QObject::connect(page, from, receiver, to));
}

void connectFact(QObject* page, const char* signalName, QObject* listener, const char* slotName)
{
    if (!page || !listener)
        return;
    const QMetaObject* meta = page->metaObject();
    // Overloads are separate entries, so the loop continues after a match.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod signal = meta->method(i);
        if (signal.methodType() != QMetaMethod::Signal || signal.name() != signalName)
            continue;
        const QByteArray signature = signal.methodSignature();
        // For "changed(QString,int)" this keeps "(QString,int)", and a slotName of "onChanged"
        // then looks up "onChanged(QString,int)".
        const QByteArray arguments = signature.mid(signature.indexOf('('));
        const int slot = listener->metaObject()->indexOfMethod(QByteArray(slotName + arguments).constData());
        if (slot < 0) {
            qCDebug(lcShell) << "the analytics listener has no" << slotName + arguments;
            continue;
        }
        QObject::connect(page, signal, listener, listener->metaObject()->method(slot));
    }
}

} // namespace pgr::routing
