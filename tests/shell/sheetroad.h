#pragma once

// Steps of the roads through the real program that reach an exercise sheet: the main
// sheet of the exercise-sheet fixture (tests/data/sheets) linked from the first page
// of the sample book's first unit, opened from its icon on the reading screen into
// the content stack, its fields found where the sheet draws them, closed again.

#include "foundation/globals.h"
#include "pageview/pageview.h"
#include "pageview/pageviewwidget.h"
#include "reader/contentstack.h"
#include "reader/masterwidget.h"
#include "rightbar/rightbarwidget.h"
#include "sheetitems/sheetlineinput.h"
#include "sheets/qtiselectionwidget.h"
#include "sheets/qtitextedit.h"
#include "sheets/sheetview.h"
#include "sheets/sheetviewwidget.h"
#include "shell/mainwindow.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/sheetfixture.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsProxyWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextCursor>

namespace pgr::test {

// The fields of the fixture's main sheet that the roads answer.
struct MainSheetFields
{
    // The single-line input ("casa|abitazione"), at (40, 380).
    static QString line() { return QStringLiteral("e1000000-0000-4000-8000-000000000001"); }
    // The first drop-down ("uno", "due", "tre", "quattro").
    static QString select() { return QStringLiteral("d1000000-0000-4000-8000-000000000001"); }
    // The word "acqua", whose target is the first, at (300, 620), 80 x 20.
    static QString word() { return QStringLiteral("a2000000-0000-4000-8000-000000000001"); }
    // The picture of the first hidden group, shown by its trigger at (40, 140), 80 x 30.
    static QString hiddenPicture() { return QStringLiteral("c1000000-0000-4000-8000-000000000002"); }
    // The picture "carta.png" of the drag exercise, whose target is at (300, 650).
    static QString card() { return QStringLiteral("a2000000-0000-4000-8000-000000000002"); }
    // The tick boxes "A" (right, at 40, 520) and "B" (wrong, at 80, 520) of group g1,
    // 20 x 20 each.
    static QString tickA() { return QStringLiteral("f1000000-0000-4000-8000-000000000001"); }
    static QString tickB() { return QStringLiteral("f1000000-0000-4000-8000-000000000002"); }
};

// Adds to the configuration of the sample book's first unit in "Local" (`unitFolder`)
// a link on its first page at (x, y) holding `contents`, and the file-map entries.
inline bool linkFromFirstPage(const QString& unitFolder, const QList<QDomElement>& contents,
                              const QDomNodeList& entries, const QString& linkPgrid, int x, int y)
{
    QDomDocument unit;
    QFile unitFile(unitFolder + QStringLiteral("/config.xml"));
    if (!unitFile.open(QIODevice::ReadOnly) || !unit.setContent(&unitFile))
        return false;
    unitFile.close();
    const QDomElement filesMap = unit.documentElement().firstChildElement(QStringLiteral("filesMap"));
    const QDomElement firstPage =
        unit.documentElement().firstChildElement(QStringLiteral("links")).firstChildElement(QStringLiteral("page"));
    if (contents.isEmpty() || filesMap.isNull() || firstPage.isNull())
        return false;
    for (const QDomElement& content : contents) {
        if (content.isNull())
            return false;
    }
    for (int i = 0; i < entries.size(); ++i)
        filesMap.toElement().appendChild(unit.importNode(entries.at(i), true));
    QDomElement link = unit.createElement(QStringLiteral("link"));
    link.setAttribute(QStringLiteral("pgrid"), linkPgrid);
    link.setAttribute(QStringLiteral("icon"), QStringLiteral("[scheda]"));
    link.setAttribute(QStringLiteral("x"), QString::number(x));
    link.setAttribute(QStringLiteral("y"), QString::number(y));
    for (const QDomElement& content : contents)
        link.appendChild(unit.importNode(content, true));
    firstPage.toElement().appendChild(link);
    if (!unitFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    unitFile.write(unit.toByteArray(2));
    return true;
}

inline bool linkFromFirstPage(const QString& unitFolder, const QDomElement& content, const QDomNodeList& entries,
                              const QString& linkPgrid, int x, int y)
{
    return linkFromFirstPage(unitFolder, QList<QDomElement>{content}, entries, linkPgrid, x, y);
}

// The exercise-sheet fixture's description (tests/data/sheets/config.xml).
inline QDomDocument fixtureDescription()
{
    QDomDocument fixture;
    QFile file(dataPath(QStringLiteral("sheets/config.xml")));
    if (file.open(QIODevice::ReadOnly))
        fixture.setContent(&file);
    return fixture;
}

// A sheet of the fixture's description by its pgrid; null when it has none.
inline QDomElement fixtureSheet(const QDomDocument& fixture, const QString& pgrid)
{
    const QDomNodeList sheets = fixture.elementsByTagName(QStringLiteral("sheet"));
    for (int i = 0; i < sheets.size(); ++i) {
        if (sheets.at(i).toElement().attribute(QStringLiteral("pgrid")) == pgrid)
            return sheets.at(i).toElement();
    }
    return {};
}

// Links the fixture's main sheet from the first page of the sample book's first unit
// in "Local" (the book's folder), with the files it names.
inline bool linkFixtureSheet(const QString& book)
{
    const QString unitFolder = book + QLatin1Char('/') + SampleBookFacts::units().first();
    QDomDocument fixture = fixtureDescription();
    const QDomElement sheet = fixtureSheet(fixture, SheetFixture::mainSheet());
    // Every file but the lesson's page, which the unit has of its own.
    const QDomNodeList entries = fixture.elementsByTagName(QStringLiteral("entry"));
    for (int i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i).toElement().attribute(QStringLiteral("key")) == QLatin1String("lezione.pdf"))
            entries.at(i).parentNode().removeChild(entries.at(i));
    }
    return linkFromFirstPage(unitFolder, sheet, fixture.elementsByTagName(QStringLiteral("entry")),
                             QStringLiteral("1a2b3c4d-00ff-4e5f-8a9b-0c1d2e3f4a01"), 420, 560) &&
           SheetFixture::writeAssets(unitFolder);
}

