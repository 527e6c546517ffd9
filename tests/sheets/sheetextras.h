#pragma once

// Sheets and volume descriptions the window and media tests add to the installed
// exercise-sheet fixture (the fixture's own sheets stay as they are).
#include "tests/support/sheetfixture.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QString>

namespace pgr::test {

// A sheet over "sfondo2.jpg" with an audio child at (100, 200), two links sharing one
// pgrid (the first "external", the second "browser") and a video.
inline QString mediaSheet()
{
    return QStringLiteral("f5000000-0000-4000-8000-000000000001");
}
inline QString mediaAudioPgrid()
{
    return QStringLiteral("f5000000-0000-4000-8000-0000000000a1");
}
inline QString mediaLinkPgrid()
{
    return QStringLiteral("f5000000-0000-4000-8000-0000000000b1");
}
inline QString mediaVideoPgrid()
{
    return QStringLiteral("f5000000-0000-4000-8000-0000000000c1");
}
// A sheet with one input and the flags that leave only "Mostra soluzione".
inline QString solveOnlySheet()
{
    return QStringLiteral("f5000000-0000-4000-8000-000000000002");
}

// Adds the sheets above to the installed unit configuration, inside links of its first
// page, and reads the configuration again.
inline bool addExtraSheets(SheetFixture& fixture)
{
    const QString path = fixture.unitFolder() + QStringLiteral("/config.xml");
    QFile file(path);
    QDomDocument unit;
    if (!file.open(QIODevice::ReadOnly) || !unit.setContent(&file))
        return false;
    file.close();
    QDomDocument extra;
    const QString sheets =
        QStringLiteral("<extra>"
                       "<link pgrid=\"f5000000-0000-4000-8000-0000000000f1\" icon=\"[scheda]\" x=\"56\" y=\"460\">"
                       "<sheet pgrid=\"%1\" img=\"sfondo2.jpg\">"
                       "<audio pgrid=\"%2\" x=\"100\" y=\"200\">lettura.mp3</audio>"
                       "<link pgrid=\"%3\" x=\"300\" y=\"200\"><external>scheda.pdf</external></link>"
                       "<link pgrid=\"%3\" x=\"300\" y=\"300\"><browser>http://www.example.org/</browser></link>"
                       "<video pgrid=\"%4\" x=\"50\" y=\"400\" width=\"160\" height=\"90\">filmato.mp4</video>"
                       "</sheet></link>"
                       "<link pgrid=\"f5000000-0000-4000-8000-0000000000f2\" icon=\"[scheda]\" x=\"56\" y=\"500\">"
                       "<sheet pgrid=\"%5\" img=\"sfondo2.jpg\" noCorrection=\"true\" noReset=\"true\">"
                       "<inputable><input pgrid=\"f5000000-0000-4000-8000-0000000000d1\" x=\"40\" y=\"100\" "
                       "width=\"200\" height=\"30\" solutions=\"sole\"/></inputable>"
                       "</sheet></link></extra>")
            .arg(mediaSheet(), mediaAudioPgrid(), mediaLinkPgrid(), mediaVideoPgrid(), solveOnlySheet());
    if (!extra.setContent(sheets))
        return false;
    QDomElement page =
        unit.documentElement().firstChildElement(QStringLiteral("links")).firstChildElement(QStringLiteral("page"));
    for (QDomElement link = extra.documentElement().firstChildElement(); !link.isNull();
         link = link.nextSiblingElement())
        page.appendChild(unit.importNode(link, true));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(unit.toByteArray(2));
    file.close();
    fixture.reloadConfig();
    return true;
}

// A volume description in the book folder: units "u01.zip" (the fixture's unit) and
// "u02.zip" (`second`, empty for none), and the info popups given as XML.
inline bool writeVolumeXml(const SheetFixture& fixture, const QString& popups, bool second = true)
{
    QFile file(fixture.bookFolder() + QStringLiteral("/volume.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString units =
        QStringLiteral("<unit href=\"u01.zip\"/>") + (second ? QStringLiteral("<unit href=\"u02.zip\"/>") : QString());
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><volume version=\"3.1\"><units>%1</units>"
                              "<infopopups>%2</infopopups></volume>")
                   .arg(units, popups)
                   .toUtf8());
    return true;
}

// A volume description with one info popup "crediti" of one page, "crediti1.jpg", a
// picture of the fixture copied into the book folder.
inline bool writeCreditsPopup(const SheetFixture& fixture)
{
    return writeVolumeXml(fixture, QStringLiteral("<popup id=\"crediti\"><sheet img=\"crediti1.jpg\"/></popup>")) &&
           QFile::copy(fixture.unitFolder() + QStringLiteral("/doc/sfondo2.jpg"),
                       fixture.bookFolder() + QStringLiteral("/crediti1.jpg"));
}

} // namespace pgr::test

namespace pgr::test {

// The QTI unit's configuration gets the fixture's sheets …8a03 and …8a04 (the inner
// sheets of its first exercise) and the assets they need.
inline bool addInnerSheets(SheetFixture& fixture)
{
    const QString path = fixture.qtiUnitFolder() + QStringLiteral("/config.xml");
    QFile file(path);
    QDomDocument unit;
    if (!file.open(QIODevice::ReadOnly) || !unit.setContent(&file))
        return false;
    file.close();
    QFile sheetsFile(fixture.unitFolder() + QStringLiteral("/config.xml"));
    QDomDocument sheets;
    if (!sheetsFile.open(QIODevice::ReadOnly) || !sheets.setContent(&sheetsFile))
        return false;
    QDomElement root = unit.documentElement();
    QDomElement filesMap = root.firstChildElement(QStringLiteral("filesMap"));
    if (filesMap.isNull())
        filesMap = root.appendChild(unit.createElement(QStringLiteral("filesMap"))).toElement();
    const QDomNodeList entries = sheets.elementsByTagName(QStringLiteral("entry"));
    for (int i = 0; i < entries.size(); ++i)
        filesMap.appendChild(unit.importNode(entries.at(i), true));
    QDomElement links = root.firstChildElement(QStringLiteral("links"));
    if (links.isNull())
        links = root.appendChild(unit.createElement(QStringLiteral("links"))).toElement();
    QDomElement page = links.appendChild(unit.createElement(QStringLiteral("page"))).toElement();
    page.setAttribute(QStringLiteral("pgrid"), QStringLiteral("0e6c3a51-2d4f-4b8a-9c7e-1f3a5b7d9e99"));
    const QDomNodeList all = sheets.elementsByTagName(QStringLiteral("sheet"));
    for (int i = 0; i < all.size(); ++i) {
        const QString pgrid = all.at(i).toElement().attribute(QStringLiteral("pgrid"));
        if (pgrid == SheetFixture::emptySheet() || pgrid == SheetFixture::hiddenTextsSheet()) {
            QDomElement link = page.appendChild(unit.createElement(QStringLiteral("link"))).toElement();
            link.setAttribute(QStringLiteral("pgrid"), pgrid + QStringLiteral("-link"));
            link.appendChild(unit.importNode(all.at(i), true));
        }
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(unit.toByteArray(2));
    file.close();
    return SheetFixture::writeAssets(fixture.qtiUnitFolder());
}

} // namespace pgr::test
