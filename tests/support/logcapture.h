#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace pgr::test {

// Every line the program logs while it lives is kept in lines() (and still
// passed on to the handler installed before, so QTest sees it too).
//
//     LogCapture log;
//     ... run the code under test ...
//     for (const QString& line : log.lines()) QVERIFY(!line.contains(secret));
class LogCapture
{
public:
    LogCapture()
    {
        captured().clear();
        previous() = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return captured(); }
    // Whether any line contains `text`.
    bool contains(const QString& text) const
    {
        for (const QString& line : captured()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static QStringList& captured()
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
        captured().append(text);
        if (previous())
            previous()(type, context, text);
    }
};

} // namespace pgr::test
