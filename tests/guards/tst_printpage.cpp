#include "foundation/userstrings.h"
#include "guards/printpage.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QPrinterInfo>
#include <QTest>

class TestPrintPage : public QObject
{
    Q_OBJECT
private slots:
    void noPrinterIsToldThroughTheInstalledNotice();
};

// Without printers nothing is printed and the installed notice tells the user (the
// program installs its shared message box); no box of this folder's own opens.
void TestPrintPage::noPrinterIsToldThroughTheInstalledNotice()
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("this machine has printers; the print dialog cannot be driven here");

    pgr::test::TempUser user;
    QLabel page(QStringLiteral("a page"));
    QStringList told;
    setPrinterNotice([&told](const QString& text) { told << text; });
    QTest::ignoreMessage(QtInfoMsg, "Printing page");
    QTest::ignoreMessage(QtWarningMsg, "Printing page: no printer found");
    printPage(&page);
    QCOMPARE(told, QStringList{UserStrings::PRINTERS_NOT_FOUND_MESSAGE});
    QVERIFY(!QApplication::activeModalWidget());

    // None installed: only the log says it.
    setPrinterNotice({});
    QTest::ignoreMessage(QtInfoMsg, "Printing page");
    QTest::ignoreMessage(QtWarningMsg, "Printing page: no printer found");
    printPage(&page);
    QCOMPARE(told.size(), 1);
}

QTEST_MAIN(TestPrintPage)
#include "tst_printpage.moc"