// A second link of the same page, at (420, 620), lists two sheets of the fixture: the
// one without fields first, the main sheet second; their window pages between them.
// It comes after linkFixtureSheet(), which placed the files they name.
inline bool linkFixtureSheetList(const QString& book)
{
    const QDomDocument fixture = fixtureDescription();
    return linkFromFirstPage(
        book + QLatin1Char('/') + SampleBookFacts::units().first(),
        {fixtureSheet(fixture, SheetFixture::emptySheet()), fixtureSheet(fixture, SheetFixture::mainSheet())},
        QDomNodeList(), QStringLiteral("1a2b3c4d-00f8-4e5f-8a9b-0c1d2e3f4a01"), 420, 620);
}

// The hot-text exercise of the QTI fixture (tests/data/qti/esempio.xml: "Il gatto dorme
// sul divano.", solutions "gatto" and "divano") as the sample book's first unit links it.
struct LinkedQti
{
    static QString pgrid() { return SheetFixture::qtiPgrid(1); }
};

// Links the QTI fixture's hot-text exercise from the first page of the sample book's
// first unit in "Local", at (56, 100), with its file in the unit's "qti" folder.
inline bool linkFixtureQti(const QString& book)
{
    const QString unitFolder = book + QLatin1Char('/') + SampleBookFacts::units().first();
    if (!QDir().mkpath(unitFolder + QStringLiteral("/qti")) ||
        !QFile::copy(dataPath(QStringLiteral("qti/esempio.xml")), unitFolder + QStringLiteral("/qti/esempio.xml")))
        return false;
    QDomDocument fixture;
    fixture.setContent(QStringLiteral("<unit><entry key=\"esempio.xml\">qti/esempio.xml</entry>"
                                      "<qti pgrid=\"%1\" href=\"esempio.xml\"/></unit>")
                           .arg(LinkedQti::pgrid()));
    return linkFromFirstPage(unitFolder, fixture.documentElement().firstChildElement(QStringLiteral("qti")),
                             fixture.elementsByTagName(QStringLiteral("entry")),
                             QStringLiteral("1a2b3c4d-00fe-4e5f-8a9b-0c1d2e3f4a01"), 56, 100);
}

