/*
 * Builds a small exercise book in the user's folder, with generated pictures and PDFs around a
 * prepared config.xml, and stores its catalogue records. install() comes first, because it saves
 * the volume that the other steps build on. installQtiUnit() then adds an optional second unit,
 * and installEdition() copies whatever units exist by then into a second volume. Sheets are read
 * through one cached UnitConfig, which belongs to the first unit.
 */
#include "tests/support/sheetfixture.h"

#include "content/unitconfig.h"
#include "foundation/dbconfig.h"
#include "foundation/filehelpers.h"
#include "tests/docview/pdffixtures.h"
#include "tests/support/testsupport.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace pgr::test {

namespace {

bool sheetWriteFile(const QString& path, const QByteArray& content)
{
    // QFile makes no folders, so the path is made first; if that fails, the open below fails too.
    // A short write, as on a full disk, also counts as a failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        qWarning() << "sheet fixture: cannot write" << path;
        return false;
    }
    return true;
}

// A picture of one colour with a darker frame and a word, so that a look at a
// sheet shows which picture stands where.
bool sheetWritePicture(const QString& path, QSize size, QColor colour, const QString& word)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(QPen(colour.darker(160), 4));
    // A pen 4 wide is centred on its path, so the inset of 2 keeps the whole frame inside the
    // picture.
    painter.drawRect(image.rect().adjusted(2, 2, -2, -2));
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, word);
    painter.end();
    return image.save(path);
}

// An uncompressed SWF header of a stage of `size` pixels and nothing after it:
// what the SWF header reader needs.
QByteArray sheetSwfHeader(QSize size)
{
    QByteArray bits;
    const int nbits = 16;
    // Appends the lowest `count` bits of `value` as the characters '0' and '1', highest bit first:
    // put(16, 5) appends "10000".
    auto put = [&bits](quint32 value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bits.append((value >> i) & 1 ? '1' : '0');
    };
    // The stage rectangle: a 5-bit field width, then left, right, top and bottom in twips, 20 to a
    // pixel. A stage of 160 x 120 gives 3200 and 2400. The fields are signed, so 16 bits hold at
    // most 1638 pixels a side.
    put(nbits, 5);
    put(0, nbits);
    put(quint32(size.width() * 20), nbits);
    put(0, nbits);
    put(quint32(size.height() * 20), nbits);
    // The rectangle must end on a whole byte: 5 + 4 * 16 = 69 bits are padded to 72, which makes 9
    // bytes.
    while (bits.size() % 8)
        bits.append('0');
    QByteArray rect;
    for (int i = 0; i < bits.size(); i += 8)
        rect.append(char(bits.mid(i, 8).toUInt(nullptr, 2)));
    QByteArray swf("FWS");
    swf.append(char(10));
    // The length counts the whole file: 8 bytes of signature, version and length, the rectangle,
    // and 4 bytes of frame rate and frame count. Here that is 8 + 9 + 4 = 21, written lowest byte
    // first.
    const quint32 length = quint32(8 + rect.size() + 4);
    for (int i = 0; i < 4; ++i)
        swf.append(char((length >> (8 * i)) & 0xff));
    swf.append(rect);
    swf.append(QByteArray("\x00\x18\x01\x00", 4)); // 24 frames a second, one frame
    return swf;
}

} // namespace

SheetFixture::SheetFixture() = default;
// Destroying m_config needs the complete UnitConfig type, which is included above.
SheetFixture::~SheetFixture() = default;

QString SheetFixture::bookFolder() const
{
    return DbConfig::getInstance()->getBaseDirectory().absoluteFilePath(isbn());
}

QString SheetFixture::unitFolder() const
{
    return bookFolder() + QLatin1Char('/') + unitPgrid();
}

