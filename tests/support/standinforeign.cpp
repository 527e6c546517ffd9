#include "tests/support/standinforeign.h"

namespace pgr::test {

void installForeignSite(StandInServer& server)
{
    using namespace standinforeign;
    // The probe speaks the channel's own messages (an "init", answered with the
    // objects), so it needs no client library of its own.
    const QString probe = QStringLiteral(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Altro sito</title><script>
function report(names) { fetch("%1?objects=" + encodeURIComponent(names)); }
var transport = typeof qt !== "undefined" && qt && qt.webChannelTransport ? qt.webChannelTransport : null;
if (!transport) {
    report("");
} else {
    transport.onmessage = function (message) {
        var data = typeof message.data === "string" ? JSON.parse(message.data) : message.data;
        if (data.type === 10 && data.id === 1)
            report(Object.keys(data.data || {}).sort().join(","));
    };
    transport.send(JSON.stringify({ type: 3, id: 1 }));
}
</script></head><body><p>Un altro sito</p></body></html>)")
                              .arg(reportPath);
    server.answer("GET", probePath, CannedAnswer::raw(probe.toUtf8(), "text/html"));
    server.answer("GET", reportPath, CannedAnswer::raw("ok", "text/plain"));
}

} // namespace pgr::test
