#include "foundation/guides.h"

#include "foundation/missingpart.h"
#include "foundation/resourcemanager.h"

#include <QDir>

namespace pgr::guides {

namespace {

// A folder as a narrow window can show it: a place to break the line (a zero-width
// space) after each separator and every 24 characters of a longer name.
QString breakable(const QString& folder)
{
    constexpr int longest = 24;
    QString shown;
    int run = 0;
    for (const QChar c : folder) {
        shown += c;
        run = c == QDir::separator() ? longest : run + 1;
        if (run >= longest) {
            shown += QChar(0x200B);
            run = 0;
        }
    }
    return shown;
}

} // namespace

QString fileName(int n)
{
    return QStringLiteral("help") + QString::number(n) + QStringLiteral(".pdf");
}

QString folder()
{
    return ResourceManager().getPagoraWorkingDir(false).absolutePath() + QStringLiteral("/common/guida");
}

QString missingMessage(const QString& name)
{
    MissingPart part;
    part.title = QStringLiteral("Guida non disponibile");
    part.needed =
        QStringLiteral("Questa pagina dell'aiuto mostra la guida «%1», che su questo computer non c'è.").arg(name);
    part.origin = QStringLiteral("Le guide dell'aiuto non fanno parte di PagoraX: arrivano con l'installazione "
                                 "dell'editore, nel file «extra.rcc».");
    part.lookup = QStringLiteral("PagoraX cerca le guide in questa cartella, dove le copia da quel file quando lo "
                                 "trova accanto al programma:");
    part.places = {breakable(QDir::toNativeSeparators(QDir::cleanPath(folder())))};
    return missingPartBox(part, QStringLiteral("missing-guide"), name);
}

} // namespace pgr::guides
