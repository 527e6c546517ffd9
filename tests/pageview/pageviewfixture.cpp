/*
 * Builds the small book that the page view tests read, on disk and in the catalogue, and puts a
 * library over it in Globals. The constructor opens a temporary user, installs the sample book,
 * writes unit A's configuration and PDF, selects the book and then builds the library; a step that
 * fails returns early and leaves ok() false. Both units get their files through writeUnit(). After
 * a change to the catalogue the library has to be built again: giveUnitBPages() does so itself,
 * while writeVolume() leaves it to the caller.
 */
#include "pageviewfixture.h"

#include "content/contentreference.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "pdffixtures.h"

#include <QDir>
#include <QFileInfo>

using pgr::test::SampleBook;

QString PageViewFixture::defaultItems()
{
    // The toggle link refers to the box by its id B1, not by its pgrid box1. The links big and
    // wide differ by one unit of box width, and ex1 and ex2 share the sheet pgrid s1.
    return QStringLiteral(
        R"(<box pgrid="box1" id="B1" x="50" y="60" width="100" height="40" boxColor="FF0000" boxAlpha="0.5" visible="false"/>
      <link pgrid="tog" x="200" y="60" icon="toggle"><toggle pgrid="toggle1">B1</toggle></link>
      <link pgrid="extra1" x="10" y="10" icon="extra"><external>a.pdf</external></link>
      <link pgrid="extra2" x="10" y="50" icon="[extra-micro]"><external>b.pdf</external></link>
      <link pgrid="big" x="300" y="300" icon="video" box="36,36"><video pgrid="v1">clip.mp4</video></link>
      <link pgrid="wide" x="300" y="400" icon="video" box="37,36"><video pgrid="v2">clip.mp4</video></link>
      <link pgrid="ex1" x="300" y="500" icon="sheet"><sheet pgrid="s1" img="bg.jpg"><audio>a.mp3</audio></sheet></link>
      <link pgrid="ex2" x="350" y="500" icon="test"><qti pgrid="q1" href="t.xml"/><sheet pgrid="s1" img="bg.jpg"/></link>)");
}

PageViewFixture::PageViewFixture(const QString& version, const QString& pageItems, int pageCount)
{
    user = std::make_unique<pgr::test::TempUser>();
    if (!user->opened() || !book.install())
        return;
    book.volume.setIsHidden(false); // on the shelf
    if (!book.volume.save())
        return;
    const QString items = pageItems.isEmpty() ? defaultItems() : pageItems;
    QString morePages;
    // Pages 12 and 13 are written out below, so this adds the rest: 8 pages give p14 to p19, 2
    // pages give none.
    for (int label = 14; label < 12 + pageCount; ++label)
        morePages += QStringLiteral(R"(<page pgrid="p%1"/>)").arg(label);
    const QString links = QStringLiteral(R"(
    <page pgrid="p12">%1</page>
    <page pgrid="p13"><link pgrid="r1" x="100" y="120" icon="video"><video pgrid="v3">c.mp4</video></link></page>
    %2
  )")
                              .arg(items, morePages);
    QList<pgr::test::FixturePage> pages = pgr::test::bookPages(pageCount);
    // Index 1 is the page labelled 13, which is why at least two pages are needed. The word to
    // search stands on it twice, inside one line and at the end of another.
    pages[1].lines.append(QStringLiteral("La fotosintesi clorofilliana"));
    pages[1].lines.append(QStringLiteral("Ancora fotosintesi"));
    if (!writeUnit(SampleBook::unitA(), version, QStringLiteral("u01"),
                   QStringLiteral("12-%1").arg(11 + pageCount), links, pages))
        return;
    pgr::ContentReference::getInstance().setSelectedBook(SampleBook::isbn());
    reloadLibrary();
    m_ok = true;
}

bool PageViewFixture::writeUnit(const QString& unitPgrid, const QString& version, const QString& content,
                                const QString& pageRange, const QString& links,
                                const QList<pgr::test::FixturePage>& pages)
{
    // A single arg() call fills the places in one pass, so a percent sign inside the links is not
    // taken for a placeholder.
    const QString config = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<unit version="%1" pgrid="%2">
  <content>%3</content>
  <filesMap><entry key="%3.pdf">doc/%3.pdf</entry></filesMap>
  <pages>%4</pages>
  <links>%5</links>
</unit>)")
                               .arg(version, unitPgrid, content, pageRange, links);
    // This path repeats the filesMap entry above; if one changed alone, the configuration would
    // name a document that does not exist.
    const QString document = book.unitFolder(unitPgrid) + QStringLiteral("/doc/") + content + QStringLiteral(".pdf");
    return book.write(unitPgrid + "/config.xml", config.toUtf8()) && QDir().mkpath(QFileInfo(document).path()) &&
           pgr::test::writeFixturePdf(document, pages);
}

PageViewFixture::~PageViewFixture()
{
    // The library goes while its user is still open, and the pointer is cleared so that nothing
    // later reaches a deleted library through it.
    delete Globals::library;
    Globals::library = nullptr;
    user.reset();
}

void PageViewFixture::reloadLibrary()
{
    // A pointer to the old library kept from before this call dangles afterwards.
    delete Globals::library;
    Globals::library = new Library();
    Globals::library->generateBooks();
}

bool PageViewFixture::writeVolume(int units, const QString& legends)
{
    QString unitElements =
        QStringLiteral(R"(<unit pgrid="%1"/><unit pgrid="%2"/>)").arg(SampleBook::unitA(), SampleBook::unitB());
    // Units A and B are listed in any case, so the made ones start at index 2: with units = 4
    // their pgrids end in 02 and 03, their names are u03 and u04 and their orders 3 and 4.
    for (int i = 2; i < units; ++i) {
        pgr::Unit unit;
        const QString pgrid = QStringLiteral("6f1c2a4e-0000-4000-8000-0000000000%1").arg(i, 2, 10, QLatin1Char('0'));
        unit.setPgrid(pgrid);
        unit.setDirName(pgrid);
        unit.setName(QStringLiteral("u%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        unit.setUnitOrder(i + 1);
        if (!book.volume.addUnit(unit))
            return false;
        extraUnits.append(unit);
        unitElements += QStringLiteral(R"(<unit pgrid="%1"/>)").arg(pgrid);
    }
    const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<volume version="3.1">
  <tools><tool>legendIndex</tool></tools>
  <toolSettings><colors>ff0000</colors></toolSettings>
  <legendIndex><menu><group>%1</group></menu></legendIndex>
  <units>%2</units>
</volume>)")
                            .arg(legends.isEmpty() ? QString() : legends, unitElements);
    return book.write("volume.xml", xml.toUtf8());
}

bool PageViewFixture::giveUnitBPages(int pages)
{
    QString pageElements;
    for (int label = 1; label <= pages; ++label)
        pageElements += QStringLiteral(R"(<page pgrid="b%1"/>)").arg(label);
    if (!writeUnit(SampleBook::unitB(), QStringLiteral("3.1"), QStringLiteral("u02"),
                   QStringLiteral("1-%1").arg(pages), pageElements, pgr::test::bookPages(pages)))
        return false;
    // In every edition level of the book, as unit A.
    book.b.setPlusBook(QString());
    if (!book.b.save())
        return false;
    reloadLibrary();
    return true;
}

int PageViewFixture::unitIdAt(int position) const
{
    if (position == 0)
        return book.a.getId();
    if (position == 1)
        return book.b.getId();
    // Position 2 is index 0 of the made units. A position past the end yields the id of a
    // default-constructed unit, not a failure.
    return extraUnits.value(position - 2).getId();
}
