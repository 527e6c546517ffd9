// Places the sample book in "Local" of the working folder, the folder of books
// placed by hand, so that a first start offline has a book to open:
//
//     pgr-samplebook-install <book folder>
//
// It copies only when "Local" holds no book (no folder) yet, and then it neither
// overwrites nor deletes anything. scripts/run calls it before starting the program.

#include "foundation/filehelpers.h"
#include "foundation/resourcemanager.h"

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
    if (!book.isDir() || !QFileInfo::exists(book.absoluteFilePath() + QStringLiteral("/volume.xml"))) {
        err << "samplebook: " << book.absoluteFilePath() << " holds no book\n";
        return 1;
    }
    const QDir local(pgr::ResourceManager().getPagoraWorkingDir(false).absoluteFilePath(QStringLiteral("Local")));
    const QStringList books = local.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (!books.isEmpty()) {
        out << "Local already holds a book (" << books.join(QStringLiteral(", "))
            << "): the sample book is not copied\n";
        return 0;
    }
    const QString target = local.absoluteFilePath(book.fileName());
    if (!local.mkpath(QStringLiteral(".")) || !copyRecursively(book.absoluteFilePath(), target, true)) {
        err << "samplebook: cannot copy the sample book to " << target << '\n';
        return 1;
    }
    out << "sample book placed in " << target << '\n';
    return 0;
}
