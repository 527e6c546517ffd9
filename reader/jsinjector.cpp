/*
 * Builds the script that connects a page to the program's web channel, joining the client's source
 * and the line that opens the channel.
 */
#include "reader/jsinjector.h"
#include "reader/readerlog.h"

#include <QFile>

QWebEngineScript JSInjector::getWebChannel()
{
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (client.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(client.readAll());
    else
        qCWarning(lcReader) << "the web channel's client is missing:" << client.fileName() << client.errorString();
    source += QStringLiteral(
        "\nnew QWebChannel(qt.webChannelTransport, function (channel) { window.pg = channel.objects.pg; });\n");
    QWebEngineScript script;
    script.setName(QStringLiteral("pgwebchannel"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // In the main world the page's own scripts see window.pg; an isolated world would hide it.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}