bool SheetFixture::writeAssets(const QString& unitFolder)
{
    const QString unit = unitFolder + QLatin1Char('/');
    // These two folders are made up front for the PDFs; sheetWritePicture() and sheetWriteFile()
    // make the folders of their own files, such as "swf" and "audio".
    QDir().mkpath(unit + QStringLiteral("doc"));
    QDir().mkpath(unit + QStringLiteral("img"));
    FixturePage background;
    background.lines = {QStringLiteral("Scheda di verifica"), QStringLiteral("Completa le frasi e collega le parole.")};
    FixturePage small;
    small.size = QPageSize(QSizeF(200, 150), QPageSize::Point);
    small.lines = {QStringLiteral("Schema")};
    // The main sheet lays this picture at the page's corner, over the start of its
    // title: its word stands above the title's line, where it covers no word.
    small.origin = QPointF(16, 36);
    // Keeps the size and origin of `small`; only the word differs, so the two PDFs can be told
    // apart on a sheet.
    FixturePage card = small;
    card.lines = {QStringLiteral("Tessera")};
    // The chain stops at the first file that cannot be written, and the later ones are then not
    // attempted.
    return writeFixturePdf(unit + QStringLiteral("doc/lezione.pdf"), bookPages(2)) &&
           writeFixturePdf(unit + QStringLiteral("doc/sfondo.pdf"), {background}) &&
           sheetWritePicture(unit + QStringLiteral("doc/sfondo2.jpg"), {595, 842}, QColor(250, 248, 240),
                             QStringLiteral("Scheda")) &&
           sheetWritePicture(unit + QStringLiteral("img/foto.png"), {100, 80}, QColor(120, 180, 230),
                             QStringLiteral("foto")) &&
           writeFixturePdf(unit + QStringLiteral("img/schema.pdf"), {small}) &&
           sheetWritePicture(unit + QStringLiteral("img/mappa.png"), {60, 40}, QColor(140, 210, 140),
                             QStringLiteral("mappa")) &&
           sheetWritePicture(unit + QStringLiteral("img/nascosta.png"), {60, 60}, QColor(240, 190, 90),
                             QStringLiteral("nascosta")) &&
           sheetWritePicture(unit + QStringLiteral("img/carta.png"), {50, 30}, QColor(220, 160, 200),
                             QStringLiteral("carta")) &&
           writeFixturePdf(unit + QStringLiteral("img/tessera.pdf"), {card}) &&
           sheetWritePicture(unit + QStringLiteral("img/barra.png"), {100, 40}, QColor(160, 200, 240),
                             QStringLiteral("barra")) &&
           sheetWritePicture(unit + QStringLiteral("img/alta.png"), {40, 120}, QColor(230, 200, 120),
                             QStringLiteral("alta")) &&
           sheetWriteFile(unit + QStringLiteral("swf/animazione.swf"), sheetSwfHeader({160, 120})) &&
           // Stand-ins: the sheets only check that these files are there.
           sheetWriteFile(unit + QStringLiteral("audio/lettura.mp3"), QByteArray(64, '\0')) &&
           sheetWriteFile(unit + QStringLiteral("video/filmato.mp4"), QByteArray(64, '\0'));
}

bool SheetFixture::install()
{
    QFile source(dataPath(QStringLiteral("sheets/config.xml")));
    // The files are written before any record is stored, so a failure here leaves the catalogue as
    // it was.
    if (!source.open(QIODevice::ReadOnly) ||
        !sheetWriteFile(unitFolder() + QStringLiteral("/config.xml"), source.readAll()) || !writeAssets(unitFolder()))
        return false;
    // A new object, so that no id or field of an earlier install() is carried into this record.
    volume = Volume();
    volume.setIsbn(isbn());
    volume.setVersion(3.1);
    volume.setBook(QStringLiteral("local"));
    volume.setBookFormat(QStringLiteral("pagora"));
    volume.setTitle(QStringLiteral("Esercizi di prova"));
    volume.setIsHidden(false);
    volume.setIsInvalid(false);
    if (!volume.save())
        return false;
    unit = Unit();
    unit.setPgrid(unitPgrid());
    unit.setDirName(unitPgrid());
    unit.setName(QStringLiteral("u01"));
    unit.setTitle(QStringLiteral("Schede"));
    unit.setDisplayTitle(QStringLiteral("Schede di prova"));
    unit.setArchiveFileName(QStringLiteral("u01.zip"));
    unit.setUnitOrder(1);
    if (!volume.addUnit(unit))
        return false;
    // Comes last because UnitConfig is built from `unit`; it also replaces a config cached before
    // this installation.
    reloadConfig();
    return true;
}

