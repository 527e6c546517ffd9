#pragma once

// Documents on the publisher's servers for the stand-in server, as the external
// documents and the in-app browser's downloads meet them:
//
//     installDocumentRoutes(server);
//     server.url(standindocuments::pdfPath)          // ".../doc.pdf"
//
// - pdfPath: a PDF (documentBody()), whatever Content-Disposition says;
// - phpPath ("download.php", asked with "?id=7"): named only by its
//   Content-Disposition "Esercizi.pdf";
// - redirectPath: redirected twice, ending in "wp-content";
// - movedPath: redirected to pdfPath;
// - traversalPath: a Content-Disposition naming "../../x.pdf";
// - cutPath: the body cut midway; stalledPath: the body stalls after a part;
// - attachmentPdfPath: the PDF as an attachment, as a web page's download link
//   serves it; attachmentPagePath: a page whose only link points there.

#include "tests/support/standinserver.h"

#include <QByteArray>
#include <QString>

namespace pgr::test {

namespace standindocuments {
inline const QString pdfPath = QStringLiteral("/docs/files/doc.pdf");
inline const QString phpPath = QStringLiteral("/docs/download.php");
inline const QString redirectPath = QStringLiteral("/docs/old");
inline const QString movedPath = QStringLiteral("/docs/moved");
inline const QString wpContentPath = QStringLiteral("/wp-content/uploads/doc.pdf");
inline const QString traversalPath = QStringLiteral("/docs/named");
inline const QString cutPath = QStringLiteral("/docs/cut.pdf");
inline const QString stalledPath = QStringLiteral("/docs/slow.pdf");
inline const QString attachmentPdfPath = QStringLiteral("/docs/attachment/doc.pdf");
inline const QString attachmentPagePath = QStringLiteral("/docs/attachment.html");
QByteArray documentBody();
} // namespace standindocuments

void installDocumentRoutes(StandInServer& server);

} // namespace pgr::test
