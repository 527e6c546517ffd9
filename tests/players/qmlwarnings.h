#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QStringList>

// Keeps the warnings of the QML documents (and passes every line on), so that a
// test fails on any warning of a view it loads.
class QmlWarnings
{
public:
    QmlWarnings() { previous() = qInstallMessageHandler(&QmlWarnings::handle); }
    ~QmlWarnings() { qInstallMessageHandler(previous()); }
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;

    QStringList lines() const { return recorded(); }

private:
    static QStringList& recorded()
    {
        static QStringList lines;
        return lines;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const bool fromQml = text.contains(QLatin1String("qrc:/qml/")) ||
                             QString::fromUtf8(context.file ? context.file : "").endsWith(QLatin1String(".qml"));
        if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
            recorded().append(text);
        if (previous())
            previous()(type, context, text);
    }
};
