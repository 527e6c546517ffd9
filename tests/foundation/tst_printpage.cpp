#include "foundation/printpage.h"
#include "foundation/userstrings.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QtTest>

class TestPrintPage : public QObject
{
    Q_OBJECT
private slots:
    void noPrinterShowsTheMessage();
};

void TestPrintPage::noPrinterShowsTheMessage()
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("this machine has printers; the print dialog cannot be driven here");

    pgr::test::TempUser user;
    QLabel page(QStringLiteral("a page"));
    QString shown;
    bool iconSet = false;
    // The message box is modal: read it and close it from the event loop it runs.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->text();
        iconSet = box->icon() == QMessageBox::NoIcon;
        box->accept();
    });
    QTest::ignoreMessage(QtInfoMsg, "Printing page");
    printPage(&page);
    QCOMPARE(shown, UserStrings::PRINTERS_NOT_FOUND_MESSAGE);
    QVERIFY(iconSet); // the program's own picture replaces the standard icons
}

QTEST_MAIN(TestPrintPage)
#include "tst_printpage.moc"
