#pragma once

// The exercise-sheet fixture: the unit of tests/data/sheets (its README says what
// each sheet holds and tests) installed for a temporary user. In a test with an
// open database:
//
//     pgr::test::TempUser user;
//     pgr::test::SheetFixture sheets;
//     QVERIFY(sheets.install());
//     pgr::SheetConfig config(sheets.sheet(SheetFixture::mainSheet()), sheets.unit);
//
// install() writes the configuration and every asset its file map names into the
// unit folder and stores the volume (a book placed by hand, format "pagora") and
// unit records. Link the test with "sheetfixture" (it carries tests/docview/pdffixtures:
// a test that links it does not list pdffixtures.cpp among its own sources).

#include "catalog/unit.h"
#include "catalog/volume.h"

#include <QDomElement>
#include <QString>

#include <memory>

namespace pgr {
class UnitConfig;
}

namespace pgr::test {

class SheetFixture
{
public:
    SheetFixture();
    ~SheetFixture();

    static QString isbn() { return QStringLiteral("9788800000031"); }
    static QString unitPgrid() { return QStringLiteral("5b7e2c10-3f4a-4d8e-9b21-7c6d5e4f3a20"); }

    // The sheets of the fixture, by what they hold.
    static QString mainSheet() { return sheetPgrid(1); }
    static QString dragSheet() { return sheetPgrid(2); }
    static QString emptySheet() { return sheetPgrid(3); }
    static QString hiddenTextsSheet() { return sheetPgrid(4); }
    static QString noTargetsSheet() { return sheetPgrid(5); }
    static QString capitalsSheet() { return sheetPgrid(6); }
    static QString memorySheet() { return sheetPgrid(7); }
    static QString missingFilesSheet() { return sheetPgrid(8); }
    static QString outsidePictureSheet() { return sheetPgrid(9); }
    static QString swfBackgroundSheet() { return sheetPgrid(10); }
    static QString dropTargetsSheet() { return sheetPgrid(21); }
    static QString pictureDropsSheet() { return sheetPgrid(22); }
    static QString pictureSolutionsSheet() { return sheetPgrid(23); }

    // Copies the configuration, writes the assets and stores the records; false
    // when anything failed.
    bool install();
    // After install(): the second unit of the book, the QTI exercises of
    // tests/data/qti (see its README), stored as `qtiUnit`.
    bool installQtiUnit();
    static QString qtiUnitPgrid() { return QStringLiteral("5b7e2c10-3f4a-4d8e-9b21-7c6d5e4f3a21"); }
    static QString qtiPgrid(int n)
    {
        return QStringLiteral("b2000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    }
    QString qtiUnitFolder() const;

    // After install() (and installQtiUnit(), when wanted): a second book, a migrated
    // edition that carries the same units with the same pgrids, hence the same sheets
    // and QTI exercises; stored as `edition`, `editionUnit` and `editionQtiUnit`.
    bool installEdition();
    static QString editionIsbn() { return QStringLiteral("9788800000048"); }

    // Writes every asset the fixture's file map names into a unit folder (the fixture's
    // own, or another book's unit that links a fixture sheet).
    static bool writeAssets(const QString& unitFolder);

    QString bookFolder() const;
    QString unitFolder() const;
    // The sheet element with that pgrid, from a unit configuration the fixture
    // keeps (the description writes attributes into its document).
    QDomElement sheet(const QString& pgrid);
    pgr::UnitConfig& config();
    // Reads the configuration again from disk, as a new opening of the unit does.
    void reloadConfig();

    pgr::Volume volume;
    pgr::Unit unit;
    pgr::Unit qtiUnit;
    pgr::Volume edition;
    pgr::Unit editionUnit;
    pgr::Unit editionQtiUnit;

private:
    static QString sheetPgrid(int n)
    {
        return QStringLiteral("a1c0f5e2-0d3b-4e7a-8c19-5f2b6d4e8a%1").arg(n, 2, 10, QLatin1Char('0'));
    }

    std::unique_ptr<pgr::UnitConfig> m_config;
};

} // namespace pgr::test