QString SheetFixture::qtiUnitFolder() const
{
    return bookFolder() + QLatin1Char('/') + qtiUnitPgrid();
}

bool SheetFixture::installQtiUnit()
{
    const QDir source(dataPath(QStringLiteral("qti")));
    const QString folder = qtiUnitFolder() + QLatin1Char('/');
    const QStringList files = source.entryList({QStringLiteral("*.xml")}, QDir::Files);
    for (const QString& name : files) {
        QFile in(source.absoluteFilePath(name));
        // config.xml belongs at the root of the unit folder, the other files in its "qti" folder:
        // "a.xml" becomes "qti/a.xml".
        const QString target =
            name == QLatin1String("config.xml") ? folder + name : folder + QStringLiteral("qti/") + name;
        if (!in.open(QIODevice::ReadOnly) || !sheetWriteFile(target, in.readAll()))
            return false;
    }
    qtiUnit = Unit();
    qtiUnit.setPgrid(qtiUnitPgrid());
    qtiUnit.setDirName(qtiUnitPgrid());
    qtiUnit.setName(QStringLiteral("u02"));
    qtiUnit.setTitle(QStringLiteral("Esercizi QTI"));
    qtiUnit.setArchiveFileName(QStringLiteral("u02.zip"));
    qtiUnit.setUnitOrder(2);
    // Adds to the volume that install() saved, so install() must have succeeded before.
    return volume.addUnit(qtiUnit);
}

bool SheetFixture::installEdition()
{
    const QString folder = DbConfig::getInstance()->getBaseDirectory().absoluteFilePath(editionIsbn());
    edition = Volume();
    edition.setIsbn(editionIsbn());
    edition.setVersion(volume.getVersion());
    edition.setBook(QStringLiteral("local"));
    edition.setBookFormat(QStringLiteral("pagora"));
    edition.setTitle(QStringLiteral("Esercizi di prova, nuova edizione"));
    edition.setIsHidden(false);
    edition.setIsInvalid(false);
    if (!edition.save() || !QDir().mkpath(folder))
        return false;
    // Each unit of the first book, once more: same pgrid, same files.
    const auto copyUnit = [&](const Unit& source, Unit& copy) {
        // Files and record go together: the folder is copied under the same directory name, and
        // the record is added only if that worked.
        if (!::copyRecursively(bookFolder() + QLatin1Char('/') + source.getDirName(),
                               folder + QLatin1Char('/') + source.getDirName(), false))
            return false;
        // Built field by field from a new Unit instead of assigned from `source`, so the copy does
        // not take over the id of the first book's record.
        copy = Unit();
        copy.setPgrid(source.getPgrid());
        copy.setDirName(source.getDirName());
        copy.setName(source.getName());
        copy.setTitle(source.getTitle());
        copy.setDisplayTitle(source.getDisplayTitle());
        copy.setArchiveFileName(source.getArchiveFileName());
        copy.setUnitOrder(source.getUnitOrder());
        return edition.addUnit(copy);
    };
    if (!copyUnit(unit, editionUnit))
        return false;
    // An id of -1 means that no QTI unit was stored; the edition then has one unit and still
    // counts as installed.
    return qtiUnit.getId() == -1 || copyUnit(qtiUnit, editionQtiUnit);
}

UnitConfig& SheetFixture::config()
{
    // Opened on first use. The reference answered here is valid only until the next
    // reloadConfig(), which destroys the object behind it.
    if (!m_config)
        reloadConfig();
    return *m_config;
}

void SheetFixture::reloadConfig()
{
    m_config = std::make_unique<UnitConfig>(unit);
    m_config->openConfig();
}

QDomElement SheetFixture::sheet(const QString& pgrid)
{
    return config().getSheetConfig(pgrid);
}

} // namespace pgr::test
