#pragma once

#include "dialogs/dialogresponder.h"

#include <QList>
#include <QMessageBox>
#include <QQueue>
#include <QStringList>

#include <functional>

namespace pgr::test {

// Answers the program's message boxes and dialogs from a script and records what
// each asked; installed for its own lifetime (the one installed before comes back
// when it goes). Link the target testsupport_dialogs.
//
//     ScriptedResponder answers;
//     answers.answerNext(QMessageBox::Yes);          // the first box: Yes ("Si")
//     answers.answerNextDialog({1, false, "Conferma"}); // the first dialog
//     ... run the code under test ...
//     QCOMPARE(answers.operations(), QStringList{"askYesOrNoQuestion"});
//
// A box beyond the script gets its default button, as Enter would (Escape when it
// has none, which is OK on a notice); a dialog beyond the script stays open.
//
// whileAsked runs for each box before it is answered, inside the box's own event
// loop: what happens meanwhile on screen (a reply ending, a window going).
class ScriptedResponder : public DialogResponder
{
public:
    ScriptedResponder();
    ~ScriptedResponder() override;
    ScriptedResponder(const ScriptedResponder&) = delete;
    ScriptedResponder& operator=(const ScriptedResponder&) = delete;

    // QMessageBox::NoButton stands for Escape.
    void answerNext(QMessageBox::StandardButton button) { m_boxAnswers.enqueue(button); }
    void answerNextDialog(const DialogAnswer& answer) { m_dialogAnswers.enqueue(answer); }

    std::function<void(const MessageBoxRequest& box)> whileAsked;

    // Every box and dialog asked, in order.
    QList<MessageBoxRequest> boxes;
    QList<DialogRequest> dialogs;
    // The operations of the boxes asked, in order.
    QStringList operations() const;

    QMessageBox::StandardButton answerBox(const MessageBoxRequest& box) override;
    std::optional<DialogAnswer> answerDialog(const DialogRequest& dialog) override;

private:
    DialogResponder* m_previous = nullptr;
    QQueue<QMessageBox::StandardButton> m_boxAnswers;
    QQueue<DialogAnswer> m_dialogAnswers;
};

} // namespace pgr::test
