#pragma once

// Steps of the roads through the real program that use the main window's menus: an
// entry picked with the mouse from its menu, and the user's data written to a ".pgd"
// file with "Appunti" > "Esporta" and read back with "Importa".

#include "shell/windowseams.h"
#include "tests/support/scriptedresponder.h"

#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace pgr::test {

// The menu bar's title of that text, then the entry of that text of its menu, each
// clicked with the mouse.
inline void pickFromMenu(QMainWindow& window, const QString& title, const QString& entry)
{
    QMenuBar* bar = window.menuBar();
    QVERIFY(bar && bar->isVisible());
    QMenu* menu = nullptr;
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->text() == title)
            menu = action->menu();
    }
    QVERIFY2(menu, qPrintable(title));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    QAction* picked = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == entry)
            picked = action;
    }
    QVERIFY2(picked && picked->isVisible() && picked->isEnabled(), qPrintable(entry));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(picked).center());
    QTRY_VERIFY(!menu->isVisible());
    // The menu's popup took the activation: the window gets it back, as the window
    // system gives it back when a menu closes.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// "Appunti" > "Esporta" into `file` (the name the save dialog is given, without
// ".pgd"): the file with the extension is written.
inline void exportUserData(QMainWindow& window, const QString& file)
{
    WindowSeams::setSaveChooser([&window, file](QWidget* parent, const QString&, const QString&) {
        return parent == &window ? file : QString();
    });
    pickFromMenu(window, QStringLiteral("Appunti"), QStringLiteral("Esporta"));
    WindowSeams::setSaveChooser({});
    QVERIFY(QFileInfo(file + QStringLiteral(".pgd")).size() > 0);
}

// "Appunti" > "Importa" of `file`, answering "Si" to the one question it asks.
inline void importUserData(QMainWindow& window, ScriptedResponder& answers, const QString& file)
{
    WindowSeams::setOpenChooser([file](QWidget*, const QString&, const QString&) { return file; });
    answers.answerNext(QMessageBox::Yes);
    pickFromMenu(window, QStringLiteral("Appunti"), QStringLiteral("Importa"));
    WindowSeams::setOpenChooser({});
    QCOMPARE(answers.operations(), QStringList{QStringLiteral("askImport")});
    answers.boxes.clear();
}

} // namespace pgr::test
