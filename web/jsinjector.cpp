#include "web/jsinjector.h"

#include "foundation/resourcemanager.h"
#include "web/weblog.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString webChannelClient()
{
    const QString path =
        pgr::ResourceManager().getWebappsDir(QStringLiteral("assets/js")).filePath(QStringLiteral("qwebchannel.js"));
    QFile client(path);
    if (!client.open(QIODevice::ReadOnly)) {
        // The web-apps folder comes with the client; without it Qt's own copy of the
        // same library serves, so that the bridge still comes up.
        client.setFileName(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (!client.open(QIODevice::ReadOnly)) {
            qCWarning(lcWeb) << "the web channel's client is missing:" << path;
            return {};
        }
    }
    QByteArray bytes = client.readAll();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

} // namespace

QWebEngineScript JSInjector::getWebChannel()
{
    QString source = webChannelClient();
    source += QStringLiteral("\nvar pg;\nnew QWebChannel(qt.webChannelTransport, function(channel) {     pg = "
                             "channel.objects.pg;});");
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel.js"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

QString JSInjector::literal(const QJsonValue& value)
{
    // An array of one value is always a valid document; its brackets come off.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    QString text = QString::fromUtf8(array.mid(1, array.size() - 2));
    // JSON allows these raw inside strings; a script must not see them raw: U+2028 and
    // U+2029 end a line in older engines, and "</" could close an enclosing script tag.
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    text.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    return text;
}

QString JSInjector::call(const QString& function, const QJsonArray& arguments)
{
    QStringList literals;
    literals.reserve(arguments.size());
    for (const QJsonValue& argument : arguments)
        literals.append(literal(argument));
    return function + QLatin1Char('(') + literals.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString JSInjector::stateLiteral(const QString& state)
{
    // Any one JSON value (object, array, text, number, boolean, null) passes as that
    // value; the brackets around it let the parser take scalars too.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + state.toUtf8() + QByteArray("]"), &error);
    if (error.error == QJsonParseError::NoError && document.array().size() == 1)
        return literal(document.array().first());
    return literal(state);
}
