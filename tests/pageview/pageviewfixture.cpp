#include "pageviewfixture.h"

#include "content/contentreference.h"
#include "foundation/globals.h"
#include "library/library.h"
#include "pdffixtures.h"

#include <QDir>

using pgr::test::SampleBook;

QString PageViewFixture::defaultItems()
{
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
    for (int label = 14; label < 12 + pageCount; ++label)
        morePages += QStringLiteral(R"(<page pgrid="p%1"/>)").arg(label);
    const QString config = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<unit version="%1" pgrid="%2">
  <content>u01</content>
  <filesMap><entry key="u01.pdf">doc/u01.pdf</entry></filesMap>
  <pages>12-%4</pages>
  <links>
    <page pgrid="p12">%3</page>
    <page pgrid="p13"><link pgrid="r1" x="100" y="120" icon="video"><video pgrid="v3">c.mp4</video></link></page>
    %5
  </links>
</unit>)")
                               .arg(version, SampleBook::unitA(), items, QString::number(11 + pageCount), morePages);
    if (!book.write(SampleBook::unitA() + "/config.xml", config.toUtf8()))
        return;
    QList<pgr::test::FixturePage> pages = pgr::test::bookPages(pageCount);
    pages[1].lines.append(QStringLiteral("La fotosintesi clorofilliana"));
    pages[1].lines.append(QStringLiteral("Ancora fotosintesi"));
    QDir().mkpath(book.unitFolder(SampleBook::unitA()) + "/doc");
    if (!pgr::test::writeFixturePdf(book.unitFolder(SampleBook::unitA()) + "/doc/u01.pdf", pages))
        return;
    pgr::ContentReference::getInstance().setSelectedBook(SampleBook::isbn());
    reloadLibrary();
    m_ok = true;
}

PageViewFixture::~PageViewFixture()
{
    delete Globals::library;
    Globals::library = nullptr;
    user.reset();
}

void PageViewFixture::reloadLibrary()
{
    delete Globals::library;
    Globals::library = new Library();
    Globals::library->generateBooks();
}

bool PageViewFixture::writeVolume(int units, const QString& legends)
{
    QString unitElements =
        QStringLiteral(R"(<unit pgrid="%1"/><unit pgrid="%2"/>)").arg(SampleBook::unitA(), SampleBook::unitB());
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
    const QString config = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<unit version="3.1" pgrid="%1">
  <content>u02</content>
  <filesMap><entry key="u02.pdf">doc/u02.pdf</entry></filesMap>
  <pages>1-%2</pages>
  <links>%3</links>
</unit>)")
                               .arg(SampleBook::unitB(), QString::number(pages), pageElements);
    if (!book.write(SampleBook::unitB() + "/config.xml", config.toUtf8()))
        return false;
    QDir().mkpath(book.unitFolder(SampleBook::unitB()) + "/doc");
    if (!pgr::test::writeFixturePdf(book.unitFolder(SampleBook::unitB()) + "/doc/u02.pdf", pgr::test::bookPages(pages)))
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
    return extraUnits.value(position - 2).getId();
}
