#pragma once

#include "content/contentreference.h"
#include "legends/legendcontroller.h"
#include "legends/legendhost.h"
#include "legends/legendindexopener.h"
#include "tests/content/samplebook.h"
#include "tests/support/testsupport.h"

#include <QList>
#include <QPair>
#include <QWidget>

#include <memory>

namespace pgr::test {

// A reading area for the legend window: records the redraws a save asks for and,
// like the page view in two-page modes, asks to close the window while redrawing
// (`redrawCloses`), which the opener must not honour.
class FakeReading : public QWidget, public LegendHost
{
public:
    FakeReading() { resize(1000, 800); }
    QWidget* legendParent() override { return this; }
    void refreshLegendButtons(int legendId) override
    {
        redraws.append(legendId);
        if (redrawCloses)
            LegendIndexOpener::getInstance().destroy();
    }
    QPair<int, int> getCurrentPages() override { return pages; }

    QList<int> redraws;
    bool redrawCloses = true;
    QPair<int, int> pages{-1, -1};
};

// The sample book with a legend menu of two groups: "Verbi" (a title, two entries on
// unit A's pages 1 and 2) and "Nomi" (a title, an entry of a unit the catalogue lacks,
// then one on unit B's page 4), and three colours.
struct LegendBook
{
    std::unique_ptr<TempUser> user;
    SampleBook book;

    static QByteArray volumeXml(const QString& groups)
    {
        return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<volume version="3.1">
  <tools><tool>pen</tool><tool>legendIndex</tool></tools>
  <toolSettings><colors>ff0000, 00ff00</colors><colors>0000ff</colors></toolSettings>
  <legendIndex><menu>%1</menu></legendIndex>
  <legendLink>Il mio significato</legendLink>
  <legendPanelTitle>Legenda</legendPanelTitle>
  <legendInstructions>Scrivi che cosa significa per te ogni colore.</legendInstructions>
  <legendColorSave>Salva</legendColorSave>
  <legendColorChange>Cambia colore</legendColorChange>
  <units>
    <unit pgrid="%2"/><unit pgrid="%3"/><unit pgrid="%4"/>
  </units>
</volume>)")
            .arg(groups, SampleBook::unitA(), SampleBook::unitB(), SampleBook::unitC())
            .toUtf8();
    }

    static QString standardGroups()
    {
        return QStringLiteral(R"(<group title="Verbi"><title>Tempi</title>)"
                              R"(<link x="10" y="20" openpage="0,0">Presente</link>)"
                              R"(<link openpage="0,1">Passato</link></group>)"
                              R"(<group title="Nomi"><title>Nomi propri</title><link openpage="2,0">Perduto</link>)"
                              R"(<link openpage="1,3">Comuni</link></group>)");
    }

    bool install(const QString& groups = standardGroups())
    {
        user.reset();
        user = std::make_unique<TempUser>();
        if (!user->opened() || !book.install() || !book.write(QStringLiteral("volume.xml"), volumeXml(groups)))
            return false;
        ContentReference::getInstance().setSelectedBook(SampleBook::isbn());
        LegendController::getInstance().create(book.volume.getId());
        return LegendController::getInstance().available();
    }

    void release()
    {
        LegendIndexOpener::getInstance().destroy();
        LegendIndexOpener::getInstance().setup(nullptr);
        // Drops the buttons of the test's panels.
        LegendController::getInstance().create(book.volume.getId());
        user.reset();
    }
};

} // namespace pgr::test