// A page item on the first page of the sample book's first unit in "Local", at
// (500, 440), whose callout holds one audio strip: the reading of the unit's first
// lesson.
struct LinkedCallout
{
    static QString pgrid() { return QStringLiteral("1a2b3c4d-00fd-4e5f-8a9b-0c1d2e3f4a01"); }
};

inline bool linkAudioCallout(const QString& book)
{
    const QString unitFolder = book + QLatin1Char('/') + SampleBookFacts::units().first();
    QDomDocument items;
    items.setContent(QStringLiteral("<callout width=\"220\"><audio pgrid=\"%1\">stati_acqua.mp3</audio></callout>")
                         .arg(LinkedCallout::pgrid()));
    return linkFromFirstPage(unitFolder, items.documentElement(), QDomNodeList(),
                             QStringLiteral("1a2b3c4d-00fb-4e5f-8a9b-0c1d2e3f4a01"), 500, 440);
}

// Marks the passage [from, to) of a QTI exercise's text as the user does: a drag of the
// mouse over it, then the popup's button of that label.
inline void markQtiPassage(QtiTextEdit* text, int from, int to, const QString& label,
                           const QString& picture = QString())
{
    QTextCursor at(text->document());
    at.setPosition(from);
    const QPoint start = text->cursorRect(at).center();
    at.setPosition(to);
    const QPoint end = text->cursorRect(at).center();
    QWidget* viewport = text->viewport();
    const auto send = [viewport](QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(point), viewport->mapToGlobal(QPointF(point)), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(text->textCursor().selectionStart(), from);
    QCOMPARE(text->textCursor().selectionEnd(), to);
    auto* popup = text->findChild<QtiSelectionWidget*>();
    QVERIFY(popup && popup->isVisible());
    QPushButton* button = nullptr;
    for (QPushButton* candidate : popup->findChildren<QPushButton*>()) {
        if (candidate->text() == label)
            button = candidate;
    }
    QVERIFY2(button, qPrintable(label));
    // Each colour its own word on the bar, whole, clear of the next one.
    QList<QPushButton*> colours;
    for (QPushButton* candidate : popup->findChildren<QPushButton*>()) {
        if (!candidate->text().isEmpty() && candidate->isVisible())
            colours << candidate;
    }
    for (QPushButton* colour : colours) {
        const int word = QFontMetrics(colour->font()).horizontalAdvance(colour->text());
        QVERIFY2(colour->width() >= word + 12, qPrintable(colour->text()));
        for (QPushButton* other : colours) {
            if (other != colour)
                QVERIFY2(!colour->geometry().intersects(other->geometry()), qPrintable(colour->text()));
        }
    }
    if (!picture.isEmpty())
        keepPicture(text->window()->grab().toImage(), picture);
    QTest::mouseClick(button, Qt::LeftButton);
}

// What the marks of a QTI exercise's text hold, and their correction flags.
inline QStringList qtiValues(const QtiTextEdit* text)
{
    QStringList values;
    for (const pgr::SheetAnswer& answer : text->getAnswers())
        values << answer.getUserAnswer();
    return values;
}
inline QStringList qtiFlags(const QtiTextEdit* text)
{
    QStringList flags;
    for (const pgr::SheetAnswer& answer : text->getAnswers())
        flags << answer.getFlags();
    return flags;
}

// The linked sheet as the reading screen of `window` shows it: the link whose first
// content is the sheet `first`, or (empty) the first link of a sheet drawn.
class SheetOnPage
{
public:
    explicit SheetOnPage(MainWindow& window, QString first = QString()) : m_window(window), m_first(std::move(first)) {}

    MasterWidget* reading() const { return qobject_cast<MasterWidget*>(m_window.page(PageKind::Reading)); }
    PageView* pageView() const { return reading() ? reading()->pageView()->pageView() : nullptr; }
    ContentStack* stack() const { return reading() ? reading()->contentStack() : nullptr; }
    SheetViewWidget* window() const
    {
        return stack() ? qobject_cast<SheetViewWidget*>(stack()->stackedWidget()->currentWidget()) : nullptr;
    }
    SheetView* view() const { return window() ? window()->getSheetView() : nullptr; }

    // The sheet's icon on the pages on show, or null.
    QGraphicsItem* icon() const
    {
        PageView* view = pageView();
        const QMap<QString, QMap<QString, QVariant>> data = view->drawnItemData();
        for (QGraphicsItem* item : view->drawnItems()) {
            const QString pgrid = item->data(0).toString();
            if (data.value(pgrid).value(QStringLiteral("type")).toString() == QLatin1String("sheet") &&
                (m_first.isEmpty() || pgrid == m_first))
                return item;
        }
        return nullptr;
    }

    // A click on the sheet's icon with the selection tool, until the sheet is on show.
    void open()
    {
        QTRY_VERIFY_WITH_TIMEOUT(icon(), 10000);
        if (Globals::getInstance()->getCurrentTool().getName() != QLatin1String("select")) {
            auto* arrow = reading()->rightBar()->findChild<QPushButton*>(QStringLiteral("toolButton"));
            QVERIFY(arrow && arrow->isVisible());
            QTest::mouseClick(arrow, Qt::LeftButton);
        }
        PageView* view = pageView();
        const QPoint at = view->mapFromScene(icon()->sceneBoundingRect().center());
        QVERIFY(view->viewport()->rect().contains(at));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY_WITH_TIMEOUT(stack()->isVisible() && window() && window()->isVisible(), 10000);
    }

    // The content stack's close button, until the sheet's window is gone.
    void close()
    {
        QPointer<SheetViewWidget> shown = window();
        auto* button = stack()->findChild<QPushButton*>(QStringLiteral("closeButton"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown.isNull(), 10000);
    }

    // The sheet's page, as Qt Pdf renders it, shows its printed title.
    bool printed() const
    {
        if (!view())
            return false;
        const QImage shot = view()->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height() / 4; y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                dark += qGray(shot.pixel(x, y)) < 100;
        return dark > 20;
    }

    QGraphicsItem* drawn(const QString& pgrid) const
    {
        if (!view())
            return nullptr;
        for (QGraphicsItem* item : view()->getSheetItems()) {
            if (item->data(0).toString() == pgrid)
                return item;
        }
        return nullptr;
    }

    template <class Item> Item* drawnAs(const QString& pgrid) const
    {
        if (!view())
            return nullptr;
        for (QGraphicsItem* item : view()->getSheetItems()) {
            if (item->data(0).toString() != pgrid)
                continue;
            if (auto* found = dynamic_cast<Item*>(item))
                return found;
        }
        return nullptr;
    }

    // The widget of a field drawn through a proxy, or null.
    template <class Field> Field* field(const QString& pgrid) const
    {
        if (!view())
            return nullptr;
        for (QGraphicsItem* item : view()->getSheetItems()) {
            auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(item);
            if (proxy && item->data(0).toString() == pgrid)
                return qobject_cast<Field*>(proxy->widget());
        }
        return nullptr;
    }

    SheetLineInput* lineInput() const { return field<SheetLineInput>(MainSheetFields::line()); }
    // The text of the QTI exercise on show, once its document is in.
    QtiTextEdit* qtiText() const
    {
        QtiTextEdit* text = window() ? window()->form().qtiTextEdit : nullptr;
        return text && text->isVisible() && text->getQtiDocument() ? text : nullptr;
    }
    QComboBox* choiceField() const { return field<QComboBox>(MainSheetFields::select()); }

    // A drag on the sheet from a drawn item's corner to a place of the sheet's page.
    void carry(QGraphicsItem* item, QPointF to) const
    {
        const QPointF grip(4, 4);
        const QPoint from = view()->mapFromScene(item->pos() + grip);
        const QPoint at = view()->mapFromScene(view()->Doc2Widget(to) + grip);
        QTest::mousePress(view()->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view()->viewport(), (from + at) / 2);
        QTest::mouseMove(view()->viewport(), at);
        QTest::mouseRelease(view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // A click on a place of the sheet's page.
    void click(QPointF at) const
    {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view()->mapFromScene(view()->Doc2Widget(at)));
    }

private:
    MainWindow& m_window;
    QString m_first;
};

} // namespace pgr::test
