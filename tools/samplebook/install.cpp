// Places a sample book in "Local" of the working folder, the folder of books
// placed by hand, so that a first start offline has books to open:
//
//     pgr-samplebook-install <book folder>
//
// The folder holds a book of the program's own format ("volume.xml") or of the
// Kitaboo package format ("OPS/content.opf"). It copies only when the book is not
// in "Local" yet and "Local" holds no other book than the samples, and then it
// neither overwrites nor deletes anything. scripts/run calls it for each sample
// before starting the program.

#include "foundation/resourcemanager.h"
#include "foundation/samplebooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char** argv)
{
    // The two names make the platform's per-application data folder, as in the program.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("PagoraX"));
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: pgr-samplebook-install <book folder>\n";
        return 2;
    }
    const QFileInfo book(args.at(1));
    const QDir local(pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("Local")));
    const QStringList samples = QStringLiteral(PGR_SAMPLE_BOOK_ISBNS).split(QLatin1Char(','));
    const QString target = local.absoluteFilePath(book.fileName());
    switch (pgr::placeSampleBook(book.absoluteFilePath(), samples, local)) {
    case pgr::SampleBookPlacement::Placed:
        out << "sample book placed in " << target << '\n';
        return 0;
    case pgr::SampleBookPlacement::AlreadyThere:
        out << "Local already holds " << book.fileName() << ": the sample book is not copied\n";
        return 0;
    case pgr::SampleBookPlacement::OtherBooks:
        out << "Local already holds a book other than the samples: the sample book is not copied\n";
        return 0;
    case pgr::SampleBookPlacement::NotABook:
        err << "samplebook: " << book.absoluteFilePath() << " holds no book\n";
        return 1;
    case pgr::SampleBookPlacement::Failed:
        break;
    }
    err << "samplebook: cannot copy the sample book to " << target << '\n';
    return 1;
}
