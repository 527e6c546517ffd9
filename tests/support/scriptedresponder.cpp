/*
 * Makes itself the current DialogResponder while it lives, records each request and answers it
 * from one of two first-in, first-out queues.
 */
#include "tests/support/scriptedresponder.h"

namespace pgr::test {

ScriptedResponder::ScriptedResponder() : m_previous(DialogResponder::current())
{
    DialogResponder::install(this);
}

ScriptedResponder::~ScriptedResponder()
{
    // Restores the earlier responder only while this one is still current, so one installed later
    // keeps its place.
    if (DialogResponder::current() == this)
        DialogResponder::install(m_previous);
}

QStringList ScriptedResponder::operations() const
{
    QStringList names;
    for (const MessageBoxRequest& box : boxes)
        names.append(box.operation);
    return names;
}

QMessageBox::StandardButton ScriptedResponder::answerBox(const MessageBoxRequest& box)
{
    // Recorded before whileAsked runs, so the callback already finds this box in `boxes`.
    boxes.append(box);
    if (whileAsked)
        whileAsked(box);
    return m_boxAnswers.isEmpty() ? box.defaultButton : m_boxAnswers.dequeue();
}

std::optional<DialogAnswer> ScriptedResponder::answerDialog(const DialogRequest& dialog)
{
    dialogs.append(dialog);
    if (m_dialogAnswers.isEmpty())
        return std::nullopt;
    return m_dialogAnswers.dequeue();
}

} // namespace pgr::test
