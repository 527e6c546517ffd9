#include "foundation/guides.h"

#include "foundation/missingpart.h"
#include "foundation/resourcemanager.h"

#include <QDir>

namespace pgr::guides {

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
    part.needed = QStringLiteral("Questa pagina dell'aiuto mostra la guida «%1», che su questo computer non c'è.")
                      .arg(name);
    part.origin = QStringLiteral("Le guide dell'aiuto non fanno parte di PagoraX: arrivano con l'installazione "
                                 "dell'editore, nel file «extra.rcc».");
    part.lookup = QStringLiteral("PagoraX cerca le guide in questa cartella, dove le copia da quel file quando lo "
                                 "trova accanto al programma:");
    // A long folder breaks after its separators in a narrow window.
    QString shown = QDir::toNativeSeparators(QDir::cleanPath(folder()));
    shown.replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
    part.places = {shown};
    return missingPartBox(part, QStringLiteral("missing-guide"), name);
}

} // namespace pgr::guides
