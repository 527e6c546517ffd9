// The right bar's help and extra-contents lists, its search field and its glossary
// list, alone and as the bar opens and places them.
#include "catalog/volumeresource.h"
#include "content/automaticindexes.h"
#include "content/contentreference.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "library/library.h"
#include "rightbar/glossaryselectwidget.h"
#include "rightbar/infopopupwidget.h"
#include "rightbar/rightbarwidget.h"
#include "rightbar/searchwidget.h"
#include "tests/support/samplebookinstall.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using pgr::test::SampleBookFacts;

namespace {

QStringList lines(const InfoPopupWidget& panel)
{
    QStringList texts;
    const auto* list = panel.findChild<QListWidget*>(QStringLiteral("popupsList"));
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

QListWidget* listOf(QWidget* panel, const char* name)
{
    return panel->findChild<QListWidget*>(QLatin1String(name));
}

void clickRow(QListWidget* list, int row, Qt::MouseButton button = Qt::LeftButton)
{
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), button, {}, rect.center());
}

// The installed sample book's description, changed in place: one more extra
// content "Mappe", one "Tracce" of the automatic index type "audio", and the
// automatic indexes after the info popups when `indexesLast`.
bool extendDescription(bool indexesLast)
{
    QFile file(pgr::ResourceManager().getPagoraCurrentUserHome().filePath(SampleBookFacts::isbn() +
                                                                          QStringLiteral("/volume.xml")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString xml = QString::fromUtf8(file.readAll());
    file.close();
    xml.replace(QStringLiteral("<link popup=\"aiuto\">Aiuto</link>"),
                QStringLiteral("<link popup=\"aiuto\">Aiuto</link>\n<link popup=\"mappe\">Mappe</link>\n"
                               "<link popup=\"audio\">Tracce</link>"));
    xml.replace(QStringLiteral("<popup id=\"aiuto\"/>"),
                QStringLiteral("<popup id=\"aiuto\"/>\n<popup id=\"mappe\"><pdf img=\"assets/crediti.pdf\"/></popup>\n"
                               "<popup id=\"audio\"><pdf img=\"assets/crediti.pdf\"/></popup>"));
    if (indexesLast) {
        const int from = xml.indexOf(QStringLiteral("<automaticIndexes>"));
        const QString end = QStringLiteral("</automaticIndexes>");
        const int to = xml.indexOf(end) + end.size();
        const QString block = xml.mid(from, to - from);
        xml.remove(from, to - from);
        xml.replace(QStringLiteral("</infopopups>"), QStringLiteral("</infopopups>\n") + block);
    }
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(xml.toUtf8()) > 0;
}

bool addGlossary(const pgr::Volume& volume, const QString& name, const QString& title)
{
    pgr::VolumeResource glossary;
    glossary.setVolumeId(volume.getId());
    glossary.setVolumeIsbn(volume.getIsbn());
    glossary.setType(QStringLiteral("glossary"));
    glossary.setName(name);
    glossary.setTitle(title);
    glossary.setArchiveFileName(name + QStringLiteral(".zip"));
    return glossary.save();
}

} // namespace

class TestInfoPanels : public QObject
{
    Q_OBJECT

private:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 700;
    static constexpr int kBarTop = 30;

    std::unique_ptr<pgr::test::TempUser> m_user;
    pgr::Volume m_volume;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<QWidget> m_screen;
    RightBarWidget* m_bar = nullptr;

    // The sample book in a fresh user, its description changed first when asked.
    void installBook(bool extended = false, bool indexesLast = false)
    {
        m_user = std::make_unique<pgr::test::TempUser>();
        QVERIFY(m_user->opened());
        QVERIFY(pgr::test::installSampleBook(&m_volume));
        if (extended)
            QVERIFY(extendDescription(indexesLast));
        m_library = std::make_unique<Library>();
        m_library->generateBooks();
        Globals::library = m_library.get();
        pgr::ContentReference::getInstance().setSelectedBook(m_volume.getIsbn());
        pgr::AutoMaticIndexes::getInstance()->create(m_volume.getId());
    }
    void makeBar()
    {
        m_screen = std::make_unique<QWidget>();
        m_screen->resize(kWidth, kHeight);
        m_screen->setStyleSheet(QStringLiteral("background-color:#ffffff"));
        m_bar = new RightBarWidget(m_screen.get());
        m_bar->setGeometry(kWidth - 50, kBarTop, 50, kHeight - kBarTop);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        m_bar->setVolume(m_volume);
        m_bar->refreshInfopopups(m_volume);
        m_bar->doPopupPositioning();
    }
    QPushButton* button(const char* name) const { return m_bar->findChild<QPushButton*>(QLatin1String(name)); }
    int screenY(QPushButton* b) const { return b->mapTo(m_screen.get(), QPoint(0, 0)).y(); }
    void keep(const QString& name) const { pgr::test::keepPicture(m_screen->grab().toImage(), name); }

private Q_SLOTS:
    void cleanup()
    {
        m_screen.reset();
        m_bar = nullptr;
        Globals::library = nullptr;
        m_library.reset();
        pgr::AutoMaticIndexes::getInstance()->clearVolumeIndexes();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_user.reset();
    }

    // Help: the credits and help pages only, 30 pixels a line and 20 more for the
    // panel. Extra contents: the automatic indexes and the other contents, in the
    // order of the description; a content of an index's type is left to the index.
    void listsFollowTheDescription_data()
    {
        QTest::addColumn<bool>("indexesLast");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("indexes first") << false << QStringList{"Audio", "Schede di lavoro", "Mappe"};
        QTest::newRow("indexes last") << true << QStringList{"Mappe", "Audio", "Schede di lavoro"};
    }
    void listsFollowTheDescription()
    {
        QFETCH(bool, indexesLast);
        QFETCH(QStringList, extra);
        installBook(true, indexesLast);
        QWidget parent;
        InfoPopupWidget help(InfoPopupWidget::HelpList, &parent);
        help.setInfoPopupWidgetContents(m_volume);
        QCOMPARE(lines(help), QStringList({"Crediti", "Aiuto"}));
        QCOMPARE(help.count(), 2);
        QCOMPARE(listOf(&help, "popupsList")->height(), 60);
        QCOMPARE(help.height(), 80);
        QCOMPARE(help.getPopupListHeight(), 80);

        InfoPopupWidget contents(InfoPopupWidget::ExtraContentsList, &parent);
        contents.setInfoPopupWidgetContents(m_volume);
        QCOMPARE(lines(contents), extra);
        QCOMPARE(contents.height(), 110);
        // Every entry is kept, also those of the other panel.
        QCOMPARE(contents.models().size(), 5);
        // The entries show in capitals, cut at the right.
        QCOMPARE(listOf(&contents, "popupsList")->font().capitalization(), QFont::AllUppercase);
        QCOMPARE(listOf(&contents, "popupsList")->textElideMode(), Qt::ElideRight);
    }

    // A book of another format lists no automatic index, whatever the store holds.
    void otherFormatListsNoIndex()
    {
        installBook();
        pgr::Volume record = pgr::Volume().findById(m_volume.getId());
        record.setBookFormat(QStringLiteral("kitaboo"));
        QVERIFY(record.save());
        m_library->generateBooks();
        QVERIFY(pgr::AutoMaticIndexes::getInstance()->hasIndexes());
        QWidget parent;
        InfoPopupWidget contents(InfoPopupWidget::ExtraContentsList, &parent);
        contents.setInfoPopupWidgetContents(record);
        QCOMPARE(contents.count(), 0);
        for (const PopupItemModel& model : contents.models())
            QCOMPARE(model.getModelType(), PopupItemModel::InfoPopupModel);
    }

    // A left click reports the entry and hides the panel; a right click nothing.
    void clicksReportTheEntry()
    {
        installBook(true);
        QWidget parent;
        parent.resize(600, 400);
        InfoPopupWidget contents(InfoPopupWidget::ExtraContentsList, &parent);
        contents.setInfoPopupWidgetContents(m_volume);
        parent.show();
        contents.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QSignalSpy index(&contents, &InfoPopupWidget::automatiIndexClicked);
        QSignalSpy popup(&contents, &InfoPopupWidget::onItemClicked);
        QListWidget* list = listOf(&contents, "popupsList");

        clickRow(list, 0, Qt::RightButton);
        QCOMPARE(index.count() + popup.count(), 0);
        QVERIFY(contents.isVisible());

        clickRow(list, 0);
        QCOMPARE(index.count(), 1);
        QCOMPARE(index.first().at(0).typeId(), QMetaType::QString);
        QCOMPARE(index.first().at(0).toString(), QStringLiteral("audio"));
        QCOMPARE(index.first().at(1).toString(), QStringLiteral("Audio"));
        QVERIFY(!contents.isVisible());

        contents.show();
        clickRow(list, 2);
        QCOMPARE(popup.count(), 1);
        const InfoPopup chosen = popup.first().at(0).value<InfoPopup>();
        QCOMPARE(chosen.type(), QStringLiteral("mappe"));
        QCOMPARE(chosen.contents(), QStringList{QStringLiteral("pdf:assets/crediti.pdf")});

        // A title looked up in any case; an unknown one gives the empty record.
        QCOMPARE(contents.findInfoPopup(QStringLiteral("MAPPE")).type(), QStringLiteral("mappe"));
        QCOMPARE(contents.findInfoPopup(QStringLiteral("nessuno")).type(), QString());
    }

    // The search field asks for the text without its outer blanks; blanks ask nothing.
    void searchAsksForTheTrimmedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byReturn");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("button") << "  roma  " << false << QStringList{"roma"};
        QTest::newRow("return") << "  roma  " << true << QStringList{"roma"};
        QTest::newRow("blanks by button") << "   " << false << QStringList{};
        QTest::newRow("blanks by return") << "   " << true << QStringList{};
        QTest::newRow("empty") << "" << true << QStringList{};
    }
    void searchAsksForTheTrimmedText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byReturn);
        QFETCH(QStringList, asked);
        QWidget parent;
        SearchWidget search(&parent);
        parent.show();
        search.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QSignalSpy spy(&search, &SearchWidget::searchActionRequested);
        auto* edit = search.findChild<QLineEdit*>(QStringLiteral("searchEdit"));
        QCOMPARE(edit->placeholderText(), QStringLiteral("CERCA..."));
        QTest::keyClicks(edit, typed);
        if (byReturn)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::mouseClick(search.findChild<QPushButton*>(QStringLiteral("searchButton")), Qt::LeftButton);
        QStringList got;
        for (const QList<QVariant>& call : spy)
            got.append(call.at(0).toString());
        QCOMPARE(got, asked);
        // The text stays until the next opening.
        QCOMPARE(edit->text(), typed);
        search.show();
        QVERIFY(edit->text().isEmpty());
    }

    // The glossary list: the volume's glossaries by title, its width from the
    // widest title, a click reports the name; a volume without any leaves it.
    void glossaryList()
    {
        installBook();
        QVERIFY(addGlossary(m_volume, QStringLiteral("storia"), QStringLiteral("Glossario di storia")));
        QWidget parent;
        parent.resize(800, 600);
        GlossarySelectWidget list(&parent);
        QVERIFY(list.setVolume(m_volume));
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.getGlossaryNameAt(0), QStringLiteral("glossario"));
        QCOMPARE(list.getGlossaryNameAt(1), QStringLiteral("storia"));
        // The widest title, or the form's 260 pixels, and 40 more.
        const int width = qMax(listOf(&list, "glossaryList")->sizeHintForColumn(0), 260) + 40;
        QCOMPARE(list.width(), width);
        // Refilling keeps the width (the bound is the form's, not the last fill's).
        QVERIFY(list.setVolume(m_volume));
        QCOMPARE(list.width(), width);

        parent.show();
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QSignalSpy spy(&list, &GlossarySelectWidget::glossaryRequested);
        clickRow(listOf(&list, "glossaryList"), 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(0).toString(), QStringLiteral("storia"));

        const pgr::Volume none = pgr::Volume().findById(m_volume.getId());
        pgr::Volume other;
        other.setIsbn(QStringLiteral("9788800000990"));
        other.setBookFormat(QStringLiteral("pagora"));
        QVERIFY(other.save());
        QVERIFY(!list.setVolume(other));
        QCOMPARE(list.count(), 2);
        Q_UNUSED(none);
    }

    // The bar: one glossary is asked for at once; two open the list beside the
    // button, and a second click closes it.
    void barOpensTheGlossaries()
    {
        installBook();
        makeBar();
        QSignalSpy spy(m_bar, &RightBarWidget::glossaryRequested);
        QVERIFY(button("glossaryButton")->isVisible());
        QTest::mouseClick(button("glossaryButton"), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(0).toString(), QStringLiteral("glossario"));
        QVERIFY(!m_bar->glossaryList()->isVisible());

        QVERIFY(addGlossary(m_volume, QStringLiteral("storia"), QStringLiteral("Glossario di storia")));
        m_bar->setVolume(m_volume);
        QTest::mouseClick(button("glossaryButton"), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        GlossarySelectWidget* list = m_bar->glossaryList();
        QVERIFY(list->isVisible());
        QCOMPARE(list->y(), screenY(button("glossaryButton")));
        QCOMPARE(list->x() + list->width(), kWidth - 50);
        keep(QStringLiteral("rightbar-glossaries"));
        clickRow(listOf(list, "glossaryList"), 1);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("storia"));
        QVERIFY(!list->isVisible());
        QTest::mouseClick(button("glossaryButton"), Qt::LeftButton);
        QVERIFY(list->isVisible());
        QTest::mouseClick(button("glossaryButton"), Qt::LeftButton);
        QVERIFY(!list->isVisible());
    }

    // Help and extra contents open beside their buttons, one popup at a time; the
    // search field is centred on its button and relays its request.
    void barOpensTheLists()
    {
        installBook(true);
        makeBar();
        QSignalSpy opened(m_bar, &RightBarWidget::openInfopopupActionRequest);
        QSignalSpy indexes(m_bar, &RightBarWidget::autoMaticIndexActionRequest);
        QSignalSpy searched(m_bar, &RightBarWidget::searchActionRequested);

        QTest::mouseClick(button("helpButton"), Qt::LeftButton);
        InfoPopupWidget* help = m_bar->helpList();
        QVERIFY(help->isVisible());
        QCOMPARE(help->pos(), QPoint(kWidth - 50 - help->width(), screenY(button("helpButton"))));
        keep(QStringLiteral("rightbar-help"));
        clickRow(listOf(help, "popupsList"), 0);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().at(0).value<InfoPopup>().type(), QStringLiteral("crediti"));

        QVERIFY(button("extraContentButton")->isVisible());
        QTest::mouseClick(button("extraContentButton"), Qt::LeftButton);
        InfoPopupWidget* contents = m_bar->extraContentsList();
        QVERIFY(contents->isVisible());
        keep(QStringLiteral("rightbar-extra-contents"));
        clickRow(listOf(contents, "popupsList"), 1);
        QCOMPARE(indexes.count(), 1);
        QCOMPARE(indexes.first().at(0).toString(), QStringLiteral("external"));
        QCOMPARE(indexes.first().at(1).toString(), QStringLiteral("SCHEDE DI LAVORO"));

        QTest::mouseClick(button("searchButton"), Qt::LeftButton);
        SearchWidget* search = m_bar->searchPopup();
        QVERIFY(search->isVisible());
        QPushButton* sb = button("searchButton");
        QCOMPARE(search->y(), screenY(sb) + (sb->height() - search->height()) / 2);
        QTest::keyClicks(search->findChild<QLineEdit*>(QStringLiteral("searchEdit")), QStringLiteral(" acqua "));
        keep(QStringLiteral("rightbar-search"));
        QTest::keyClick(search->findChild<QLineEdit*>(QStringLiteral("searchEdit")), Qt::Key_Return);
        QCOMPARE(searched.count(), 1);
        QCOMPARE(searched.first().at(0).toString(), QStringLiteral("acqua"));
        // Another popup closes it.
        QTest::mouseClick(button("helpButton"), Qt::LeftButton);
        QVERIFY(!search->isVisible());
        QVERIFY(help->isVisible());
    }

    // An extra-contents list of one entry opens it at once; none hides the button.
    void extraContentsOfOneOrNone()
    {
        installBook();
        // The store without indexes: the sample book has no other content.
        pgr::AutoMaticIndexes::getInstance()->clearVolumeIndexes();
        makeBar();
        QVERIFY(!button("extraContentButton")->isVisibleTo(m_bar));

        pgr::Indexes::VolumeIndex index{m_volume.getIsbn(), QStringLiteral("audio"), QStringLiteral("Audio"), {}};
        pgr::AutoMaticIndexes::getInstance()->addVolumeIndex(index);
        m_bar->setVolume(m_volume);
        QVERIFY(button("extraContentButton")->isVisible());
        QSignalSpy indexes(m_bar, &RightBarWidget::autoMaticIndexActionRequest);
        QTest::mouseClick(button("extraContentButton"), Qt::LeftButton);
        QCOMPARE(indexes.count(), 1);
        QCOMPARE(indexes.first().at(1).toString(), QStringLiteral("AUDIO"));
        QVERIFY(!m_bar->extraContentsList()->isVisible());
    }

    // Up to 150 pixels the extra-contents list stands level with its button; a
    // taller one ends 50 pixels above the bottom, its pointer at the button.
    void longExtraContentsList()
    {
        installBook(true);
        makeBar();
        InfoPopupWidget* contents = m_bar->extraContentsList();
        const int buttonY = screenY(button("extraContentButton"));
        contents->setFixedHeight(150);
        m_bar->doPopupPositioning();
        QCOMPARE(contents->y(), buttonY);
        contents->setFixedHeight(151);
        m_bar->doPopupPositioning();
        const int top = kHeight - 50 - contents->getPopupListHeight();
        QCOMPARE(contents->y(), top);
        QCOMPARE(contents->findChild<QWidget*>(QStringLiteral("triangle"))->y(), buttonY - top);
    }
};

int main(int argc, char** argv)
{
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    QApplication app(argc, argv);
    TestInfoPanels test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_infopanels.moc"
