#include "tests/support/standindocuments.h"

namespace pgr::test {

namespace standindocuments {
QByteArray documentBody()
{
    // 38 bytes of header lines, 4000 of filler and 7 of trailer make 4045 bytes, well over the
    // 1000 that the broken transfers send.
    return QByteArray("%PDF-1.4\n% a document of the stand-in\n") + QByteArray(4000, 'd') + "\n%%EOF\n";
}
} // namespace standindocuments

void installDocumentRoutes(StandInServer& server)
{
    using namespace standindocuments;
    const QByteArray body = documentBody();
    server.answer("GET", pdfPath,
                  CannedAnswer::raw(body, "application/pdf")
                      .withHeader("Content-Disposition", "attachment; filename=\"altro.pdf\""));
    server.answer("GET", phpPath,
                  CannedAnswer::raw(body, "application/pdf")
                      .withHeader("Content-Disposition", "attachment; filename=\"Esercizi.pdf\""));
    // Two hops, the second a 301, end at an HTML page although that address ends in ".pdf".
    server.answer("GET", redirectPath, CannedAnswer::redirect(server.url(QStringLiteral("/docs/older"))));
    server.answer("GET", QStringLiteral("/docs/older"), CannedAnswer::redirect(server.url(wpContentPath), 301));
    server.answer("GET", wpContentPath, CannedAnswer::raw("<html><body>wp</body></html>", "text/html"));
    server.answer("GET", movedPath, CannedAnswer::redirect(server.url(pdfPath)));
    server.answer("GET", traversalPath,
                  CannedAnswer::raw(body, "application/pdf")
                      .withHeader("Content-Disposition", "attachment; filename=\"../../x.pdf\""));
    // Sends 1000 bytes but announces all 4045, so the client can tell that the body is incomplete.
    server.answer("GET", cutPath, CannedAnswer::truncated(body.left(1000), body.size()));
    server.answer("GET", stalledPath, CannedAnswer::stalled(body.left(1000), body.size()));
    server.answer("GET", attachmentPdfPath,
                  CannedAnswer::raw(body, "application/pdf").withHeader("Content-Disposition", "attachment"));
    server.answer("GET", attachmentPagePath,
                  CannedAnswer::raw(QStringLiteral("<html><body><a id=\"doc\" href=\"%1\">Scarica</a></body></html>")
                                        .arg(attachmentPdfPath)
                                        .toUtf8(),
                                    "text/html"));
}

} // namespace pgr::test
