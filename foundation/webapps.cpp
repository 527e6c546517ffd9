#include "foundation/webapps.h"

#include "foundation/missingpart.h"
#include "foundation/resourcemanager.h"

#include <QDir>
#include <QFileInfo>

namespace pgr::webapps {

namespace {

struct KnownWebapp
{
    const char* folder;
    const char* name;
};

// The web apps the program's views load, by their folder in the web-apps folder.
constexpr KnownWebapp knownWebapps[] = {
    {"kitaboo", "Pagine dei libri Kitaboo"},
    {"maps", "Editor delle mappe concettuali"},
    {"video-player", "Lettore video"},
    {"media-navigator", "Navigatore dei media"},
    {"flash", "Pagine SWF"},
    {"extra-activity", "Attività extra delle schede"},
    {"tavola_periodica", "Tavola periodica"},
    {"scorm-wrapper", "Attività SCORM"},
    {"youtube-wrapper", "Video YouTube"},
    {"edi-index", "Indice dell'Edizione Digitale per l'Insegnante"},
    {"extra", "Unità extra"},
};

// A folder as the user would type it, without "..".
QString shown(const QString& folder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

// The folders looked in, each with a note on the one in use (the first that exists),
// which then lacks the web app.
QStringList foldersWithNotes(const QString& entry)
{
    const ResourceManager resources;
    const QString inUse = resources.getWebappsFolder();
    QStringList lines;
    for (const QString& folder : resources.getWebappsSearchFolders()) {
        QString line = shown(folder);
        if (folder == inUse)
            line += QStringLiteral(" (usata: non contiene %1)").arg(entry);
        lines.append(line);
    }
    return lines;
}

QString titleText()
{
    return QStringLiteral("Applicazione web non installata");
}

QString neededText(const QString& entry)
{
    return QStringLiteral("Per mostrare questo contenuto PagoraX usa l'applicazione web «%1» (%2), "
                          "che su questo computer non è installata.")
        .arg(displayName(entry), entry);
}

QString originText()
{
    return QStringLiteral("Le applicazioni web non fanno parte di PagoraX: arrivano con l'installazione "
                          "dell'editore.");
}

QString lookupText()
{
    return QStringLiteral("PagoraX le cerca in queste cartelle, nell'ordine, e usa la prima che esiste:");
}

} // namespace

bool isInstalled(const QString& entry)
{
    return QFileInfo(ResourceManager().getWebappsDir(entry).absolutePath()).isFile();
}

QString displayName(const QString& entry)
{
    const QString folder = entry.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
    for (const KnownWebapp& app : knownWebapps) {
        if (folder == QLatin1String(app.folder))
            return QString::fromUtf8(app.name);
    }
    return entry;
}

QString missingPage(const QString& entry, const QRectF& place)
{
    const QString box = QStringLiteral("#missing-webapp{box-sizing:border-box;margin:auto;max-width:40em;"
                                       "padding:18px 22px;background:#fff;border:1px solid #d4d4d4;border-radius:6px}"
                                       "h1{font-size:18px;margin:0 0 10px}p{margin:0 0 8px}"
                                       "ul{margin:0;padding-left:20px}li{font-family:'DejaVu Sans Mono',monospace;"
                                       "font-size:13px;overflow-wrap:anywhere}");
    const QString font = QStringLiteral(
        "color:#333;font-family:'IBM Plex Sans','DejaVu Sans',sans-serif;font-size:15px;line-height:1.4");
    const QString message =
        missingPartBox({titleText(), neededText(entry), originText(), lookupText(), foldersWithNotes(entry)},
                       QStringLiteral("missing-webapp"), entry);
    const QString head = QStringLiteral("<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title>")
                             .arg(titleText().toHtmlEscaped());
    if (place == QRectF(0, 0, 1, 1)) {
        // The box keeps to the view's width and scrolls with the page when the view is
        // lower than the text: nothing is cut off in a narrow panel.
        return head +
               QStringLiteral("<style>html{height:100%}"
                              "body{box-sizing:border-box;margin:0;padding:16px;min-height:100%;display:flex;"
                              "background:#f2f2f2;") +
               font + QLatin1Char('}') + box + QStringLiteral("</style></head><body>") + message +
               QStringLiteral("</body></html>");
    }
    // Only the part of the view where the app would show its content carries the
    // message; the rest stays blank, as the app leaves it.
    const auto percent = [](double share) { return QString::number(share * 100, 'f', 4) + QLatin1Char('%'); };
    return head + QStringLiteral("<style>html,body{height:100%;margin:0;background:#fff}body{") + font +
           QStringLiteral("}#missing-place{position:absolute;box-sizing:border-box;left:%1;top:%2;width:%3;height:%4;"
                          "padding:16px;display:flex;overflow:auto;background:#f2f2f2}")
               .arg(percent(place.x()), percent(place.y()), percent(place.width()), percent(place.height())) +
           box + QStringLiteral("</style></head><body><div id=\"missing-place\">") + message +
           QStringLiteral("</div></body></html>");
}

} // namespace pgr::webapps
