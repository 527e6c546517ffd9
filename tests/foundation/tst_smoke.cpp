/*
 * Passes once Qt Test builds, links and runs one empty slot.
 */
#include <QtTest>
class Smoke : public QObject { Q_OBJECT private slots: void ok() { QVERIFY(true); } };
QTEST_MAIN(Smoke)
#include "tst_smoke.moc"
